/*
 * Carries an update from a chosen server's information file to files in place, driving the window
 * through view_ and the check through check_. DetectVersion fills package_lists_; DoUpdate then
 * downloads, verifies and unpacks the selected packages, plans their targets and closes the window
 * with UpdateApplyPending set. The close leads to Unload, where Apply moves database files at once
 * and stages the rest for a batch. While the check's window can still go away, helpers throw
 * Stopped to unwind the work. The basUpdate functions start that batch under a digest check and
 * pick up its outcome later.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "update/update_install.h"
#include "controls/images/image_file_info.h"
#include "detection/threat_db_registry.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/md5.h"
#include "foundation/md5x.h"
#include "foundation/os.h"
#include "foundation/prec_timer.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "foundation/working_files.h"
#include "inspection/process.h"
#include "readers/archive/entry_name.h"
#include "readers/archive/unpack_budget.h"
#include "readers/zip/zip_reader.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"
#include "update/http_client.h"
#include "update/update_rules.h"
#include "update/update_server_check.h"
#include "update/update_servers.h"
#include "update/update_url.h"

namespace {

using update_info::FileNamePart;

// Used twice: as the transfer limit and again on the file that arrived.
constexpr int64_t kLogoLimit = 1 << 20;
constexpr uint32_t kLogoDeadlineMs = 60 * 1000;
constexpr uint32_t kActionDeadlineMs = 30 * 1000;
constexpr wchar_t kBadInfoFileLine[] = L"服务器的更新信息文件无效，无法检查新版本";

std::wstring ErrorText() { return errors::Current().description; }

// A package is at most a kilobyte over its declared size (the check allows
// that much); one without a size at most the client's default. It may take
// two minutes and a second for every 2 KB of that.
cHTTP::Limits PackageLimits(int32_t size_kb) {
  // For 2048 KB this allows 2049 * 1024 = 2098176 bytes and 120000 + 1049088 = 1169088 ms, about
  // nineteen and a half minutes.
  const uint64_t most =
      size_kb > 0 ? (static_cast<uint64_t>(size_kb) + 1) * 1024 : cHTTP::kDefaultMaxBytes;
  const uint64_t ms = 2 * 60 * 1000 + most / 2;
  // The sum is kept in 64 bits and cut to the largest 32-bit value, so a huge declared size cannot
  // wrap round to a short deadline.
  return {most, static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX))};
}

// An empty path stays empty; a lone backslash would mean the root of the current drive.
std::wstring WithBackslash(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

// The preconfigured setting wins over a proxy that is also given.
int32_t AccessType(const cUpdateServer& s) {
  if (s.blnUseIEConfigs) return cHTTP::kAccessPreconfig;
  return s.strProxy.empty() ? cHTTP::kAccessDirect : cHTTP::kAccessProxy;
}

cUpdateServer* Selected(cUpdateCheck& check) { return check.Server(check.SelectedServer); }

bool IsMainProgram(const std::wstring& name) { return text::EqualsNoCase(name, L"Korvanta.exe"); }

// The names of the loaded database's source files.
bool IsDatabaseFile(const std::wstring& name) {
  // Compares bare file names, so a file matches in whatever folder the database keeps it. The
  // loops stop at the smaller of the stated count and the real length of each list.
  const auto& r = basThreatDBCacheFile::ThreatDBRegistry;
  for (int32_t i = 0; i < r.GroupCount && i < static_cast<int32_t>(r.Groups.size()); ++i) {
    const auto& g = r.Groups[i];
    for (int32_t k = 0; k < g.FileCount && k < static_cast<int32_t>(g.Sources.size()); ++k)
      if (text::EqualsNoCase(FileNamePart(g.Sources[k].File), name)) return true;
  }
  return false;
}

// A file put in place is as new as its placement, not as its archive entry:
// the loads that compare a file with what was compiled from it (the
// harm-site list and its cache, the data folder's copies) see it as new.
void StampPlacementTime(const std::wstring& path) {
  // Asks for attribute access alone and shares the file fully, so other open handles get in the
  // way as little as possible. If it cannot be opened, it keeps the time it has.
  win::FileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  if (!file) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SetFileTime(file.get(), nullptr, nullptr, &now);
}

// CreateDirectoryW fails for a name that exists, so a returned folder is new and empty. After 100
// names that could not be created the result is empty, which UpdateFiles turns into an error.
std::wstring NewUnpackFolder() {
  const std::wstring base = WithBackslash(os::TempFolder());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring folder = base + L"KorvantaUpdate." + std::to_wstring(GetCurrentProcessId()) +
                                L"." + std::to_wstring(GetTickCount() + attempt) + L"\\";
    if (CreateDirectoryW(folder.substr(0, folder.size() - 1).c_str(), nullptr)) return folder;
  }
  return {};
}

// Copies from to to and checks the copy has from's size and MD5: a full
// disk can leave a cut copy that the copy itself does not report. Empty when
// the copy is whole, else why it is not (the copy then removed).
std::wstring CopyChecked(const std::wstring& from, const std::wstring& to) {
  // The source is measured before the copy, and one without a readable size or digest is refused
  // before the target is touched. Each failure after that removes the target, so a caller finds
  // either a whole copy or none.
  const auto size = os::FileSize(from);
  const std::wstring digest = size ? cMD5X().HashDigestFileData(from) : std::wstring();
  if (!size || digest.empty()) return L"无法读取更新文件：" + from;
  os::RemoveFile(to);
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    // Saved before RemoveFile, which may set another error code.
    const DWORD error = GetLastError();
    os::RemoveFile(to);
    return L"无法写入" + to + L"：" + basUpdate::SystemWords(error);
  }
  const auto copied = os::FileSize(to);
  // A copy whose size cannot be read compares unequal as well, since the two optionals then
  // differ.
  if (copied != size) {
    os::RemoveFile(to);
    return L"写入的文件不完整：" + to + L"（" + std::to_wstring(copied.value_or(0)) + L" / " +
           std::to_wstring(*size) + L" 字节）";
  }
  if (!text::EqualsNoCase(cMD5X().HashDigestFileData(to), digest)) {
    os::RemoveFile(to);
    return L"写入的文件与更新包中的不同（MD5 不符）：" + to;
  }
  return {};
}

// Removes the update's unpacking folder with all it holds; only a folder of
// the update's own making below the temporary folder.
void RemoveUnpackFolder(const std::wstring& folder) {
  // The prefix test is repeated for every subfolder; those pass because their path begins with
  // that of their parent. An empty name or the bare prefix is turned away.
  const std::wstring own = WithBackslash(os::TempFolder()) + L"KorvantaUpdate.";
  if (folder.size() <= own.size() || !text::StartsWithNoCase(folder, own)) return;
  const std::wstring base = WithBackslash(folder);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((base + L"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = base + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveUnpackFolder(path);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A directory link is removed as a link and not entered, so what it points to stays
        // untouched.
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
        working_files::Remove(path);
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  // Succeeds only on an empty folder; a file that could not be deleted above therefore keeps its
  // folder.
  RemoveDirectoryW(base.substr(0, base.size() - 1).c_str());
}

}  // namespace

cUpdateFlow::cUpdateFlow(UpdateCheckView& view, cUpdateCheck& check)
    : view_(view), check_(check), http_(std::make_unique<cHTTP>()) {
  // The connection is kept as shared_ptr<void>, which still destroys it by its real type, so the
  // header need not know that type. The callback captures this and must not outlive the object.
  progress_link_ = std::make_shared<Event<const std::wstring&, int32_t>::Connection>(
      http_->DownloadProgress.Subscribe([this](const std::wstring&, int32_t bytes) { DownloadProgress(bytes); }));
}

cUpdateFlow::~cUpdateFlow() {
  // Unsubscribed first, so that closing the client cannot report progress to an object being
  // destroyed.
  progress_link_.reset();
  http_->CloseHTTP();
}

void cUpdateFlow::Stop() {
  // Set before the transfer is closed: the request then returns as failed, and the flag lets
  // DownloadFiles see a cancel instead of a download error.
  CancelRequested = true;
  http_->CloseHTTP();
}

// Tested before, because the window may be gone already, and after, because the messages handled
// in between may close it. The throw unwinds to DoUpdate or DetectVersion.
void cUpdateFlow::Pump() {
  if (check_.Abandoned()) throw Stopped{};
  view_.Pump();
  if (check_.Abandoned()) throw Stopped{};
}

// May throw like Pump. Apply runs during the close and calls view_.AddLog directly, where Log
// could break it off between two steps.
void cUpdateFlow::Log(const std::wstring& text, int32_t level) {
  if (check_.Abandoned()) throw Stopped{};
  view_.AddLog(text, level);
  if (check_.Abandoned()) throw Stopped{};
}

void cUpdateFlow::Tell(const std::wstring& text) {
  if (check_.Abandoned()) throw Stopped{};
  view_.ShowMessage(text, kUpdateLogWarning, 10);
  if (check_.Abandoned()) throw Stopped{};
}

// Has no test for an abandoned check, since the final outcome is sent while the window closes.
void cUpdateFlow::Send(const std::wstring& text) {
  sent.push_back(text);
  view_.SendProgress(text);
}

// Grows the lists up to the asked server. A reference from an earlier call is no longer valid once
// a higher server number has made the outer vector grow.
std::vector<cUpdatePackage>& cUpdateFlow::PackagesOf(int32_t server) {
  if (server < 1) return no_packages_;
  if (package_lists_.size() < static_cast<size_t>(server)) package_lists_.resize(server);
  return package_lists_[static_cast<size_t>(server) - 1];
}

// Changes nothing: a server whose file was not read yet gives the empty list.
const std::vector<cUpdatePackage>& cUpdateFlow::PackagesOf(int32_t server) const {
  if (server < 1 || package_lists_.size() < static_cast<size_t>(server)) return no_packages_;
  return package_lists_[static_cast<size_t>(server) - 1];
}

// The worker uses locals of this function and of its caller by reference, so no path may return
// before it has ended. A caller's result is ready to read once this returns.
void cUpdateFlow::RunAside(const std::function<void(const std::atomic<bool>& stop)>& work) {
  std::atomic<bool> stop{false}, done{false};
  win::Handle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work(stop);
      } catch (...) {
        // An exception must not leave the thread, as that would end the program. It is logged, and
        // the caller sees the value its result started with: kMissing in VerifyAside, false in
        // UnpackPackage.
        basCoreEngine::LogCaught(L"(Update.Aside)");
      }
      // Set before the event, so the wait that wakes up finds the loop's condition already false.
      // Without an event the loop polls done every 20 ms.
      done = true;
      if (ended) SetEvent(ended.get());
    });
  } catch (...) {
    // No thread to be had: the work runs here, the window waits for it.
    work(stop);
    return;
  }
  while (!done) {
    if (CancelRequested || check_.Abandoned()) stop = true;
    // Uses view_.Pump and not Pump: a Stopped thrown here would destroy a thread that has not been
    // joined, and that terminates the program. The callers test for a stop after the return.
    view_.Pump();
    if (ended)
      WaitForSingleObject(ended.get(), 20);
    else
      Sleep(20);
  }
  worker.join();
}

// --- The information file ---------------------------------------------------

bool cUpdateFlow::DetectVersion(int32_t& count) {
  // Becomes true only when the file names at least one package, whether or not one of them is new.
  bool result = false;
  try {
    view_.ClearPackages();
    cUpdateServer* server = Selected(check_);
    if (!server) throw std::runtime_error("no server selected");
    const int32_t index = check_.SelectedServer;
    // The server answered: a file that is no information file is said to be one.
    if (!update_info::IsValidInfoFile(server->strConfig)) {
      Send(update_rules::InfoMessage(L"服务器暂时不可用"));
      Log(kBadInfoFileLine, kUpdateLogWarning);
      check_.FinishStatus = kFinishBadInfoFile;
      view_.ListPackage(update_info::kNoUpdateRow, -1, L"", -1);
      return false;
    }
    Log(L"检查可用更新...", kUpdateLogInfo);
    check_.ExtractInfoFile(index);
    const auto d = update_info::Detect(server->strConfig, [](std::wstring_view tag, std::wstring_view v) {
      return basUpdate::IsNewerVersion(tag, v);
    });
    if (!d.refused.empty()) {
      // Nothing of a refused file is listed or fetched.
      Send(update_rules::InfoMessage(L"错误：" + d.refused));
      Log(d.refused, kUpdateLogWarning);
      errors::SetError(errors::kBadFormat, d.refused);
      basCoreEngine::WriteErrorLog(L"(DetectVersion)", true);
      view_.ListPackage(update_info::kNoUpdateRow, -1, L"", -1);
      return false;
    }
    if (d.capped)
      Log(L"更新信息文件声明的数目超过文件所能容纳的，只读取其中一部分。", kUpdateLogWarning);
    bool listed = false;
    if (!d.has_package_count) {
      Send(update_rules::InfoMessage(L"服务器暂时不可用"));
      Log(kBadInfoFileLine, kUpdateLogWarning);
      check_.FinishStatus = kFinishBadInfoFile;
    } else {
      server->lngPackageCount = d.package_count;
      if (d.package_count >= 1) {
        // Stored whole, including packages that take no part, so an index plus one stays the
        // package number for the list rows, the download and the unpacking.
        PackagesOf(index) = d.packages;
        for (size_t n = 0; n < d.packages.size(); ++n) {
          const cUpdatePackage& p = d.packages[n];
          if (p.strTag.empty()) continue;
          view_.ListPackage(p.strTitle, p.lngSize, update_info::ListDescription(p.strDescription),
                            static_cast<int32_t>(n + 1));
          listed = true;
          for (int32_t number : d.counted)
            if (number == static_cast<int32_t>(n + 1)) Log(L"发现可用更新：" + p.strTitle, kUpdateLogInfo);
        }
        // The list has at least one entry here. If the first package takes no part, its
        // description is empty.
        view_.ShowDescription(update_info::TextDescription(d.packages.front().strDescription));
        // Added to the caller's count, not assigned, which is why the test for "nothing new"
        // further down looks at the sum.
        count += d.count;
        result = true;
      }
      server->blnRebuildDB = d.rebuild_db;
      if (d.has_logo_count) {
        basDefender::SettingsINI();
        basDefender::WriteNumber(L"LogoCount", d.logo_count);
        server->lngLogoCount = d.logo_count;
        for (size_t k = 0; k < d.logos.size(); ++k) {
          // A closed window fetches and records no further logo.
          if (check_.Abandoned()) throw Stopped{};
          const cUpdateLogo& logo = d.logos[k];
          int32_t port = 0;
          std::wstring host, folder, path, query;
          // A logo whose address cannot be split is passed over but keeps its number, so the
          // settings of the later logos do not shift.
          if (!basUpdate::SplitURL(logo.strFileURL, port, host, folder, path, query)) continue;
          const std::wstring key = L"Logo" + std::to_wstring(k + 1);
          const std::wstring picture =
              basHelper2::GetAppFolder() + L"KorvantaInfo" + std::to_wstring(k + 1) + L".gif";
          std::wstring request = path;
          // A query of blanks alone is treated as none, so no lone "?" is sent.
          if (!query.empty() && query.find_first_not_of(L' ') != std::wstring::npos) request += L"?" + query;
          http_->OpenHTTP(host, L"Mozilla/2.0 (compatible; MSIE 5.5; Windows NT)", port,
                          AccessType(*server), server->strProxy, L"", L"");
          // The settings below are written whatever the fetch gave; on a failure the earlier
          // picture, if there is one, stays under the same name.
          FetchLogo(request, picture, AccessType(*server));
          if (check_.Abandoned()) throw Stopped{};
          basDefender::WriteText(key + L"FileURL", logo.strFileURL);
          basDefender::WriteText(key + L"LocalFile", picture);
          basDefender::WriteText(key + L"Description", logo.strDescription);
          basDefender::WriteText(key + L"GotoURL", logo.strGotoURL);
          basDefender::WriteNumber(key + L"Interval", logo.lngInterval);
          if (check_.Abandoned()) throw Stopped{};
        }
        http_->CloseHTTP();
      }
      if (count == 0) {
        Send(update_rules::InfoMessage(L"您当前使用的是最新版本"));
        Log(L"您当前使用的是最新版本！", kUpdateLogInfo);
      }
    }
    if (!listed) view_.ListPackage(update_info::kNoUpdateRow, -1, L"", -1);
    return result;
  } catch (const Stopped&) {
    // The window is gone, so nothing is shown or sent; the count goes back to 0 so that no update
    // is reported.
    count = 0;
    return false;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    // Copied at once, so the messages below do not depend on the shared error state, which later
    // calls may change.
    const std::wstring error = ErrorText();
    basCoreEngine::WriteErrorLog(L"(DetectVersion)", true);
    count = 0;
    if (check_.Abandoned()) return false;
    check_.FinishStatus = kFinishVersionError;
    Tell(L"在检查新版本的过程中出现错误：" + error);
    view_.ListPackage(update_info::kNoUpdateRow, -1, L"", -1);
    Send(update_rules::InfoMessage(L"错误：" + error));
    return false;
  }
}

// A logo is kept only when it arrived whole, is small and is a GIF; the old
// picture stays otherwise.
bool cUpdateFlow::FetchLogo(const std::wstring& request, const std::wstring& target, int32_t) {
  // The download goes to a name beside the target, so the old picture is touched only by the final
  // rename. The caller must have opened the connection for the host already.
  const std::wstring temp = target + L".download";
  os::RemoveFile(temp);
  http_->SetLimits({static_cast<uint64_t>(kLogoLimit), kLogoDeadlineMs});
  const bool got = http_->SendRequestEx(request, temp, L"GET", true);
  bool good = false;
  if (got) {
    const auto size = os::FileSize(temp).value_or(0);
    if (size > 0 && size <= static_cast<uint64_t>(kLogoLimit)) {
      try {
        cImageInfo info;
        info.ReadImageInfo(temp);
        // Decided by the file's content, not by its name; a file the reader cannot parse throws
        // and counts as no picture.
        good = info.ImageType() == kImageGif;
      } catch (...) {
        good = false;
      }
    }
  }
  if (good) good = os::RenameReplacing(temp, target);
  if (!good) {
    os::RemoveFile(temp);
    basCoreEngine::WriteErrorLog(L"(Update.Logo)" + request);
  }
  return good;
}

// --- Download ---------------------------------------------------------------

void cUpdateFlow::DoUpdate() {
  // Success leaves through CloseWindow with UpdateApplyPending set; the other ways out clear it,
  // so a later close applies nothing.
  try {
    view_.SetBusy(true);
    // DownloadProgress works out speed and remaining time from this moment, so it must be set
    // before the first transfer.
    start_ms_ = os::MonotonicMilliseconds();
    Pump();
    if (DownloadFiles()) {
      Log(L"成功下载所选文件", kUpdateLogInfo);
      if (UpdateFiles()) {
        // Every file's place is checked while the window still stands: a
        // refusal is told here, and the window stays with its reason.
        const Placement plan = PlanPlacement();
        if (plan.refused == 0) {
          view_.FlashTaskbar();
          // Must be set before the window closes, because Unload reads it to decide whether to
          // apply.
          UpdateApplyPending = true;
          view_.CloseWindow();
          return;
        }
        UpdateApplyPending = false;
        check_.FinishStatus = plan.refused;
        view_.SetBusy(false);
        Tell(plan.reason);
        return;
      }
      // UpdateFiles reports failure by its result alone, so the status is set here; after a failed
      // download the status that DownloadFiles left stays.
      check_.FinishStatus = kFinishBadPackage;
      UpdateApplyPending = false;
    } else {
      Log(L"下载所选文件过程中遇到错误", kUpdateLogWarning);
      UpdateApplyPending = false;
    }
    view_.SetBusy(false);
  } catch (const Stopped&) {
    UpdateApplyPending = false;
    // A package the close could not remove while it was being read.
    DeleteCacheFiles();
  } catch (...) {
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(Update.Do)");
    UpdateApplyPending = false;
    check_.FinishStatus = kFinishDownloadFailed;
    if (!check_.Abandoned()) {
      Tell(L"更新过程中出现错误(U)：" + ErrorText());
      view_.SetBusy(false);
    }
  }
}

void cUpdateFlow::RunAction(int32_t action, const std::wstring& data, int32_t access_type) {
  switch (action) {
    case kActionTell:
      Tell(data);
      break;
    case kActionOpen:
      // Only web addresses: a file or program named by the server is not opened.
      if (text::StartsWithNoCase(data, L"http://") || text::StartsWithNoCase(data, L"https://")) {
        basDefender::ShellOpen(data);
      } else {
        Log(L"跳过打开：" + data, kUpdateLogDetail);
        basCoreEngine::WriteErrorLog(L"(Update.Action.Open)Skipped " + data);
      }
      break;
    case kActionEndProcesses: {
      // Only the program folder's own program files, never this program.
      const std::wstring app = basHelper2::GetAppFolder();
      // A bare name is taken as a file in the program folder. Anything with a separator or a colon
      // is used as it stands and must then pass the folder test.
      const std::wstring path =
          data.find_first_of(L"\\/:") == std::wstring::npos ? app + data : data;
      if (!basEntryName::IsBelowFolder(path, app)) {
        Log(L"跳过结束进程：" + data, kUpdateLogDetail);
        basCoreEngine::WriteErrorLog(L"(Update.Action.End)Skipped " + data);
        break;
      }
      cProcess process;
      const int32_t own = static_cast<int32_t>(GetCurrentProcessId());
      for (const cProcessInfo& p : process.GetProcessList(false))
        if (p.lngProcessId != own && p.lngProcessId != 0 && text::EqualsNoCase(p.strFileName, path))
          process.KillProcessById(p.lngProcessId);
      break;
    }
    case kActionGet: {
      int32_t port = 0;
      std::wstring host, folder, path, query;
      if (!basUpdate::SplitURL(data, port, host, folder, path, query)) break;
      cUpdateServer* s = Selected(check_);
      if (!s) break;
      http_->OpenHTTP(host, cHTTPBase::DefaultUserAgent(), port, access_type, s->strProxy,
                      s->strUserName, s->strPassword);
      if (query.find_first_not_of(L' ') != std::wstring::npos) path += L"?" + query;
      // The client is shared with the package downloads, so each user sets its limits after
      // opening and before its request. The answer is kept nowhere; the request is made for its
      // effect.
      http_->SetLimits({cHTTP::kMaxTextBytes, kActionDeadlineMs});
      http_->SendRequest(path, L"GET", true, true);
      http_->CloseHTTP();
      break;
    }
    default:
      break;
  }
}

// Returns true when every selected package lies verified in its cache file, which also holds when
// none is selected; UpdateFiles then fails because it unpacked nothing.
bool cUpdateFlow::DownloadFiles() {
  try {
    view_.ShowDownload(0, L"", L"", L"");
    cUpdateServer* server = Selected(check_);
    if (!server) return false;
    auto& packages = PackagesOf(check_.SelectedServer);
    // Must be set before DeleteCacheFiles, which removes no package files while the template is
    // empty.
    PackageCacheTemplate = WithBackslash(BaseFolder()) + update_info::kCacheTemplate;
    PackagesDownloaded = DownloadTotalKB = DownloadDoneKB = 0;
    DeleteCacheFiles();
    const int32_t access = AccessType(*server);
    DownloadStarted = true;
    // The whole total is needed before the first transfer: DownloadProgress divides by it and
    // shows nothing while it is zero.
    for (const auto& p : packages)
      if (p.blnDownload) DownloadTotalKB += p.lngSize;
    for (size_t i = 0; i < packages.size(); ++i) {
      const cUpdatePackage& p = packages[i];
      if (!update_info::TakesPart(p.strTag) || !p.blnDownload) continue;
      Pump();
      std::wstring cache = PackageCacheTemplate;
      // i + 1 is the package number. UpdateFiles and DeleteCacheFiles build the same name from it,
      // so the three have to agree.
      cache.replace(cache.find(L"%1"), 2, std::to_wstring(i + 1));
      // A file already in the cache is accepted only with a digest to compare, not by its size
      // alone. It also skips the package's actions and its share of the progress counters.
      if (!p.strMD5.empty() && os::FileExists(cache) &&
          VerifyAside(cache, p.strMD5, p.lngSize) == update_info::Verdict::kGood)
        continue;
      if (CancelRequested || check_.Abandoned()) throw Stopped{};
      // Has to run before OpenHTTP below, because the action that fetches an address opens and
      // closes the same client. Blank data means no action, whatever the action code says.
      if (p.strPreData.find_first_not_of(L' ') != std::wstring::npos)
        RunAction(p.udePreAction, p.strPreData, access);
      Log(L"开始下载文件：" + p.strTitle, kUpdateLogInfo);
      const bool external = !p.strExternalServerAddress.empty();
      const std::wstring host = external ? p.strExternalServerAddress : server->strServer;
      const int32_t port = update_info::UsablePort(external ? p.lngExternalServerPort : server->lngPort);
      if (!http_->OpenHTTP(host, cHTTPBase::DefaultUserAgent(), port, access, server->strProxy,
                           server->strUserName, server->strPassword)) {
        check_.FinishStatus = kFinishDownloadFailed;
        return false;
      }
      http_->SetLimits(PackageLimits(p.lngSize));
      const bool got = http_->SendRequestEx(p.strPackageFile, cache, L"GET", true);
      // Tested before got: a cancel closes the transfer and makes it fail, and that must not be
      // reported as a download error.
      if (CancelRequested || check_.Abandoned()) throw Stopped{};
      if (!got) {
        const std::wstring why = http_->LastRefusal();
        http_->CloseHTTP();
        if (!why.empty()) Log(why, kUpdateLogWarning);
        Log(L"无法下载更新包：" + p.strTitle, kUpdateLogWarning);
        check_.FinishStatus = kFinishDownloadFailed;
        return false;
      }
      // The package is the one the information file describes, or nothing
      // of it is used.
      const auto verdict = VerifyAside(cache, p.strMD5, p.lngSize);
      if (CancelRequested || check_.Abandoned()) throw Stopped{};
      if (verdict != update_info::Verdict::kGood) {
        http_->CloseHTTP();
        // Removed at once, so that no later step finds the rejected package in the cache.
        os::RemoveFile(cache);
        Log(L"更新包校验失败：" + p.strTitle + L"（" + update_info::VerdictText(verdict) + L"）",
            kUpdateLogWarning);
        basCoreEngine::WriteErrorLog(L"(Update.Verify)" + p.strTitle);
        check_.FinishStatus = kFinishBadPackage;
        return false;
      }
      if (p.strPostData.find_first_not_of(L' ') != std::wstring::npos)
        RunAction(p.udePostAction, p.strPostData, access);
      // Adds the declared size, not the received one, so the sum ends at DownloadTotalKB.
      DownloadDoneKB += p.lngSize;
      Log(L"成功下载文件：" + p.strTitle, kUpdateLogInfo);
      ++PackagesDownloaded;
      http_->CloseHTTP();
    }
    view_.ShowDownload(1, L"", L"", L"");
    return true;
  } catch (const Stopped&) {
    // Passed on to DoUpdate; the handler below would otherwise record a stop as a failed download.
    throw;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(Update.DownloadFiles)", true);
    check_.FinishStatus = kFinishDownloadFailed;
    if (!check_.Abandoned()) Tell(L"下载文件过程中遇到错误：" + ErrorText());
    return false;
  }
}

update_info::Verdict cUpdateFlow::VerifyAside(const std::wstring& file, const std::wstring& md5,
                                              int32_t size_kb) {
  auto verdict = update_info::Verdict::kMissing;
  RunAside([&](const std::atomic<bool>&) {
    verdict = update_info::VerifyPackage(file, md5, size_kb);
  });
  return verdict;
}

// With 1000 KB in total, 400 done and 102400 bytes of the current package, the fraction is (100 +
// 400) / 1000 = 0.5. After 10 seconds the speed is 50 k/s, and the remaining time is 500 / 50 + 1
// = 11 seconds.
void cUpdateFlow::DownloadProgress(int32_t bytes) {
  try {
    if (CancelRequested || check_.Abandoned() || DownloadTotalKB <= 0) return;
    const double kb = bytes / 1024.0;
    double fraction = (kb + DownloadDoneKB) / DownloadTotalKB;
    // A full bar is left to DownloadFiles, which shows it once the last package has been verified.
    if (fraction >= 1) fraction = 0.99;
    std::wstring elapsed_text, remaining_text, speed_text;
    if (bytes > 0) {
      int64_t elapsed = static_cast<int64_t>((os::MonotonicMilliseconds() - start_ms_) / 1000);
      // Elapsed time and speed are whole numbers used as divisors, so both are held at 1 or more.
      if (elapsed < 1) elapsed = 1;
      int64_t speed = std::llround(kb + DownloadDoneKB) / elapsed;
      if (speed < 1) speed = 1;
      const double left = DownloadTotalKB - DownloadDoneKB - kb;
      elapsed_text = L"使用时间：" + cPrecTimer::FormatDateTimeEx(static_cast<double>(elapsed));
      remaining_text =
          L"剩余时间：" + cPrecTimer::FormatDateTimeEx(static_cast<double>(std::llround(left) / speed + 1));
      speed_text = L"速度：" + std::to_wstring(speed) + L" k/s";
    }
    view_.SendProgress(update_rules::ProgressMessage(static_cast<int32_t>(std::lround(fraction * 100))));
    sent.push_back(update_rules::ProgressMessage(static_cast<int32_t>(std::lround(fraction * 100))));
    view_.ShowDownload(fraction, elapsed_text, remaining_text, speed_text);
  } catch (...) {
    // Called from inside a running transfer, so an error in the display is logged and does not
    // break the download.
    basCoreEngine::LogCaught(L"(Update.Progress)");
  }
}

// Covers every server of the check, not just the selected one. It is called before a download,
// after a stop and at the close, so files that are already gone are normal.
void cUpdateFlow::DeleteCacheFiles() {
  try {
    const auto& servers = check_.Servers();
    for (size_t s = 0; s < servers.size(); ++s) {
      // package_lists_ grows only as far as the servers asked for, so it may be shorter than the
      // server list.
      const size_t count = s < package_lists_.size() ? package_lists_[s].size() : 0;
      for (size_t n = 1; n <= count && !PackageCacheTemplate.empty(); ++n) {
        std::wstring cache = PackageCacheTemplate;
        cache.replace(cache.find(L"%1"), 2, std::to_wstring(n));
        os::RemoveFile(cache);
      }
      // The server's information archive and the file extracted from it.
      if (!servers[s].strConfig.empty()) os::RemoveFile(servers[s].strConfig);
      if (!servers[s].strLocalFile.empty()) os::RemoveFile(servers[s].strLocalFile);
    }
  } catch (...) {
  }
}

// --- Unpacking --------------------------------------------------------------

bool cUpdateFlow::UpdateFiles() {
  bool result = false;
  std::wstring folder;
  try {
    cUpdateServer* server = Selected(check_);
    const auto& packages = PackagesOf(check_.SelectedServer);
    if (!server || text::EqualsNoCase(WithBackslash(BaseFolder()), WithBackslash(os::TempFolder()))) {
      Log(L"部分更新包没有被成功抽取", kUpdateLogDetail);
      return false;
    }
    UnpackFolder = NewUnpackFolder();
    if (UnpackFolder.empty()) throw std::runtime_error("no unpacking folder");
    // A copy, because a window that closes while a package is unpacked runs Unload, which clears
    // UnpackFolder; the handler for Stopped still needs the name.
    folder = UnpackFolder;
    int32_t unpacked = 0, failed = 0;
    for (size_t i = 0; i < packages.size(); ++i) {
      const cUpdatePackage& p = packages[i];
      if (!p.blnDownload || !update_info::TakesPart(p.strTag)) continue;
      std::wstring cache = PackageCacheTemplate;
      cache.replace(cache.find(L"%1"), 2, std::to_wstring(i + 1));
      Log(L"获取更新包内容：" + p.strTitle, kUpdateLogInfo);
      std::vector<std::wstring> written;
      const bool good = UnpackPackage(cache, written);
      if (CancelRequested || check_.Abandoned()) throw Stopped{};
      m_strUnpackedFiles.insert(m_strUnpackedFiles.end(), written.begin(), written.end());
      if (good) {
        Log(L"成功抽取更新包：" + p.strTitle, kUpdateLogInfo);
        ++unpacked;
      } else {
        // A failed package does not end the loop, so each one that fails is named to the user, but
        // a single failure makes the whole result false.
        Tell(L"获取更新包失败：" + p.strTitle);
        ++failed;
      }
    }
    result = unpacked > 0 && failed == 0;
  } catch (const Stopped&) {
    // The window went meanwhile: its close came while the unpacking still
    // wrote, so the folder goes now, with all it holds.
    RemoveUnpackFolder(folder);
    throw;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(UpdateFiles)", true);
    if (!check_.Abandoned()) Tell(L"抽取更新包时遇到错误：" + ErrorText());
    result = false;
  }
  Log(result ? L"成功抽取所有更新包" : L"部分更新包没有被成功抽取", kUpdateLogDetail);
  return result;
}

bool cUpdateFlow::UnpackPackage(const std::wstring& package, std::vector<std::wstring>& written) {
  // Copied before the thread starts: Unload may clear the member on the window's thread while the
  // worker still builds paths from it.
  const std::wstring folder = UnpackFolder;
  std::vector<std::wstring> made;  // every file the unpacking wrote, kept or not
  bool good = false;
  RunAside([&](const std::atomic<bool>& stop) {
    cZip zip;
    if (!zip.GetContents(package)) return;
    const int32_t f = zip.FileCount();
    // Entries are numbered from 1, so the list has one slot more and slot 0 stays off.
    std::vector<bool> chosen(static_cast<size_t>(f) + 1, true);
    chosen[0] = false;
    // A name that needs cleaning (a climb, a drive, a device) is not a
    // package of ours.
    std::vector<std::wstring> named;
    for (int32_t j = 1; j <= f; ++j) {
      std::wstring raw = zip.FileName(j);
      for (auto& c : raw)
        if (c == L'/') c = L'\\';
      while (!raw.empty() && raw.back() == L'\\' && zip.IsDir(j)) raw.pop_back();
      // "bin/tool.dll" becomes "bin\tool.dll" and equals its cleaned form. "..\x.dll" does not,
      // and the whole package is refused before anything has been written.
      if (raw != basEntryName::SanitiseEntryName(raw)) return;
      if (!zip.IsDir(j)) named.push_back(folder + raw);
    }
    // What the unpacking writes is the update's own, named before it is written.
    for (const auto& path : named) working_files::Add(path);
    // Each entry is written up to the size the package states for it, and a
    // closed window stops the unpacking at its next piece.
    cUnpackBudget budget(0, 0);
    budget.SetStopTest([&stop] { return stop.load(); });
    zip.SetBudget(&budget);
    zip.SetStatedSizesBound(true);
    const int16_t status = zip.Unpack(chosen, folder);
    // budget is declared after zip and so is destroyed before it; zip must not keep a pointer to
    // it.
    zip.SetBudget(nullptr);
    // A finished run is not enough: an entry that failed or a spent budget also makes the package
    // unusable.
    good = status == kUnpackDone && zip.FailedEntryCount() == 0 && !budget.Spent();
    for (int32_t j = 1; j <= f; ++j) {
      if (zip.IsDir(j)) continue;
      const std::wstring path = zip.WrittenPath(j);
      if (path.empty()) {
        // The loop goes on after a missing entry, because made has to list every file that was
        // written for the removal below.
        good = false;
        continue;
      }
      made.push_back(path);
      working_files::Add(path);
    }
    // Takes back the names that were announced beforehand but under which nothing was written.
    for (const auto& path : named)
      if (std::find(made.begin(), made.end(), path) == made.end()) working_files::Remove(path);
  });
  written.clear();
  if (good) {
    written = made;
    return true;
  }
  // Nothing of a refused package stays behind.
  for (const auto& path : made)
    if (os::RemoveFile(path) || !os::FileExists(path)) working_files::Remove(path);
  return false;
}

// --- Replacement ------------------------------------------------------------

std::wstring cUpdateFlow::Destination(const std::wstring& unpacked) const {
  // Matches by file name alone, without the folder inside the package. There is no early exit, so
  // the last matching entry wins; no match gives an empty string, and PlanPlacement then uses the
  // program folder.
  const std::wstring name = FileNamePart(unpacked);
  std::wstring destination;
  for (const auto& p : PackagesOf(check_.SelectedServer))
    for (const auto& f : p.udtFiles)
      if (text::EqualsNoCase(f.strSource, name))
        destination = basHelper2::ExpandPathPlaceholders(f.strDestination);
  return destination;
}

// Each file is written beside its target and checked whole, then renamed
// over it; the old ones stay until every move succeeded, else they are put
// back. Empty when all moved, else why not.
std::wstring cUpdateFlow::MoveNow(const std::vector<std::pair<std::wstring, std::wstring>>& moves) {
  // One entry for each target already replaced, with whether there was an old file to bring back.
  struct Done {
    std::wstring target;
    bool had_old;
  };
  std::vector<Done> done;
  std::wstring why;
  for (const auto& [from, to] : moves) {
    const std::wstring knew = to + L".knew", kold = to + L".kold";
    os::MakeFolders(FileFuncs().GetFilePath(to));
    // The slow copy goes beside the target, which leaves only renames within one folder for the
    // step that swaps the files.
    why = CopyChecked(from, knew);
    if (!why.empty()) break;
    // Stamped before the rename, so the file never stands at its target with the old time.
    StampPlacementTime(knew);
    const bool had_old = os::FileExists(to);
    if (had_old && !os::RenameReplacing(to, kold)) {
      why = L"无法替换：" + to;
      os::RemoveFile(knew);
      // The entry that failed has put itself right and is not in done; the loop below deals with
      // the earlier ones.
      break;
    }
    if (!os::RenameReplacing(knew, to)) {
      why = L"无法替换：" + to;
      if (had_old) os::RenameReplacing(kold, to);
      os::RemoveFile(knew);
      break;
    }
    done.push_back({to, had_old});
  }
  // Serves both outcomes. On success it deletes the kept files; on failure it goes backwards,
  // renames each old file back and deletes a new file that had no predecessor.
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    const std::wstring kold = it->target + L".kold";
    if (why.empty()) {
      os::RemoveFile(kold);
    } else if (it->had_old) {
      os::RenameReplacing(kold, it->target);
    } else {
      os::RemoveFile(it->target);
    }
  }
  return why;
}

// Reads but moves nothing, so it can run twice: in DoUpdate while a refusal can still be shown,
// and again in Apply. The first file refused ends the plan, and the lists filled so far must then
// not be used.
cUpdateFlow::Placement cUpdateFlow::PlanPlacement() const {
  Placement plan;
  const std::wstring app = basHelper2::GetAppFolder();
  const std::vector<std::wstring> roots = {app, DataFolder(), ConfigFolder()};
  for (const auto& file : m_strUnpackedFiles) {
    const std::wstring name = FileNamePart(file);
    std::wstring destination = Destination(file);
    if (destination.empty()) destination = app + name;
    if (!os::FileExists(file)) {
      plan.refused = kFinishUnpackedMissing;
      plan.reason = L"解压后的更新文件已不存在，无法替换：" + file;
      return plan;
    }
    if (!update_info::IsAllowedDestination(destination, roots)) {
      plan.refused = kFinishRefusedDestination;
      plan.reason = L"更新文件的目标位置不允许：" + destination +
                    L"\r\n更新文件只能放在程序目录、数据目录或配置目录中，"
                    L"路径中不能含有 \" & | % ^ < > 等字符。";
      return plan;
    }
    // The order of these tests decides the route. The main program and files not recognised here
    // go to the batch; the harm-site list and database files are moved at once.
    if (IsMainProgram(name)) {
      plan.main_among = true;
      plan.batch.push_back({file, destination});
    } else if (text::EqualsNoCase(name, L"KorvantaCore.khs")) {
      plan.harm_sites = true;
      plan.now.emplace_back(file, destination);
    } else if (IsDatabaseFile(name)) {
      plan.database_moved = true;
      plan.now.emplace_back(file, destination);
    } else {
      plan.batch.push_back({file, destination});
    }
  }
  auto& now = plan.now;
  auto& batch = plan.batch;
  // A target named twice (two packages with the same file) is written once,
  // by the later file, so its kept old file stays the original.
  auto last_wins = [](auto& list, auto target_of) {
    // For targets A, B, A the first A is erased and B, A remain, so the order of the others is
    // kept.
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j)
        if (text::EqualsNoCase(target_of(list[i]), target_of(list[j]))) {
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
          // At index 0 the unsigned value wraps round and the loop's increment brings it back to
          // 0, so the entry that moved up is looked at next.
          --i;
          break;
        }
  };
  last_wins(now, [](const auto& m) { return m.second; });
  last_wins(batch, [](const auto& f) { return f.destination; });
  return plan;
}

// Goes from the steps that can be undone to those that cannot: stage the batch's files, copy the
// running program, move the database files, write the batch and its digest, then start it or leave
// it waiting. Up to and including the moves, a failure leaves the old files in place.
int32_t cUpdateFlow::Apply(bool& reload_requested) {
  view_.AddLog(L"准备更新文件...", kUpdateLogInfo);
  const std::wstring app = basHelper2::GetAppFolder();
  const std::wstring own_exe = os::ProgramFilePath();
  // Where every file goes, checked again before any is touched.
  const Placement plan = PlanPlacement();
  if (plan.refused != 0) {
    view_.AddLog(plan.reason, kUpdateLogWarning);
    errors::SetError(0, plan.reason);
    basCoreEngine::WriteErrorLog(L"(Update.Destination)", true);
    return plan.refused;
  }
  const bool main_among = plan.main_among, database_moved = plan.database_moved;
  // The running program's file waits in the batch until the program ended.
  update_info::OwnProgram own;
  for (const auto& f : plan.batch)
    if (text::EqualsNoCase(f.destination, own_exe)) own.path = own_exe;
  // Every new file the batch puts in place is written beside its target and
  // checked now, and a checked copy of the running program kept, so the
  // batch only renames: nothing it does can leave a cut file.
  std::vector<update_info::BatchFile> staged;
  // Names are listed before their copy is made, so drop_stages also covers a copy that failed.
  std::vector<std::wstring> stage_files;
  auto drop_stages = [&] {
    for (const auto& f : stage_files) {
      os::RemoveFile(f);
      working_files::Remove(f);
    }
  };
  std::wstring why;
  for (const auto& f : plan.batch) {
    const std::wstring knew = f.destination + L".knew";
    os::MakeFolders(FileFuncs().GetFilePath(f.destination));
    working_files::Add(knew);
    stage_files.push_back(knew);
    why = CopyChecked(f.temp, knew);
    if (!why.empty()) break;
    // A kept file of an earlier run goes only when its target is there.
    if (os::FileExists(f.destination)) os::RemoveFile(f.destination + L".kold");
    // Whether the target exists is recorded now; on failure the batch deletes a target that did
    // not exist before.
    staged.push_back({f.destination, os::FileSize(knew).value_or(0), os::FileExists(f.destination)});
  }
  if (why.empty() && !own.path.empty()) {
    const std::wstring kold = own.path + L".kold";
    working_files::Add(kold);
    stage_files.push_back(kold);
    why = CopyChecked(own.path, kold);
    own.size = os::FileSize(kold).value_or(0);
  }
  // Comes after all staging. MoveNow undoes its own failures, but a staging error after it would
  // leave new database files beside an old program.
  if (why.empty()) why = MoveNow(plan.now);
  if (!why.empty()) {
    drop_stages();
    view_.AddLog(L"更新文件没有替换，原来的文件保持不变：" + why, kUpdateLogWarning);
    errors::SetError(errors::kDeviceIO, why);
    basCoreEngine::WriteErrorLog(L"(Update.Stage)", true);
    return kFinishCloseError;
  }
  if (plan.harm_sites) UpdateHarmSitesReplaced = true;
  const std::wstring batch_path = app + update_info::kBatchName;
  // The batch and the log it writes are the update's own files.
  working_files::Add(batch_path);
  working_files::Add(app + update_info::kBatchLogName);
  // The program folder loses its trailing backslash as the working folder, while the system folder
  // keeps its own because "ping.exe" is appended to it directly.
  const std::wstring text = update_info::ReplacementBatch(
      staged, own,
      {app.substr(0, app.size() - 1), app + update_info::kBatchLogName, own_exe,
       SystemPaths().SystemFolder});
  // The name before "::" is looked up as a namespace, so text::ToAnsi works although a local
  // variable is called text too.
  const std::string ansi = text::ToAnsi(text);
  if (!os::WriteFileReplacing(batch_path, ansi.data(), ansi.size())) {
    drop_stages();
    throw std::runtime_error("cannot write the replacement batch");
  }
  // Only this batch may run later (at the exit, at the next start): a file
  // put there by anybody else would run with the program's rights.
  basDefender::SettingsINI();
  // Taken over the same bytes that were written, since IsOwnUpdateBatch hashes the file's bytes
  // and not its text.
  basDefender::WriteText(basUpdate::kBatchDigestKey, hashing::Md5Hex(ansi.data(), ansi.size()));
  bool running = false;
  if (main_among) {
    const std::wstring main = basUpdate::GetUpdateAppFolder() + L"Korvanta.exe";
    cProcess process;
    for (const cProcessInfo& p : process.GetProcessList(false))
      if (text::EqualsNoCase(p.strFileName, main)) running = true;
  }
  // In this branch, and when neither condition holds, UpdateApplyPending stays set and Unload
  // arranges for the batch to run. The other branch starts the batch here and clears the flag.
  if (main_among && running) {
    cUpdateServer* s = Selected(check_);
    UpdateRebuildDBAtExit = s && s->blnRebuildDB;
    view_.ShowMessage(L"卫犀(Korvanta.exe)正在在运行。\r\n智能更新即将关闭她。", 20, 10);
  } else if (database_moved) {
    view_.SetBusy(true);
    view_.AddLog(L"正在更新文件，请稍候...", kUpdateLogInfo);
    basUpdate::StartUpdateBatch(app, false, L"(Update.Batch.Start)");
    // The window stays alive for these 1.5 seconds: each wait ends at a message or after 50 ms at
    // the latest. The reload message goes out only afterwards.
    const uint64_t until = os::MonotonicMilliseconds() + 1500;
    while (os::MonotonicMilliseconds() < until) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      view_.Pump();
    }
    Send(update_rules::kReloadMessage);
    view_.SetBusy(false);
    view_.Pump();
    UpdateApplyPending = false;
    // Tells Unload that the main window has already had its message, so no finish message follows.
    reload_requested = true;
  }
  if (!basUpdate::PendingMainVersion.empty()) basDefender::SaveMainVersion(basUpdate::PendingMainVersion);
  SaveVersions();
  return 0;
}

// Versions of the packages that were applied (selected, with a tag).
void cUpdateFlow::SaveVersions() {
  if (!Selected(check_)) return;
  basDefender::SettingsINI();
  for (const auto& p : PackagesOf(check_.SelectedServer)) {
    // The main program's version is left out here; Apply saves it through SaveMainVersion.
    if (!p.blnDownload || p.strTag.empty() || text::EqualsNoCase(p.strTag, L"KorvantaMain")) continue;
    basDefender::WriteText(p.strTag + L"Version", p.strVersion);
  }
}

// Sends the outcome along one of several routes: a finish message, the reload message from Apply,
// "later" after the RunOnce entry, or the request to close. UpdateApplyPending and
// reload_requested choose between them.
void cUpdateFlow::Unload(int32_t finish_status) {
  sent.clear();
  http_->CloseHTTP();
  bool reload_requested = false;
  try {
    if (UpdateApplyPending) {
      // Any result but 0 is a refusal, and it replaces the status the caller passed in.
      if (const int32_t refused = Apply(reload_requested)) {
        UpdateApplyPending = false;
        finish_status = refused;
      }
    }
    if (!UpdateApplyPending && !reload_requested) Send(update_rules::FinishMessage(finish_status));
    DeleteCacheFiles();
    // The batch works from copies beside the targets: the unpacked files are
    // nobody's any more.
    for (const auto& file : m_strUnpackedFiles) {
      if (os::RemoveFile(file)) working_files::Remove(file);
    }
    if (!UnpackFolder.empty()) RemoveUnpackFolder(UnpackFolder);
    UnpackFolder.clear();
    m_strUnpackedFiles.clear();
    basUpdate::UpdateRunning = false;
    DownloadStarted = false;
    if (UpdateApplyPending) {
      if (basDefender::Settings().UpdateFinishOvewriteNextReboot) {
        // Run at the next sign-in; a start before that finds it waiting.
        const std::wstring value = L"\"" + basHelper2::GetAppFolder() + update_info::kBatchName + L"\"";
        const wchar_t* const kRunOncePath = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunOncePath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
          RegSetValueExW(key, basUpdate::kRunOnceValue, 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
          RegCloseKey(key);
          // The program's own run at the next sign-in: no change to report.
          for (const std::wstring& line :
               cRegistry().GetKeyValuesEx(kHkeyCurrentUser, kRunOncePath, {basUpdate::kRunOnceValue}))
            working_files::KeepValueLine(line);
        }
        // Cleared because this run has nothing left to do at its exit; the batch file stays and
        // TakeUpdateBatchState finds it at a later start.
        UpdateApplyPending = false;
        Send(update_rules::FinishMessage(kFinishLater));
      } else {
        // The program closes for the batch; the batch brings it back.
        UpdateRestartAfterBatch = true;
        // UpdateApplyPending stays true here, so the batch still counts as waiting when the
        // program closes.
        Send(update_rules::kCloseMessage);
      }
    }
  } catch (...) {
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(Update.Unload)", true);
    // Cleared here as well; otherwise an error above would leave the update marked as running.
    basUpdate::UpdateRunning = false;
    Send(update_rules::FinishMessage(kFinishCloseError));
  }
}

namespace basUpdate {

// The log is removed after reading, so an outcome is reported once. failure is set only when there
// was a log, and is empty if the batch had finished.
bool TakeUpdateBatchState(std::wstring* failure) {
  try {
    const std::wstring app = basHelper2::GetAppFolder();
    const std::wstring log = app + update_info::kBatchLogName;
    if (auto bytes = os::ReadFile(log)) {
      const std::wstring outcome =
          text::FromAnsi(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      basCoreEngine::WriteErrorLog(L"(Update.Batch)" + outcome, true);
      if (failure) *failure = update_info::BatchFailure(outcome);
      os::RemoveFile(log);
    }
    const std::wstring batch = app + update_info::kBatchName;
    return os::FileExists(batch) && IsOwnUpdateBatch(batch);
  } catch (...) {
    return false;
  }
}

// Order matters: copy the batch, hold the copy, check its digest, start it, and only then delete
// the original. Failures before the start remove the copy and leave the original for another
// attempt.
bool StartUpdateBatch(const std::wstring& folder, bool restart, const wchar_t* tag) {
  const std::wstring base = WithBackslash(folder);
  const std::wstring batch = base + update_info::kBatchName, copy = base + update_info::kBatchRunName;
  auto refuse = [&](const std::wstring& why) {
    errors::SetError(0, batch + L": " + why);
    basCoreEngine::WriteErrorLog(tag, true);
    return false;
  };
  // A copy an earlier run left behind (the batch cannot remove a held file).
  if (!DeleteFileW(copy.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return refuse(L"the earlier copy " + copy + L" cannot be removed");
  // A name taken in between fails the copy: nothing is written over.
  if (!CopyFileW(batch.c_str(), copy.c_str(), TRUE)) return refuse(L"cannot be copied to " + copy);
  // The interpreter reads a batch line by line while it runs, so the copy is
  // held against writing, renaming and deletion by a handle the interpreter
  // alone inherits, and the copy checked is the copy read.
  SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
  // Sharing for reading alone lets the interpreter open the copy while writers are kept out. The
  // handle is inheritable, so the child can keep this hold after it is closed here.
  win::FileHandle hold(CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherited,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!hold) {
    DeleteFileW(copy.c_str());
    return refuse(L"its copy cannot be held");
  }
  if (!IsOwnUpdateBatch(copy)) {
    // Released first, because this handle itself forbids the deletion.
    hold.reset();
    DeleteFileW(copy.c_str());
    return refuse(L"not the batch the update wrote; not run");
  }
  SIZE_T size = 0;
  // This first call is expected to fail; it only reports how many bytes the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<uint8_t> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  // The attribute list keeps a pointer to this array, so both have to live until the process has
  // been created.
  HANDLE handles[] = {hold.get()};
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) list = nullptr;
  if (list && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                         sizeof(handles), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(list);
    list = nullptr;
  }
  STARTUPINFOEXW start{};
  // The size must be that of the extended structure, to match EXTENDED_STARTUPINFO_PRESENT below.
  start.StartupInfo.cb = sizeof(start);
  start.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  start.StartupInfo.wShowWindow = SW_HIDE;
  start.lpAttributeList = list;
  // The system's interpreter by its full path, not one found beside the program.
  const std::wstring cmd = SystemPaths().SystemFolder + L"cmd.exe";
  // With /c the interpreter strips the first and the last quote, so the path needs a pair of its
  // own inside them: /c ""<copy>" restart". line is not const because CreateProcessW may write to
  // that buffer.
  std::wstring line = L"\"" + cmd + L"\" /c \"\"" + copy + L"\"" +
                      (restart ? L" " + std::wstring(update_info::kRestartArgument) : L"") + L"\"";
  PROCESS_INFORMATION pi{};
  // Inheritance has to be on for the hold to pass at all; the handle list narrows it to that one
  // handle. Without a list nothing is started.
  const bool started = list && CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE,
                                              CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                              nullptr, folder.c_str(), &start.StartupInfo, &pi);
  // Read before the cleanup calls below can change it.
  const DWORD error = GetLastError();
  if (list) DeleteProcThreadAttributeList(list);
  // Once the process has started, its inherited handle goes on holding the copy; after a failed
  // start this release makes the deletion possible.
  hold.reset();
  if (!started) {
    DeleteFileW(copy.c_str());
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(error), batch + L": cannot be started");
    basCoreEngine::WriteErrorLog(tag, true);
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The original goes so that a later start does not find it waiting and run it again. If it
  // cannot be deleted, that is logged, but the result stays true because the batch runs.
  if (!DeleteFileW(batch.c_str())) refuse(L"runs, but cannot be removed");
  return true;
}

// While the interpreter still holds the copy this fails without a message, so it can be called
// again later.
void DropRunningBatchCopy() {
  const std::wstring copy = basHelper2::GetAppFolder() + update_info::kBatchRunName;
  DeleteFileW(copy.c_str());
}

// Without a kept digest no batch counts as the update's own. An unreadable file and an exception
// give false too, so a doubtful batch is not run.
bool IsOwnUpdateBatch(const std::wstring& batch_path) {
  try {
    basDefender::SettingsINI();
    const std::wstring kept = basDefender::ReadText(kBatchDigestKey, L"");
    const auto bytes = os::ReadFile(batch_path);
    if (bytes && !kept.empty() &&
        text::EqualsNoCase(hashing::Md5Hex(bytes->data(), bytes->size()), kept))
      return true;
    errors::SetError(0, batch_path + (bytes ? L": not the batch the update wrote; left alone"
                                            : L": cannot be read; left alone"));
    basCoreEngine::WriteErrorLog(L"(Update.Batch.Foreign)", true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.Batch.Foreign)", true);
  }
  return false;
}

}  // namespace basUpdate
