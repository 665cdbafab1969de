// The decisions of the update servers page and the server options dialog
// that need no window: the field checks in their order, the removal of
// ticked servers and the moves.
#include <gtest/gtest.h>

#include "windows/scan_names.h"
#include "windows/update_servers/update_server_rules.h"

namespace {

using update_server_rules::CheckMessage;
using update_server_rules::CheckServerFields;
using update_server_rules::FieldCheck;
using update_server_rules::ServerFields;

cUpdateServer Server(const wchar_t* title, bool in_use, bool built_in = false) {
  cUpdateServer s;
  s.strTitle = title;
  s.strServer = L"h";
  s.blnInUse = in_use;
  s.blnDefault = built_in;
  return s;
}

ServerFields Fields(const wchar_t* title, const wchar_t* host, const wchar_t* port,
                    const wchar_t* info, bool in_use = true) {
  return ServerFields{title, host, port, info, in_use};
}

TEST(UpdateServerRules, ChecksRunInOrderWithTheirMessages) {
  const std::vector<cUpdateServer> servers = {Server(L"a", true), Server(L"b", false)};
  struct Case {
    ServerFields fields;
    int32_t position;
    FieldCheck expected;
    const wchar_t* message;
  } cases[] = {
      {Fields(L"   ", L"", L"abc", L""), 1, FieldCheck::kTitle, L"请输入标题。"},
      {Fields(L" t ", L"  ", L"0", L""), 1, FieldCheck::kServer, L"请输入服务器地址。"},
      {Fields(L"t", L"h", L"0", L""), 1, FieldCheck::kPort, L"请输入正确端口(>0且<=65535)"},
      {Fields(L"t", L"h", L"65536", L""), 1, FieldCheck::kPort, L"请输入正确端口(>0且<=65535)"},
      {Fields(L"t", L"h", L"abc", L""), 1, FieldCheck::kPort, L"请输入正确端口(>0且<=65535)"},
      {Fields(L"t", L"h", L"65535", L" "), 1, FieldCheck::kInfoFile, L"请输入信息文件。"},
      {Fields(L"t", L"h", L"1", L"/i.zip", false), 1, FieldCheck::kInUse,
       L"必须至少启用一个更新服务器。"},
      {Fields(L"t", L"h", L"1", L"/i.zip", false), 2, FieldCheck::kPassed, L""},
      {Fields(L"t", L"h", L"80", L"/i.zip", false), -1, FieldCheck::kPassed, L""},
      {Fields(L"t", L"h", L"65535", L"/i.zip"), 1, FieldCheck::kPassed, L""},
  };
  for (Case& c : cases) {
    EXPECT_EQ(CheckServerFields(c.fields, c.position, servers), c.expected)
        << c.fields.strTitle << "|" << c.fields.strPort << "|" << c.position;
    EXPECT_EQ(CheckMessage(c.expected), c.message);
  }
}

TEST(UpdateServerRules, SchemePrefixGoesEvenWhenALaterCheckFails) {
  ServerFields fields = Fields(L"t", L"HTTP://h", L"0", L"/i.zip");
  EXPECT_EQ(CheckServerFields(fields, -1, {}), FieldCheck::kPort);
  EXPECT_EQ(fields.strServer, L"h");
  ServerFields kept = Fields(L"t", L"https://h", L"80", L"/i.zip");
  EXPECT_EQ(CheckServerFields(kept, -1, {}), FieldCheck::kPassed);
  EXPECT_EQ(kept.strServer, L"https://h");
  // The title is checked first: an empty title leaves the host as typed.
  ServerFields early = Fields(L"", L"http://h", L"80", L"/i.zip");
  EXPECT_EQ(CheckServerFields(early, -1, {}), FieldCheck::kTitle);
  EXPECT_EQ(early.strServer, L"http://h");
}

TEST(UpdateServerRules, PortIsTheLeadingNumberRounded) {
  EXPECT_EQ(update_server_rules::PortNumber(L"8080"), 8080);
  EXPECT_EQ(update_server_rules::PortNumber(L" 81x"), 81);
  EXPECT_EQ(update_server_rules::PortNumber(L"80.6"), 81);
  EXPECT_EQ(update_server_rules::PortNumber(L"abc"), 0);
}

TEST(UpdateServerRules, RemovesTickedServersHighestFirstAndRefusesBuiltIns) {
  struct Case {
    std::vector<int32_t> ticked;
    int32_t removed;
    std::vector<std::wstring> left;
    std::vector<std::wstring> refused;
  } cases[] = {
      // Two ticked rows: the later removal does not hit a shifted neighbour.
      {{2, 4}, 2, {L"a", L"builtin"}, {}},
      {{1, 3}, 1, {L"b", L"builtin", L"d"}, {L"builtin"}},
      {{3}, 0, {L"a", L"b", L"builtin", L"d"}, {L"builtin"}},
      {{4, 1, 2}, 3, {L"builtin"}, {}},
      {{}, 0, {L"a", L"b", L"builtin", L"d"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<cUpdateServer> servers = {Server(L"a", true), Server(L"b", false),
                                          Server(L"builtin", true, true), Server(L"d", true)};
    std::vector<std::wstring> refused;
    EXPECT_EQ(update_server_rules::RemoveTicked(servers, c.ticked, refused), c.removed);
    std::vector<std::wstring> left;
    for (const auto& s : servers) left.push_back(s.strTitle);
    EXPECT_EQ(left, c.left) << c.ticked.size();
    EXPECT_EQ(refused, c.refused) << c.ticked.size();
  }
}

TEST(UpdateServerRules, MovesStayInsideTheList) {
  std::vector<cUpdateServer> servers = {Server(L"a", true), Server(L"b", true),
                                        Server(L"c", true)};
  EXPECT_FALSE(update_server_rules::MoveServer(servers, 1, -1));
  EXPECT_FALSE(update_server_rules::MoveServer(servers, 3, 1));
  EXPECT_FALSE(update_server_rules::MoveServer(servers, 0, 1));
  ASSERT_TRUE(update_server_rules::MoveServer(servers, 3, -1));
  EXPECT_EQ(servers[1].strTitle, L"c");
  EXPECT_EQ(servers[2].strTitle, L"b");
  ASSERT_TRUE(update_server_rules::MoveServer(servers, 1, 1));
  EXPECT_EQ(servers[0].strTitle, L"c");
  EXPECT_EQ(servers[1].strTitle, L"a");
}

TEST(UpdateServerRules, BooleansAsTheListsShowThem) {
  EXPECT_EQ(basDefender::GetBooleanText(true), L"√");
  EXPECT_EQ(basDefender::GetBooleanText(false), L"×");
}

}  // namespace

namespace {

// The toolbar's rows: B a button of width 60, S a separator of 8, h a
// hidden button; each case shows the rows it should give ("|" a break, a
// separator left out at a row's edge is not written).
TEST(UpdateServerRules, ToolbarRowsNeverLetAButtonReachPastTheBar) {
  struct Case {
    const char* items;
    int32_t width;
    const char* rows;
  } cases[] = {
      {"BBBBBSBBSBhhhB", 1000, "BBBBBSBBSBB"},  // everything in one row
      {"BBBBBSBBSBhhhB", 368, "BBBBBSB|BSBB"},   // a button may end at the edge
      {"BBBBBSBBSBhhhB", 367, "BBBBB|BBSBB"},    // one pixel short: down, the separator left out
      {"BBBBBSBBSBhhhB", 307, "BBBBB|BBSBB"},    // a separator never starts a row
      {"BBSBB", 128, "BB|BB"},                    // nor ends one
      {"BB", 50, "B|B"},                          // a button wider than the bar stands alone
  };
  for (const Case& c : cases) {
    std::vector<update_server_rules::BarItem> items;
    for (const char* p = c.items; *p; ++p)
      items.push_back({*p == 'S' ? 8 : 60, *p == 'S', *p != 'h'});
    const update_server_rules::BarRows rows = update_server_rules::BreakBarRows(items, c.width);
    std::string shown;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i].visible || rows.hide[i]) continue;
      shown += c.items[i];
      if (rows.wrap[i]) shown += '|';
    }
    EXPECT_EQ(shown, c.rows) << c.items << " in " << c.width;
  }
}

}  // namespace
