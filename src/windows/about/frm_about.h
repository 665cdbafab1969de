// frmAbout: the about window. A banner with the program title, the tabs
// "关于", "捐助名单" and "样本提供" over three read-only texts (the chosen
// tab's text shows), and "确定(&O)" (Enter and Esc) that closes it. Modeless,
// sizable down to 5500 x 3720 twips; one window at a time, made when shown
// and gone when closed, so the next showing starts again on the first tab.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>

namespace controls {
class ucTabControl;
}

class frmAbout {
 public:
  static constexpr float kWidth = 7200, kHeight = 5400;  // inner size at opening, twips
  static constexpr float kMinWidth = 5500, kMinHeight = 3720;

  explicit frmAbout(HWND owner);
  ~frmAbout();
  frmAbout(const frmAbout&) = delete;
  frmAbout& operator=(const frmAbout&) = delete;

  HWND hwnd() const { return form_; }
  HWND txtCredits() const { return texts_[0]; }
  HWND txtDonates() const { return texts_[1]; }
  HWND txtSampleContributors() const { return texts_[2]; }
  HWND cmdClose() const { return cmd_; }
  controls::ucTabControl& tabItems();
  // The tab whose text shows (1 to 3).
  int32_t CurrentTab() const { return current_; }

  // tabItems' TabClick: 1 to 3 bring their text to the front; others do nothing.
  void TabClick(int32_t tab);
  // Places the banner, the tabs with the texts and the button for the inner size.
  void ResizeForm();
  // Closes the window (cmdClose, Enter, Esc, the close box); the object is gone.
  void Unload();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND form_ = nullptr, cmd_ = nullptr;
  HWND texts_[3] = {};
  int32_t current_ = 0;
  Parts* parts_ = nullptr;
};

// Shows the about window owned by owner (nullptr: no owner), made anew when
// none is open; answers its window (nullptr when it could not be made).
HWND ShowAboutWindow(HWND owner);
// The open about window, nullptr when none.
frmAbout* AboutWindow();
