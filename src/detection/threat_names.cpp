/*
 * Reduces a threat name to a numeric type code, taken from the word before its first dot, and
 * derives the category text, the advice, the basic type and the unified type bit from that code.
 * Negative threat indexes decide the code without looking at the name. When a configuration is
 * loaded, its tables replace the built-in ones at each step and are not merged with them. Lookups
 * that fail settle on a default (206 for the type code, 1 for the other two) instead of reporting
 * an error. The functions at the end turn small setting and status codes into display texts.
 */
#include "detection/threat_names.h"

#include <initializer_list>
#include <utility>

#include "detection/threat_types_config.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {
namespace {

struct Word {
  int32_t code;
  const wchar_t* word;
};

// Searched from the top for a whole-word match, ignoring case. Code 207 has a category text but no
// word here, so only a loaded configuration can produce it.
constexpr Word kTypeWords[] = {
    {100, L"Trojan-ArcBomb"},
    {101, L"Backdoor"},
    {102, L"Trojan"},
    {103, L"Trojan-AOL"},
    {104, L"Trojan-Clicker"},
    {105, L"Trojan-Downloader"},
    {106, L"Trojan-Dropper"},
    {107, L"Trojan-MSN"},
    {108, L"Trojan-Notifier"},
    {109, L"Trojan-Proxy"},
    {110, L"Trojan-PSW"},
    {111, L"Trojan-Spy"},
    {113, L"Trojan-DDoS"},
    {114, L"Trojan-IM"},
    {115, L"RootKit"},
    {116, L"Trojan-SMS"},
    {117, L"Trojan-Ransom"},
    {118, L"Trojan-GameThief"},
    {119, L"Trojan-Banker"},
    {200, L"Email-Worm"},
    {201, L"IM-Worm"},
    {202, L"IRC-Worm"},
    {203, L"Net-Worm"},
    {204, L"P2P-Worm"},
    {205, L"Worm"},
    {206, L"Virus"},
    {220, L"Macro"},
    {221, L"Threat"},
    {300, L"Constructor"},
    {301, L"DoS"},
    {302, L"Exploit"},
    {303, L"FileCryptor"},
    {304, L"Flooder"},
    {305, L"HackTool"},
    {306, L"Hoax"},
    {307, L"BadJoke"},
    {308, L"Nuker"},
    {309, L"PolyCryptor"},
    {310, L"PolyEngine"},
    {311, L"Sniffer"},
    {312, L"SpamTool"},
    {313, L"Spoofer"},
    {314, L"VirTool"},
    {315, L"Email-Flooder"},
    {316, L"IM-Flooder"},
    {317, L"SMS-Flooder"},
    {318, L"Joke"},
    {319, L"Harm"},
    {320, L"Trojan-Mailfinder"},
    {400, L"Adware"},
    {401, L"Bind"},
    {500, L"Porn-Dialer"},
    {501, L"Porn-Downloader"},
    {502, L"Porn-Tool"},
    {600, L"Tool"},
    {601, L"Client-IRC"},
    {602, L"Dialer"},
    {603, L"Downloader"},
    {604, L"Monitor"},
    {605, L"PSWTool"},
    {606, L"RemoteAdmin"},
    {607, L"Server-FTP"},
    {608, L"Server-Proxy"},
    {609, L"Server-Telnet"},
    {610, L"Server-Web"},
    {611, L"RiskTool"},
    {612, L"NetTool"},
    {613, L"Client-P2P"},
    {614, L"Client-SMTP"},
    {615, L"AdTool"},
    {616, L"FraudTool"},
    {700, L"Application"},
    {900, L"UserDefined"},
    {901, L"PackedPE"},
    {902, L"CorruptedPE"},
    {903, L"Heur/Susp"},
};

// A code in one of the ranges {from, to} (inclusive).
bool In(int32_t code, std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
  // A single code is written as a range with equal ends, such as {111, 111}.
  for (const auto& r : ranges)
    if (code >= r.first && code <= r.second) return true;
  return false;
}

// Clears the current error first, so that a failed lookup is not logged together with an error
// left over from earlier work.
void LogTag(const std::wstring& tag) {
  errors::ClearError();
  WriteErrorLog(tag);
}

const wchar_t kAdviceTrojan[] =
    L"此文件是木马程序，它会窃取您的重要私人信息，给您的计算机安全带来极大危害。建议选择“清理”来对"
    L"它和它在注册表中登记的启动信息一同进行清除。";
const wchar_t kAdviceWorm[] =
    L"此文件是蠕虫，可以在短短的时间内蔓延您的计算机，给您的计算机安全带来极大危害。建议选择“清理”"
    L"来对它和它在注册表中登记的启动信息一同进行清除。";
const wchar_t kAdviceVirus[] = L"此文件是病毒，为确保您的计算机安全，建议清除！";
const wchar_t kAdviceMalware[] =
    L"此文件是恶意软件，它会强行安装，严重影响您正常使用计算机，甚至不提供卸载，导致用户根本无法卸"
    L"载。建议选择“清理”来对它和它在注册表中登记的启动信息一同进行清除。";
const wchar_t kAdviceAttack[] =
    L"此文件是网络攻击程序，它会造成网络泛滥，给您的计算机安全带来极大危害。建议选择“清理”来对它和"
    L"它在注册表中登记的启动信息一同进行清除。";
const wchar_t kAdviceRisk[] =
    L"此文件是风险/"
    L"黑客程序，它可能会窃取您的重要私人信息，给您的计算机安全带来潜在危害。建议选择“清理”来对它和"
    L"它在注册表中登记的启动信息一同进行清除。";
const wchar_t kAdviceJoke[] =
    L"此文件是恶作剧/"
    L"玩笑程序，它会以各种手段作弄您和您的计算机，对您造成烦扰，无法正常使用计算机。建议选择“清理”"
    L"来对它和它在注册表中登记的启动信息一同进行清除。";
const wchar_t kAdviceAdware[] =
    L"此文件是广告，它会不断弹出广告窗口，对您造成烦扰，无法正常使用计算机。建议选择“清理”来对它和"
    L"它在注册表中登记的启动信息一同进行清除。";
const wchar_t kAdviceBundle[] =
    L"此文件是捆绑软件，它捆绑了各种恶意软件，并强行安装恶意软件，严重影响您正常使用计算机，甚至不"
    L"提供卸载，导致用户根本无法卸载。建议选择“清理”来对它和它在注册表中登记的启动信息一同进行清除"
    L"。";
const wchar_t kAdvicePorn[] =
    L"此文件是色情程序，它可能会下载或者拨号。建议选择“清理”来对它和它在注册表中登记的启动信息一同"
    L"进行清除。";
const wchar_t kAdviceClient[] = L"此文件是客户端程序，一般情况下不会威胁，但可能是潜在威胁。";
const wchar_t kAdviceServer[] = L"此文件是服务器端程序，一般情况下不会威胁，但可能是潜在威胁。";
const wchar_t kAdviceApplication[] =
    L"此文件是普通应用程序软件，一般情况下不会威胁，可能只是一些验证系统漏洞、系统锁定、文件加密等"
    L"特殊功能的程序。";
const wchar_t kAdviceUser[] =
    L"通过用户自定义威胁发现的，不代表这个文件是100%"
    L"是威胁，仅仅是说明您认为这个文件，是潜在威胁而已，请不要随便操作这些文件！！！";
const wchar_t kAdviceHeuristic[] =
    L"通过启发式行为识别发现的，不代表这个文件是100%"
    L"是威胁，仅仅是说明这个文件包含某些特别功能，是潜在威胁而已，请不要随便操作这些文件！！！";
const wchar_t kAdviceUnknown[] = L"(未知，请向我们报告这个威胁)";

// A heuristic name can name itself again; deeper than this it stays plain.
constexpr int kMaxHeuristicNesting = 4;

// Declared ahead because it and HeuristicCategory call each other; depth counts the heuristic
// names already unwrapped.
std::wstring CategoryText(std::wstring_view name, int32_t index, const cThreatTypeConfig& config,
                          int depth);

// Labels a heuristic find with the category of the name that follows the marker.
// "Heur/Susp.Trojan.X" has its marker at 0 with length 9, the next dot is at 9, and the inner name
// "Trojan.X" gives code 102 from the built-in table, so the result is "启发识别:木马/后门".
std::wstring HeuristicCategory(std::wstring_view name, const cThreatTypeConfig& config, int depth) {
  size_t at = text::FindNoCase(name, L"Heuristic.Suspicious");
  size_t len = 20;
  if (at == std::wstring_view::npos) {
    at = text::FindNoCase(name, L"Heur/Susp");
    len = 9;
  }
  // The depth limit ends a real loop: in "Heur/Susp.Heuristic.Suspicious" the longer marker is
  // found first and no dot follows it, so the whole name is passed on again. The text then has the
  // prefix four times before the plain label closes it.
  if (at == std::wstring_view::npos || depth >= kMaxHeuristicNesting) return L"启发识别";
  size_t dot = name.find(L'.', at + len);
  std::wstring_view inner = dot == std::wstring_view::npos ? name : name.substr(dot + 1);
  // Index 0 makes the inner name count by its own first word; handing on -1 would give 903 again
  // whatever the name says.
  return L"启发识别:" + CategoryText(inner, 0, config, depth + 1);
}

std::wstring CategoryText(std::wstring_view name, int32_t index, const cThreatTypeConfig& config,
                          int depth) {
  const int32_t c = GetThreatTypeCode(name, index, config);
  // Codes 104, 105, 110 and 117 to 119 are left out of these ranges because the switch gives them
  // texts of their own. This test runs first, so widening a range would hide their cases.
  if (In(c, {{100, 103}, {106, 109}, {111, 111}, {113, 116}})) return L"木马/后门";
  switch (c) {
    case 104:
      return L"欺骗点击";
    case 105:
      return L"下载者";
    case 110:
      return L"盗密木马";
    case 117:
      return L"勒索软件";
    case 118:
      return L"盗窃游戏密码";
    case 119:
      return L"盗窃银行账户";
    case 200:
      return L"邮件蠕虫";
    case 201:
    case 204:
      return L"网络通讯蠕虫";
    case 202:
      return L"IRC蠕虫";
    case 203:
      return L"网络蠕虫";
    case 205:
      return L"蠕虫";
    case 206:
      return L"病毒";
    case 207:
      return L"加壳病毒";
    case 220:
      return L"宏病毒";
    case 221:
      return L"恶意软件";
    case 300:
    case 314:
      return L"病毒工具/生成器";
    case 301:
      return L"网络攻击";
    case 302:
      return L"漏洞利用";
    case 303:
    case 309:
    case 310:
    case 312:
    case 319:
    case 600:
    case 604:
    case 611:
    case 612:
    case 615:
    case 616:
      return L"危险工具";
    case 304:
      return L"网络泛滥";
    case 305:
      return L"黑客工具";
    case 306:
    case 307:
    case 318:
      return L"玩笑/恶作剧程序";
    case 308:
      return L"攻击";
    case 311:
      return L"嗅探器";
    case 313:
      return L"欺骗";
    case 315:
    case 320:
      return L"邮件泛滥";
    case 316:
      return L"网络聊天泛滥";
    case 317:
      return L"短信泛滥";
    case 400:
      return L"广告程序";
    case 401:
      return L"捆绑软件";
    case 500:
    case 502:
      return L"色情软件";
    case 501:
      return L"色情下载者";
    case 601:
    case 613:
    case 614:
      return L"潜在威胁";
    case 602:
      return L"拨号器";
    case 603:
      return L"下载工具";
    case 605:
      return L"密码工具";
    case 606:
      return L"远程管理";
    case 607:
    case 608:
    case 609:
    case 610:
      return L"服务器软件";
    case 700:
      // The second word of the name refines the label: "Application.FTP.a" reads "应用程序(FTP)". An
      // unknown second word adds nothing.
      return L"应用程序" + GetThreatBehaviourText(name);
    case 900:
      return L"用户自定义威胁";
    case 901:
      return L"加壳的程序";
    case 902:
      return L"可能是受损的程序";
    case 903:
      return HeuristicCategory(name, config, depth);
  }
  // Reached by codes without a case, such as 904, which stands for an index below -2.
  return L"(病毒)";
}

// Uses code as a position in texts, so the order of each list is part of its meaning. A code
// outside the list gives an empty text. The result points to a string literal and stays valid
// after the list is gone.
const wchar_t* Pick(int32_t code, std::initializer_list<const wchar_t*> texts) {
  if (code < 0 || static_cast<size_t>(code) >= texts.size()) return L"";
  return texts.begin()[code];
}

}  // namespace

// Expects a word already in lower case, as GetThreatTypeCode passes it: "backdoor" gives 101,
// while "Backdoor" would match nothing and give 206.
ThreatTypeCode BuiltInThreatTypeCode(const std::wstring& lowerWord) {
  for (const auto& w : kTypeWords)
    if (text::Lower(w.word) == lowerWord) return w.code;
  return 206;
}

// The gaps between the ranges matter: 101, 206, 318, 401, 613 and 900 match no test and take 1.
// Joining neighbouring ranges would change their type.
ThreatBasicTypeCode BuiltInThreatBasicType(ThreatTypeCode c) {
  if (In(c, {{100, 100}, {102, 111}, {113, 119}})) return 2;
  if (In(c, {{300, 317}, {320, 320}, {901, 903}})) return 3;
  if (c == 400) return 4;
  if (In(c, {{500, 502}})) return 5;
  if (In(c, {{600, 612}, {614, 616}})) return 6;
  if (c == 700) return 21;
  return 1;
}

// Returns a bit value, with 0 for no bit. Through the built-in tables, code 102 has basic type 2
// and bit 1, 600 has type 6 and bit 4, 700 has type 21 and bit 8, and 400 has type 4 and no bit.
ThreatUnifiedTypeBit BuiltInThreatUnifiedType(ThreatBasicTypeCode b) {
  switch (b) {
    case 1:
    case 2:
      return 1;
    case 6:
      return 4;
    case 21:
      return 8;
    case 0:
    case 3:
    case 4:
    case 5:
      return 0;
  }
  // An unlisted basic type counts like types 1 and 2, not like those without a bit.
  return 1;
}

ThreatTypeCode GetThreatTypeCode(std::wstring_view threatName, int32_t threatIndex,
                                 const cThreatTypeConfig& config) {
  // The index is tested before the name, so -1 makes any name heuristic and -2 makes it
  // user-defined.
  if (threatIndex == -1) return 903;
  if (threatIndex == -2) return 900;
  if (threatIndex < 0) return 904;
  // Declared outside the try block so that the handler can log the word as far as it was worked
  // out.
  std::wstring word;
  try {
    size_t dot = threatName.find(L'.');
    // Without a dot there is no type word to read: even plain "Trojan" gives 206.
    if (dot == std::wstring_view::npos) return 206;
    word = std::wstring(threatName.substr(0, dot));
    // Drops the marker up to the first underscore, so "not-a-virus_AdTool.Win32" is looked up as
    // "adtool" and gives 615 from the built-in table. This runs before lowering and is therefore
    // case-sensitive.
    if (word.find(L"not-virus_") != std::wstring::npos ||
        word.find(L"not-a-virus_") != std::wstring::npos)
      word = word.substr(word.find(L'_') + 1);
    word = text::Lower(word);
    // A word missing from a loaded configuration gives 206 even when the built-in table knows it.
    if (config.Loaded()) return GetThreatTypeCodeFromConfig(word, config.Tables());
    return BuiltInThreatTypeCode(word);
  } catch (...) {
    LogCaught(L"(Threat.Type.4)Threat=" + (word.empty() ? std::wstring(threatName) : word));
    return 206;
  }
}

ThreatBasicTypeCode GetThreatBasicType(ThreatTypeCode code, const cThreatTypeConfig& config) {
  return config.Loaded() ? GetThreatBasicTypeFromConfig(code, config.Tables())
                         : BuiltInThreatBasicType(code);
}

ThreatUnifiedTypeBit GetThreatUnifiedType(ThreatBasicTypeCode basicType,
                                          const cThreatTypeConfig& config) {
  return config.Loaded() ? GetThreatUnifiedTypeFromConfig(basicType, config.Tables())
                         : BuiltInThreatUnifiedType(basicType);
}

// The word must be spelled as the table's keys are; the caller passes it in lower case. A miss is
// logged and treated as a virus.
ThreatTypeCode GetThreatTypeCodeFromConfig(const std::wstring& word,
                                           const ThreatTypeTables& tables) {
  const auto& t = tables.behaviours;
  auto it = t.find(word);
  if (it != t.end()) return it->second.ThreatTypeValue;
  LogTag(L"(Threat.Type)Name=" + word);
  return 206;
}

// The table is keyed by the code in decimal text, so 102 is looked up as "102". A missing code is
// logged and takes 1, the built-in default too.
ThreatBasicTypeCode GetThreatBasicTypeFromConfig(ThreatTypeCode code,
                                                 const ThreatTypeTables& tables) {
  const auto& t = tables.values;
  auto it = t.find(std::to_wstring(code));
  if (it != t.end()) return it->second;
  LogTag(L"(Threat.Type.3)Type=" + std::to_wstring(code));
  return 1;
}

// The stored value is not yet the result: GetThreatLevelBit converts it, whereas the built-in
// function returns the bit directly. The default of 1 on a miss is already a bit and skips that
// conversion.
ThreatUnifiedTypeBit GetThreatUnifiedTypeFromConfig(ThreatBasicTypeCode basicType,
                                                    const ThreatTypeTables& tables) {
  const auto& t = tables.basicTypes;
  auto it = t.find(std::to_wstring(basicType));
  if (it != t.end()) return GetThreatLevelBit(it->second);
  LogTag(L"(Threat.Type.2.E)Type=" + std::to_wstring(basicType));
  return 1;
}

std::wstring GetThreatCategoryText(std::wstring_view threatName, int32_t threatIndex,
                                   const cThreatTypeConfig& config) {
  return CategoryText(threatName, threatIndex, config, 0);
}

// Compares the second word as a whole after upper-casing it, so entries in kTags must be upper
// case. "Application.pepack.b" gives "(程序压缩/加壳)". A name without a dot or with an unlisted word
// gives an empty text, which callers can append as it is.
std::wstring GetThreatBehaviourText(std::wstring_view threatName) {
  size_t first = threatName.find(L'.');
  if (first == std::wstring_view::npos) return std::wstring();
  // With one "." only, the second word runs to the end of the name.
  size_t second = threatName.find(L'.', first + 1);
  // In "Tool.FTP.a" the dots are at 4 and 8, so 8 - 4 - 1 = 3 characters are taken.
  std::wstring tag = text::Upper(threatName.substr(
      first + 1, second == std::wstring_view::npos ? std::wstring_view::npos : second - first - 1));
  static const std::pair<const wchar_t*, const wchar_t*> kTags[] = {
      {L"DIAL", L"拨号"},
      {L"FILECRYPT", L"文件加密"},
      {L"FILEJOIN", L"文件捆绑"},
      {L"FTP", L"FTP"},
      {L"HOOK", L"钩子"},
      {L"HTMCRYPT", L"网页加密"},
      {L"HTMTOOL", L"网页工具"},
      {L"LAN", L"局域网工具"},
      {L"LOCK", L"文件/系统锁定"},
      {L"PECRYPT", L"程序加密"},
      {L"PEPACK", L"程序压缩/加壳"},
      {L"PICCRYPT", L"图片加密"},
      {L"PROXY", L"代理"},
      {L"RAWDISK", L"底层磁盘访问"},
      {L"RAWSOCKET", L"网络数据嗅探"},
      {L"IE", L"浏览器插件/工具"},
      {L"MONITOR", L"监控"},
  };
  for (const auto& [t, s] : kTags)
    if (tag == t) return std::wstring(L"(") + s + L")";
  return std::wstring();
}

// Groups codes separately from CategoryText, so a new code needs an entry in both. Codes 320 and
// 501, for instance, get the Trojan advice here but a mail-flooding and a porn-downloader label
// there.
std::wstring GetThreatAdvice(std::wstring_view threatName, int32_t threatIndex,
                             const cThreatTypeConfig& config) {
  const int32_t c = GetThreatTypeCode(threatName, threatIndex, config);
  if (In(c, {{100, 106}, {108, 111}, {113, 114}, {117, 119}, {320, 320}, {501, 501}}))
    return kAdviceTrojan;
  if (In(c, {{200, 205}, {308, 308}})) return kAdviceWorm;
  if (c == 206 || c == 220 || c == 300 || c == 314) return kAdviceVirus;
  if (c == 221) return kAdviceMalware;
  if (In(c, {{301, 301}, {304, 304}, {315, 317}})) return kAdviceAttack;
  if (In(c, {{303, 303},
             {309, 310},
             {312, 312},
             {319, 319},
             {600, 600},
             {604, 604},
             {611, 612},
             {616, 616}}))
    return kAdviceRisk;
  if (c == 306 || c == 307 || c == 318) return kAdviceJoke;
  if (c == 400 || c == 615) return kAdviceAdware;
  if (c == 401) return kAdviceBundle;
  if (c == 500 || c == 502) return kAdvicePorn;
  if (c == 601 || c == 613 || c == 614) return kAdviceClient;
  if (In(c, {{606, 610}})) return kAdviceServer;
  if (c == 700) return kAdviceApplication;
  if (c == 900) return kAdviceUser;
  // Packed and damaged programs (901 and 902) share the cautious heuristic wording with 903.
  if (In(c, {{901, 903}})) return kAdviceHeuristic;
  // Codes that no group above names end here, for example 107, 302, 605 and 904.
  return kAdviceUnknown;
}

std::wstring GetScanSourceName(int32_t code) { return Pick(code, {L"系统扫描", L"实时保护"}); }

std::wstring GetScanActionName(int32_t code) {
  return Pick(code, {L"询问用户", L"清除", L"直接删除", L"隔离", L"忽略"});
}

// This list has no "清除", so its codes from 1 up sit one lower than in GetScanActionName: 2 is
// quarantine here but direct deletion there. The two sets of codes can't be exchanged.
std::wstring GetFailedActionName(int32_t code) {
  return Pick(code, {L"询问用户", L"直接删除", L"隔离", L"忽略"});
}

// Positions 1 to 4 agree with GetScanActionName; only 0 differs, notifying the user instead of
// asking.
std::wstring GetDefendActionName(int32_t code) {
  return Pick(code, {L"仅提示用户", L"清除", L"直接删除", L"隔离", L"忽略"});
}

std::wstring GetSystemChangeActionName(int32_t code) {
  return Pick(code, {L"仅提示用户", L"忽略", L"自动禁止"});
}

std::wstring GetObjectLocationName(int32_t code) {
  std::wstring t = Pick(code, {L"注册表(自动启动)", L"注册表(当前用户IE设置)",
                               L"注册表(本机IE设置)", L"文件(自动启动)"});
  // A code outside the list is shown as a plain file, where the other name lists leave the text
  // empty.
  return t.empty() ? L"文件" : t;
}

// The bands join without gaps from 1 to 100, so 55 is low and 56 is medium. Zero, negative values
// and values above 100 read as not enabled.
std::wstring GetHeuristicLevelName(int32_t p) {
  if (p >= 1 && p <= 42) return L"最低";
  if (p >= 43 && p <= 55) return L"低";
  if (p >= 56 && p <= 67) return L"一般";
  if (p >= 68 && p <= 79) return L"较高";
  if (p >= 80 && p <= 100) return L"最高";
  return L"(不启用)";
}

// The empty entry at 5 keeps 6 in its place; codes 3 and 6 show the same text.
std::wstring GetThreatStatusName(int32_t code) {
  return Pick(code, {L"(请马上清除！)", L"已经清除", L"已经直接删除", L"已经隔离", L"已经忽略", L"",
                     L"已经隔离"});
}

// Kinds that no test lists, such as 13 or 15, get the neutral text for the current file.
std::wstring GetFileKindName(int32_t t) {
  if (t == 2 || t == 4) return L"程序文件";
  if (t == 3) return L"快捷方式";
  if (t == 5) return L"数据文件";
  if ((t >= 6 && t <= 12) || t == 14 || t == 21) return L"压缩文件";
  if (t == 17) return L"图片文件";
  if (t == 22) return L"网页文件";
  if (t == 23) return L"电子邮件";
  if (t == 24) return L"Foxmail邮箱文件";
  return L"当前文件";
}

}  // namespace basCoreEngine
