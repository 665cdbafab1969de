/*
 * Checks the table of named keys, the overrides of its values and their use with cHelp's text
 * cipher. A key has two forms: Key gives the text as kept, and CipherKey the bytes that go to the
 * cipher; for the data key these differ, as its hex digits are decoded. An override stays in force
 * beyond the call that sets it, so ResetKeyOverrides has to run before another test uses the
 * table.
 */
#include "foundation/keys.h"

#include <gtest/gtest.h>

#include "foundation/cipher.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

using basKeys::KeyId;

namespace {

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { SetBaseFolder(dir_.path()); }  // refused overrides log here
  // Runs after a failed test too, so an override does not reach the next one.
  void TearDown() override {
    basKeys::ResetKeyOverrides();
    SetBaseFolder(L"");
  }
  testing_support::TempFolder dir_;
};

// The documented key lengths: a typing slip in the table would make every
// stored file of that kind unreadable.
TEST_F(KeysTest, DefaultsHaveTheDocumentedForm) {
  struct Case {
    const wchar_t* name;
    size_t cipher_bytes;
  } cases[] = {
      {L"BuiltInDataKey", 24},   {L"ThreatDBRegistryKey", 18}, {L"ThreatDBSourceKey", 21},
      {L"CacheHeaderKey", 18},   {L"CacheRecordKey", 18},      {L"HashCacheKey", 10},
      {L"HeuristicRuleKey", 18}, {L"RepairRecipeKey", 18},     {L"CoreExcludeKey", 18},
      {L"DefenceRuleKey", 18},
  };
  // A key added to the table must be added here as well, or this count fails.
  ASSERT_EQ(std::size(cases), basKeys::Rows().size());
  for (const auto& c : cases) {
    auto id = basKeys::FindKey(c.name);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(basKeys::CipherKey(*id).size(), c.cipher_bytes);
    // Printable ASCII without the blank, 0x21 to 0x7E.
    for (char ch : basKeys::Key(*id)) EXPECT_TRUE(ch > 0x20 && ch < 0x7F);
  }
  // The data key is kept as its 48 digits and keys the cipher with 24 bytes.
  EXPECT_EQ(basKeys::Key(KeyId::kBuiltInDataKey).size(), 48u);
  // The first bytes show that the digits are decoded in pairs and not passed on as text.
  EXPECT_EQ(basKeys::CipherKey(KeyId::kBuiltInDataKey).substr(0, 3), "\x9C\x0F\x3D");
}

TEST_F(KeysTest, OverridesReplaceAValueUntilReset) {
  const std::string original = basKeys::Key(KeyId::kThreatDBSourceKey);
  // The name is given in lower case, as the lookup ignores case.
  EXPECT_TRUE(basKeys::SetKeyOverride(L"threatdbsourcekey", L"NewKey#1"));
  EXPECT_EQ(basKeys::Key(KeyId::kThreatDBSourceKey), "NewKey#1");
  EXPECT_EQ(basKeys::CipherKey(KeyId::kThreatDBSourceKey), "NewKey#1");

  // Four hex digits in mixed case become the two bytes 0A and FF.
  EXPECT_TRUE(basKeys::SetKeyOverride(L"BuiltInDataKey", L"0aFF"));
  EXPECT_EQ(basKeys::CipherKey(KeyId::kBuiltInDataKey), "\x0A\xFF");

  basKeys::ResetKeyOverrides();
  EXPECT_EQ(basKeys::Key(KeyId::kThreatDBSourceKey), original);
  EXPECT_EQ(basKeys::CipherKey(KeyId::kBuiltInDataKey).size(), 24u);
}

TEST_F(KeysTest, InvalidOverridesAreRefusedAndTheValueStays) {
  const std::string original = basKeys::Key(KeyId::kCacheRecordKey);
  // In order: an unknown name, an empty value, text outside ASCII, a control character, an odd
  // number of hex digits and a digit beyond F.
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {
      {L"NoSuchKey", L"abc"},         {L"CacheRecordKey", L""},
      {L"CacheRecordKey", L"含中文"}, {L"CacheRecordKey", L"tab\there"},
      {L"BuiltInDataKey", L"ABC"},    {L"BuiltInDataKey", L"0G"},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(basKeys::SetKeyOverride(c.name, c.value)) << text::ToUtf8(c.value);
  EXPECT_EQ(basKeys::Key(KeyId::kCacheRecordKey), original);
  EXPECT_EQ(basKeys::CipherKey(KeyId::kBuiltInDataKey).size(), 24u);
}

TEST_F(KeysTest, CipherKeyDrivesTheCipher) {
  cHelp help;
  std::wstring sealed =
      help.EncryptText(L"KorvantaCore1.kcf", basKeys::CipherKey(KeyId::kThreatDBRegistryKey));
  EXPECT_EQ(help.DecryptText(sealed, basKeys::CipherKey(KeyId::kThreatDBRegistryKey)),
            L"KorvantaCore1.kcf");
  // Another key must not give the text back, which shows that the key takes part in the cipher.
  EXPECT_NE(help.DecryptText(sealed, basKeys::CipherKey(KeyId::kCacheHeaderKey)),
            L"KorvantaCore1.kcf");
}

}  // namespace
