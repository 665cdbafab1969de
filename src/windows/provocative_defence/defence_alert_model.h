// The behaviour-defence window's rules apart from its window: the texts it
// shows for a held file (the guarded folder's description, the signature
// line, the countdown, the closing question) and its decisions on the held
// files (delete, trust, ignore for now, quarantine, report; one file or all
// undecided ones; dropping decided or undecided ones). The file operations
// go through IDefenceActionRunner, so the rules are tested everywhere.
#pragma once
#include <cstdint>
#include <string>

#include "protection/defence_rules.h"
#include "protection/pending_files.h"

namespace basDefenceAlert {

struct FolderDescription {
  std::wstring level, folder, description;
};
// By DefenceTypeCode; empty texts for any other value.
FolderDescription DescribeFolder(int32_t defence_type);
// "危险级别：…" to "建议：…", CR LF line breaks.
std::wstring DetailText(int32_t defence_type);
// "数字签名：" with the signer, "存在未知签名" or "没有发现签名".
std::wstring SignatureLine(bool has_signature, const std::wstring& signer);
// "MD5：" and the MD5, as held or in lower case.
std::wstring Md5Line(const std::wstring& md5, bool as_held);
// "Heur/Sups.Malware." and the size in hexadecimal, eight digits.
std::wstring QuarantineThreatName(int32_t file_size);
// "<seconds> 秒后自动 <action name>".
std::wstring CountdownCaption(int32_t seconds_left, int32_t action);
// The question when the window closes with undecided files; "\t" stands for
// the seconds left (the message box's two-character "\t").
std::wstring CloseQuestion(int32_t undecided);
inline constexpr wchar_t kCloseTitle[] = L"存在未处理可疑威胁";
// The result text of a file that could not be held again after it was read.
inline constexpr wchar_t kNotHeldAgain[] =
    L"注意：该文件正被其他程序使用，未能再次阻止其运行，请尽快处理。";

// What the actions do to a file.
class IDefenceActionRunner {
 public:
  virtual ~IDefenceActionRunner() = default;
  // Forced deletion after the file's copy is kept in quarantine under the
  // threat name: 3 deleted (or at the next start); message appended.
  virtual int32_t KillFile(std::wstring& file, const std::wstring& threat_name,
                           std::wstring& message) = 0;
  // The user exclusion list; true when added.
  virtual bool Trust(const std::wstring& file) = 0;
  // Releases the held file; true when a held handle was released.
  virtual bool Unlock(const std::wstring& file) = 0;
  // Holds the file again (a deletion that did not happen); true when held.
  virtual bool Lock(const std::wstring& file) = 0;
  // Quarantine under the name; 6 quarantined; message from the action.
  virtual int32_t Quarantine(const std::wstring& file, const std::wstring& threat_name,
                             std::wstring& message) = 0;
  // Onto the threat-report page's list.
  virtual void Report(const std::wstring& file) = 0;
};

// One action on one file ("可疑威胁 " and the action's message); sets the
// item's state on success. A file the deletion leaves in place (its copy
// could not be kept, or neither deletion nor scheduling worked) is held again.
std::wstring ActOnItem(cPendingFile& item, int32_t action, IDefenceActionRunner& runner);
// One action on every undecided file of the list (a trusted, ignored or
// otherwise decided file is left alone); the others' Result takes their
// text, the current file's text is answered (empty when it was not acted on).
std::wstring ActOnAll(basProvocativeDefence::cPendingDefences& list, int32_t action,
                      const std::wstring& current_file, IDefenceActionRunner& runner);
// A file deleted or quarantined is no longer where it was held.
bool FileGone(int32_t state);
// Whether an action still has a file to act on in the item's state: none
// for a file gone (report included), no trust for a trusted one, no
// ignoring for a file already let go.
bool ActionAvailable(int32_t state, int32_t action);
// Drops (and releases) the program's decided held files, or its undecided
// ones, last first.
void RemoveItemsByState(bool decided);
int32_t UndecidedCount(const basProvocativeDefence::cPendingDefences& list);

}  // namespace basDefenceAlert
