// cSystray under Wine: notifications posted to its hidden window, the shell
// call recorded (and answered like a shell) for the flag tests, and the real
// shell: Wine's tray under Xvfb shows the icon, and a click on it reaches the
// object. The window bindings and their error reports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "controls/modal_dialog_driver.h"
#include "controls/tray/tray_icon.h"
#include "controls/tray/tray_icon_thunks.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace {

using testing_support::PumpUntil;
using testing_support::PumpUntilIdle;

// A shell that holds icons by window and identifier, as the real one does,
// and keeps every call.
struct RecordingShell {
  // One call as the shell saw it. The texts are copied into strings because the record is only
  // lent for the length of the call.
  struct Call {
    DWORD message;
    UINT flags;
    DWORD size;
    HICON icon;
    UINT callback;
    std::wstring tip, info, title;
    DWORD info_flags;
  };
  std::vector<Call> calls;
  std::set<std::pair<HWND, UINT>> icons;
  // When set, each call is still recorded but answered FALSE, and the set of icons stays as it
  // was.
  bool refuse_all = false;

  cSystray::ShellNotify Notify() {
    // The function keeps a pointer to this recorder, so the recorder has to outlive the tray that
    // calls it. The tests declare the shell before the tray for that reason.
    return [this](DWORD message, NOTIFYICONDATAW& d) -> BOOL {
      calls.push_back({message, d.uFlags, d.cbSize, d.hIcon, d.uCallbackMessage, d.szTip,
                       d.szInfo, d.szInfoTitle, d.dwInfoFlags});
      if (refuse_all) return FALSE;
      const auto key = std::make_pair(d.hWnd, d.uID);
      switch (message) {
        // The set refuses a second insert of the same window and identifier, so adding an icon
        // twice answers FALSE. Modify and delete answer FALSE for an icon that was not added.
        case NIM_ADD: return icons.insert(key).second;
        case NIM_MODIFY: return icons.count(key) ? TRUE : FALSE;
        case NIM_DELETE: return icons.erase(key) ? TRUE : FALSE;
      }
      return FALSE;
    };
  }
  // Needs at least one recorded call. The reference points into the vector and a later call can
  // move it, so tests that go on calling the shell keep a copy.
  const Call& Last() const { return calls.back(); }
};

// Every event of a tray object, as text in order ("up 1", "balloon shown").
struct EventLog {
  std::vector<std::string> seen;
  std::vector<Event<>::Connection> plain;
  std::vector<Event<int16_t&>::Connection> mouse;
  // The handlers hold this log's address, so a log must stay where it was built. The names are
  // string literals, so keeping only the pointer is enough.
  explicit EventLog(cSystray& tray) {
    auto add = [&](Event<>& e, const char* name) {
      plain.push_back(e.Subscribe([this, name] { seen.push_back(name); }));
    };
    auto add_mouse = [&](Event<int16_t&>& e, const char* name) {
      mouse.push_back(e.Subscribe([this, name](int16_t& button) {
        seen.push_back(std::string(name) + " " + std::to_string(button));
      }));
    };
    add(tray.MouseMove, "move");
    add_mouse(tray.MouseDown, "down");
    add_mouse(tray.MouseUp, "up");
    add_mouse(tray.MouseDblClick, "dblclick");
    add(tray.BalloonClose, "balloon close");
    add(tray.BalloonClick, "balloon click");
    add(tray.BalloonShown, "balloon shown");
    add(tray.BalloonHide, "balloon hide");
  }
};

// Builds the message as the shell would send it: the icon's identifier in wParam and the
// notification value in lParam. Pumping until idle lets the handlers run before the caller checks
// anything.
void PostNotification(cSystray& tray, uint32_t value) {
  PostMessageW(tray.lHWnd(), cSystray::kCallbackMessage, tray.IconId(), value);
  PumpUntilIdle();
}

// What the forward procedure received.
std::vector<std::pair<UINT, WPARAM>> forwarded;
// A window procedure is a plain function and cannot capture a test's locals, so it writes to the
// list above, which each test has to clear itself.
LRESULT CALLBACK ForwardProc(HWND, UINT uMsg, WPARAM wParam, LPARAM) {
  forwarded.emplace_back(uMsg, wParam);
  return 0;
}

// Whether the balloon timer runs: a timer that exists can be killed (which
// the test may do, it is done with it).
bool BalloonTimerRuns(cSystray& tray) { return KillTimer(tray.lHWnd(), tray.IconId() + 1) != 0; }

TEST(TrayIcon, NotificationsRaiseTheirEventsAndReachTheForwardProcedure) {
  RecordingShell shell;
  cSystray tray(shell.Notify(), 6);
  EventLog log(tray);
  forwarded.clear();
  tray.SetProc(ForwardProc);
  // The forward procedure gets the notification value as its message and this number as its
  // wParam. A mouse up of the left button thus arrives as the pair 0x202 and 42.
  tray.SetExtraParam(42);
  const struct {
    uint32_t value;
    const char* event;
  } cases[] = {{0x202, "up 1"},          {0x205, "up 2"},          {0x208, "up 4"},
               {0x201, "down 1"},        {0x204, "down 2"},        {0x207, "down 4"},
               {0x203, "dblclick 1"},    {0x206, "dblclick 2"},    {0x209, "dblclick 4"},
               {0x200, "move"},          {0x403, "balloon hide"},  {0x404, "balloon close"},
               {0x405, "balloon click"}, {0x7777, nullptr}};
  for (const auto& c : cases) {
    // Both lists are emptied for each case, so the comparisons demand exactly one event and one
    // forwarded call. The last value, 0x7777, raises no event but is forwarded all the same.
    log.seen.clear();
    forwarded.clear();
    PostNotification(tray, c.value);
    EXPECT_EQ(log.seen, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{})
        << std::hex << c.value;
    EXPECT_EQ(forwarded, (std::vector<std::pair<UINT, WPARAM>>{{c.value, 42}})) << std::hex
                                                                                 << c.value;
  }
}

TEST(TrayIcon, BalloonTimerStartsWhenTheShellShowsTheBalloonAndHidesIt) {
  RecordingShell shell;
  cSystray tray(shell.Notify(), 6);
  EventLog log(tray);
  tray.SysTrayShow(true);
  tray.SetBalloonTitle(L"卫犀");
  tray.SetBalloonText(L"实时防护已开启");
  tray.SetBalloonIcon(NIIF_INFO);
  // The second argument is the time-out and the third asks for silence, which appears below as
  // NIIF_NOSOUND joined to the chosen icon.
  ASSERT_TRUE(tray.BalloonShow(true, 1, true));
  // Copied, because the timer's own call is added to the same vector later in the test.
  const auto shown = shell.Last();
  EXPECT_EQ(shown.message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(shown.flags, static_cast<UINT>(NIF_INFO));
  // Each line ends in an ideographic space, which the shell may clip.
  EXPECT_EQ(shown.info, L"实时防护已开启\u3000");
  EXPECT_EQ(shown.title, L"卫犀\u3000");
  EXPECT_EQ(shown.info_flags, static_cast<DWORD>(NIIF_INFO | NIIF_NOSOUND));
  const size_t before = shell.calls.size();
  // The recording shell sends no notices of its own, so the test posts the one that says the
  // balloon is up. Only then does the time-out begin to count.
  PostNotification(tray, 0x402);
  EXPECT_EQ(log.seen, std::vector<std::string>{"balloon shown"});
  // The object's timer hides the balloon: a modify with empty balloon texts.
  ASSERT_TRUE(PumpUntil([&] { return shell.calls.size() > before; }));
  EXPECT_EQ(shell.Last().flags, static_cast<UINT>(NIF_INFO));
  EXPECT_EQ(shell.Last().info, L"");
  EXPECT_EQ(shell.Last().title, L"");
  // The timer works once: having hidden the balloon, it is gone.
  EXPECT_FALSE(BalloonTimerRuns(tray));
}

TEST(TrayIcon, BalloonTimerWaitsForTheShellAndStopsWithItsNotices) {
  RecordingShell shell;
  cSystray tray(shell.Notify(), 6);
  tray.SysTrayShow(true);
  ASSERT_TRUE(tray.BalloonShow(true, -1));
  PostNotification(tray, 0x402);
  EXPECT_FALSE(BalloonTimerRuns(tray));  // -1: left to the shell

  // The time-out of 60000 is far longer than the test, so a timer that is gone after the end
  // notice was stopped by that notice and did not run out.
  for (uint32_t end : {0x403u, 0x404u, 0x405u}) {
    ASSERT_TRUE(tray.BalloonShow(true, 60000));
    EXPECT_FALSE(BalloonTimerRuns(tray));  // not before the shell shows it
    PostNotification(tray, 0x402);
    PostNotification(tray, end);
    EXPECT_FALSE(BalloonTimerRuns(tray)) << std::hex << end;
  }
  // The same steps without an end notice leave the timer running, which shows that the false
  // answers above came from the notices.
  ASSERT_TRUE(tray.BalloonShow(true, 60000));
  PostNotification(tray, 0x402);
  EXPECT_TRUE(BalloonTimerRuns(tray));
}

TEST(TrayIcon, TipSetBeforeTheFirstShowGoesWithTheAdd) {
  RecordingShell shell;
  cSystray tray(shell.Notify(), 6);
  // The tip is trimmed when it is set, so the getter and the later add both give the trimmed text.
  tray.SetSysTrayToolTip(L"  卫犀 实时防护  ");
  EXPECT_EQ(tray.SysTrayToolTip(), L"卫犀 实时防护");
  EXPECT_EQ(shell.Last().message, static_cast<DWORD>(NIM_MODIFY));  // refused: not shown yet
  // A system icon loaded this way is shared, so neither the test nor the tray has to destroy it.
  HICON icon = LoadIconW(nullptr, IDI_INFORMATION);
  tray.SysTrayIconFromHandle(icon);
  tray.SysTrayShow(true);
  EXPECT_TRUE(tray.Shown());
  const auto add = shell.Last();
  EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
  // The add carries the message, the icon and the tip together. No balloon flag is sent, because
  // no balloon text was set.
  EXPECT_EQ(add.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(add.tip, L"卫犀 实时防护");
  EXPECT_EQ(add.icon, icon);
  EXPECT_EQ(add.callback, 0x200u);
  EXPECT_EQ(add.size, static_cast<DWORD>(NOTIFYICONDATAW_V3_SIZE));

  // Shown: a modify of the same parts; an empty tip sends no tip flag.
  tray.SetSysTrayToolTip(L"");
  tray.SysTrayShow(true);
  EXPECT_EQ(shell.Last().message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(shell.Last().flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON));
  tray.SysTrayShow(false);
  EXPECT_EQ(shell.Last().message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_FALSE(tray.Shown());
  // Hiding an icon that is not shown must not reach the shell, so the number of calls stays the
  // same.
  const size_t calls = shell.calls.size();
  tray.SysTrayShow(false);
  EXPECT_EQ(shell.calls.size(), calls);
}

TEST(TrayIcon, ShownFlagFollowsTheShell) {
  RecordingShell shell;
  cSystray tray(shell.Notify(), 6);
  // A refused add leaves the object not shown, so the next show tries an add again and not a
  // modify.
  shell.refuse_all = true;
  tray.SysTrayShow(true);
  EXPECT_FALSE(tray.Shown());
  shell.refuse_all = false;
  tray.SysTrayShow(true);
  EXPECT_TRUE(tray.Shown());
  EXPECT_EQ(shell.Last().message, static_cast<DWORD>(NIM_ADD));
  // The shell lost the icon unnoticed: the refused modify is followed by an add.
  shell.icons.clear();
  tray.SetSysTrayToolTip(L"卫犀");
  // Drops the call made by setting the tip, so the two counted below both come from the show.
  shell.calls.clear();
  tray.SysTrayShow(true);
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(shell.calls[1].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(shell.calls[1].tip, L"卫犀");
  EXPECT_TRUE(tray.Shown());
}

TEST(TrayIcon, TaskbarCreatedAddsAShownIconAgainWithItsTip) {
  RecordingShell shell;
  cSystray tray(shell.Notify(), 6);
  // Registering the same name gives the same number throughout the session, so the test can send
  // exactly the message that the object listens for.
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  tray.SetSysTrayToolTip(L"卫犀");
  // Sent, not posted, so the object has dealt with it when the call returns. The last recorded
  // call is then still the modify from setting the tip.
  SendMessageW(tray.lHWnd(), taskbar_created, 0, 0);
  EXPECT_NE(shell.Last().message, static_cast<DWORD>(NIM_ADD));  // not shown: nothing
  tray.SysTrayShow(true);
  shell.icons.clear();  // the new shell holds no icons
  shell.calls.clear();
  SendMessageW(tray.lHWnd(), taskbar_created, 0, 0);
  // A single add and no modify first: the message itself says that the icons are gone. NIF_ICON is
  // missing from the flags because this test sets no icon.
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(shell.calls[0].flags, static_cast<UINT>(NIF_MESSAGE | NIF_TIP));
  EXPECT_EQ(shell.calls[0].tip, L"卫犀");
  EXPECT_TRUE(tray.Shown());
}

TEST(TrayIcon, FirstRecordTakesNoBalloonsAndShortTips) {
  RecordingShell shell;
  // Major version 4 selects the first record, which has no balloon fields and a tip field of 64
  // units.
  cSystray tray(shell.Notify(), 4);
  EXPECT_EQ(tray.RecordSize(), static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
  EXPECT_FALSE(tray.IsBalloonCapable());
  tray.SysTrayShow(true);
  const size_t calls = shell.calls.size();
  // Refused before the shell is called. The three setters below are ignored in the same way: they
  // make no call, and their getters keep giving empty texts and 0.
  EXPECT_FALSE(tray.BalloonShow(true, 1000));
  tray.SetBalloonText(L"不显示");
  tray.SetBalloonTitle(L"不显示");
  tray.SetBalloonIcon(NIIF_WARNING);
  EXPECT_EQ(shell.calls.size(), calls);
  EXPECT_EQ(tray.BalloonText(), L"");
  EXPECT_EQ(tray.BalloonTitle(), L"");
  EXPECT_EQ(tray.BalloonIcon(), 0);
  // 100 characters are cut to 63, which leaves the last of the 64 units for the closing zero.
  tray.SetSysTrayToolTip(std::wstring(100, L'卫'));
  EXPECT_EQ(shell.Last().tip, std::wstring(63, L'卫'));
  // The other generations, and the shell Wine has (version 6).
  EXPECT_EQ(cSystray(shell.Notify(), 5).RecordSize(), static_cast<DWORD>(NOTIFYICONDATAW_V2_SIZE));
  EXPECT_EQ(cSystray(shell.Notify(), -1).RecordSize(), static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
  EXPECT_EQ(cSystray(shell.Notify()).RecordSize(), static_cast<DWORD>(NOTIFYICONDATAW_V3_SIZE));
}

TEST(TrayIcon, BalloonTextOnAShownIconBringsABalloonHiddenAtTheFirstTick) {
  RecordingShell shell;
  cSystray tray(shell.Notify(), 6);
  tray.SysTrayShow(true);
  tray.SetBalloonText(L"数据库已更新");
  // Setting the text on a shown icon sends the tip along with the balloon, whereas BalloonShow
  // sends NIF_INFO alone.
  EXPECT_EQ(shell.Last().flags, static_cast<UINT>(NIF_TIP | NIF_INFO));
  EXPECT_EQ(shell.Last().info, L"数据库已更新\u3000");
  // Counted before the notice is posted, so any growth of the list is the timer's call that hides
  // the balloon.
  const size_t before = shell.calls.size();
  PostNotification(tray, 0x402);  // time-out 0: hidden at the first tick
  ASSERT_TRUE(PumpUntil([&] { return shell.calls.size() > before; }));
  EXPECT_EQ(shell.Last().info, L"");
}

bool IconAlive(HICON icon) {
  ICONINFO info{};
  // GetIconInfo fails for a handle that has been destroyed, which is what makes it usable as a
  // test of life. On success it creates two bitmaps that belong to the caller, so both are deleted
  // here.
  if (!GetIconInfo(icon, &info)) return false;
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return true;
}

TEST(TrayIcon, OwnIconsAreDestroyedWhenReplacedAndCallersIconsNever) {
  RecordingShell shell;
  const std::wstring box = testing_support::FixtureDir("controls") + L"icons\\box.ico";
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring library = std::wstring(system) + L"\\shell32.dll";
  // A copy belongs to the test and can really be destroyed, unlike the shared system icon. The
  // check at the end would prove little with a shared one.
  HICON callers = CopyIcon(LoadIconW(nullptr, IDI_WARNING));
  {
    // The inner block ends the tray's life before the last check, so the caller's icon has to
    // survive the destructor as well as being replaced.
    cSystray tray(shell.Notify(), 6);
    tray.SysTrayShow(true);
    ASSERT_TRUE(tray.SysTrayIconFromCompRes(library, 1));
    HICON extracted = shell.Last().icon;
    EXPECT_EQ(shell.Last().flags, static_cast<UINT>(NIF_ICON));
    // Checked while still in use, so that the dead handle after the next load is the result of
    // replacing it.
    ASSERT_TRUE(IconAlive(extracted));
    ASSERT_TRUE(tray.SysTrayIconFromFile(box));
    EXPECT_NE(shell.Last().icon, extracted);
    EXPECT_FALSE(IconAlive(extracted));
    HICON from_file = shell.Last().icon;
    // A failed load answers false and keeps the icon.
    const size_t calls = shell.calls.size();
    EXPECT_FALSE(tray.SysTrayIconFromFile(box + L".missing"));
    EXPECT_FALSE(tray.SysTrayIconFromCompRes(library + L".missing", 0));
    EXPECT_FALSE(tray.SysTrayIconFromRes(L"NO_SUCH_ICON"));
    EXPECT_EQ(shell.calls.size(), calls);
    tray.SysTrayIconFromHandle(callers);
    EXPECT_TRUE(IconAlive(from_file));  // shared: the system's
    // Replaces the caller's icon with one the tray owns. The caller's handle must stay alive
    // through this.
    ASSERT_TRUE(tray.SysTrayIconFromCompRes(library, 0));
  }
  EXPECT_TRUE(IconAlive(callers));
  DestroyIcon(callers);
}

// The icon windows in Wine's own tray window (shown when no X tray runs).
std::vector<HWND> WineTrayIcons() {
  std::vector<HWND> icons;
  // Without Wine's own tray window the loop does not start and the list is empty. Otherwise it
  // walks the window's direct children.
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  for (HWND c = tray ? GetWindow(tray, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
    icons.push_back(c);
  return icons;
}

TEST(TrayIcon, WinesTrayShowsTheIconAndItsClicksRaiseEvents) {
  // Built without a recorder, so this object talks to the real shell.
  cSystray tray;
  EventLog log(tray);
  // Taken before the icon is added, so the new icon's window can be found as the one that is not
  // in this list.
  const std::vector<HWND> others = WineTrayIcons();
  tray.SysTrayIconFromHandle(LoadIconW(nullptr, IDI_INFORMATION));
  tray.SetSysTrayToolTip(L"卫犀");
  tray.SysTrayShow(true);
  ASSERT_TRUE(tray.Shown());
  HWND icon = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND h : WineTrayIcons())
      if (std::find(others.begin(), others.end(), h) == others.end()) icon = h;
    return icon != nullptr;
  }));
  EXPECT_TRUE(IsWindowVisible(icon));
  // A left and a right click on the icon, as the X server delivers them.
  PostMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  PostMessageW(icon, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  PostMessageW(icon, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
  PostMessageW(icon, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
  // The pointer passing over the icon may add moves; the clicks come in order.
  auto clicks = [&] {
    std::vector<std::string> c;
    for (const auto& e : log.seen)
      if (e != "move") c.push_back(e);
    return c;
  };
  // Waits for four clicks or more and then compares the whole list, so one that arrives twice
  // would also be noticed.
  ASSERT_TRUE(PumpUntil([&] { return clicks().size() >= 4; }));
  EXPECT_EQ(clicks(), (std::vector<std::string>{"down 1", "up 1", "down 2", "up 2"}));
  tray.SysTrayShow(false);
  // The tray may destroy the icon's window or only hide it, and either counts as gone.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(icon) || !IsWindowVisible(icon); }));
}

// ---- The window bindings ----

// The reports of the actions: title and text as the error box shows them.
struct ReportLog {
  std::vector<std::pair<std::wstring, std::wstring>> seen;
  controls::ThunkErrorReporter before;
  ReportLog() {
    // Setting a reporter gives back the former one. The new one holds this log's address, so the
    // destructor has to put the former one back before the log goes away.
    before = controls::SetThunkErrorReporter(
        [this](const std::wstring& title, const std::wstring& text) { seen.emplace_back(title, text); });
  }
  ~ReportLog() { controls::SetThunkErrorReporter(before); }
  // Runs one action and gives its report. Earlier reports are dropped first, so exactly one is
  // expected from the action itself, and if none came an empty pair is returned so the caller can
  // still compare.
  std::pair<std::wstring, std::wstring> Of(const std::function<void()>& action) {
    seen.clear();
    action();
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? std::pair<std::wstring, std::wstring>{} : seen.back();
  }
};

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // DefWindowProcW answers 0 to WM_APP, so a 5 proves that the window's own procedure ran.
  if (msg == WM_APP) return 5;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

struct BoundWindow {
  testing_support::TestWindow window{
      [](HWND h, UINT m, WPARAM w, LPARAM l) { return CountingProc(h, m, w, l); },
      L"Korvanta binding", WS_POPUP, 10, 10, false};
  HWND hwnd() const { return window.hwnd(); }
};

TEST(TrayIconThunks, ErrorsShowABoxNamingClassAndRoutine) {
  controls::TrayThunks thunks(L"cSystray");
  std::wstring title, text;
  // The error box is modal and holds up ssc_Subclass until it is closed. The driver therefore has
  // to exist before the call, so that it can read the box and press OK meanwhile.
  dialog_driver::ModalDriver driver([&] {
    auto dialogs = dialog_driver::ThreadDialogs();
    // False means not done yet: the box has not appeared.
    if (dialogs.empty()) return false;
    dialog_driver::MoveAside(dialogs[0]);
    title = dialog_driver::WindowText(dialogs[0]);
    text = dialog_driver::ItemText(dialogs[0], 0xFFFF);
    return dialog_driver::Press(dialogs[0], IDOK);
  });
  EXPECT_FALSE(thunks.ssc_Subclass(reinterpret_cast<HWND>(0x7654321), 0,
                                   [](bool, bool&, LRESULT&, HWND, UINT, WPARAM, LPARAM,
                                      LONG_PTR&) {}));
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(title, L"Error in cSystray.ssc_Subclass");
  EXPECT_EQ(text, L"Invalid window handle.");
}

TEST(TrayIconThunks, BindingFailuresAreReported) {
  controls::TrayThunks thunks(L"cSystray");
  ReportLog reports;
  auto handler = [](bool, bool&, LRESULT&, HWND, UINT, WPARAM, LPARAM, LONG_PTR&) {};
  BoundWindow bound;
  const struct {
    const char* name;
    HWND window;
    bool with_handler;
    std::wstring text;
  } cases[] = {
      {"NoWindow", reinterpret_cast<HWND>(0x7654321), true, L"Invalid window handle."},
      {"OtherProcess", GetDesktopWindow(), true, L"Window handle belongs to another process."},
      {"NoHandler", bound.hwnd(), false, L"Callback method not found."},
  };
  for (const auto& c : cases) {
    // Starts as true, so a false afterwards can only be the answer of the call.
    bool result = true;
    auto [title, text] = reports.Of([&] {
      result = c.with_handler ? thunks.ssc_Subclass(c.window, 0, handler)
                              : thunks.ssc_Subclass(c.window, 0, nullptr);
    });
    EXPECT_FALSE(result) << c.name;
    EXPECT_EQ(title, L"Error in cSystray.ssc_Subclass") << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
  // The first binding has to succeed, so the refusal that follows is due to the window being bound
  // already.
  ASSERT_TRUE(thunks.ssc_Subclass(bound.hwnd(), 0, handler));
  bool again = true;
  auto [title, text] = reports.Of([&] { again = thunks.ssc_Subclass(bound.hwnd(), 0, handler); });
  EXPECT_FALSE(again);
  EXPECT_EQ(text, L"Window handle is already subclassed.");
}

TEST(TrayIconThunks, TableErrorsAreReported) {
  controls::TrayThunks thunks(L"cSystray");
  ReportLog reports;
  BoundWindow one, two;
  auto handler = [](bool, bool&, LRESULT&, HWND, UINT, WPARAM, LPARAM, LONG_PTR&) {};
  // With nothing bound yet the report says that the thunk is not initialized. Once one window is
  // bound, asking for another gives a different text, which names the handle in decimal.
  auto [t0, x0] = reports.Of([&] { thunks.ssc_AddMsg(one.hwnd(), WM_APP, 2); });
  EXPECT_EQ(t0, L"Error in cSystray.zMap_VFunction");
  EXPECT_EQ(x0, L"Thunk hasn't been initialized.");
  ASSERT_TRUE(thunks.ssc_Subclass(one.hwnd(), 0, handler));
  auto [t1, x1] = reports.Of([&] { thunks.ssc_AddMsg(two.hwnd(), WM_APP, 2); });
  EXPECT_EQ(t1, L"Error in cSystray.zMap_VFunction");
  EXPECT_EQ(x1, L"Thunk type for ID of " +
                    std::to_wstring(reinterpret_cast<intptr_t>(two.hwnd())) + L" does not exist.");
  // 32 different messages leave no room for another in this table. The third argument picks the
  // table: 1 is for handlers before the window's procedure, 2 for those after it and 3 for both.
  for (UINT m = 0; m < 32; ++m) thunks.ssc_AddMsg(one.hwnd(), WM_APP + 100 + m, 2);
  auto [t2, x2] = reports.Of([&] { thunks.ssc_AddMsg(one.hwnd(), WM_APP, 2); });
  EXPECT_EQ(t2, L"Error in cSystray.zAddMsg");
  // The table's own texts have no full stop, and the report adds it.
  EXPECT_EQ(x2, controls::ThunkMessageTable::OverflowText() + L".");
  // The messages above went into the table for after, so this looks in the other one and finds
  // nothing. The title names the table's routine and not the one called here.
  auto [t3, x3] = reports.Of([&] { thunks.ssc_DelMsg(one.hwnd(), 0x1234, 1); });
  EXPECT_EQ(t3, L"Error in cSystray.zDelMsg");
  EXPECT_EQ(x3, L"Message &H1234 not found in table.");
}

TEST(TrayIconThunks, HandlersRunBeforeAndAfterTheWindowsProcedure) {
  controls::TrayThunks thunks(L"cSystray");
  BoundWindow w;
  std::vector<std::string> calls;
  // The 7 given here is handed to the handler by reference on each call, and appears as "user 7"
  // in the log.
  ASSERT_TRUE(thunks.ssc_Subclass(
      w.hwnd(), 7,
      [&](bool before, bool& handled, LRESULT& result, HWND, UINT msg, WPARAM wp, LPARAM,
          LONG_PTR& user) {
        calls.push_back((before ? "before " : "after ") + std::to_string(result) + " user " +
                        std::to_string(user));
        if (before && wp == 1) {  // handled: the window's procedure is skipped
          // Marking the message as handled skips the window's procedure and the call after it too,
          // so 99 is returned without the 1 being added.
          handled = true;
          result = 99;
        }
        if (!before) result += 1;
        (void)msg;
      }));
  thunks.ssc_AddMsg(w.hwnd(), WM_APP, 3);
  // The call before sees a result of 0. The window then answers 5, which the call after sees and
  // raises to 6.
  EXPECT_EQ(SendMessageW(w.hwnd(), WM_APP, 0, 0), 6);  // 5 from the window, + 1 after
  EXPECT_EQ(calls, (std::vector<std::string>{"before 0 user 7", "after 5 user 7"}));
  calls.clear();
  EXPECT_EQ(SendMessageW(w.hwnd(), WM_APP, 1, 0), 99);
  EXPECT_EQ(calls, (std::vector<std::string>{"before 0 user 7"}));
  calls.clear();
  // Removes only the entry for the call before. The message still reaches the window and the call
  // after, so the answer stays 6.
  thunks.ssc_DelMsg(w.hwnd(), WM_APP, 1);
  EXPECT_EQ(SendMessageW(w.hwnd(), WM_APP, 0, 0), 6);
  EXPECT_EQ(calls, (std::vector<std::string>{"after 5 user 7"}));
}

TEST(TrayIconThunks, ReleaseOfOneAndOfAllAlsoInsideAMessage) {
  controls::TrayThunks thunks(L"cSystray");
  BoundWindow one, two;
  int seen_one = 0, seen_two = 0;
  ASSERT_TRUE(thunks.ssc_Subclass(one.hwnd(), 0,
                                  [&](bool, bool&, LRESULT&, HWND h, UINT, WPARAM wp, LPARAM,
                                      LONG_PTR&) {
                                    // Counts the calls, so a handler that still ran after its
                                    // release would show up as 2.
                                    ++seen_one;
                                    // Released inside its own message, with a nested one.
                                    if (wp == 1) {
                                      // The binding is released while its own handler is running.
                                      // The nested message then goes straight to the window, which
                                      // answers 5, and the count does not rise.
                                      thunks.ssc_UnSubclass(h);
                                      EXPECT_EQ(SendMessageW(h, WM_APP, 0, 0), 5);
                                    }
                                  }));
  ASSERT_TRUE(thunks.ssc_Subclass(
      two.hwnd(), 0, [&](bool, bool&, LRESULT&, HWND, UINT, WPARAM, LPARAM, LONG_PTR&) {
        ++seen_two;
      }));
  thunks.ssc_AddMsg(one.hwnd(), WM_APP, 1);
  thunks.ssc_AddMsg(two.hwnd(), WM_APP, 1);
  // The outer message still reaches the window after the release inside the handler, so its answer
  // is 5 as well.
  EXPECT_EQ(SendMessageW(one.hwnd(), WM_APP, 1, 0), 5);
  EXPECT_EQ(seen_one, 1);
  EXPECT_FALSE(thunks.IsBound(one.hwnd()));
  EXPECT_EQ(SendMessageW(one.hwnd(), WM_APP, 0, 0), 5);
  EXPECT_EQ(seen_one, 1);
  // Releasing the first window must leave the second one bound, and its handler still runs.
  SendMessageW(two.hwnd(), WM_APP, 0, 0);
  EXPECT_EQ(seen_two, 1);
  // A released window can be bound again, so both windows are bound when everything is released
  // below.
  ASSERT_TRUE(thunks.ssc_Subclass(one.hwnd(), 0,
                                  [&](bool, bool&, LRESULT&, HWND, UINT, WPARAM, LPARAM,
                                      LONG_PTR&) { ++seen_one; }));
  // Releases both windows at once. Neither count may rise with the messages that follow.
  thunks.ssc_Terminate();
  SendMessageW(one.hwnd(), WM_APP, 0, 0);
  SendMessageW(two.hwnd(), WM_APP, 0, 0);
  EXPECT_EQ(seen_one, 1);
  EXPECT_EQ(seen_two, 1);
  EXPECT_FALSE(thunks.IsBound(two.hwnd()));
}

}  // namespace
