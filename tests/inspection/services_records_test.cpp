// The portable side of the service inspection: the service record and its
// flags, the name-keyed lists, the account and dependency texts, the paged
// listing loop and the bound of the stop-pending wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "inspection/service_info.h"
#include "inspection/services_control.h"

namespace {

// Checks the service records, lists, text functions and waiting rules with hand-built data in
// place of a live service manager. Records go into ServiceCollection lists, and cServicesControl
// answers its look-ups from the lists it is given. FakeManager plays the platform for the listing
// loop, and the stop wait receives its times as arguments, so nothing here sleeps. Most tests run
// a table of cases in a loop and name the failing row through SCOPED_TRACE or a streamed value.
TEST(ServiceRecords, StateAndControlFlags) {
  struct Case {
    int32_t status;
    bool stopped, start_pending, stop_pending, running, continue_pending, pausing, paused;
  };
  // Each status from 1 to 7 turns on exactly one predicate, and 0 turns on none.
  const Case cases[] = {
      {1, true, false, false, false, false, false, false},
      {2, false, true, false, false, false, false, false},
      {3, false, false, true, false, false, false, false},
      {4, false, false, false, true, false, false, false},
      {5, false, false, false, false, true, false, false},
      {6, false, false, false, false, false, true, false},
      {7, false, false, false, false, false, false, true},
      {0, false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    cServiceInfo info;
    info.CurrentStatus = c.status;
    SCOPED_TRACE(c.status);
    EXPECT_EQ(info.Stopped(), c.stopped);
    EXPECT_EQ(info.StartPending(), c.start_pending);
    EXPECT_EQ(info.StopPending(), c.stop_pending);
    EXPECT_EQ(info.Running(), c.running);
    EXPECT_EQ(info.ContinuePending(), c.continue_pending);
    EXPECT_EQ(info.PausePausing(), c.pausing);
    EXPECT_EQ(info.Paused(), c.paused);
  }
  struct Accept {
    int32_t mask;
    bool stop, pause, shutdown;
  };
  // The mask is read bit by bit: 1 is stop, 2 is pause, 4 is shutdown. The last row adds 0x100, a
  // bit none of the three predicates covers, so comparing the whole mask instead of testing bits
  // would fail there.
  for (const auto& a : {Accept{0, false, false, false}, Accept{1, true, false, false},
                        Accept{2, false, true, false}, Accept{4, false, false, true},
                        Accept{7 | 0x100, true, true, true}}) {
    cServiceInfo info;
    info.ControlsAccepted = a.mask;
    SCOPED_TRACE(a.mask);
    EXPECT_EQ(info.AcceptStop(), a.stop);
    EXPECT_EQ(info.AcceptPause(), a.pause);
    EXPECT_EQ(info.AcceptShutDown(), a.shutdown);
  }
}

TEST(ServiceRecords, DependenciesBecomeTrimmedItems) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> items;
  };
  // Lines are split at CR LF, trimmed, and dropped when nothing is left. The third text has five
  // lines, two of them blank, and gives three items. A leading + stays part of its item.
  const Case cases[] = {
      {L"", {}},
      {L"RpcSs", {L"RpcSs"}},
      {L"  RpcSs \r\n\r\n+NetworkProvider\r\n   \r\nTcpip",
       {L"RpcSs", L"+NetworkProvider", L"Tcpip"}},
      {L"A\r\nB\r\n", {L"A", L"B"}},
  };
  for (const auto& c : cases) {
    cServiceInfo info;
    info.SetDependencies(c.text);
    // The text itself comes back as it was set, blanks and empty lines included; only the items
    // are tidied.
    EXPECT_EQ(info.Dependencies(), c.text);
    EXPECT_EQ(info.DependencyItems(), c.items);
  }
  cServiceInfo info;
  info.SetDependencies(L"A\r\nB");
  info.SetDependencies(L"C");  // setting again replaces the items
  EXPECT_EQ(info.DependencyItems(), std::vector<std::wstring>{L"C"});
}

TEST(ServiceRecords, AccountTexts) {
  struct Listed {
    std::wstring stored, shown;
  };
  // Only a leading ".\" is exchanged for the computer name, so ".\kvtuser" on PC-01 shows as
  // "PC-01\kvtuser". A lone "." and "..\x" do not start with those two characters and pass through
  // unchanged.
  for (const auto& c :
       {Listed{L".\\kvtuser", L"PC-01\\kvtuser"}, Listed{L"LocalSystem", L"LocalSystem"},
        Listed{L"NT AUTHORITY\\LocalService", L"NT AUTHORITY\\LocalService"}, Listed{L".", L"."},
        Listed{L"", L""}, Listed{L"..\\x", L"..\\x"}}) {
    EXPECT_EQ(services::ListedStartName(c.stored, L"PC-01"), c.shown) << c.stored;
  }
  struct Install {
    std::wstring account, domain, used;
  };
  // A bare account gets the domain in front, or "." when the domain is empty. An account that
  // already has a qualifier keeps it, and LocalSystem is left bare in either letter case, with its
  // spelling kept.
  for (const auto& c :
       {Install{L"LocalSystem", L"WORK", L"LocalSystem"},
        Install{L"localsystem", L"", L"localsystem"},
        Install{L"kvtuser", L"WORK", L"WORK\\kvtuser"}, Install{L"kvtuser", L"", L".\\kvtuser"},
        Install{L"OTHER\\kvtuser", L"WORK", L"OTHER\\kvtuser"}}) {
    EXPECT_EQ(services::InstallAccount(c.account, c.domain), c.used) << c.account;
  }
}

TEST(ServiceRecords, PlatformDependencyLists) {
  // The explicit length 6 counts A, NUL, B, C, NUL, NUL. Without it the expected string would end
  // at the first NUL and hold just "A".
  EXPECT_EQ(services::DependencyList({L"A", L"BC"}), std::wstring(L"A\0BC\0\0", 6));
  // An empty list is one NUL, not the two that end a filled list.
  EXPECT_EQ(services::DependencyList({}), std::wstring(L"\0", 1));
  const wchar_t closed[] = L"A\0BC\0\0Z";
  // The 8 offered characters include the Z behind the double NUL, so this shows that reading ends
  // at the empty entry and not at the limit.
  EXPECT_EQ(services::SplitNulList(closed, 8), (std::vector<std::wstring>{L"A", L"BC"}));
  // A list whose end lies past the readable characters stops there.
  const wchar_t cut[] = {L'A', 0, L'B', L'C', L'D'};
  // A limit of 4 covers A, NUL, B and C. The D at index 4 must stay unread, and the last name
  // counts although no NUL closed it.
  EXPECT_EQ(services::SplitNulList(cut, 4), (std::vector<std::wstring>{L"A", L"BC"}));
  EXPECT_TRUE(services::SplitNulList(nullptr, 10).empty());
  EXPECT_EQ(services::JoinLines({L"A", L"B"}), L"A\r\nB");
}

TEST(ServiceRecords, CollectionsMatchKeysWithoutCaseAndKeepOrder) {
  ServiceCollection<cServiceInfo> list;
  for (const wchar_t* name : {L"Zeta", L"alpha", L"Mid"}) {
    cServiceInfo info;
    info.ServiceName = name;
    EXPECT_TRUE(list.Add(name, info));
  }
  // Keys are compared without case, so "ALPHA" is refused as a duplicate of "alpha". The order
  // check below would fail if the refused empty record had been added or had replaced the first
  // one.
  EXPECT_FALSE(list.Add(L"ALPHA", cServiceInfo{}));
  ASSERT_NE(list.Find(L"ZETA"), nullptr);
  EXPECT_EQ(list.Find(L"ZETA")->ServiceName, L"Zeta");
  EXPECT_EQ(list.Find(L"none"), nullptr);
  std::vector<std::wstring> order;
  for (const auto& [key, info] : list) order.push_back(info.ServiceName);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"Zeta", L"alpha", L"Mid"}));
  // Positions count from 1 in the order of adding, so with three entries both 0 and 4 are out of
  // range and give null.
  EXPECT_EQ(list.Item(2)->ServiceName, L"alpha");
  EXPECT_EQ(list.Item(0), nullptr);
  EXPECT_EQ(list.Item(4), nullptr);
}

// Builds a record for the look-up tests. The dependencies go through SetDependencies because that
// call also supplies the items.
cServiceInfo Service(const std::wstring& name, const std::wstring& display,
                     const std::wstring& depends) {
  cServiceInfo info;
  info.ServiceName = name;
  info.DisplayName = display;
  info.SetDependencies(depends);
  return info;
}

// The spellings matter to the tests: the display names at positions 2 and 4 differ only in case,
// and Spool writes its dependency as "rpcss" while the service is named "RpcSs".
ServiceCollection<cServiceInfo> SampleServices() {
  ServiceCollection<cServiceInfo> list;
  for (auto info : {Service(L"RpcSs", L"Remote Procedure Call", L""),
                    Service(L"Web", L"Web Server", L"RpcSs\r\nTcpip"),
                    Service(L"Spool", L"打印后台处理程序", L"rpcss"),
                    Service(L"Other", L"Web server", L"Tcpip")}) {
    // The key is copied out first because info is moved from in the same call, and the order in
    // which arguments are evaluated is not fixed.
    std::wstring key = info.ServiceName;
    list.Add(key, std::move(info));
  }
  return list;
}

TEST(ServiceRecords, LookUpsInTheListedServices) {
  cServicesControl control;
  control.SetServices(SampleServices());
  // The answer is a position counted from 1, and the first match wins: "web SERVER" fits entries 2
  // and 4 and gives 2. No match gives -1.
  EXPECT_EQ(control.IsServiceDisplayName(L"web SERVER"), 2);
  EXPECT_EQ(control.IsServiceDisplayName(L"打印后台处理程序"), 3);
  EXPECT_EQ(control.IsServiceDisplayName(L"No such display name"), -1);
  EXPECT_TRUE(control.IsService(L"spool"));
  EXPECT_FALSE(control.IsService(L"Spooler"));

  // The old entry shows that the output list is emptied first: a hit leaves only the new names,
  // and a miss returns false with an empty list.
  std::vector<std::wstring> reverse{L"left over"};
  EXPECT_TRUE(control.GetReverseDependencies(L"", L"RpcSs", reverse));
  EXPECT_EQ(reverse, std::vector<std::wstring>{L"Web"});  // exact case: "rpcss" does not count
  EXPECT_FALSE(control.GetReverseDependencies(L"", L"Spool", reverse));
  EXPECT_TRUE(reverse.empty());
  // With true as the last argument case is ignored, so Spool's "rpcss" now counts as well. The
  // names come back in list order.
  EXPECT_EQ(services::ServicesDependingOn(control.Services(), L"RpcSs", true),
            (std::vector<std::wstring>{L"Web", L"Spool"}));

  ServiceCollection<cServiceGroup> groups;
  cServiceGroup netsvcs;
  netsvcs.GroupName = L"netsvcs";
  groups.Add(L"netsvcs", netsvcs);
  groups.Add(L"unnamed", cServiceGroup{});
  control.SetServiceGroups(groups);
  EXPECT_TRUE(control.IsGroup(L"NETSVCS"));
  EXPECT_FALSE(control.IsGroup(L"unnamed"));  // a record without a name counts as none
  EXPECT_FALSE(control.IsGroup(L"imgsvc"));
}

TEST(ServiceRecords, TextHelpers) {
  // The length 9 keeps the NUL and "junk" inside the string, so TrimStr has a tail to cut off.
  EXPECT_EQ(cServicesControl::TrimStr(std::wstring(L"Name\0junk", 9)), L"Name");
  EXPECT_EQ(cServicesControl::TrimStr(L"Whole"), L"Whole");
  const char ansi[] = "\xC4\xE3\xBA\xC3 svc\0tail";  // "你好 svc" in code page 936
  EXPECT_EQ(cServicesControl::LPSTRtoSTRING(ansi), L"你好 svc");
  EXPECT_EQ(cServicesControl::LPSTRtoSTRING(nullptr), L"");
}

// A platform listing as the service control manager pages it: each call
// returns the entries that fit from the resume position on and asks for the
// bytes the rest needs.
class FakeManager {
 public:
  // Every name costs the same whatever its length, so a byte budget turns into whole entries by
  // division: 100 bytes hold 2.
  static constexpr uint32_t kEntryBytes = 48;
  explicit FakeManager(std::vector<std::wstring> names) : names_(std::move(names)) {}

  // Copies the names that fit to the end of got and moves resume_ on, so the next call continues
  // there. While names remain it returns 234, the platform's "more data" code, with the bytes they
  // need: a call with 0 bytes on seven names copies none and asks for 7 * 48 = 336.
  services::PageResult Page(uint32_t bytes, std::vector<std::wstring>& got) {
    ++calls_;
    // The hook runs before the page is cut, so names it adds already count in this call's
    // remainder.
    if (on_call_) on_call_(calls_, names_);
    if (fail_with_) return {false, fail_with_, 0};
    size_t room = std::min<size_t>(bytes, page_cap_) / kEntryBytes;
    size_t n = std::min(room, names_.size() - resume_);
    got.insert(got.end(), names_.begin() + static_cast<long>(resume_),
               names_.begin() + static_cast<long>(resume_ + n));
    resume_ += n;
    if (resume_ == names_.size()) return {true, 0, 0};
    return {false, 234, static_cast<uint32_t>((names_.size() - resume_) * kEntryBytes)};
  }

  std::vector<std::wstring> names_;
  // Index of the first name not handed out yet. Hooks may only append to names_: with a list
  // shorter than this index, the unsigned subtraction in Page would wrap.
  size_t resume_ = 0;
  // Upper limit for one call, however large the buffer offered; the default is far above what
  // these lists need.
  uint32_t page_cap_ = 1u << 30;
  uint32_t fail_with_ = 0;
  int calls_ = 0;
  // Receives the call number, counted from 1, and the list to change.
  std::function<void(int, std::vector<std::wstring>&)> on_call_;
};

TEST(ServiceListing, ReadsUntilThePlatformStopsAskingForMore) {
  struct Case {
    const char* what;
    uint32_t page_cap;
    bool grow_after_first;
  };
  // With a cap of three entries no call can return more, so seven names need at least three filled
  // pages (3, 3, 1) whatever buffer size is offered.
  for (const auto& c :
       {Case{"one retry", 1u << 30, false}, Case{"service added between the calls", 1u << 30, true},
        Case{"platform caps each call", 3 * FakeManager::kEntryBytes, false},
        Case{"capped and growing", 2 * FakeManager::kEntryBytes, true}}) {
    SCOPED_TRACE(c.what);
    FakeManager fake({L"A", L"B", L"C", L"D", L"E", L"F", L"G"});
    fake.page_cap_ = c.page_cap;
    std::vector<std::wstring> expected = fake.names_;
    if (c.grow_after_first) {
      // The name appears in call 2, after call 1 has stated its need, so a buffer of exactly the
      // stated size is one entry short.
      fake.on_call_ = [](int call, std::vector<std::wstring>& names) {
        if (call == 2) names.push_back(L"New");
      };
      expected.push_back(L"New");
    }
    std::vector<std::wstring> got;
    uint32_t error =
        services::ReadAllPages([&](uint32_t bytes) { return fake.Page(bytes, got); }, 0);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(got, expected);
  }
}

TEST(ServiceListing, GivesUpOnFailureOrAListThatNeverEnds) {
  FakeManager failing({L"A"});
  failing.fail_with_ = 5;
  std::vector<std::wstring> got;
  // The platform's own error code comes back unchanged.
  EXPECT_EQ(services::ReadAllPages([&](uint32_t b) { return failing.Page(b, got); }, 0), 5u);

  // Every call adds more than it lets through: the loop ends with "more data".
  FakeManager endless({L"A"});
  // One entry per call against two added: after n calls there are 1 + 2n names and at most n are
  // taken. The end never comes, so the loop has to stop by a limit of its own.
  endless.page_cap_ = FakeManager::kEntryBytes;
  endless.on_call_ = [](int call, std::vector<std::wstring>& names) {
    names.push_back(L"X" + std::to_wstring(call));
    names.push_back(L"Y" + std::to_wstring(call));
  };
  EXPECT_EQ(services::ReadAllPages([&](uint32_t b) { return endless.Page(b, got); }, 0), 234u);
}

TEST(ServiceStopWait, EndsWhenTheStateChangesOrProgressStops) {
  // One status poll: what the service reports, the time in milliseconds, and whether the wait
  // should go on.
  struct Reading {
    int32_t state;
    uint32_t checkpoint, hint;
    uint64_t at;
    bool keep_waiting;
  };
  struct Case {
    const char* what;
    std::vector<Reading> readings;
  };
  // Waiting goes on only in state 3, while the checkpoint moves within the hint, and for less than
  // 30 s in total. In "progress renews the hint" checkpoint 2 arrives at 1900, so the 2000 ms run
  // to 3900: 3800 still waits, 3901 does not. In the steady case the checkpoint moves again at
  // 30000, yet the total limit ends the wait.
  const Case cases[] = {
      {"already stopped", {{1, 0, 0, 0, false}}},
      {"stops within its hint",
       {{3, 1, 2000, 0, true}, {3, 1, 2000, 1500, true}, {1, 0, 0, 1800, false}}},
      {"no progress past the hint", {{3, 1, 2000, 0, true}, {3, 1, 2000, 2001, false}}},
      {"progress renews the hint",
       {{3, 1, 2000, 0, true},
        {3, 2, 2000, 1900, true},
        {3, 2, 2000, 3800, true},
        {3, 2, 2000, 3901, false}}},
      {"a zero hint still gets a second",
       {{3, 1, 0, 0, true}, {3, 1, 0, 999, true}, {3, 1, 0, 1001, false}}},
      {"steady progress ends at 30 s",
       {{3, 1, 5000, 0, true},
        {3, 2, 5000, 4000, true},
        {3, 3, 5000, 8000, true},
        {3, 4, 5000, 12000, true},
        {3, 5, 5000, 16000, true},
        {3, 6, 5000, 20000, true},
        {3, 7, 5000, 24000, true},
        {3, 8, 5000, 28000, true},
        {3, 8, 5000, 29999, true},
        {3, 9, 5000, 30000, false}}},
      {"a huge hint is cut to 30 s", {{3, 1, 600000, 0, true}, {3, 1, 600000, 30000, false}}},
      {"another state while waiting", {{3, 1, 2000, 0, true}, {4, 0, 0, 100, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh bound, since an answer depends on the checkpoints and times of the
    // readings before it.
    services::StopPendingBound bound(0);
    for (const auto& r : c.readings)
      EXPECT_EQ(bound.KeepWaiting(r.state, r.checkpoint, r.hint, r.at), r.keep_waiting) << r.at;
  }
  // The values fit a tenth of the hint kept between 50 and 1000 ms: 2000 gives 200, 0 is raised to
  // 50, and 600000 is cut from 60000 to 1000.
  EXPECT_EQ(services::StopPendingBound::PollInterval(0), 50u);
  EXPECT_EQ(services::StopPendingBound::PollInterval(2000), 200u);
  EXPECT_EQ(services::StopPendingBound::PollInterval(600000), 1000u);
}

}  // namespace
