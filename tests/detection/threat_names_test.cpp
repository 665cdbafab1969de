/*
 * Pins down how threat names and numeric codes turn into classes and Chinese display texts. A name
 * and an index give a type code, which is reduced to a basic type and then to a unified type,
 * while category and advice are looked up from the name and index again. Other tables cover
 * functions that map a plain number to a text, and the remark taken from the second word of an
 * application name. The expectations are literal, so changing any wording or range in the tested
 * code means changing the matching row here.
 */
#include "detection/threat_names.h"

#include "detection/threat_types_config.h"
#include "threat_db_test_util.h"

namespace {

using namespace basCoreEngine;

// The advice texts are compared in full. Adjacent literals join into one string, so the places
// where a text is broken across lines add no characters to it.
const wchar_t kTrojan[] =
    L"此文件是木马程序，它会窃取您的重要私人信息，给您的计算机安全带来极大危害。建议选择“清理”来对"
    L"它和它在注册表中登记的启动信息一同进行清除。";
// Not reserved for worm names: the Nuker row, type 308, expects this text too. Advice has to be
// checked type by type and cannot be inferred from the category.
const wchar_t kWorm[] =
    L"此文件是蠕虫，可以在短短的时间内蔓延您的计算机，给您的计算机安全带来极大危害。建议选择“清理”"
    L"来对它和它在注册表中登记的启动信息一同进行清除。";
// Also the advice for names that match no known word, since those fall back to type 206.
const wchar_t kVirus[] = L"此文件是病毒，为确保您的计算机安全，建议清除！";
const wchar_t kMalware[] =
    L"此文件是恶意软件，它会强行安装，严重影响您正常使用计算机，甚至不提供卸载，导致用户根本无法卸"
    L"载。建议选择“清理”来对它和它在注册表中登记的启动信息一同进行清除。";
const wchar_t kAttack[] =
    L"此文件是网络攻击程序，它会造成网络泛滥，给您的计算机安全带来极大危害。建议选择“清理”来对它和"
    L"它在注册表中登记的启动信息一同进行清除。";
const wchar_t kRisk[] =
    L"此文件是风险/"
    L"黑客程序，它可能会窃取您的重要私人信息，给您的计算机安全带来潜在危害。建议选择“清理”来对它和"
    L"它在注册表中登记的启动信息一同进行清除。";
const wchar_t kJoke[] =
    L"此文件是恶作剧/"
    L"玩笑程序，它会以各种手段作弄您和您的计算机，对您造成烦扰，无法正常使用计算机。建议选择“清理”"
    L"来对它和它在注册表中登记的启动信息一同进行清除。";
// Type 615 expects this text as well, although its category is the one shared with the risk tools.
const wchar_t kAdware[] =
    L"此文件是广告，它会不断弹出广告窗口，对您造成烦扰，无法正常使用计算机。建议选择“清理”来对它和"
    L"它在注册表中登记的启动信息一同进行清除。";
const wchar_t kBundle[] =
    L"此文件是捆绑软件，它捆绑了各种恶意软件，并强行安装恶意软件，严重影响您正常使用计算机，甚至不"
    L"提供卸载，导致用户根本无法卸载。建议选择“清理”来对它和它在注册表中登记的启动信息一同进行清除"
    L"。";
const wchar_t kPorn[] =
    L"此文件是色情程序，它可能会下载或者拨号。建议选择“清理”来对它和它在注册表中登记的启动信息一同"
    L"进行清除。";
const wchar_t kClient[] = L"此文件是客户端程序，一般情况下不会威胁，但可能是潜在威胁。";
const wchar_t kServer[] = L"此文件是服务器端程序，一般情况下不会威胁，但可能是潜在威胁。";
const wchar_t kApplication[] =
    L"此文件是普通应用程序软件，一般情况下不会威胁，可能只是一些验证系统漏洞、系统锁定、文件加密等"
    L"特殊功能的程序。";
const wchar_t kUser[] =
    L"通过用户自定义威胁发现的，不代表这个文件是100%"
    L"是威胁，仅仅是说明您认为这个文件，是潜在威胁而已，请不要随便操作这些文件！！！";
// Shared by the types 901, 902 and 903, so a packed or damaged program gets the same advice as a
// heuristic find.
const wchar_t kHeuristic[] =
    L"通过启发式行为识别发现的，不代表这个文件是100%"
    L"是威胁，仅仅是说明这个文件包含某些特别功能，是潜在威胁而已，请不要随便操作这些文件！！！";
// Expected for types that have a category but no advice of their own, such as 115 and 302, and for
// index -3.
const wchar_t kUnknown[] = L"(未知，请向我们报告这个威胁)";

// One name with everything derived from it. Rows with index 0 are classified by the name, those
// with a negative index by the index: Trojan.Win32.A becomes 900 at -2 and 904 at -3, whatever its
// first word says.
struct NameCase {
  const wchar_t* name;
  int32_t index;
  // Three links of one chain, each computed from the one before. Tool.Win32.A goes 600, 6, 4 and
  // Application.Other.A goes 700, 21, 8, while Adware.Win32.A goes 400, 4, 0.
  int32_t type, basic, bit;
  // Null where only the beginning of the text is checked.
  const wchar_t* category;
  const wchar_t* advice;
};

// The built-in tables: names of every range, both letter cases, the negative indexes.
const NameCase kNames[] = {
    {L"Trojan-ArcBomb.Win32.A", 0, 100, 2, 1, L"木马/后门", kTrojan},
    {L"Backdoor.Win32.Agent.a", 0, 101, 1, 1, L"木马/后门", kTrojan},
    {L"TROJAN-psw.Win32.QQ", 0, 110, 2, 1, L"盗密木马", kTrojan},
    {L"Trojan-PSW", 0, 206, 1, 1, L"病毒", kVirus},  // no "."
    {L"Trojan-MSN.Win32.A", 0, 107, 2, 1, L"木马/后门", kUnknown},
    {L"Trojan-Clicker.HTML.A", 0, 104, 2, 1, L"欺骗点击", kTrojan},
    {L"Trojan-Downloader.JS.A", 0, 105, 2, 1, L"下载者", kTrojan},
    {L"RootKit.Win32.A", 0, 115, 2, 1, L"木马/后门", kUnknown},
    {L"Trojan-Ransom.Win32.A", 0, 117, 2, 1, L"勒索软件", kTrojan},
    {L"Trojan-GameThief.Win32.A", 0, 118, 2, 1, L"盗窃游戏密码", kTrojan},
    {L"Trojan-Banker.Win32.A", 0, 119, 2, 1, L"盗窃银行账户", kTrojan},
    {L"Email-Worm.VBS.A", 0, 200, 1, 1, L"邮件蠕虫", kWorm},
    {L"IM-Worm.Win32.A", 0, 201, 1, 1, L"网络通讯蠕虫", kWorm},
    {L"IRC-Worm.Win32.A", 0, 202, 1, 1, L"IRC蠕虫", kWorm},
    {L"P2P-Worm.Win32.A", 0, 204, 1, 1, L"网络通讯蠕虫", kWorm},
    {L"Worm.Win32.A", 0, 205, 1, 1, L"蠕虫", kWorm},
    {L"Virus.Win32.Sality", 0, 206, 1, 1, L"病毒", kVirus},
    {L"Macro.Word97.A", 0, 220, 1, 1, L"宏病毒", kVirus},
    {L"Threat.Win32.A", 0, 221, 1, 1, L"恶意软件", kMalware},
    {L"Unheard.Win32.A", 0, 206, 1, 1, L"病毒", kVirus},
    {L"Constructor.Win32.A", 0, 300, 3, 0, L"病毒工具/生成器", kVirus},
    {L"DoS.Win32.A", 0, 301, 3, 0, L"网络攻击", kAttack},
    {L"Exploit.Win32.A", 0, 302, 3, 0, L"漏洞利用", kUnknown},
    {L"HackTool.Win32.A", 0, 305, 3, 0, L"黑客工具", kUnknown},
    {L"BadJoke.Win32.A", 0, 307, 3, 0, L"玩笑/恶作剧程序", kJoke},
    {L"Nuker.Win32.A", 0, 308, 3, 0, L"攻击", kWorm},
    {L"Sniffer.Win32.A", 0, 311, 3, 0, L"嗅探器", kUnknown},
    {L"Email-Flooder.Win32.A", 0, 315, 3, 0, L"邮件泛滥", kAttack},
    {L"IM-Flooder.Win32.A", 0, 316, 3, 0, L"网络聊天泛滥", kAttack},
    {L"SMS-Flooder.Win32.A", 0, 317, 3, 0, L"短信泛滥", kAttack},
    {L"Joke.Win32.A", 0, 318, 1, 1, L"玩笑/恶作剧程序", kJoke},
    {L"Harm.Win32.A", 0, 319, 1, 1, L"危险工具", kRisk},
    {L"Trojan-Mailfinder.Win32.A", 0, 320, 3, 0, L"邮件泛滥", kTrojan},
    {L"Adware.Win32.A", 0, 400, 4, 0, L"广告程序", kAdware},
    {L"Bind.Win32.A", 0, 401, 1, 1, L"捆绑软件", kBundle},
    {L"Porn-Dialer.Win32.A", 0, 500, 5, 0, L"色情软件", kPorn},
    {L"Porn-Downloader.Win32.A", 0, 501, 5, 0, L"色情下载者", kTrojan},
    {L"Tool.Win32.A", 0, 600, 6, 4, L"危险工具", kRisk},
    {L"Client-IRC.Win32.A", 0, 601, 6, 4, L"潜在威胁", kClient},
    {L"Dialer.Win32.A", 0, 602, 6, 4, L"拨号器", kUnknown},
    {L"Downloader.Win32.A", 0, 603, 6, 4, L"下载工具", kUnknown},
    {L"PSWTool.Win32.A", 0, 605, 6, 4, L"密码工具", kUnknown},
    {L"RemoteAdmin.Win32.A", 0, 606, 6, 4, L"远程管理", kServer},
    {L"Server-Web.Win32.A", 0, 610, 6, 4, L"服务器软件", kServer},
    {L"not-virus_RiskTool.Win32.A", 0, 611, 6, 4, L"危险工具", kRisk},
    {L"Client-P2P.Win32.A", 0, 613, 1, 1, L"潜在威胁", kClient},
    {L"Client-SMTP.Win32.A", 0, 614, 6, 4, L"潜在威胁", kClient},
    {L"not-a-virus_AdTool.Win32.A", 0, 615, 6, 4, L"危险工具", kAdware},
    {L"FraudTool.Win32.A", 0, 616, 6, 4, L"危险工具", kRisk},
    {L"Application.Dial.A", 0, 700, 21, 8, L"应用程序(拨号)", kApplication},
    {L"application.rawsocket.A", 0, 700, 21, 8, L"应用程序(网络数据嗅探)", kApplication},
    {L"Application.Other.A", 0, 700, 21, 8, L"应用程序", kApplication},
    {L"Application.IE", 0, 700, 21, 8, L"应用程序(浏览器插件/工具)", kApplication},
    {L"UserDefined.A", 0, 900, 1, 1, L"用户自定义威胁", kUser},
    {L"PackedPE.UPX.A", 0, 901, 3, 0, L"加壳的程序", kHeuristic},
    {L"CorruptedPE.A", 0, 902, 3, 0, L"可能是受损的程序", kHeuristic},
    {L"Heur/Susp.PackedPE.Malware.1F", 0, 903, 3, 0, L"启发识别:加壳的程序", kHeuristic},
    // Negative indexes decide alone.
    {L"Heur/Susp.PackedPE.Malware.1F", -1, 903, 3, 0, L"启发识别:加壳的程序", kHeuristic},
    {L"Heuristic.Suspicious.Trojan-PSW.X", -1, 903, 3, 0, L"启发识别:盗密木马", kHeuristic},
    {L"Something.Else", -1, 903, 3, 0, L"启发识别", kHeuristic},
    {L"Trojan.Win32.A", -2, 900, 1, 1, L"用户自定义威胁", kUser},
    {L"Trojan.Win32.A", -3, 904, 1, 1, L"(病毒)", kUnknown},
    // A heuristic name that names itself again ends.
    {L"Heur/Susp.Heuristic.Suspicious", -1, 903, 3, 0, nullptr, kHeuristic},
};

TEST(ThreatNamesTest, BuiltInNameTable) {
  // With a default-constructed configuration the answers come from the built-in tables, which is
  // what the expected values describe.
  const cThreatTypeConfig builtIn;  // no file loaded
  for (const auto& c : kNames) {
    SCOPED_TRACE(text::ToUtf8(c.name) + " index " + std::to_string(c.index));
    // A name needs a dot after its first word to be recognised: "Trojan-PSW" alone gives 206,
    // whereas "TROJAN-psw.Win32.QQ" gives 110 and shows that letter case does not matter.
    int32_t type = GetThreatTypeCode(c.name, c.index, builtIn);
    EXPECT_EQ(type, c.type);
    // The basic type is not simply the hundreds digit of the code. 100 gives 2 but 101 gives 1,
    // and 318 and 613 give 1 although their neighbours 317 and 614 give 3 and 6.
    EXPECT_EQ(GetThreatBasicType(type, builtIn), c.basic);
    EXPECT_EQ(GetThreatUnifiedType(GetThreatBasicType(type, builtIn), builtIn), c.bit);
    // Needs the name and not just the type code. Type 700 has a different category for each known
    // second word, and at index -1 the text after the colon comes from the words inside the
    // heuristic name.
    std::wstring category = GetThreatCategoryText(c.name, c.index, builtIn);
    // The row without a category holds a heuristic name nested in itself. What matters there is
    // that the lookup returns at all and that its text starts with the heuristic prefix; rfind
    // with position 0 matches only at the start.
    if (c.category)
      EXPECT_EQ(category, c.category);
    else
      EXPECT_EQ(category.rfind(L"启发识别", 0), 0u);
    EXPECT_EQ(GetThreatAdvice(c.name, c.index, builtIn), c.advice);
  }
  // Codes no built-in word gives.
  EXPECT_EQ(GetThreatBasicType(207, builtIn), 1);
  // Zero stays 0, but an unlisted basic type such as 30 falls back to 1, the value that basic
  // types 1 and 2 have.
  EXPECT_EQ(GetThreatUnifiedType(0, builtIn), 0);
  EXPECT_EQ(GetThreatUnifiedType(30, builtIn), 1);
}

TEST(ThreatNamesTest, CodeNameTables) {
  struct Case {
    // All the functions under test take one code and return a text, so a single table can hold
    // them.
    std::wstring (*fn)(int32_t);
    int32_t code;
    const wchar_t* text;
  };
  // The same number means different things to different functions: 2 is direct deletion for a scan
  // action but quarantine for a failed action, whose list has no cleaning entry. Unknown codes
  // mostly give an empty text, yet object location and file kind fall back to a general one.
  // Heuristic levels are tested at both ends of each band, 1 to 42, 43 to 55, 56 to 67, 68 to 79
  // and 80 to 100, with 0 and 101 outside. Among file kinds, 13 interrupts the archive codes
  // around it.
  const Case cases[] = {
      {GetScanSourceName, 0, L"系统扫描"},
      {GetScanSourceName, 1, L"实时保护"},
      {GetScanSourceName, 2, L""},
      {GetScanActionName, 0, L"询问用户"},
      {GetScanActionName, 1, L"清除"},
      {GetScanActionName, 2, L"直接删除"},
      {GetScanActionName, 3, L"隔离"},
      {GetScanActionName, 4, L"忽略"},
      {GetScanActionName, -1, L""},
      {GetFailedActionName, 0, L"询问用户"},
      {GetFailedActionName, 1, L"直接删除"},
      {GetFailedActionName, 2, L"隔离"},
      {GetFailedActionName, 3, L"忽略"},
      {GetFailedActionName, 4, L""},
      {GetDefendActionName, 0, L"仅提示用户"},
      {GetDefendActionName, 1, L"清除"},
      {GetDefendActionName, 4, L"忽略"},
      {GetSystemChangeActionName, 0, L"仅提示用户"},
      {GetSystemChangeActionName, 1, L"忽略"},
      {GetSystemChangeActionName, 2, L"自动禁止"},
      {GetSystemChangeActionName, 3, L""},
      {GetObjectLocationName, 0, L"注册表(自动启动)"},
      {GetObjectLocationName, 1, L"注册表(当前用户IE设置)"},
      {GetObjectLocationName, 2, L"注册表(本机IE设置)"},
      {GetObjectLocationName, 3, L"文件(自动启动)"},
      {GetObjectLocationName, 4, L"文件"},
      {GetObjectLocationName, -1, L"文件"},
      {GetHeuristicLevelName, 0, L"(不启用)"},
      {GetHeuristicLevelName, 1, L"最低"},
      {GetHeuristicLevelName, 42, L"最低"},
      {GetHeuristicLevelName, 43, L"低"},
      {GetHeuristicLevelName, 55, L"低"},
      {GetHeuristicLevelName, 56, L"一般"},
      {GetHeuristicLevelName, 67, L"一般"},
      {GetHeuristicLevelName, 68, L"较高"},
      {GetHeuristicLevelName, 79, L"较高"},
      {GetHeuristicLevelName, 80, L"最高"},
      {GetHeuristicLevelName, 100, L"最高"},
      {GetHeuristicLevelName, 101, L"(不启用)"},
      {GetThreatStatusName, 0, L"(请马上清除！)"},
      {GetThreatStatusName, 1, L"已经清除"},
      {GetThreatStatusName, 2, L"已经直接删除"},
      {GetThreatStatusName, 3, L"已经隔离"},
      {GetThreatStatusName, 4, L"已经忽略"},
      {GetThreatStatusName, 5, L""},
      {GetThreatStatusName, 6, L"已经隔离"},
      {GetThreatStatusName, 7, L""},
      {GetFileKindName, 2, L"程序文件"},
      {GetFileKindName, 4, L"程序文件"},
      {GetFileKindName, 3, L"快捷方式"},
      {GetFileKindName, 5, L"数据文件"},
      {GetFileKindName, 6, L"压缩文件"},
      {GetFileKindName, 12, L"压缩文件"},
      {GetFileKindName, 13, L"当前文件"},
      {GetFileKindName, 14, L"压缩文件"},
      {GetFileKindName, 21, L"压缩文件"},
      {GetFileKindName, 17, L"图片文件"},
      {GetFileKindName, 22, L"网页文件"},
      {GetFileKindName, 23, L"电子邮件"},
      {GetFileKindName, 24, L"Foxmail邮箱文件"},
      {GetFileKindName, 0, L"当前文件"},
  };
  // A function pointer prints no useful name, so the code and the expected text are added to the
  // message to identify the failing row.
  for (const auto& c : cases)
    EXPECT_EQ(c.fn(c.code), c.text) << c.code << " " << text::ToUtf8(c.text);
}

TEST(ThreatNamesTest, BehaviourRemarks) {
  // The remark includes its brackets because it is appended as it stands to the category:
  // Application.Dial.A in the name table reads as the plain application text followed by the first
  // remark here. An unknown second word, or none at all, gives an empty remark, which leaves the
  // plain category.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"Application.Dial.x", L"(拨号)"},
      {L"Application.FileCrypt.x", L"(文件加密)"},
      {L"Application.FileJoin.x", L"(文件捆绑)"},
      {L"Application.FTP.x", L"(FTP)"},
      {L"Application.Hook.x", L"(钩子)"},
      {L"Application.HtmCrypt.x", L"(网页加密)"},
      {L"Application.HTMTool.x", L"(网页工具)"},
      {L"Application.LAN.x", L"(局域网工具)"},
      {L"Application.Lock.x", L"(文件/系统锁定)"},
      {L"Application.PECrypt.x", L"(程序加密)"},
      {L"Application.PEPack.x", L"(程序压缩/加壳)"},
      {L"Application.PicCrypt.x", L"(图片加密)"},
      {L"Application.Proxy.x", L"(代理)"},
      {L"Application.RawDisk.x", L"(底层磁盘访问)"},
      {L"Application.RawSocket.x", L"(网络数据嗅探)"},
      {L"Application.IE.x", L"(浏览器插件/工具)"},
      {L"Application.Monitor.x", L"(监控)"},
      {L"Application.Nothing.x", L""},
      {L"Application", L""},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports each wrong remark along with
  // its name.
  for (const auto& [name, remark] : cases)
    EXPECT_EQ(GetThreatBehaviourText(name), remark) << text::ToUtf8(name);
}

}  // namespace
