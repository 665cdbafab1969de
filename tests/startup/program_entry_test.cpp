/*
 * Checks the interval picked from a clock figure and the hand-over of a command line from one
 * program instance to another. The hand-over test sends a line through HandOverBytes,
 * ReceivedHandOverText and HandedOverScanTarget in turn, then tries sender and receiver around the
 * shared byte limit.
 */
#include <gtest/gtest.h>

#include "foundation/text_codec.h"
#include "startup/program_entry.h"
#include "startup/single_instance.h"

namespace {

TEST(ProgramEntry, DoEventsIntervalByClock) {
  // An upper bound belongs to the lower band: 801 gives 3, 802 gives 6. A negative clock lands in
  // the top band, not the lowest.
  struct Case {
    int64_t mhz;
    int32_t interval;
  } cases[] = {{0, 3},     {801, 3},   {802, 6},   {1301, 6},  {1302, 9},         {1701, 9},
               {1702, 12}, {2500, 12}, {2501, 15}, {-1, 15},   {4000000000LL, 15}};
  for (const Case& c : cases) EXPECT_EQ(basDefender::GetDoEventsInterval(c.mhz), c.interval) << c.mhz;
}

TEST(HandOver, SenderAndReceiverAgreeOnCodePage936AndTheLimit) {
  using basDefender::kMaxHandOverBytes;
  EXPECT_EQ(basDefender::InstanceMutexName(L""), L"Korvanta_APPLICATION_MUTEX");

  const std::wstring line = L"/Scan=\"D:\\样本 文件夹\\\" /NoShield";
  std::optional<std::string> bytes = basDefender::HandOverBytes(line);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, text::ToAnsi(line));
  EXPECT_EQ(bytes->find("\xD1\xF9\xB1\xBE"), 10u);  // 样本 in code page 936
  std::optional<std::wstring> back =
      basDefender::ReceivedHandOverText(bytes->data(), static_cast<int64_t>(bytes->size()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, line);
  EXPECT_EQ(basDefender::HandedOverScanTarget(*back), L"D:\\样本 文件夹\\");

  // An empty line is a valid hand-over: the optional holds an empty string, which differs from the
  // nullopt of a refused line.
  EXPECT_EQ(basDefender::HandOverBytes(L""), std::string());
  EXPECT_FALSE(basDefender::ReceivedHandOverText("", 0));  // show the window, nothing to read

  // The limit counts bytes: 16,384 Chinese characters are 32 KiB exactly.
  const std::wstring at_limit(kMaxHandOverBytes / 2, L'中');
  ASSERT_TRUE(basDefender::HandOverBytes(at_limit));
  EXPECT_FALSE(basDefender::HandOverBytes(at_limit + L"中"));
  EXPECT_FALSE(basDefender::HandOverBytes(std::wstring(kMaxHandOverBytes + 1, L'a')));
  const std::string big(kMaxHandOverBytes + 1, 'a');
  EXPECT_FALSE(basDefender::ReceivedHandOverText(big.data(), static_cast<int64_t>(big.size())));
  EXPECT_TRUE(basDefender::ReceivedHandOverText(big.data(), kMaxHandOverBytes));
}

}  // namespace
