// Hyperlink labels as the support page has them: command links and web links,
// with each hover effect; a click shows its URL here instead of opening it.
#include <string>

#include "controls/base/standard_controls.h"
#include "controls/buttons/hyperlink_label.h"
#include "demo_page.h"

namespace {

// Shows four hyperlink labels below a title, with a line at the bottom that reports the last
// click. InitProperties creates the labels, then fills links_ from a local table, giving each link
// its caption, URL and hover action. Auto-open is off, so a click reaches only the handler here,
// which writes the URL into lblLast.
class ucLinksSample : public controls::UserControl {
 protected:
  void InitProperties() override {
    lblTitle.Create(*this, L"lblTitle", 240, 180, 8000, 300);
    lblTitle.SetBackStyle(0);
    lblTitle.SetAutoSize(true);
    lblTitle.SetCaption(L"支持与帮助链接");
    lblLast.Create(*this, L"lblLast", 240, 4200, 8000, 300);
    lblLast.SetBackStyle(0);
    lblLast.SetAutoSize(true);
    lblLast.SetCaption(L"最近点击：无");
    const struct {
      const wchar_t* caption;
      const wchar_t* url;
      int action;
    } kLinks[] = {{L"关于本程序", L"cmd:about", 0},
                  {L"使用手册", L"cmd:manual", 1},
                  {L"卸载程序", L"cmd:uninstall", 2},
                  {L"访问主页 www.korvanta.example", L"https://www.korvanta.example/", 1}};
    float top = 720;
    for (const auto& l : kLinks) {
      // count_ is slot index, name suffix and running total at once. The table's four rows fill
      // links_ and clicks_ exactly, so a fifth row needs both arrays enlarged.
      auto& link = links_[count_];
      link.Create(*Host(), L"lnk" + std::to_wstring(count_), 480, top, 1200, 300, nullptr, this);
      link.SetCaption(l.caption);
      link.SetURL(l.url);
      link.SetAutoOpen(false);
      link.SetAction(l.action);
      clicks_[count_] = link.LinkClick.Subscribe(
          [this](const std::wstring& url) { lblLast.SetCaption(L"最近点击：" + url); });
      top += 600;
      ++count_;
    }
  }

 private:
  controls::Label lblTitle, lblLast;
  controls::ucHyperLink links_[4];
  // Declared after the labels and links, so the connections are destroyed before the controls
  // their handlers use.
  Event<const std::wstring&>::Connection clicks_[4];
  int count_ = 0;
};

}  // namespace

void BuildPage_hyperlink_label(DemoPage& page) {
  page.Make<ucLinksSample>().Create(*page.host, L"ucLinksSample", 0, 0, 9000, 6000);
}
