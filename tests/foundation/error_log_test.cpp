#include "foundation/error_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

using testing_support::TempFolder;

namespace {

// Each entry: a date/time text without TAB or line break, then the expected rest.
bool MatchesEntries(const std::string& log, std::initializer_list<std::string> rests) {
  size_t pos = 0;
  for (const auto& rest : rests) {
    size_t tab = log.find('\t', pos);
    if (tab == std::string::npos || tab == pos) return false;
    if (log.find_first_of("\r\n", pos) < tab) return false;
    if (log.compare(tab, rest.size(), rest) != 0) return false;
    pos = tab + rest.size();
  }
  return pos == log.size();
}

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseFolder(dir_.path());
    os::MakeFolders(ConfigFolder());
    basCoreEngine::SetDebugMode(false);
    errors::ClearError();
  }
  void TearDown() override {
    basCoreEngine::SetDebugMode(false);
    basCoreEngine::SetTimingLog(false);
    SetBaseFolder(L"");
  }
  std::string LogBytes() {
    auto r = os::ReadFile(basCoreEngine::ErrorLogPath());
    return r ? std::string(r->begin(), r->end()) : std::string();
  }
  TempFolder dir_;
};

TEST_F(ErrorLogTest, NothingWrittenWithoutDebugOrForce) {
  basCoreEngine::WriteErrorLog(L"(Test.Quiet)", false);
  EXPECT_FALSE(os::FileExists(basCoreEngine::ErrorLogPath()));
}

TEST_F(ErrorLogTest, ForcedEntryWithoutErrorIsTwoCrLfLines) {
  basCoreEngine::WriteErrorLog(L"(w2.a)", true);
  std::string log = LogBytes();
  // date time TAB 0:0: CRLF tag CRLF
  EXPECT_TRUE(MatchesEntries(log, {"\t0:0:\r\n(w2.a)\r\n"})) << log;
}

TEST_F(ErrorLogTest, LogFileIsNamedAfterTheProgramInTheConfigFolder) {
  std::wstring path = basCoreEngine::ErrorLogPath();
  ASSERT_EQ(path.rfind(ConfigFolder(), 0), 0u);
  EXPECT_EQ(path.substr(path.size() - 7), L"Log.txt");
  EXPECT_NE(path.find(L"foundation_tests"), std::wstring::npos);
}

TEST_F(ErrorLogTest, DebugModeFromCommandLineAnyCaseAnywhere) {
  struct Case {
    const wchar_t* line;
    bool debug;
  } cases[] = {
      {L"korvanta.exe /DebugMode", true},
      {L"korvanta.exe /debugmode /Scan=c:\\x", true},
      {L"korvanta.exe /Scan=c:\\x/DEBUGMODEX", true},
      {L"korvanta.exe /Debug", false},
  };
  for (const auto& c : cases) {
    basCoreEngine::SetDebugModeFromCommandLine(c.line);
    EXPECT_EQ(basCoreEngine::DebugMode(), c.debug) << c.line;
  }
}

TEST_F(ErrorLogTest, CaughtErrorsCarryNumberAndDescriptionInCallOrder) {
  basCoreEngine::SetDebugMode(true);
  try {
    errors::Raise(errors::kFileNotFound, L"文件未找到");
  } catch (...) {
    basCoreEngine::LogCaught(L"(Test.First)Name=a");
  }
  errors::SetError(-2147024891, L"denied\r\nsecond line");
  basCoreEngine::WriteErrorLog(L"(Test.Second)");
  std::string log = LogBytes();
  EXPECT_TRUE(MatchesEntries(
      log, {"\t0:53:\xCE\xC4\xBC\xFE\xCE\xB4\xD5\xD2\xB5\xBD\r\n(Test.First)Name=a\r\n",
            "\t0:-2147024891:denied\r\nsecond line\r\n(Test.Second)\r\n"}))
      << log;
}

// A procedure that handled an error ends with its entry; a caller that sets no
// error of its own then logs none, in debug mode and (unwritten) outside it.
TEST_F(ErrorLogTest, AnEntryEndsTheHandlingOfItsError) {
  for (bool debug : {true, false}) {
    basCoreEngine::SetDebugMode(debug);
    try {
      errors::Raise(errors::kDeviceIO, L"io");
    } catch (...) {
      basCoreEngine::LogCaught(L"(Test.Inner)");
      EXPECT_EQ(errors::Current().number, errors::kDeviceIO);  // still read in the handler
    }
    basCoreEngine::WriteErrorLog(L"(Test.Marker)", true);
  }
  errors::SetError(errors::kPathAccess, L"again");
  basCoreEngine::WriteErrorLog(L"(Test.New)", true);
  std::string log = LogBytes();
  EXPECT_TRUE(MatchesEntries(log, {"\t0:57:io\r\n(Test.Inner)\r\n",
                                   "\t0:0:\r\n(Test.Marker)\r\n", "\t0:0:\r\n(Test.Marker)\r\n",
                                   "\t0:75:again\r\n(Test.New)\r\n"}))
      << log;
}

// Threads that log at once (the headless scan's workers) each keep their
// own error, and every entry is written whole.
TEST_F(ErrorLogTest, EntriesOfSeveralThreadsAtOnceAreAllWritten) {
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int n = 0; n < kEach; ++n) {
        errors::SetError(1000 + t, L"t" + std::to_wstring(t));
        basCoreEngine::WriteErrorLog(L"(Test.Thread)" + std::to_wstring(n), true);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  const std::string log = LogBytes();
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < kEach; ++n) {
      const std::string entry = "\t0:" + std::to_string(1000 + t) + ":t" + std::to_string(t) +
                                "\r\n(Test.Thread)" + std::to_string(n) + "\r\n";
      EXPECT_NE(log.find(entry), std::string::npos) << entry;
    }
  }
  size_t lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_EQ(lines, static_cast<size_t>(2 * kThreads * kEach));
}

TEST_F(ErrorLogTest, UnwritableLogIsIgnored) {
  SetBaseFolder(dir_.path() + L"missing\\deeper\\");
  basCoreEngine::WriteErrorLog(L"(Test.Lost)", true);  // must not throw
  EXPECT_FALSE(os::FileExists(basCoreEngine::ErrorLogPath()));
}

// The "timing" level: off unless its switch is on the command line, even in
// debug mode; on, each step is an entry without an error, which leaves the
// error being handled to its own entry; steps made before the log's folder
// is known are written, in order, with the first step after it.
TEST_F(ErrorLogTest, TimingStepsAreLoggedOnlyWithTheirSwitch) {
  basCoreEngine::SetDebugMode(true);
  basCoreEngine::SetTimingLogFromCommandLine(L"korvanta.exe /DebugMode /Timing");
  basCoreEngine::StartTimeline();
  basCoreEngine::TimingStep(L"Entry.Quiet");
  EXPECT_FALSE(os::FileExists(basCoreEngine::ErrorLogPath()));
  basCoreEngine::SetDebugMode(false);

  basCoreEngine::SetTimingLogFromCommandLine(L"korvanta.exe /AutoStart /timinglog");
  ASSERT_TRUE(basCoreEngine::TimingLog());
  const std::wstring base = BaseFolder();
  SetBaseFolder(L"");
  basCoreEngine::StartTimeline();
  basCoreEngine::TimingStep(L"Entry.Instance");  // no folder yet: waits
  SetBaseFolder(base);
  errors::SetError(errors::kDeviceIO, L"io");
  basCoreEngine::TimingStep(L"Entry.Folders");
  basCoreEngine::WriteErrorLog(L"(Test.After)", true);
  const std::string log = LogBytes();
  const std::regex entry(
      "[^\t\r\n]+\t0:0:\r\n\\(Timing\\)Entry\\.Instance=([0-9]+),Total=([0-9]+)\r\n"
      "[^\t\r\n]+\t0:0:\r\n\\(Timing\\)Entry\\.Folders=([0-9]+),Total=([0-9]+)\r\n"
      "[^\t\r\n]+\t0:57:io\r\n\\(Test\\.After\\)\r\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, entry)) << log;
  // Each total is the sum of the steps so far.
  EXPECT_EQ(std::stoll(m[1]), std::stoll(m[2]));
  EXPECT_EQ(std::stoll(m[2]) + std::stoll(m[3]), std::stoll(m[4]));
}

}  // namespace
