// ucFileInfo on a form under Wine: the lines and icon for a command line
// naming this test program (its version resource), a file without version
// information, a missing file; Path set twice; select-all on focus and Ctrl+A.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/images/file_info.h"
#include "controls/images/system_image_list.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace {

// Text beyond 1023 characters would be cut. The zeroed buffer makes an empty box give an empty
// string.
std::wstring Text(HWND box) {
  wchar_t buf[1024] = {};
  GetWindowTextW(box, buf, 1024);
  return buf;
}

std::wstring OwnProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// The member order matters: the host needs the form's window, and destruction runs in reverse, so
// the panel goes before the form it sits on.
struct Panel {
  testing_support::TestWindow form{{}, L"Korvanta file info", WS_POPUP | WS_BORDER, 560, 90};
  controls::ControlHost host{form.hwnd()};
  controls::ucFileInfo panel;
  Panel() {
    EXPECT_TRUE(panel.Create(host, L"ucFileInfo", 0, 0, 7995, 1080));
    testing_support::PumpUntilIdle();
  }
  std::vector<std::wstring> Lines() const {
    // The file line comes first, so a test can check it alone and compare the other three as one
    // block.
    return {Text(panel.txtFile()), Text(panel.txtVersion()), Text(panel.txtDescription()),
            Text(panel.txtCompany())};
  }
  // The icon's 32 × 32 pixels at (10, 10) of the panel.
  std::vector<uint32_t> IconArea() {
    // Pixels are gathered row by row, as ExpectedIcon does, so the two vectors compare directly:
    // the pixel at x 1, y 2 is entry 65 in both.
    auto dib = testing_support::CaptureClient(panel.hwnd());
    std::vector<uint32_t> out;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) out.push_back(dib.At(10 + x, 10 + y));
    return out;
  }
};

// What the large system list draws for a path on the button face.
std::vector<uint32_t> ExpectedIcon(const std::wstring& path) {
  controls::cPLIXSysImageList list;
  list.SetIconSizeX(32);
  list.SetIconSizeY(32);
  list.Create();
  testing_support::TestWindow w({}, L"Korvanta icon", WS_POPUP, 32, 32);
  HDC dc = GetDC(w.hwnd());
  RECT rc{0, 0, 32, 32};
  // The icon's transparent parts show what lies beneath, so the background must be the button face
  // before the icon is drawn.
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  list.DrawImage(path, dc, 0, 0);
  std::vector<uint32_t> out;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) out.push_back(testing_support::DibColour(GetPixel(dc, x, y)));
  ReleaseDC(w.hwnd(), dc);
  return out;
}

bool Blank(const std::vector<uint32_t>& area) {
  const uint32_t face = testing_support::DibColour(GetSysColor(COLOR_BTNFACE));
  for (uint32_t p : area)
    if (p != face) return false;
  return true;
}

TEST(FileInfo, CommandLineShowsTheProgramsIconAndVersion) {
  Panel p;
  const std::wstring program = OwnProgram();
  // The argument must stay in the file line, yet the icon and version must be found from the
  // program's path alone.
  p.panel.SetPath(program + L" /x");
  EXPECT_EQ(p.Lines(), (std::vector<std::wstring>{L"文件：" + program + L" /x", L"版本：2.5.0.7",
                                                  L"描述：Korvanta controls under test",
                                                  L"公司：Korvanta Test Bench"}));
  auto icon = p.IconArea();
  // Checked before the comparison, since two blank areas would also be equal and prove nothing.
  EXPECT_FALSE(Blank(icon));
  EXPECT_EQ(icon, ExpectedIcon(program));
}

TEST(FileInfo, UnknownVersionAndMissingFiles) {
  testing_support::TempFolder temp;
  const std::wstring plain = temp / L"说明.txt";
  testing_support::WriteAll(plain, std::string("no version here"));
  const std::wstring missing = temp / L"gone.exe";
  const std::vector<std::wstring> unknown{L"版本：(未知)", L"描述：(未知)", L"公司：(未知)"};
  Panel p;
  // The program is set first so that an icon or version text left over from it would show up in
  // the checks below.
  p.panel.SetPath(OwnProgram());
  p.panel.SetPath(plain);  // replaces the program's icon
  auto lines = p.Lines();
  EXPECT_EQ(lines[0], L"文件：" + plain);
  EXPECT_EQ(std::vector<std::wstring>(lines.begin() + 1, lines.end()), unknown);
  EXPECT_EQ(p.IconArea(), ExpectedIcon(plain));

  p.panel.SetPath(OwnProgram());
  p.panel.SetPath(missing);  // no icon at all: the program's is gone
  lines = p.Lines();
  EXPECT_EQ(lines[0], L"文件：" + missing);
  EXPECT_EQ(std::vector<std::wstring>(lines.begin() + 1, lines.end()), unknown);
  EXPECT_TRUE(Blank(p.IconArea()));
}

// Presses all the keys in the order given, then releases them in the same order. For Ctrl and A
// this holds Ctrl down while A is pressed.
void Keys(std::initializer_list<WORD> down_then_up) {
  std::vector<INPUT> in;
  for (bool up : {false, true})
    for (WORD vk : down_then_up) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wVk = vk;
      i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      in.push_back(i);
    }
  // One call sends the whole sequence, so no other input can come between its keys. It goes to
  // whichever window has the keyboard focus, so the caller must set that first.
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

DWORD Selection(HWND box) {
  DWORD start = 0, end = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Packs the start into the low word and the end into the high word, which suits positions up to
  // 65535. Equal halves mean a bare caret.
  return MAKELONG(start, end);
}

TEST(FileInfo, LinesSelectAllOnFocusAndCtrlA) {
  Panel p;
  p.panel.SetPath(OwnProgram() + L" /x");
  // Injected keys go to the foreground window, so the form must be in front before the focus is
  // set.
  SetForegroundWindow(p.form.hwnd());
  HWND version = p.panel.txtVersion();
  const WORD length = static_cast<WORD>(GetWindowTextLengthW(version));
  SetFocus(version);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(Selection(version), MAKELONG(0, length));

  // Collapses the selection to a caret at 2, so that the one made by the focus cannot pass for the
  // work of Ctrl+A.
  SendMessageW(version, EM_SETSEL, 2, 2);
  Keys({VK_CONTROL, 'A'});
  // Injected input arrives through the system's own queue, so the test waits for the result
  // itself. If the wait runs out, the check below reports the selection found.
  testing_support::PumpUntil([&] { return Selection(version) == MAKELONG(0, length); }, 30000);
  EXPECT_EQ(Selection(version), MAKELONG(0, length));
  SendMessageW(version, EM_SETSEL, 2, 2);
  Keys({'B'});  // read-only: nothing changes, nothing selected
  testing_support::PumpUntilIdle();
  EXPECT_EQ(Selection(version), MAKELONG(2, 2));
  EXPECT_EQ(Text(version), L"版本：2.5.0.7");
}

TEST(FileInfo, LinesReachToTheRightEdge) {
  Panel p;
  // The panel was made 7995 twips wide, so the right edges are correct only if the boxes follow
  // the resize.
  p.panel.Move(0, 0, 9000, 1080);
  for (HWND box : {p.panel.txtFile(), p.panel.txtCompany()}) {
    RECT rc;
    GetWindowRect(box, &rc);
    // Two points are mapped, so both corners of the rectangle move from screen to panel
    // coordinates.
    MapWindowPoints(nullptr, p.panel.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_NEAR(rc.left, p.panel.ToPixelsX(960), 1);
    // The boxes end 20 twips before the panel's edge. At 15 twips per pixel 8980 is 598.67 pixels,
    // so one pixel of tolerance covers the rounding.
    EXPECT_NEAR(rc.right, p.panel.ToPixelsX(9000 - 20), 1);
  }
}

}  // namespace
