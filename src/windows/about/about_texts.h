// The fixed texts of the about window and the support page, and the support
// page's link table (captions, what a click does, the addresses of the
// maker's web site). Portable.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace about_texts {

// The about window's caption: title, a blank and the version; while branding
// is active a blank and the branding's caption text follow.
std::wstring AboutWindowCaption(std::wstring_view title, std::wstring_view version, bool oem,
                                std::wstring_view oem_caption);

// The banner's line under the title.
inline constexpr wchar_t kBannerDescription[] = L"全面实时保护您的计算机";
// The tabs, in their order (tab 1 first).
inline constexpr const wchar_t* kTabCaptions[] = {L"关于", L"捐助名单", L"样本提供"};

// Page 1: about the program, with its version and the maker's addresses.
std::wstring CreditsText(std::wstring_view version);
// Page 2: the donors; page 3: those who sent threat samples. Both lists end
// with the entry "(您的名字)".
const std::wstring& DonatesText();
const std::wstring& SampleContributorsText();

// The support page's description under its title strip.
inline constexpr wchar_t kSupportDescription[] =
    L"您可以直接打开本地的用户使用手册查找帮助，也可以访问卫犀(Korvanta)的官方网站获取最新的技术支持。";

// What a link of the support page does when clicked: a command of the
// program (run from the click), or a web address the link opens itself.
enum class SupportAction { kManual, kAbout, kFeedback, kWizard, kUninstall, kWeb };

struct SupportLink {
  std::wstring name;     // control name ("hlkManual")
  std::wstring caption;  // what the user reads
  SupportAction action;
  std::wstring url;      // the address of a web link; empty for commands
  int column;            // 0 left, 1 right
};

// The nine links: five commands in the left column, four web links in the
// right, each column in table order.
const std::vector<SupportLink>& SupportLinks();

}  // namespace about_texts
