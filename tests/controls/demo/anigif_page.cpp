// The animated picture control's page: the rotating logo at its own size,
// the same logo stretched and mirrored, and the frame on screen as text.
#include <cstdlib>
#include <string>

#include "controls/anigif/ani_gif_control.h"
#include "controls/base/standard_controls.h"
#include "demo_page.h"

namespace {

// The logo GIF among the controls tests' generated fixtures.
std::wstring LogoFile() {
  // With the variable unset or empty the path is empty; the page then reports the failed load in
  // its frame label.
  const wchar_t* fixtures = _wgetenv(L"KORVANTA_FIXTURES");
  if (!fixtures || !*fixtures) return L"";
  std::wstring path = fixtures;
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  // A path that began with a slash is a Unix one, which Wine shows under drive Z: so /tmp/fx gives
  // Z:\tmp\fx\controls\anigif_control\logo.gif.
  if (path[0] == L'\\') path = L"Z:" + path;
  return path + L"\\controls\\anigif_control\\logo.gif";
}

// Shows one animation in two controls with different stretch, mirror and delay settings, all set
// up in InitProperties before either file is loaded. The smaller one's frame event drives the text
// label; the larger one runs without being reported.
class ucAniGifSample : public controls::UserControl {
 protected:
  void InitProperties() override {
    SetBackColor(0x8000000F);
    lblTitle.Create(*this, L"lblTitle", 240, 180, 6000, 400);
    lblTitle.SetBackStyle(0);
    lblTitle.SetAutoSize(true);
    controls::FontDescription bold = Font().Description();
    bold.Size = 12;
    bold.Bold = true;
    lblTitle.SetFont(bold);
    lblTitle.SetCaption(L"动画图片控件：旋转的标志");

    const std::wstring file = LogoFile();
    agLogo.Create(*Host(), L"agLogo", 240, 900, 1500, 1500, nullptr, this);
    agLogo.SetBackColor(0x8000000F);
    agLogo.SetStretch(anigif::kStretchAutoSize);
    agBig.Create(*Host(), L"agBig", 2400, 900, 2400, 2400, nullptr, this);
    agBig.SetBackColor(0xFFFFFF);
    agBig.SetStretch(anigif::kStretchFill);
    agBig.SetMirrored(anigif::kMirrorHorizontal);
    agBig.SetMinFrameDelay(240);  // half speed

    lblFrame.Create(*this, L"lblFrame", 240, 3600, 6000, 300);
    lblFrame.SetBackStyle(0);
    lblFrame.SetAutoSize(true);
    controls::FontDescription large = Font().Description();
    large.Size = 12;
    lblFrame.SetFont(large);
    lblNote.Create(*this, L"lblNote", 2400, 3600 + 420, 6000, 300);
    lblNote.SetBackStyle(0);
    lblNote.SetAutoSize(true);
    lblNote.SetCaption(L"右：拉伸填充，水平镜像，半速播放");
    // Subscribed before the loading below, so a frame reported during the load is not missed. The
    // frame count is read anew at each change, as no file is loaded yet at this point.
    frame_link_ = agLogo.FrameChanged.Subscribe([this](int32_t frame) {
      lblFrame.SetCaption(L"当前帧：" + std::to_wstring(frame) + L" / " +
                          std::to_wstring(agLogo.FrameCount()));
    });
    // If the first load fails the second is not tried, and either failure replaces the frame text
    // with the path that was looked for.
    if (!agLogo.LoadAnimatedGIF_File(file) || !agBig.LoadAnimatedGIF_File(file))
      lblFrame.SetCaption(L"找不到标志文件：" + file);
  }

 private:
  controls::Label lblTitle, lblFrame, lblNote;
  ucAniGIF agLogo, agBig;
  // Declared last and so destroyed first, before the labels and pictures that its handler uses.
  Event<int32_t>::Connection frame_link_;
};

}  // namespace

void BuildPage_anigif(DemoPage& page) {
  page.Make<ucAniGifSample>().Create(*page.host, L"ucAniGifSample", 0, 0, 9000, 6000);
}
