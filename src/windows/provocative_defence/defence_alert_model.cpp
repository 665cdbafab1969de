/*
 * Turns behaviour-defence codes into the window's texts and carries out decisions on held files.
 * Both the one-file and the whole-list entry go through Act, which calls the runner, moves the
 * item's State on success and answers a message. That State then decides which actions remain,
 * which items count as undecided and which are dropped from the list. Nothing here touches a
 * window, and file operations go through the runner passed in.
 */
#include "windows/provocative_defence/defence_alert_model.h"

#include <cstdio>

#include "foundation/text_helpers.h"

namespace basDefenceAlert {
namespace pd = basProvocativeDefence;

FolderDescription DescribeFolder(int32_t defence_type) {
  switch (defence_type) {
    case pd::kDefenceTemporary:
      return {L"一般", L"临时目录", L"这仅仅可能是一些安装程序的临时释放文件的行为。"};
    case pd::kDefenceBrowserCache:
      return {L"很高", L"IE临时缓存",
              L"这是典型的利用Windows漏洞的下载木马、恶意软件等各种威胁的行为！"};
    case pd::kDefenceSystemFolder:
      return {L"很高", L"Windows系统目录",
              L"这很可能是一些木马、后门或者恶意软件的常见行为，也仅仅可能是一些安装程序的复制系统文件的行为。"};
    case pd::kDefenceApplicationFolder:
      return {L"高", L"特别的应用程序目录", L"这可能是可疑威胁的行为，也可能是正常的安装程序行为。"};
    default:
      return {};
  }
}

std::wstring DetailText(int32_t defence_type) {
  // An unknown type gives empty texts, so the frame is still built, with an empty level and "[]"
  // for the folder.
  const FolderDescription d = DescribeFolder(defence_type);
  return L"危险级别：" + d.level + L"\r\n" +
         L"当前状态：该文件已经被阻止运行，但没有清除，等待进一步处理。\r\n\r\n" +
         L"描述：该文件正在尝试写入到[" + d.folder + L"]，" + d.description + L"\r\n\r\n" +
         L"建议：如果您能确认这个文件是安全可靠的，您可以信任它。如果能确认是不安全的可以删除它，"
         L"如果是正常的程序被意外地终止，可以暂时忽略然后再重新运行一次。";
}

std::wstring SignatureLine(bool has_signature, const std::wstring& signer) {
  // The name is shown only with both the flag and a signer; a signature without a readable name
  // falls through to the "unknown" wording.
  if (has_signature && !signer.empty()) return L"数字签名：" + signer;
  return has_signature ? L"数字签名：存在未知签名" : L"数字签名：没有发现签名";
}

std::wstring Md5Line(const std::wstring& md5, bool as_held) {
  std::wstring shown = md5;
  // Only A to Z is folded, which is enough for hex digits: "9AF0" becomes "9af0".
  if (!as_held)
    for (wchar_t& c : shown)
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return L"MD5：" + shown;
}

std::wstring QuarantineThreatName(int32_t file_size) {
  wchar_t hex[16];
  // The cast lets a negative size print as its 32-bit pattern. At most eight digits and the
  // terminator are written, so 16 places suffice. A size of 70000 gives "11170", padded to
  // "00011170".
  std::swprintf(hex, 16, L"%X", static_cast<unsigned>(file_size));
  return L"Heur/Sups.Malware." + basHelper2::ZeroPad8(hex);
}

std::wstring CountdownCaption(int32_t seconds_left, int32_t action) {
  return std::to_wstring(seconds_left) + L" 秒后自动 " + pd::GetDefenceActionName(action);
}

std::wstring CloseQuestion(int32_t undecided) {
  return L"还存在" + std::to_wstring(undecided) +
         L"个未处理可疑威胁。是否暂时忽略这些可疑威胁？\r\n\r\n"
         L"“是”暂时忽略，“否”保持阻止其被访问，“取消”不关闭本窗口。\r\n\r\n"
         L"将于 \\t 秒后自动确定。";
}

namespace {

// The message of one action; `all` chooses the wording of the list case.
std::wstring Act(cPendingFile& item, int32_t action, bool all, IDefenceActionRunner& runner) {
  std::wstring message;
  switch (action) {
    case pd::kDefenceActionDelete: {
      // The program's own hold has to go before the deletion is tried.
      runner.Unlock(item.File);
      // KillFile takes the path by non-const reference, so it gets a copy; item.File must stay as
      // it is for locking again and for finding the item in the list.
      std::wstring file = item.File;
      const int32_t killed = runner.KillFile(file, QuarantineThreatName(item.FileSize), message);
      if (killed == 3) {
        // State moves only on result 3. When the hold cannot be restored after a failed deletion,
        // the notice is appended to the runner's message instead of replacing it.
        item.State = pd::kStateDeleted;
      } else if (killed != 0 && !runner.Lock(item.File)) {
        message += std::wstring(L"，") + kNotHeldAgain;
      }
      break;
    }
    case pd::kDefenceActionTrust:
      runner.Unlock(item.File);
      if (runner.Trust(item.File)) {
        item.State = pd::kStateTrusted;
        message = L"成功添加该文件到信任。";
      } else {
        message = all ? L"注意：添加该文件到信任失败。" : L"文件到信任失败。";
      }
      break;
    case pd::kDefenceActionIgnore:
      // Ignoring means letting go of the hold, so the state changes only when a hold was really
      // released; otherwise it stays as it was.
      if (runner.Unlock(item.File)) {
        item.State = pd::kStateIgnored;
        message = all ? L"已经暂时忽略添该文件。" : L"成功暂时忽略添该文件。";
      } else {
        message = all ? L"注意：暂时忽略该文件失败。" : L"文件已经暂时忽略了。";
      }
      break;
    case pd::kDefenceActionQuarantine:
      runner.Unlock(item.File);
      if (runner.Quarantine(item.File, QuarantineThreatName(item.FileSize), message) == 6)
        item.State = pd::kStateQuarantined;
      break;
    case pd::kDefenceActionReport:
      // Reporting leaves State alone, so a held file that was reported still counts as undecided.
      runner.Report(item.File);
      message = L"请在上报威胁中点“上报威胁”按钮。";
      break;
    default:
      break;
  }
  return L"可疑威胁 " + message;
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
  return basPathPattern::LowerPath(a) == basPathPattern::LowerPath(b);
}

}  // namespace

std::wstring ActOnItem(cPendingFile& item, int32_t action, IDefenceActionRunner& runner) {
  // A file already deleted or quarantined (by the count-down or a button) is
  // not there to trust, ignore or act on again: its state is said instead.
  if (action != pd::kDefenceActionReport) {
    if (item.State == pd::kStateDeleted) return L"可疑威胁 该文件已经被删除。";
    if (item.State == pd::kStateQuarantined) return L"可疑威胁 该文件已经被隔离。";
  }
  return Act(item, action, false, runner);
}

std::wstring ActOnAll(pd::cPendingDefences& list, int32_t action, const std::wstring& current_file,
                      IDefenceActionRunner& runner) {
  std::wstring current;
  // A copy: the list is not changed meanwhile, but a runner may call out.
  const std::vector<PendingFileRef> items = list.Items();
  for (const PendingFileRef& item : items) {
    // With states held, trusted, held, only the first and third are acted on.
    if (item->State != pd::kStateHeld) continue;
    const std::wstring text = Act(*item, action, true, runner);
    // The current file's text goes back to the caller, which displays and stores it; the others
    // keep theirs in Result until they are selected.
    if (SameFile(item->File, current_file))
      current = text;
    else
      item->Result = text;
  }
  return current;
}

bool FileGone(int32_t state) {
  return state == pd::kStateDeleted || state == pd::kStateQuarantined;
}

bool ActionAvailable(int32_t state, int32_t action) {
  if (FileGone(state)) return false;
  switch (state) {
    case pd::kStateTrusted:
      // A trusted file can still be deleted, quarantined or reported.
      return action != pd::kDefenceActionTrust && action != pd::kDefenceActionIgnore;
    case pd::kStateIgnored:
      // An ignored file can still be trusted, unlike the reverse.
      return action != pd::kDefenceActionIgnore;
    default:
      return true;
  }
}

void RemoveItemsByState(bool decided) {
  pd::cPendingDefences& list = pd::PendingDefences();
  // Positions start at 1 and a removal shifts the later ones, so the walk goes downwards: dropping
  // 3 of 3 leaves 2 and 1 valid.
  for (int32_t position = list.Count(); position >= 1; --position) {
    const PendingFileRef item = list.Item(position);
    if (!item) continue;
    // The comparison serves both directions: true drops the items that are no longer held, false
    // drops those still held.
    if ((item->State != pd::kStateHeld) == decided) pd::RemovePendingDefence(item->File);
  }
}

int32_t UndecidedCount(const pd::cPendingDefences& list) {
  int32_t count = 0;
  for (const PendingFileRef& item : list.Items())
    if (item->State == pd::kStateHeld) ++count;
  return count;
}

}  // namespace basDefenceAlert
