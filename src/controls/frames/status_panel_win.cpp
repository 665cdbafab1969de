/*
 * Builds the busy panel's picture, labels and animation in one go, whether its properties are
 * fresh or read from a bag; SetStatus afterwards only swaps the status caption.
 */
#include "controls/frames/status_panel.h"

#include "startup/resource_pictures.h"

namespace basHelper {

const controls::PictureRef& SplashLogoPicture() {
  // The static is filled on the first call and kept, so an empty result is not tried again either.
  static const controls::PictureRef picture = ProgramPicture(L"SPLASHLOGO");
  return picture;
}

}  // namespace basHelper

namespace controls {

void ucStatus::Build() {
  SetPicture(basHelper::SplashLogoPicture());
  SetPictureFillsSurface(true);
  SetMousePointer(kPointerHourglass);

  lblTitle.Create(*this, L"lblTitle", 240, 240, 4000, 400);
  lblTitle.SetBackStyle(0);
  lblTitle.SetAutoSize(true);
  lblTitle.SetForeColor(0);
  // Each label starts from a copy of the panel's font description, so fields not set here keep the
  // panel's values.
  FontDescription title = Font().Description();
  title.Name = L"Tahoma";
  title.Size = 12;
  title.Bold = true;
  lblTitle.SetFont(title);
  lblTitle.SetCaption(L"卫犀(Korvanta)");

  fwStart.Create(*Host(), L"fwStart", 360, 1320, 240, 240, nullptr, this);
  fwStart.SetBackColor(0xFFFFFF);

  lblStatus.Create(*this, L"lblStatus", 720, 1320, 4000, 300);
  lblStatus.SetBackStyle(0);
  lblStatus.SetAutoSize(true);
  FontDescription status = Font().Description();
  status.Name = L"Tahoma";
  status.Size = 9;
  lblStatus.SetFont(status);
  lblStatus.SetCaption(L"＃");
}

void ucStatus::SetStatus(const std::wstring& text) { lblStatus.SetCaption(text); }

}  // namespace controls
