// The page check of the windows tests: the texts of a page's windows read
// back through window messages (window texts, combo box entries), each
// measured in its window's font against the window's rectangle, siblings
// checked for overlap, and a picture of the page kept under
// <build>/screenshots/windows-<name>[-120dpi].bmp for the developer to look
// at. Run at 96 DPI in the shared prefix and at 120 DPI in a prefix of its
// own (page_check_win_test.sh). Windows builds only.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace page_check {

struct Item {
  HWND hwnd;
  std::wstring name;   // the control name (controls::ControlName)
  std::wstring cls;    // the window class
  std::wstring text;   // the window text; a combo box's entries joined by "|"
};

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  return cls;
}

inline std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(
      SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

inline std::vector<std::wstring> ComboEntries(HWND combo) {
  std::vector<std::wstring> entries;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    std::wstring entry(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
    entry.resize(static_cast<size_t>(
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()))));
    entries.push_back(entry);
  }
  return entries;
}

inline BOOL CALLBACK CollectChild(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

// The visible windows inside root that are standard windows (buttons,
// static texts, combo boxes), in window order.
inline std::vector<Item> Texts(HWND root) {
  std::vector<HWND> all;
  EnumChildWindows(root, CollectChild, reinterpret_cast<LPARAM>(&all));
  std::vector<Item> items;
  for (HWND h : all) {
    if (!IsWindowVisible(h)) continue;
    const std::wstring cls = ClassOf(h);
    if (cls != L"Button" && cls != L"Static" && cls != L"ComboBox") continue;
    std::wstring text = TextOf(h);
    if (cls == L"ComboBox") {
      text.clear();
      for (const std::wstring& e : ComboEntries(h)) text += (text.empty() ? L"" : L"|") + e;
    }
    items.push_back({h, controls::ControlName(h), cls, text});
  }
  return items;
}

// The text of the item with that control name; "<none>" when there is none.
inline std::wstring TextNamed(const std::vector<Item>& items, const std::wstring& name) {
  for (const Item& i : items)
    if (i.name == name) return i.text;
  return L"<none>";
}

// A text without the line breaks a window put in to fit it.
inline std::wstring Unwrapped(std::wstring text) {
  std::erase(text, L'\r');
  std::erase(text, L'\n');
  return text;
}

inline SIZE Extent(HDC dc, const std::wstring& line) {
  RECT rc{0, 0, 0, 0};
  DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &rc, DT_CALCRECT | DT_SINGLELINE);
  return SIZE{rc.right, rc.bottom};
}

// What does not fit: each text in its window's font against the window's
// client rectangle (the box of an option button and the arrow of a combo box
// taken off), and windows that overlap a sibling. One line per problem.
inline std::vector<std::wstring> Problems(HWND root) {
  std::vector<std::wstring> problems;
  std::vector<Item> items = Texts(root);
  for (const Item& item : items) {
    RECT rc;
    GetClientRect(item.hwnd, &rc);
    HDC dc = GetDC(item.hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwnd, WM_GETFONT, 0, 0)));
    int room = rc.right;
    std::vector<std::wstring> lines;
    if (item.cls == L"ComboBox") {
      room -= GetSystemMetrics(SM_CXVSCROLL) + 6;
      for (const std::wstring& e : ComboEntries(item.hwnd)) lines.push_back(e);
    } else {
      std::wstring text = item.text;
      if (item.cls == L"Button") {
        room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
        std::erase(text, L'&');
      }
      size_t start = 0;
      while (true) {
        size_t end = text.find(L"\r\n", start);
        lines.push_back(text.substr(start, end == std::wstring::npos ? end : end - start));
        if (end == std::wstring::npos) break;
        start = end + 2;
      }
    }
    int height = 0;
    for (const std::wstring& line : lines) {
      SIZE size = Extent(dc, line);
      if (size.cx > room)
        problems.push_back(item.name + L": \"" + line + L"\" is " + std::to_wstring(size.cx) +
                           L" pixels wide in " + std::to_wstring(room));
      height = item.cls == L"ComboBox" ? std::max<int>(height, size.cy) : height + size.cy;
    }
    if (item.cls != L"ComboBox" && height > rc.bottom)
      problems.push_back(item.name + L": " + std::to_wstring(lines.size()) + L" lines are " +
                         std::to_wstring(height) + L" pixels high in " + std::to_wstring(rc.bottom));
    SelectObject(dc, old);
    ReleaseDC(item.hwnd, dc);
  }
  std::vector<HWND> all;
  EnumChildWindows(root, CollectChild, reinterpret_cast<LPARAM>(&all));
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      if (GetParent(all[i]) != GetParent(all[j])) continue;
      if (!IsWindowVisible(all[i]) || !IsWindowVisible(all[j])) continue;
      RECT a, b, both;
      GetWindowRect(all[i], &a);
      GetWindowRect(all[j], &b);
      if (IntersectRect(&both, &a, &b))
        problems.push_back(controls::ControlName(all[i]) + L" overlaps " +
                           controls::ControlName(all[j]));
    }
  }
  return problems;
}

inline int Dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// A size at 96 DPI grown with the screen's DPI, as the main window's page area grows.
inline int AtDpi(int pixels) { return MulDiv(pixels, Dpi(), 96); }

// Keeps a picture of the window's client area as
// <build>/screenshots/windows-<name>[-120dpi].bmp; answers the path (empty when not kept).
inline std::wstring KeepPicture(HWND hwnd, const std::string& name) {
  const char* build = std::getenv("KORVANTA_BUILD");
  if (!build) return L"";
  const std::string folder = std::string(build) + "/screenshots";
  CreateDirectoryW(testing_support::FromHostPath(folder).c_str(), nullptr);
  const std::string suffix = Dpi() == 96 ? "" : "-" + std::to_string(Dpi()) + "dpi";
  const std::wstring path =
      testing_support::FromHostPath(folder + "/windows-" + name + suffix + ".bmp");
  testing_support::Dib dib = testing_support::CaptureClient(hwnd);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = dib.width;
  info.biHeight = -dib.height;  // top-down rows
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  const size_t bytes = dib.pixels.size() * 4;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = static_cast<DWORD>(file.bfOffBits + bytes);
  std::string out(reinterpret_cast<const char*>(&file), sizeof(file));
  out.append(reinterpret_cast<const char*>(&info), sizeof(info));
  out.append(reinterpret_cast<const char*>(dib.pixels.data()), bytes);
  testing_support::WriteAll(path, out);
  return path;
}

}  // namespace page_check
