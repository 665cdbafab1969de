/*
 * Builds the strings of the about window and the table behind the support page's links. The
 * caption and the credits are put together on each call because they depend on the version passed
 * in, while the two name lists and the link table are made at their first call and then handed out
 * by reference. Web addresses come from basDefender; the support page finds a clicked link's row
 * again by its name.
 */
#include "windows/about/about_texts.h"

#include "startup/entry_services.h"

namespace about_texts {

std::wstring AboutWindowCaption(std::wstring_view title, std::wstring_view version, bool oem,
                                std::wstring_view oem_caption) {
  std::wstring caption{title};
  caption += L" ";
  caption += version;
  // With title T, version 1.2 and suffix S the result is "T 1.2 S"; without branding the suffix is
  // ignored and "T 1.2" stays.
  if (oem) {
    caption += L" ";
    caption += oem_caption;
  }
  return caption;
}

std::wstring CreditsText(std::wstring_view version) {
  std::wstring text = L"澄岚工坊－卫犀(Korvanta) ";
  text += version;
  text +=
      L"\r\n\r\n"
      L"卫犀(Korvanta)是澄岚工坊开发的免费反恶意软件程序，为您的计算机提供实时保护、"
      L"系统扫描、可疑文件分析、隔离恢复和智能更新等功能。\r\n\r\n"
      L"卫犀的病毒库每天更新。如果您发现了卫犀还不能识别的威胁，或者在使用中遇到任何问题，"
      L"欢迎通过下面的方式与我们联系。\r\n\r\n"
      L"官方网站：";
  text += basDefender::HomePageAddress();
  text += L"\r\n技术支持：";
  text += basDefender::ContactPageAddress();
  text += L"\r\n电子邮件：";
  text += basDefender::SupportMailAddress();
  text +=
      L"\r\n\r\n"
      L"版权所有 (C) 澄岚工坊。保留所有权利。\r\n"
      L"本程序按“现状”提供，不附带任何明示或暗示的担保。";
  return text;
}

const std::wstring& DonatesText() {
  static const std::wstring text =
      L"卫犀(Korvanta)是免费软件，您可以不受限制地使用它的全部功能。"
      L"如果卫犀对您有所帮助，欢迎您捐助它今后的开发，您的名字将出现在下面的名单中。"
      L"衷心感谢以下捐助者的支持：\r\n\r\n"
      L"1. 李明远\r\n"
      L"2. 陈晓岚\r\n"
      L"3. 王建国\r\n"
      L"4. 赵雪梅\r\n"
      L"5. 周子衡\r\n"
      L"6. 孙嘉怡\r\n"
      L"7. (您的名字)";
  return text;
}

const std::wstring& SampleContributorsText() {
  static const std::wstring text =
      L"如果您发现了卫犀还不能识别的威胁，请通过“上报威胁”功能把可疑文件提交给我们，"
      L"我们会尽快分析并更新病毒库。感谢以下用户提供的威胁样本：\r\n\r\n"
      L"1. 刘振华\r\n"
      L"2. 黄思远\r\n"
      L"3. 吴晓峰\r\n"
      L"4. 郑雨桐\r\n"
      L"5. 马文杰\r\n"
      L"6. (您的名字)";
  return text;
}

const std::vector<SupportLink>& SupportLinks() {
  // The addresses are read once, at the first call. A link's row on the page follows from its
  // place among the entries of its column, and names must differ because lookups stop at the first
  // match.
  static const std::vector<SupportLink> links = {
      {L"hlkManual", L"用户使用手册", SupportAction::kManual, L"", 0},
      {L"hlkAbout", L"关于卫犀(Korvanta)", SupportAction::kAbout, L"", 0},
      {L"hlkFeedback", L"提交错误报告或者建议", SupportAction::kFeedback, L"", 0},
      {L"hlkWizard", L"初始化向导", SupportAction::kWizard, L"", 0},
      {L"hlkUninstall", L"卸载卫犀(Korvanta)！！！", SupportAction::kUninstall, L"", 0},
      {L"hlkDonate", L"捐助，非常感谢您！", SupportAction::kWeb,
       basDefender::DonationPageAddress(), 1},
      {L"hlkNetworkDocument", L"在线文档", SupportAction::kWeb,
       basDefender::OnlineDocumentsAddress(), 1},
      {L"hlkHome", L"官方网站 " + basDefender::HomePageHost(), SupportAction::kWeb,
       basDefender::HomePageAddress(), 1},
      {L"hlkSupport", L"技术支持", SupportAction::kWeb, basDefender::ContactPageAddress(), 1},
  };
  return links;
}

}  // namespace about_texts
