/*
 * Exercises the threat type configuration from the ini text to the lookups that use it. A test
 * puts a file at the configured path, loads it into the fixture's config object, then asks for a
 * type code by threat name, a basic type by code and a level bit by basic type. The load is all or
 * nothing: a file that breaks a rule leaves the tables as they were, and a config that has never
 * loaded answers from the built-in tables. One test calls the parser directly, so that small files
 * below the minimum counts can be checked.
 */
#include "detection/threat_types_config.h"

#include "detection/threat_names.h"
#include "threat_db_test_util.h"

namespace {

using namespace basCoreEngine;

// A configuration with 4 levels, 6 basic types and `words` behaviour words
// (codes 500 + k) plus the extra lines given.
std::string Config(int words, const std::string& extraTypes = "",
                   const std::string& extraBehaviours = "") {
  // Level names are written in mixed case on purpose (low, Low, Top), so a load succeeds only if
  // they match without regard to case.
  std::string s =
      "[Levels]\r\nLow=0\r\nMid=1\r\nHigh=2\r\nTop=3\r\n"
      "[Types]\r\nA=1,low\r\nB=2,Low\r\nC=3,mid\r\nD=4,high\r\nE=5,top\r\nF=6,Top\r\n" +
      extraTypes + "[Behaviours]\r\n";
  // The basic type letter cycles through a to f: word 3 gets "503,d" and word 20 gets "520,c",
  // since 20 % 6 = 2.
  for (int k = 0; k < words; ++k)
    s += "Word" + std::to_string(k) + "=" + std::to_string(500 + k) + "," +
         std::string(1, static_cast<char>('a' + k % 6)) + "\r\n";
  return s + extraBehaviours;
}

// GoogleTest builds a new fixture for each test, so config_ starts out unloaded every time.
class ThreatTypesConfigTest : public ::testing::Test {
 protected:
  void Write(const std::string& ini) { testing_support::WriteAll(GetThreatTypeConfigPath(), ini); }
  // With reload false, a config that is already loaded stays as it is; with true, the file is read
  // again.
  void Load(bool reload) { config_.Load(GetThreatTypeConfigPath(), reload); }
  dbtest::DbFolder folder_;
  cThreatTypeConfig config_;
};

TEST_F(ThreatTypesConfigTest, ShippedFileAgreesWithBuiltInCodes) {
  folder_.Copy(testing_support::FixtureDir("detection") + L"detection_data\\KorvantaCore.ktc",
               GetThreatTypeConfigPath());
  Load(false);
  ASSERT_TRUE(config_.Loaded());
  const auto& behaviours = config_.Tables().behaviours;
  EXPECT_GE(behaviours.size(), 77u);
  // The default entry is skipped because it is the fallback, not a word to compare with a built-in
  // code.
  for (const auto& [word, def] : behaviours) {
    if (word == L"default") continue;
    EXPECT_EQ(def.ThreatTypeValue, BuiltInThreatTypeCode(word)) << text::ToUtf8(word);
    EXPECT_EQ(GetThreatBasicType(def.ThreatTypeValue, config_),
              BuiltInThreatBasicType(def.ThreatTypeValue))
        << text::ToUtf8(word);
  }
  // The bit is 1 shifted left by the threat level, so level 0 gives 1 and level 3 gives 8.
  struct Case {
    const wchar_t* name;
    int32_t type, basic, bit;
  };
  const Case cases[] = {
      {L"Backdoor.Win32.A", 101, 1, 1},    {L"TROJAN-psw.Win32.A", 110, 2, 1},
      {L"Adware.Win32.A", 400, 4, 2},      {L"not-a-virus_AdTool.A", 615, 6, 4},
      {L"Application.Dial.A", 700, 21, 8}, {L"Heur/Susp.X", 903, 3, 2},
      {L"Unheard.Win32.A", 206, 1, 1},
  };
  // The three lookups are chained as a caller would chain them: name to code, code to basic type,
  // basic type to bit. An unknown first word ends at 206.
  for (const auto& c : cases) {
    int32_t type = GetThreatTypeCode(c.name, 0, config_);
    EXPECT_EQ(type, c.type) << text::ToUtf8(c.name);
    EXPECT_EQ(GetThreatBasicType(type, config_), c.basic) << text::ToUtf8(c.name);
    EXPECT_EQ(GetThreatUnifiedType(GetThreatBasicType(type, config_), config_), c.bit)
        << text::ToUtf8(c.name);
  }
}

TEST_F(ThreatTypesConfigTest, MinimumCountsSwitchTheMappings) {
  // Twenty words are one too few, so the config stays unloaded; 21 are enough.
  Write(Config(20));
  Load(true);
  EXPECT_FALSE(config_.Loaded());
  EXPECT_EQ(GetThreatTypeCode(L"Word3.x", 0, config_), 206);  // built-in tables
  Write(Config(21));
  Load(true);
  ASSERT_TRUE(config_.Loaded());
  EXPECT_EQ(GetThreatTypeCode(L"WORD3.x", 0, config_), 503);
  EXPECT_EQ(GetThreatBasicType(503, config_), 4);  // d
  EXPECT_EQ(GetThreatUnifiedType(4, config_), 4);  // level high = 2
  EXPECT_EQ(GetThreatUnifiedType(5, config_), 8);
  EXPECT_EQ(GetThreatTypeCode(L"Trojan.x", 0, config_), 206);  // words only from the file now
  const cThreatTypeDefinition& d = config_.Tables().behaviours.at(L"word2");
  EXPECT_EQ(d.ThreatTypeName, L"Word2");
  EXPECT_EQ(d.ThreatBasicType, 3);
  EXPECT_EQ(d.ThreatLevel, 1);
  EXPECT_EQ(d.ThreatUnifiedType, 2);
  // Loaded: a load without reload does nothing.
  Write(Config(25));
  // The file now has 25 words, so a size of 21 shows that it was not read.
  Load(false);
  EXPECT_EQ(config_.Tables().behaviours.size(), 21u);
}

TEST_F(ThreatTypesConfigTest, FailedOrPartialReloadKeepsOldTables) {
  Write(Config(21));
  Load(true);
  ASSERT_TRUE(config_.Loaded());
  // The broken entry files hold 30 words, so a table size other than 21 would show that one of
  // them had got in.
  const std::string bad[] = {
      Config(30, "G=7,veryhigh\r\n"),              // level name not defined
      Config(30, "G=7, high\r\n"),                 // the blank stays in the name
      Config(30, "G=6,high\r\n"),                  // a basic type number twice
      Config(30, "", "Other=503,a\r\n"),           // a type code twice
      Config(30, "", "Other=900,nosuchtype\r\n"),  // basic type name not defined
      Config(30, "", "word0=999,a\r\n"),           // same word in other case
      Config(10),                                  // too few words
  };
  for (const auto& ini : bad) {
    Write(ini);
    Load(true);
    EXPECT_TRUE(config_.Loaded());
    EXPECT_EQ(config_.Tables().behaviours.size(), 21u);
    // The built-in tables would answer 206 here, so 520 shows that the old file's tables are still
    // in use.
    EXPECT_EQ(GetThreatTypeCode(L"Word20.x", 0, config_), 520);
  }
  os::RemoveFile(GetThreatTypeConfigPath());
  Load(true);
  EXPECT_EQ(GetThreatTypeCode(L"Word20.x", 0, config_), 520);
}

TEST_F(ThreatTypesConfigTest, ValuesOutOfRangeAndSkippedEntries) {
  Write(
      "[Levels]\r\nLow=0\r\nOdd=7\r\nHalf=2.5\r\nNone=abc\r\n"
      "[Types]\r\nBig=31,half\r\nZero=0,odd\r\nNoComma=5\r\nBlank=, low\r\nEmpty=\r\n"
      "[Behaviours]\r\nHuge=1001,zero\r\nDefault=206,big\r\nPlain=12\r\n");
  ThreatTypeTables t;
  ASSERT_TRUE(ReadThreatTypeConfig(GetThreatTypeConfigPath(), t));
  // Numbers out of range fall back instead of failing the read: level 7 becomes 0, basic type 31
  // becomes 1 and type code 1001 becomes 206.
  EXPECT_EQ(t.levels.at(L"odd"), 0);
  EXPECT_EQ(t.levels.at(L"half"), 2);  // halves round to even
  EXPECT_EQ(t.levels.at(L"none"), 0);
  EXPECT_EQ(t.typeNumbers.at(L"big"), 1);
  EXPECT_EQ(t.typeLevels.at(L"big"), 2);
  // Only Big and Zero remain. NoComma, Blank and Empty lack a number or a level name and are
  // skipped without failing the read.
  EXPECT_EQ(t.typeNumbers.size(), 2u);
  // Keyed by the basic type number as text: Big became 1, and its level half is 2.
  EXPECT_EQ(t.basicTypes.at(L"1"), 2);
  EXPECT_EQ(t.behaviours.at(L"huge").ThreatTypeValue, 206);
  EXPECT_EQ(t.behaviours.count(L"plain"), 0u);
  // DEFAULT enters the behaviour table but not the value table.
  EXPECT_EQ(t.behaviours.at(L"default").ThreatTypeValue, 206);
  // Huge and Default both end at 206, yet the read succeeds; the one value entry holds 0, which
  // comes from Huge through type zero.
  EXPECT_EQ(t.values.size(), 1u);
  EXPECT_EQ(t.values.at(L"206"), 0);
}

}  // namespace
