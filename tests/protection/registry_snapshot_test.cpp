// The registry snapshot's comparison over a registry kept by the test: keys
// of value lines, the browser's values by name. What the comparison reports
// is checked against what a user would expect of each change.
#include "protection/registry_snapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/text_codec.h"

namespace {

using basRegistrySnapshot::cRegistrySnapshot;
using basRegistrySnapshot::ISnapshotSource;
using basRegistrySnapshot::SnapshotOutput;

// Both paths end in a backslash. Name() joins the path exactly as given, so the same path without
// it would be a different key of the fake.
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";
const std::wstring kMain = L"Software\\Microsoft\\Internet Explorer\\Main\\";

// A registry in memory behind the interface the snapshot reads. A write to it notifies nobody: a
// test changes a value first and then announces the change itself.
class FakeRegistry : public ISnapshotSource {
 public:
  // "ROOT\path" -> value name -> data.
  std::map<std::wstring, std::map<std::wstring, std::wstring>> keys;

  static std::wstring Name(RegistryClass root, const std::wstring& path) {
    return regtext::RegistryClassName(root) + L"\\" + path;
  }
  void Set(RegistryClass root, const std::wstring& path, const std::wstring& name,
           const std::wstring& data) {
    keys[Name(root, path)][name] = data;
  }
  // Reads the data through operator[], so asking for a missing value inserts it with empty data
  // and gives a line ending in ="".
  std::wstring Line(RegistryClass root, const std::wstring& path, const std::wstring& name) {
    return L"[" + Name(root, path) + L"]\"" + name + L"\"=\"" + keys[Name(root, path)][name] +
           L"\"";
  }

  // The order matters: the tests expect index 1 for the user's Run key and index 2 for the
  // machine's.
  std::vector<Location> Locations() override {
    return {{kHkeyCurrentUser, kRun}, {kHkeyLocalMachine, kRun}};
  }
  std::vector<std::wstring> KeyLines(RegistryClass root, const std::wstring& path) override {
    std::vector<std::wstring> lines;
    // The map yields values sorted by name, so adding or erasing one shifts the lines after it.
    for (const auto& [name, data] : keys[Name(root, path)]) lines.push_back(Line(root, path, name));
    return lines;
  }
  std::vector<std::wstring> ValueLines(RegistryClass root, const std::wstring& path,
                                       const std::vector<std::wstring>& names) override {
    std::vector<std::wstring> lines;
    for (const std::wstring& n : names) lines.push_back(Line(root, path, n));
    return lines;
  }
  // Answers two kinds of property. The defaults are fixed and ignore the user flag; the others are
  // read live from the Main key of the chosen root, so a Set() shows at once. An unknown property
  // gives an empty string.
  std::wstring BrowserProperty(bool user, std::wstring_view property) override {
    static const std::map<std::wstring, std::wstring, std::less<>> kDefaults = {
        {L"IEDefaultPage", L"http://go.microsoft.com/fwlink/?LinkId=69157"},
        {L"IEDefaultStartPage", L"about:blank"},
        {L"IEDefaultWindowTitle", L"Internet Explorer"},
        {L"IEDefaultDefaultSearchURL", L"http://search.example/"},
        {L"IEDefaultCustomizeSearch", L"http://assist.example/"},
        {L"IEDefaultLocalPage", L"about:blank"},
        {L"IEDefaultSearchPage", L""},
        {L"IEDefaultHomePage", L"True"}};
    if (auto it = kDefaults.find(property); it != kDefaults.end()) return it->second;
    // Maps a property to the name of the registry value behind it, not to its data: IEStartPage
    // leads to whatever "Start Page" holds now.
    static const std::map<std::wstring, std::wstring, std::less<>> kCurrent = {
        {L"IEDefaultPageURL", L"Default_Page_URL"},
        {L"IEStartPage", L"Start Page"},
        {L"IELocalPage", L"Local Page"},
        {L"IEWindowTitle", L"Window Title"},
        {L"IESearchPage", L"Search Page"},
        {L"IEDefaultSearchURL", L"Default_Search_URL"},
        {L"IESearchAssistant", L"SearchAssistant"},
        {L"IECustomizeSearch", L"CustomizeSearch"}};
    auto it = kCurrent.find(property);
    if (it == kCurrent.end()) return {};
    return keys[Name(user ? kHkeyCurrentUser : kHkeyLocalMachine, kMain)][it->second];
  }
  std::wstring MainPath() override { return kMain; }
};

struct Shown {
  int32_t kind, index;
  std::vector<std::wstring> lines;
};

class RegistrySnapshotTest : public ::testing::Test {
 protected:
  // Also called by hand in BrowserValuesByTheirRules to put the values back between cases. It
  // overwrites what it sets and erases nothing else.
  void SetUp() override {
    // The browser as installed: every watched value at its default.
    for (RegistryClass root : {kHkeyCurrentUser, kHkeyLocalMachine}) {
      for (const std::wstring& n : basRegistrySnapshot::BrowserValueNames())
        reg_.Set(root, kMain, n, reg_.BrowserProperty(true, Default(n)));
      // The browser's own search page is the factory search address.
      reg_.Set(root, kMain, L"Search Page", L"http://search.example/");
    }
    reg_.Set(kHkeyCurrentUser, kRun, L"ctfmon", L"ctfmon.exe");
    out_.ShowSystemChanges = [this](int32_t kind, int32_t index,
                                    const std::vector<std::wstring>& lines) {
      shown_.push_back({kind, index, lines});
    };
    out_.Report = [this](const std::wstring& text) { reports_.push_back(text); };
  }
  // Pairs two lists by position: the default property for names[i] is BrowserDefaultNames()[i]. An
  // unknown name gives an empty string.
  static std::wstring Default(const std::wstring& name) {
    const auto& names = basRegistrySnapshot::BrowserValueNames();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return basRegistrySnapshot::BrowserDefaultNames()[i];
    return {};
  }
  // A start of protection with both watches, then the start-up comparison.
  void Start(bool detect_at_startup) {
    // The order of these calls fixes the indexes the tests expect: autostart locations 1 and 2,
    // then the user's browser item 3 and the machine's 4.
    snap_.BuildAutoStartupSnapshot();
    snap_.AddBrowserSnapshot(true);
    snap_.AddBrowserSnapshot(false);
    if (detect_at_startup) {
      // Nothing changes in the registry here; the two calls just make the snapshot compare each
      // Main key once.
      Change(kHkeyCurrentUser, kMain);
      Change(kHkeyLocalMachine, kMain);
    }
  }
  void Change(RegistryClass root, const std::wstring& key) {
    snap_.HandleRegistryChange(root, key, true, true, out_);
  }

  // Must stay declared before snap_: members are built in declaration order, and snap_ takes reg_
  // in its constructor.
  FakeRegistry reg_;
  cRegistrySnapshot snap_{reg_};
  SnapshotOutput out_;
  std::vector<Shown> shown_;
  std::vector<std::wstring> reports_;
};

TEST_F(RegistrySnapshotTest, NewRunValueIsShownOnceAsAutostartChange) {
  Start(false);
  reg_.Set(kHkeyCurrentUser, kRun, L"t", L"c:\\x.exe");
  Change(kHkeyCurrentUser, kRun);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, kChangeAutoStartup);
  EXPECT_EQ(shown_[0].index, 1);
  EXPECT_EQ(shown_[0].lines, (std::vector<std::wstring>{reg_.Line(kHkeyCurrentUser, kRun, L"t")}));
  EXPECT_EQ(reports_, (std::vector<std::wstring>{L"注册表修改:" + shown_[0].lines[0]}));
  // Another value of the same key: only that one.
  reg_.Set(kHkeyCurrentUser, kRun, L"a", L"c:\\a.exe");
  // "a" sorts before ctfmon and t, so both move down a place. Neither may be shown, which also
  // needs the comparison before this one to have stored t as known.
  Change(kHkeyCurrentUser, kRun);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].lines, (std::vector<std::wstring>{reg_.Line(kHkeyCurrentUser, kRun, L"a")}));
  // The machine's key is the second location.
  reg_.Set(kHkeyLocalMachine, kRun, L"m", L"c:\\m.exe");
  // The notice names the key without its trailing backslash and must still match the location,
  // which has one.
  Change(kHkeyLocalMachine, kRun.substr(0, kRun.size() - 1));
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2].index, 2);
}

TEST_F(RegistrySnapshotTest, MovedRemovedAndUnwatchedReportNothing) {
  reg_.Set(kHkeyCurrentUser, kRun, L"b", L"b.exe");
  Start(false);
  // "a" sorts first: every old line moves one place down, none is new.
  reg_.keys[FakeRegistry::Name(kHkeyCurrentUser, kRun)].erase(L"b");
  // ctfmon moves from the second line to the first. The removal reports nothing, but the stored
  // lines must now lack b for the last check to hold.
  Change(kHkeyCurrentUser, kRun);
  reg_.Set(kHkeyCurrentUser, kRun, L"b", L"b.exe");
  reg_.Set(kHkeyCurrentUser, L"Software\\Other\\", L"x", L"x.exe");
  // b is back in the Run key, yet this notice is for a key outside the locations, so it must not
  // lead to a report about Run.
  Change(kHkeyCurrentUser, L"Software\\Other\\");
  EXPECT_TRUE(shown_.empty());
  // The value that came back is new against the lines after its removal.
  Change(kHkeyCurrentUser, kRun);
  EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(RegistrySnapshotTest, NewLinesIgnoreOrder) {
  std::vector<std::wstring> old_lines;
  for (int i = 0; i < 40; ++i) old_lines.push_back(L"line" + std::to_wstring(i));
  // The same 40 lines from line39 down to line0, so none keeps its position.
  std::vector<std::wstring> current(old_lines.rbegin(), old_lines.rend());
  // An empty line is not among the old ones and still must not count as new.
  current.push_back(L"");
  EXPECT_TRUE(basRegistrySnapshot::NewLines(old_lines, current).empty());
  // Lands between line20 and line19, away from either end.
  current.insert(current.begin() + 20, L"fresh");
  EXPECT_EQ(basRegistrySnapshot::NewLines(old_lines, current),
            (std::vector<std::wstring>{L"fresh"}));
}

struct BrowserCase {
  const wchar_t* name;
  const wchar_t* data;
  bool reported;
};

// The rules differ by value. ABOUT:BLANK against the default about:blank is no change for Start
// Page, where case is ignored, but is one for Local Page. HomePage is not reported even with
// another address, and data equal to the default stays silent.
TEST_F(RegistrySnapshotTest, BrowserValuesByTheirRules) {
  const BrowserCase cases[] = {
      {L"Start Page", L"ABOUT:BLANK", false},
      {L"Start Page", L"http://bad.example/", true},
      {L"Local Page", L"ABOUT:BLANK", true},
      {L"HomePage", L"http://bad.example/", false},
      {L"Window Title", L"Hijacked", true},
      {L"Default_Search_URL", L"http://search.example/", false},
      {L"Default_Search_URL", L"http://bad.example/", true},
      {L"Search Page", L"http://bad.example/", true},
      {L"SearchAssistant", L"http://assist.example/", false},
  };
  for (const BrowserCase& c : cases) {
    SCOPED_TRACE(std::wstring(c.name) + L"=" + c.data);
    // The previous case left its data in the user's Main key; without this reset it would be
    // reported along with the next one.
    SetUp();
    shown_.clear();
    Start(false);
    Change(kHkeyCurrentUser, kMain);  // the first comparison against the defaults
    shown_.clear();
    reg_.Set(kHkeyCurrentUser, kMain, c.name, c.data);
    Change(kHkeyCurrentUser, kMain);
    // Must be an ASSERT, as shown_[0] is read below and would not exist after a missed report.
    ASSERT_EQ(shown_.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(shown_[0].kind, kChangeBrowserUser);
      EXPECT_EQ(shown_[0].index, 3);
      EXPECT_EQ(shown_[0].lines,
                (std::vector<std::wstring>{reg_.Line(kHkeyCurrentUser, kMain, c.name)}));
    }
  }
}

TEST_F(RegistrySnapshotTest, StartReportsAChangedStartPageAtEveryStart) {
  reg_.Set(kHkeyLocalMachine, kMain, L"Start Page", L"http://bad.example/");
  for (int start = 0; start < 2; ++start) {
    shown_.clear();
    // The page was changed before the snapshot was taken, so it is found because the first
    // comparison after a start is against the defaults. The second start must bring that back, or
    // round two would show nothing.
    Start(true);
    ASSERT_EQ(shown_.size(), 1u) << "start " << start;
    EXPECT_EQ(shown_[0].kind, kChangeBrowserMachine);
    EXPECT_EQ(shown_[0].index, 4);
    EXPECT_EQ(shown_[0].lines,
              (std::vector<std::wstring>{reg_.Line(kHkeyLocalMachine, kMain, L"Start Page")}));
  }
}

TEST_F(RegistrySnapshotTest, BrowserItemIsReplacedWithoutTheAutostartWatch) {
  // Starts without the autostart watch: the browser items do not pile up.
  for (int start = 0; start < 3; ++start) {
    snap_.AddBrowserSnapshot(true);
    snap_.AddBrowserSnapshot(false);
  }
  // Three starts make six calls but leave one item for each root.
  EXPECT_EQ(snap_.Count(), 2);
  reg_.Set(kHkeyCurrentUser, kMain, L"Window Title", L"Hijacked");
  Change(kHkeyCurrentUser, kMain);
  ASSERT_EQ(shown_.size(), 1u);
  // With no autostart items ahead of it, the user's browser item is first instead of third.
  EXPECT_EQ(shown_[0].index, 1);
}

TEST_F(RegistrySnapshotTest, NothingWithoutTheWatchSwitches) {
  Start(false);
  reg_.Set(kHkeyCurrentUser, kRun, L"t", L"c:\\x.exe");
  // The same change as in the first test, where it is reported because both switches are on.
  snap_.HandleRegistryChange(kHkeyCurrentUser, kRun, false, false, out_);
  EXPECT_TRUE(shown_.empty());
}

TEST(RegistryChangeItem, CopiesBothWays) {
  cRegistryChangeItem item;
  std::vector<std::wstring> lines = {L"a", L"b"};
  item.SetItems(lines);
  lines[0] = L"changed";
  // Items() must return a copy: the edit below may not reach the item, just as the edit of lines
  // after SetItems() may not.
  std::vector<std::wstring> out = item.Items();
  out[1] = L"changed";
  EXPECT_EQ(item.Items(), (std::vector<std::wstring>{L"a", L"b"}));
}

}  // namespace
