// The analysis page's detail views in a window of the test's own, over
// programs mingw and windres made (python3-pefile's reading of their
// resources is the oracle), NTFS streams through a recording stand-in of the
// platform (Wine has none), and the hex view with the real clipboard.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "controls/listview/listview.h"
#include "controls/modal_dialog_driver.h"
#include "controls/toolbar/toolbar.h"
#include "detection/ntfs_drives.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "memory_streams.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/analysis/analysis_views.h"
#include "windows/analysis/hex_text.h"
#include "windows/analysis/hex_view.h"
#include "windows/helpers/shell_commands.h"
#include "xdo_input.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::ReadAll;

std::wstring ViewsFixture(const std::wstring& name) {
  return testing_support::FixtureDir("windows") + L"analysis_views\\" + name;
}

Bytes JoinedFixtures(std::initializer_list<std::wstring> names) {
  Bytes all;
  for (const std::wstring& n : names) {
    Bytes b = ReadAll(ViewsFixture(n));
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

using analysis_demo::Drives;
using analysis_demo::FakeStreams;

class AnalysisViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(views_.Create(window_.hwnd(), window_.hwnd(), nullptr));
    views_.Layout(RECT{0, 0, 300, 200});
    views_.SaveChooser = [this](const std::wstring& initial, const std::wstring& title) {
      offered_.push_back(initial);
      titles_.push_back(title);
      return answer_;
    };
    messages_.answer = IDNO;
    basRecoverInfectedFiles::ResetRepairRecipes();
    basQuarantines::ResetQuarantines();
    old_shell_ = basHelper::ShellSeam();
    basHelper::ShellSeam() = [this](const basHelper::ShellRequest& r) {
      shell_.push_back(r.parameters.empty() ? r.file : r.parameters);
      return intptr_t{42};
    };
  }
  void TearDown() override {
    basHelper::ShellSeam() = old_shell_;
    HexViewWindow().Unload();
    views_.Destroy();
    basQuarantines::ResetQuarantines();
  }
  std::wstring Copy(const std::wstring& name) {
    const std::wstring path = folder_ / name;
    const Bytes bytes = ReadAll(ViewsFixture(name));
    EXPECT_TRUE(os::WriteFile(path, bytes.data(), bytes.size()));
    return path;
  }

  list_pages::StoreFolder store_;
  list_pages::Messages messages_;
  testing_support::TempFolder folder_;
  testing_support::TestWindow window_{{}, L"Korvanta test", WS_POPUP | WS_BORDER, 320, 240, false};
  cAnalysisViews views_;
  std::wstring answer_;
  std::vector<std::wstring> offered_, titles_, shell_;
  std::function<intptr_t(const basHelper::ShellRequest&)> old_shell_;
};

TEST_F(AnalysisViewsTest, ResourcesMatchPefileAndSaveUnderSafeNames) {
  const std::wstring file = Copy(L"res.exe");
  views_.ListResources(file);
  views_.ShowTab(2);
  controls::ucListView& lv = *views_.Resources();

  // pefile's resources, grouped under one header row per type in the order met.
  std::vector<std::vector<std::wstring>> want;
  std::wstring last_type;
  int resources = 0;
  for (const auto& f : testing_support::TabSeparatedRows(ReadAll(ViewsFixture(L"resources.txt")))) {
    const std::wstring type = text::FromUtf8(f[0]);
    if (type != last_type) want.push_back({type, L"", L""});
    last_type = type;
    want.push_back({text::FromUtf8(f[1]), text::FromUtf8(f[2]), type});
    ++resources;
  }
  std::vector<std::vector<std::wstring>> got;
  for (int32_t row = 0; row < lv.Count(); ++row)
    got.push_back({lv.ItemText(row), lv.SubItemText(row, 1), lv.SubItemText(row, 3)});
  EXPECT_EQ(got, want);
  EXPECT_EQ(lv.ColumnText(0), L"类别/名称 (共" + std::to_wstring(resources) + L")");
  const int rcdata = list_pages::RowNamed(lv, L"101");
  ASSERT_GE(rcdata, 0);
  EXPECT_EQ(lv.SubItemText(rcdata, 2), L"first payload{0}with a NUL");
  EXPECT_EQ(lv.ItemIndent(rcdata), 2);

  // A header row names nothing to save or show.
  list_pages::ChooseRow(lv, 0);
  views_.SaveResource();
  views_.PreviewResource();
  EXPECT_TRUE(offered_.empty());
  EXPECT_FALSE(HexViewWindow().Loaded());

  // RCDATA 101 saved by a double click under its offered name.
  answer_ = folder_ / L"saved.bin";
  list_pages::DoubleClickRowMessage(lv, rcdata);
  ASSERT_EQ(offered_, std::vector<std::wstring>{L"101.RCDATA"});
  EXPECT_EQ(ReadAll(answer_), ReadAll(ViewsFixture(L"res101.bin")));
  EXPECT_EQ(messages_.shown, std::vector<std::wstring>{L"是否马上在浏览器中查看该文件？"});

  // A name from the file that walks up folders is offered without separators.
  const int dots = list_pages::RowNamed(lv, L"..\\..\\x");
  ASSERT_GE(dots, 0);
  list_pages::ChooseRow(lv, dots);
  answer_.clear();
  lv.UserFunctionClick.Raise(L"ExportData");
  ASSERT_EQ(offered_.size(), 2u);
  EXPECT_EQ(offered_[1], L".._.._x.KVDATA");

  // Preview: the resource's dump in the hex view.
  list_pages::ChooseRow(lv, rcdata);
  lv.UserFunctionClick.Raise(L"PreviewData");
  const Bytes b101 = ReadAll(ViewsFixture(L"res101.bin"));
  EXPECT_EQ(HexViewWindow().Content(), analysis_text::GetHexText(b101.data(), b101.size()));
}

TEST_F(AnalysisViewsTest, SegmentsAreSavedAndRemovedByNumberWithoutRecipes) {
  const std::wstring ab = Copy(L"ab.exe");
  EXPECT_EQ(views_.ListPEStreams(ab), L"0");
  views_.ShowTab(3);
  controls::ucListView& lv = *views_.PEStreams();
  ASSERT_EQ(lv.Count(), 2);
  const Bytes size_text = ReadAll(ViewsFixture(L"a.size"));
  const std::string a_size(size_text.begin(), size_text.end());
  EXPECT_EQ(lv.SubItemText(1, 1), std::to_wstring(std::stoll(a_size) + 1));
  EXPECT_EQ(lv.SubItemText(1, 2), std::to_wstring(ReadAll(ViewsFixture(L"b.exe")).size()));
  EXPECT_EQ(lv.ColumnText(0), L"索引 (共2)");

  // Saving segment 2 gives b.exe.
  answer_ = folder_ / L"two.exe";
  list_pages::DoubleClickRowMessage(lv, 1);
  ASSERT_EQ(offered_, std::vector<std::wstring>{ab + L"#2.exe"});
  EXPECT_EQ(ReadAll(answer_), ReadAll(ViewsFixture(L"b.exe")));

  // Removing segment 2 into a new file gives a.exe, with no recipe file loaded.
  ASSERT_FALSE(basRecoverInfectedFiles::RepairEnabled());
  messages_.answer = IDYES;
  answer_ = folder_ / L"without.exe";
  list_pages::ChooseRow(lv, 1);
  lv.UserFunctionClick.Raise(L"RemoveData");
  EXPECT_EQ(titles_.back(), L"请选择要把更改的文件要保存到的新文件");
  EXPECT_EQ(offered_.back(), ab);
  EXPECT_EQ(ReadAll(answer_), ReadAll(ViewsFixture(L"a.exe")));
  EXPECT_EQ(ReadAll(ab), JoinedFixtures({L"a.exe", L"b.exe"}));
  ASSERT_EQ(messages_.shown.size(), 3u);  // save's offer, the question, the offer
  EXPECT_EQ(messages_.shown[1], L"您真的要移除选中的内容吗？");
  // Yes: Explorer shows the analysed file.
  ASSERT_EQ(shell_.size(), 1u);
  EXPECT_NE(shell_[0].find(ab), std::wstring::npos) << text::ToUtf8(shell_[0]);

  // Segment 2 of three removed in place: segments 1 and 3 stay, the
  // original waits in quarantine.
  const std::wstring aba = Copy(L"aba.exe");
  EXPECT_EQ(views_.ListPEStreams(aba), L"0");
  ASSERT_EQ(lv.Count(), 3);
  answer_ = aba;
  list_pages::ChooseRow(lv, 1);
  views_.RemovePEStream();
  EXPECT_EQ(ReadAll(aba), JoinedFixtures({L"a.exe", L"a.exe"}));
  ASSERT_EQ(basQuarantines::Quarantines().Count(), 1);
  EXPECT_EQ(lv.Count(), 2);  // the list is rebuilt

  // Cancelling the dialog changes nothing and says nothing.
  const size_t said = messages_.shown.size();
  answer_.clear();
  list_pages::ChooseRow(lv, 1);
  views_.RemovePEStream();
  EXPECT_EQ(messages_.shown.size(), said + 1);  // only the question
  EXPECT_EQ(ReadAll(aba), JoinedFixtures({L"a.exe", L"a.exe"}));

  // A plain program: no segments, kind "1"; a file that cannot be read
  // empties the list rather than showing the last file's segments.
  EXPECT_EQ(views_.ListPEStreams(Copy(L"a.exe")), L"1");
  EXPECT_EQ(lv.Count(), 0);
  EXPECT_EQ(lv.ColumnText(0), L"索引 (共0)");
  views_.ListPEStreams(ab);
  EXPECT_EQ(views_.ListPEStreams(folder_ / L"gone.exe"), L"1");
  EXPECT_EQ(lv.Count(), 0);
}

TEST_F(AnalysisViewsTest, StreamsListSaveAndRemoveOnTheFileTheListWasBuiltFor) {
  FakeStreams fake;
  basNTFSStream::ScopedPlatform scoped(fake);
  const std::wstring& p = folder_.path();
  basCoreEngine::SetNTFSDriveProbe(std::make_unique<Drives>(text::Upper(p.substr(0, 3))));
  basCoreEngine::BuildNTFSDriveTable(true);
  const std::wstring a = folder_ / L"a.txt", b = folder_ / L"b.txt";
  for (const std::wstring& f : {a, b}) ASSERT_TRUE(os::WriteFile(f, "x", 1));
  fake.streams[a + L":data"] = Bytes{'h', 'i', 0, '!'};
  fake.streams[a + L":zone"] = Bytes(300, 'z');
  fake.streams[b + L":other"] = Bytes{'b'};

  views_.ListNTFSStreams(a);
  views_.ShowTab(4);
  controls::ucListView& lv = *views_.NTFSStreams();
  ASSERT_EQ(list_pages::Column(lv, 0), (std::vector<std::wstring>{L":data", L":zone"}));
  EXPECT_EQ(list_pages::Column(lv, 1), (std::vector<std::wstring>{L"4", L"300"}));
  EXPECT_EQ(lv.SubItemText(0, 2), L"Alternate Data");
  EXPECT_EQ(lv.SubItemText(0, 3), L"hi{0}!");
  EXPECT_EQ(lv.ColumnText(0), L"名称 (共2)");

  // Saved under "a.txt#data.bin".
  answer_ = folder_ / L"out.bin";
  list_pages::DoubleClickRowMessage(lv, 0);
  ASSERT_EQ(offered_, std::vector<std::wstring>{a + L"#data.bin"});
  EXPECT_EQ(ReadAll(answer_), (Bytes{'h', 'i', 0, '!'}));

  // The page moved on to b without a row click: the list still acts on a.
  messages_.answer = IDYES;
  list_pages::ChooseRow(lv, 0);
  views_.RemoveNTFSStream();
  EXPECT_EQ(fake.removed, std::vector<std::wstring>{a + L":data"});
  EXPECT_EQ(fake.streams.count(b + L":other"), 1u);
  EXPECT_EQ(list_pages::Column(lv, 0), std::vector<std::wstring>{L":zone"});
  ASSERT_EQ(basQuarantines::Quarantines().Count(), 1);  // the stream's bytes kept first

  // A large stream's preview and dump read only its head.
  fake.streams[a + L":big"] = Bytes(1 << 20, 'q');
  views_.ListNTFSStreams(a);
  ASSERT_EQ(list_pages::Column(lv, 0), (std::vector<std::wstring>{L":big", L":zone"}));
  fake.reads.clear();
  fake.heads.clear();
  list_pages::ChooseRow(lv, 0);
  views_.PreviewNTFSStream();
  EXPECT_TRUE(fake.reads.empty());
  EXPECT_EQ(fake.heads, (std::vector<std::pair<std::wstring, size_t>>{{a + L":big", 20001}}));
  const Bytes head(20001, 'q');
  EXPECT_EQ(HexViewWindow().Content(), analysis_text::GetHexText(head.data(), head.size()));
  fake.streams.erase(a + L":big");
  views_.ListNTFSStreams(a);

  // Failures: a stream that stays, one that cannot be read.
  fake.refuse_remove = true;
  list_pages::ChooseRow(lv, 0);
  views_.RemoveNTFSStream();
  EXPECT_EQ(messages_.shown.back(), L"移除NTFS数据流失败：:zone");
  fake.refuse_read = true;
  views_.PreviewNTFSStream();
  EXPECT_EQ(messages_.shown.back(), L"获取NTFS流数据失败。");
  views_.SaveNTFSStream();
  EXPECT_EQ(messages_.shown.back(), L"获取NTFS流数据失败。");

  // A file off NTFS shows none.
  views_.ListNTFSStreams(L"F:\\c.txt");
  EXPECT_EQ(lv.Count(), 0);
  basCoreEngine::SetNTFSDriveProbe(nullptr);
  basCoreEngine::DropNTFSDriveTable();
}

// Where the pointer rests on each of the three lists, the tip says what a
// double click does there.
TEST_F(AnalysisViewsTest, EachListsTipSaysADoubleClickSavesTheFile) {
  FakeStreams fake;
  basNTFSStream::ScopedPlatform scoped(fake);
  const std::wstring& p = folder_.path();
  basCoreEngine::SetNTFSDriveProbe(std::make_unique<Drives>(text::Upper(p.substr(0, 3))));
  basCoreEngine::BuildNTFSDriveTable(true);
  const std::wstring a = folder_ / L"a.txt";
  ASSERT_TRUE(os::WriteFile(a, "x", 1));
  fake.streams[a + L":data"] = Bytes{'h', 'i'};
  views_.ListResources(Copy(L"res.exe"));
  views_.ListPEStreams(Copy(L"ab.exe"));
  views_.ListNTFSStreams(a);
  // On the screen, as the page shows them.
  ShowWindow(window_.hwnd(), SW_SHOW);
  const auto pump = [](const std::function<bool()>& done) {
    return testing_support::PumpUntil(done);
  };
  const struct {
    int tab;
    std::function<controls::ucListView*()> list;
  } lists[] = {{2, [&] { return views_.Resources(); }},
               {3, [&] { return views_.PEStreams(); }},
               {4, [&] { return views_.NTFSStreams(); }}};
  for (const auto& l : lists) {
    SCOPED_TRACE(l.tab);
    views_.ShowTab(l.tab);
    controls::ucListView* lv = l.list();
    ASSERT_NE(lv, nullptr);
    ASSERT_GT(lv->Count(), 0);
    EXPECT_EQ(text::ToUtf8(list_pages::TipWhereThePointerRests(lv->ListHwnd(), pump)),
              text::ToUtf8(L"双击保存文件"));
    // The pointer away again, so the next list's tip is its own.
    xdo::Run(L"mousemove 0 0");
    pump([] { return list_pages::ShownTip().empty(); });
  }
}

TEST_F(AnalysisViewsTest, TheSystemSaveDialogNamesTheNewFileOfARemoval) {
  const std::wstring ab = Copy(L"ab.exe");
  views_.ListPEStreams(ab);
  views_.ShowTab(3);
  controls::ucListView& lv = *views_.PEStreams();
  views_.SaveChooser = nullptr;
  messages_.answer = IDYES;
  const std::wstring target = folder_ / L"chosen.exe";
  std::wstring title, offered;
  dialog_driver::ModalDriver driver(
      [&] {
        for (HWND d : dialog_driver::ThreadDialogs()) {
          HWND name = GetDlgItem(d, 0x47C);  // the file name box (combo or edit)
          if (!name) name = GetDlgItem(d, 0x480);
          if (!name) continue;
          title = dialog_driver::WindowText(d);
          HWND edit = FindWindowExW(name, nullptr, L"Edit", nullptr);
          offered = dialog_driver::WindowText(edit ? edit : name);
          SetWindowTextW(name, target.c_str());
          if (edit) SetWindowTextW(edit, target.c_str());
          PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          return true;
        }
        return false;
      },
      25, 20000);
  list_pages::ChooseRow(lv, 1);
  views_.RemovePEStream();
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(title, L"请选择要把更改的文件要保存到的新文件");
  // The dialog shows the analysed file's name (its folder may stand apart).
  EXPECT_NE(offered.find(L"ab.exe"), std::wstring::npos) << text::ToUtf8(offered);
  EXPECT_EQ(ReadAll(target), ReadAll(ViewsFixture(L"a.exe")));
}

std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!OpenClipboard(owner)) return L"<closed>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

TEST_F(AnalysisViewsTest, HexViewCopiesAndIsReusedForTheNextDump) {
  const std::string one = "ABCDEFGHIJKLMNOPabc";
  ShowHexView(reinterpret_cast<const uint8_t*>(one.data()), one.size(), window_.hwnd());
  frmHexView& view = HexViewWindow();
  ASSERT_TRUE(view.Loaded());
  const HWND first = view.hWnd();
  EXPECT_EQ(GetWindow(first, GW_OWNER), window_.hwnd());
  EXPECT_EQ(view.Content(),
            L"41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP\r\n61 62 63 ");
  list_pages::Press(*view.Toolbar(), frmHexView::kCopy);
  EXPECT_EQ(ClipboardText(first), view.Content());

  const std::string two = "xyz";
  ShowHexView(reinterpret_cast<const uint8_t*>(two.data()), two.size(), window_.hwnd());
  EXPECT_EQ(view.hWnd(), first);
  EXPECT_EQ(view.Content(), L"78 79 7A ");

  // "关闭" lets the window go; the next dump makes a new one.
  list_pages::Press(*view.Toolbar(), frmHexView::kClose);
  ASSERT_TRUE(testing_support::PumpUntil([&] { return !view.Loaded(); }, 5000));
  EXPECT_FALSE(IsWindow(first));
}

}  // namespace
