/*
 * Runs the update check from the network test to the download, talking to the user only through
 * the view. CheckUpdates makes passes of DetectNetwork, which calls DetectServers to probe and
 * choose, then CheckServers to extract the information files, then the view's version detection;
 * when new packages are reported, CheckUpdates starts the download. The steps share servers_,
 * SelectedServer, FinishStatus and probed_, and InitServers must have filled servers_ and the
 * cache paths beforehand. Since the view pumps messages, the window can vanish inside almost any
 * call to it, so Log, Tell, Ask and Pump throw Stop once abandoned_ is set, and the steps pass it
 * up to CheckUpdates.
 */
#include <algorithm>
#include <memory>

#include "update/update_server_check.h"
#include "foundation/error_log.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/prec_timer.h"
#include "foundation/program_folders.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "update/hosts_file.h"
#include "update/http_client.h"
#include "update/network_connection.h"
#include "update/update_info.h"
#include "update/update_rules.h"
#include "update/update_servers.h"

namespace {

// Reads the current error record, so a handler has to call SetErrorFromCurrentException before
// using it.
std::wstring ErrorText() { return errors::Current().description; }

// The time a server's information archive may take.
constexpr uint32_t kInfoDeadlineMs = 2 * 60 * 1000;

}  // namespace

cUpdateCheck::cUpdateCheck(UpdateCheckView& view) : view_(view) {}
cUpdateCheck::~cUpdateCheck() = default;

// Takes the 1-based number kept in SelectedServer; its "none" values 0 and -1 give nullptr. The
// pointer leads into servers_ and dies when InitServers replaces the list.
cUpdateServer* cUpdateCheck::Server(int32_t index) {
  if (index < 1 || static_cast<size_t>(index) > servers_.size()) return nullptr;
  return &servers_[static_cast<size_t>(index) - 1];
}

// Some server is in use, or the unselected ones may be tried.
bool cUpdateCheck::AnyUsableServer() const {
  // With this switch on, the list is not looked at, so even an empty one answers true.
  if (basDefender::Settings().UpdateTryUnSelectedServers) return true;
  for (const auto& s : servers_)
    if (s.blnInUse) return true;
  return false;
}

void cUpdateCheck::Pump() {
  // Tested on both sides of the view call: before it, so that a view already gone is not touched,
  // and after it, because the messages handled inside may have called Abandon. Log, Tell and Ask
  // follow the same pattern, and a new wrapper around the view must too.
  if (abandoned_) throw Stop{};
  view_.Pump();
  if (abandoned_) throw Stop{};
}

void cUpdateCheck::Log(const std::wstring& text, int32_t level) {
  if (abandoned_) throw Stop{};
  view_.AddLog(text, level);
  if (abandoned_) throw Stop{};
}

void cUpdateCheck::Tell(const std::wstring& text) {
  if (abandoned_) throw Stop{};
  view_.ShowMessage(text, kUpdateLogWarning, 10);
  if (abandoned_) throw Stop{};
}

bool cUpdateCheck::Ask(const std::wstring& question) {
  if (abandoned_) throw Stop{};
  const bool yes = view_.Ask(question);
  if (abandoned_) throw Stop{};
  return yes;
}

// Only raises the flag and cuts off a probe's transfer; the check is still on the stack and
// unwinds at its next test of abandoned_. The object must therefore outlive this call until
// Running() is false.
void cUpdateCheck::Abandon() {
  abandoned_ = true;
  if (probe_http_) probe_http_->CloseHTTP();  // ends a running download at its next read
}

void cUpdateCheck::InitServers(bool reset_lists) {
  try {
    basUpdate::AddDefaultUpdateServers(false);
    basUpdate::LoadUpdateServers();
    // A copy, taken after the built-in servers were added and the stored list was loaded.
    // Replacing servers_ also drops the speeds and extracted paths of an earlier check.
    servers_ = basUpdate::UpdateServers();
    for (size_t i = 0; i < servers_.size(); ++i) {
      // The number in the cache name is the server's 1-based place, so each place in the list has
      // its own archive name.
      servers_[i].strLocalFile =
          BaseFolder() + basUpdate::GetServerCacheFileName(static_cast<int32_t>(i + 1));
      if (reset_lists) {
        servers_[i].lngPackageCount = 0;
        servers_[i].lngLogoCount = 0;
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.Init.Servers)");
  }
}

bool cUpdateCheck::CheckUpdates() {
  // The view pumps messages during a check, so a click can call this again while the first call is
  // still on the stack; running_ turns that second call away.
  if (running_ || abandoned_) return false;
  running_ = true;
  started_ = true;
  probed_ = false;
  bool done = true;
  try {
    view_.ShowStartTime();
    // An empty stored list is made good for the next load; this run keeps its own.
    if (!basUpdate::IsUpdateServerReady()) basUpdate::AddDefaultUpdateServers(true);
    const auto& settings = basDefender::Settings();
    FinishStatus = kFinishNone;
    if (!AnyUsableServer()) {
      Log(L"没有可用的更新服务器", kUpdateLogWarning);
      // This status survives the loop below: with no usable server each one is skipped,
      // DetectNetwork never resets it, and LogFailure reports it at the end.
      FinishStatus = kFinishNoServerConfigured;
    }
    const size_t count = servers_.size();
    // The index only limits the number of passes and skips servers that may not be tried. A pass
    // is not tied to server i: DetectNetwork chooses among all of them each time.
    for (size_t i = 0; i < count; ++i) {
      if (!settings.UpdateTryUnSelectedServers && !servers_[i].blnInUse) continue;
      int32_t packages = 0;
      const bool ok = DetectNetwork(packages);
      if (ok && packages > 0) {
        view_.DoUpdate();
        // DoUpdate is called on the view directly, without a wrapper, so the test for a closed
        // window has to follow here.
        if (abandoned_) throw Stop{};
        // Files waiting to be applied end the check; without them the next pass tries again.
        if (UpdateApplyPending) break;
        probed_ = false;  // the download removed the information archives
      } else if (ok) {
        // A pass that worked but found no packages settles the matter, unless unselected servers
        // may be tried; then the remaining passes still run.
        if (!settings.UpdateTryUnSelectedServers) break;
      } else if (basUpdate::UpdateSilent) {
        LogFailure();
        CloseAllowed = true;
        // Cleared by hand because the return below skips the common reset at the end. Nothing may
        // touch the view after CloseWindow.
        running_ = false;
        view_.CloseWindow();
        return true;
      }
    }
  } catch (const Stop&) {
    done = false;
  } catch (...) {
    // Has to come first: it stores the exception whose description ErrorText reads a few lines
    // further on.
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(Update.Check)", true);
    if (!abandoned_) {
      try {
        // Tell may itself throw Stop when the window closes during the message; the inner try
        // keeps that from leaving this handler.
        Tell(L"在检查更新的过程中遇到错误：" + ErrorText());
      } catch (...) {
      }
    }
  }
  // Also reached after an ordinary exception, since only Stop clears done, so a status set before
  // the error is still logged.
  if (done && !abandoned_) {
    try {
      LogFailure();
    } catch (const Stop&) {
      done = false;
    }
  }
  running_ = false;
  return done;
}

// A failed run says what failed as its last line.
void cUpdateCheck::LogFailure() {
  // The text is empty for statuses that are no failure, such as kFinishNone and kFinishNoVersion,
  // and then no line is added.
  const std::wstring failure = update_rules::FailureText(FinishStatus);
  if (!failure.empty()) Log(L"更新失败：" + failure, kUpdateLogWarning);
}

// Leaves its answer in HasUsableServer. Stop is swallowed here rather than passed on, so a caller
// has to ask Abandoned() before it goes on using the window.
void cUpdateCheck::CheckServerConfiguration() {
  // Keeps Running() true while the question or the settings are open. The destructor restores the
  // former value on every way out, including a throw, so a nested call does not clear the flag of
  // the outer one.
  struct Configuring {
    bool& on;
    const bool was = on;
    explicit Configuring(bool& flag) : on(flag) { on = true; }
    ~Configuring() { on = was; }
  } configuring{configuring_};
  try {
    // Asked again for as long as the user changes the servers and still
    // leaves none to use.
    for (;;) {
      HasUsableServer = AnyUsableServer();
      if (HasUsableServer ||
          !Ask(L"智能更新发现您还没有配置可用的更新服务器。\r\n是否马上配置？"))
        break;
      const bool changed = view_.ConfigureServers();
      if (abandoned_) throw Stop{};
      if (!changed) break;
      // The settings change the stored list, not this object's copy; without loading it anew the
      // next turn would judge the old servers.
      InitServers(true);
    }
  } catch (const Stop&) {
  } catch (...) {
    basUpdate::AddDefaultUpdateServers(true);
    basCoreEngine::LogCaught(L"(Update.Servers.Load.UI)");
  }
}

// Makes one pass. True means the caller need not treat it as a failed pass, not that packages
// exist: it is also true with packages at 0 when the user keeps the hosts entries. The reason is
// left in FinishStatus.
bool cUpdateCheck::DetectNetwork(int32_t& packages) {
  packages = 0;
  bool result = false;
  // Each pass tells its own outcome.
  FinishStatus = kFinishNone;
  try {
    Log(L"判断网络连接", kUpdateLogInfo);
    if (!cNetworkConnection().IsConnected()) {
      if (!Ask(L"智能更新检测不到可用的网络连接。\r\n您是否继续尝试更新？")) {
        Tell(L"您的网络目前无法与互联网连接。请确认你的网络连接后再进行更新！");
        FinishStatus = kFinishServerUnreachable;
        CloseAllowed = true;
        // Leaves before SetBusy(true), so there is no busy state to take back.
        return false;
      }
    }
    Log(L"网络连接成功", kUpdateLogInfo);
    view_.SetBusy(true);
    Pump();
    if (DetectServers()) {
      if (CheckServers()) {
        result = view_.DetectVersion(packages);
        if (abandoned_) throw Stop{};
        // Detection names its own failures; otherwise nothing was to update.
        if (!result && FinishStatus == kFinishNone) FinishStatus = kFinishNoVersion;
      } else {
        // A server answered the probe, yet no archive gave an information file; this is kept apart
        // from servers that could not be reached.
        FinishStatus = kFinishNoArchive;
        result = false;
      }
    } else {
      // The hosts file is consulted only when no server could be chosen, so entries that did not
      // prevent an answer raise no question.
      cHosts hosts;
      if (!update_rules::FirstBlockedHost(hosts).empty()) {
        Log(L"发现更新服务器被屏蔽", kUpdateLogWarning);
        const std::wstring title = basDefender::GetAppTitle();
        if (Ask(title + L"发现您的计算机当前对澄岚工坊更新网站进行了屏蔽。\r\n这将导致" + title +
                L"无法进行。是否移除这个屏蔽？") &&
            RemoveBlockedHosts()) {
          Log(L"成功移除被屏蔽的更新服务器", kUpdateLogInfo);
          probed_ = false;  // the names resolve differently now
          // The busy state is released before the pass starts over, because the nested call sets
          // and releases its own. Its result and FinishStatus become those of this pass.
          view_.SetBusy(false);
          return DetectNetwork(packages);
        }
        Log(L"放弃移除被屏蔽的更新服务器，这可能导致更新失败！", kUpdateLogWarning);
        FinishStatus = kFinishHostsKept;
        // Counts as handled, so a silent run does not close the window over it; kFinishHostsKept
        // still makes LogFailure name the cause.
        result = true;
      } else if (answered_status_ != 0) {
        // A 404 is stored as 1404, and FailureText subtracts the 1000 again to show it.
        FinishStatus = kFinishAnsweredWithout + static_cast<int32_t>(answered_status_ % 1000);
      } else {
        FinishStatus = kFinishServerUnreachable;
      }
    }
    // Only a failed silent run whose window was never shown may close by itself; once the user has
    // seen it, closing is left alone here.
    if (!result && basUpdate::UpdateSilent && !basUpdate::UpdateShownAfterSilent) CloseAllowed = true;
    view_.SetBusy(false);
  } catch (const Stop&) {
    throw;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(Update.DetectNetwork)", true);
    if (!abandoned_) {
      view_.SetBusy(false);
      // A Stop thrown by this Tell leaves the handler and reaches CheckUpdates, which ends the
      // check.
      Tell(L"更新过程中遇到错误：" + ErrorText());
    }
    result = false;
  }
  return result;
}

// The hosts file is copied to the configuration folder first; without a
// backup nothing is removed.
bool cUpdateCheck::RemoveBlockedHosts() {
  cHosts hosts;
  const std::wstring& folder = ConfigFolder();
  const std::wstring backup = folder + update_rules::HostsBackupName(os::Now());
  auto bytes = os::ReadFile(hosts.Path());
  // The conditions run left to right: an unreadable hosts file creates no folder, and bytes is
  // dereferenced only after it is known to hold data.
  if (!bytes || !os::MakeFolders(folder) || !os::WriteFile(backup, bytes->data(), bytes->size())) {
    Log(L"无法备份 hosts 文件：" + backup, kUpdateLogWarning);
    return false;
  }
  Log(L"hosts 文件已备份到：" + backup, kUpdateLogInfo);
  for (const wchar_t* name : update_hosts::kBlockedHostNames) hosts.Remove(name);
  // The names are first removed from the loaded entries; this call saves the result, and until it
  // succeeds the removal does not count.
  if (!hosts.Update()) {
    Log(L"无法保存 hosts 文件：" + hosts.Path(), kUpdateLogWarning);
    return false;
  }
  return true;
}

// Downloads each permitted server's archive to its cache file and leaves the outcome in lngSpeed:
// at least 1 for an answer, -1 for none or for a skipped server. DetectServers chooses from these
// values and CheckServers opens the files.
void cUpdateCheck::Probe() {
  answered_status_ = 0;
  auto http = std::make_unique<cHTTP>();
  probe_http_ = http.get();
  // Declared after http and so destroyed before it: probe_http_ is null by the time the client is
  // deleted, even when Stop unwinds the loop. Otherwise Abandon could call into a deleted client.
  struct Clear {
    cHTTP*& p;
    ~Clear() { p = nullptr; }
  } clear{probe_http_};
  // The archive holds one information file: no more than its cap, no
  // longer than a couple of minutes.
  http->SetLimits({update_info::kMaxInfoFileBytes, kInfoDeadlineMs});
  cPrecTimer timer;
  const bool try_unselected = basDefender::Settings().UpdateTryUnSelectedServers;
  for (size_t i = 0; i < servers_.size(); ++i) {
    Pump();
    cUpdateServer& s = servers_[i];
    // A server the user did not enable is not contacted unless the user
    // asked for the others to be tried too.
    if (!update_rules::MayTryServer(s, try_unselected)) {
      // Overwrites a speed left from an earlier probe, so a server since switched off does not
      // look as if it had answered.
      s.lngSpeed = -1;
      Log(L"跳过未启用的更新服务器：" + s.strTitle, kUpdateLogDetail);
      continue;
    }
    Log(L"检测更新服务器：" + s.strTitle, kUpdateLogDetail);
    timer.ResetTimer();
    const auto access = update_rules::AccessFor(s);
    Log(access.log, kUpdateLogDetail);
    Log(L"正在连接更新服务器：" + s.strTitle, kUpdateLogDetail);
    http->OpenHTTP(s.strServer, cHTTPBase::DefaultUserAgent(), s.lngPort, access.type, s.strProxy,
                   s.strUserName, s.strPassword);
    http->DeleteCache(L"http://" + s.strServer + s.strURL);
    Log(L"获取本地更新信息：" + s.strLocalFile, kUpdateLogDetail);
    const bool ok = http->SendRequestEx(s.strURL, s.strLocalFile, L"GET", true);
    timer.StopTimer();
    // Abandon ends the transfer by closing it, which looks like a failed download; this test comes
    // before the result is judged, so that it is not logged as an unreachable server.
    if (abandoned_) throw Stop{};
    if (ok) {
      // 24000 bytes in 80.4 ms give 24000 / 80 = 300. If the file size cannot be read, 0 is passed
      // and the speed becomes 1, so the server still counts as answering.
      s.lngSpeed = update_rules::ProbeSpeed(timer.Elapsed(), os::FileSize(s.strLocalFile).value_or(0));
      Log(L"更新服务器正常：" + s.strTitle, kUpdateLogDetail);
      Log(L"更新服务器速度：" + std::to_wstring(s.lngSpeed) + L"k/s", kUpdateLogDetail);
    } else {
      s.lngSpeed = -1;
      const std::wstring why = http->LastRefusal();
      if (!why.empty()) Log(why, kUpdateLogWarning);
      const uint32_t status = http->LastStatus();
      // A status of 0 or 200 without a file, or a refusal on this side, falls through to the
      // "unreachable" line. When several servers answer without the file, the last status is the
      // one reported.
      if (why.empty() && status != 0 && status != 200) {
        // The server is there and answered plainly (nothing this side
        // refused): it has no information file at that path.
        answered_status_ = status;
        Log(L"更新服务器没有提供更新信息：" + s.strTitle + L"（服务器回答：" +
                std::to_wstring(status) + L"）",
            kUpdateLogWarning);
      } else {
        Log(L"更新服务器无法访问：" + s.strTitle, kUpdateLogWarning);
      }
    }
  }
  http->CloseHTTP();
}

// Sets SelectedServer and answers whether there is one. After a false, SelectedServer may hold -1,
// which Server() turns into nullptr.
bool cUpdateCheck::DetectServers() {
  try {
    SelectedServer = 0;
    const auto& settings = basDefender::Settings();
    if (settings.UpdateCheckServerSpeed) Log(L"获取速度最快的服务器...", kUpdateLogInfo);
    // One probe a check: later passes use its results.
    if (!probed_) {
      Probe();
      // Set only after Probe has returned; a probe that ended in an exception is repeated by the
      // next pass.
      probed_ = true;
    }
    const int32_t chosen = update_rules::ChooseServer(servers_, settings.UpdateCheckServerSpeed,
                                                      settings.UpdateTryUnSelectedServers);
    SelectedServer = chosen;
    if (chosen < 1) return false;
    if (settings.UpdateCheckServerSpeed)
      Log(L"采用以下更新服务器：" + servers_[chosen - 1].strTitle, kUpdateLogDetail);
    return true;
  } catch (const Stop&) {
    throw;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(Update.DetectServers)", true);
    if (!abandoned_) Tell(L"更新过程中遇到错误(DS)：" + ErrorText());
    return false;
  }
}

// Goes by the speeds already in servers_, so it gives a meaningful answer only after a probe.
bool cUpdateCheck::SelectFirstAvailableServer() {
  try {
    SelectedServer = update_rules::FirstAvailableServer(
        servers_, basDefender::Settings().UpdateTryUnSelectedServers);
    return SelectedServer > 0;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.)");
    return false;
  }
}

// Opens the archives of all permitted servers, not just the chosen one, so that each server's
// notice is shown and another can step in when the chosen archive is bad.
bool cUpdateCheck::CheckServers() {
  try {
        // The loop logs (and pumps) between servers: it holds no reference into the list.
    std::vector<bool> extracted(servers_.size(), false);
    const bool try_unselected = basDefender::Settings().UpdateTryUnSelectedServers;
    for (size_t i = 0; i < servers_.size(); ++i) {
      // What a server not tried left behind (an archive of an earlier check) is not its answer.
      if (!update_rules::MayTryServer(servers_[i], try_unselected)) continue;
      Log(L"连接更新服务器：" + servers_[i].strTitle + L"...", kUpdateLogInfo);
      Log(L"检查远程更新信息...", kUpdateLogInfo);
      if (!ExtractInfoFile(static_cast<int32_t>(i + 1))) continue;
      extracted[i] = true;
      cINI info;
      info.SetPath(servers_[i].strConfig);
      info.SetSection(L"Update3");
      info.SetKey(L"ServerState");
      // A file without the key reads as "1", which gives no notice.
      info.SetDefault(L"1");
      const std::wstring notice =
          update_rules::ServerStateNotice(servers_[i].strTitle, info.Value());
      if (!notice.empty()) Tell(notice);
    }
    // The selected server keeps its place when its archive extracted, else the
    // first that did; the information file then is that server's.
    SelectedServer = update_rules::ServerAfterExtraction(SelectedServer, extracted);
    const bool any = std::find(extracted.begin(), extracted.end(), true) != extracted.end();
    // Every extraction writes the same file name into the base folder, so after the loop the file
    // there is from the last server that succeeded. With server 1 selected and 1 and 3 extracted,
    // it holds server 3's data until this second extraction puts server 1's back for version
    // detection.
    if (any && SelectedServer >= 1) ExtractInfoFile(SelectedServer);
    if (!any) {
      Log(L"所有服务器暂时不可用，很可能是正在发布新版本到服务器，请稍候再尝试。", kUpdateLogWarning);
      view_.FlashTaskbar();
    }
    return any;
  } catch (const Stop&) {
    throw;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(Update.CheckServers)", true);
    if (!abandoned_) Tell(L"更新过程中遇到错误：" + ErrorText());
    return false;
  }
}

// Unpacks one server's cached archive and records the file's path in strConfig, which CheckServers
// reads next. A bad number, a missing archive, a rejected one and an exception all give false.
bool cUpdateCheck::ExtractInfoFile(int32_t index) {
  try {
    cUpdateServer* server = Server(index);
    if (!server) return false;
    cUpdateServer& s = *server;
    if (!os::FileExists(s.strLocalFile)) return false;
    // A rejected archive leaves strConfig empty, so a path from an earlier success is not kept.
    s.strConfig = update_rules::ExtractInfoFile(s.strLocalFile, BaseFolder());
    return !s.strConfig.empty();
  } catch (...) {
    return false;
  }
}
