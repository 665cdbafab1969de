// frmDonate: the donation dialog. A fixed text asks for support, a picture
// button opens the donation web page, "下次启动显示本窗口(&S)" decides whether
// it comes back at later starts (ShowDonate) and "关闭" closes it; closing
// writes the start count at which it shows next (NextDonate). One dialog at
// a time, modeless, made when shown and gone when closed. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

class frmDonate;

// Shows the dialog owned by owner (a new one when none is open, which writes
// ShowDonate "1"); answers its window.
HWND ShowDonateDialog(HWND owner);
// The open dialog, nullptr when none.
frmDonate* DonateDialog();
// The donation text the dialog shows.
const std::wstring& DonationText();

class frmDonate {
 public:
  static constexpr float kWidth = 7830, kHeight = 6015;  // inner size, twips
  static constexpr float kMinWidth = 5500, kMinHeight = 3720;

  explicit frmDonate(HWND owner);
  ~frmDonate();
  frmDonate(const frmDonate&) = delete;
  frmDonate& operator=(const frmDonate&) = delete;

  HWND hwnd() const { return form_; }
  HWND txtDonate() const { return txt_; }
  HWND imgDonate() const { return img_; }
  HWND lblThanks() const { return lbl_; }
  HWND chkShowNextTime() const { return chk_; }
  HWND cmdCancel() const { return cmd_; }
  bool IsInitialized() const { return initialized_; }
  void SetIsInitialized(bool on) { initialized_ = on; }

  // The picture button: the page opens, then ShowDonate "0".
  void ClickPicture();
  // Enter anywhere in the dialog: the page opens; nothing is written.
  void PressEnter();
  // The check box was clicked: ShowDonate as it stands now.
  void CheckChanged();
  // Closes the dialog: NextDonate = UsageTimes + 6; the dialog is gone.
  void Unload();
  // Places the text box for the window's inner size.
  void ResizeForm();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND form_ = nullptr, txt_ = nullptr, img_ = nullptr, lbl_ = nullptr, chk_ = nullptr,
       cmd_ = nullptr;
  bool initialized_ = false;
  Parts* parts_ = nullptr;
};
