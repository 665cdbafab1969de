// The remote load of ucAniGIF: the host's download service. The bytes are
// fetched with the Internet functions on a worker thread and handed to the
// control on the user-interface thread through its window's message loop.
#include <windows.h>
#include <wininet.h>

#include <mutex>
#include <thread>

#include "controls/anigif/ani_gif_control.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace anigif {

namespace {
constexpr UINT kDownloadDone = WM_APP + 0x2A1;  // to the control's window
}

class DownloadRequest {
 public:
  DownloadRequest(HWND window, std::wstring url) : window_(window), url_(std::move(url)) {}

  // Starts the read; false when no worker could be started.
  static std::shared_ptr<DownloadRequest> Start(HWND window, const std::wstring& url) {
    auto request = std::make_shared<DownloadRequest>(window, url);
    try {
      std::thread([request] { request->Run(); }).detach();
    } catch (...) {
      return nullptr;
    }
    return request;
  }

  // The control ends or loads again: the result goes nowhere.
  void Detach() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
  }

  bool Take(std::vector<uint8_t>& data) {
    std::lock_guard lock(mutex_);
    data = std::move(data_);
    return !failed_;
  }

 private:
  void Run() {
    std::vector<uint8_t> data;
    bool failed = !Fetch(data);
    std::lock_guard lock(mutex_);
    data_ = std::move(data);
    failed_ = failed;
    if (window_) PostMessageW(window_, kDownloadDone, 0, 0);
  }

  bool Fetch(std::vector<uint8_t>& data) {
    HINTERNET session =
        InternetOpenW(L"Korvanta", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return false;
    bool ok = false;
    HINTERNET request =
        InternetOpenUrlW(session, url_.c_str(), nullptr, 0,
                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                             INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES,
                         0);
    if (request) {
      DWORD status = 200, size = sizeof(status);
      if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                         &size, nullptr) == FALSE)
        status = 200;  // not HTTP (a file address): no status
      ok = status < 400;
      uint8_t buffer[16384];
      DWORD read = 0;
      while (ok) {
        {
          std::lock_guard lock(mutex_);
          if (!window_) {  // nobody waits any more
            ok = false;
            break;
          }
        }
        if (!InternetReadFile(request, buffer, sizeof(buffer), &read)) {
          ok = false;
          break;
        }
        if (read == 0) break;
        if (data.size() + read > kMaxGifDataBytes) {  // a logo is never this large
          ok = false;
          break;
        }
        data.insert(data.end(), buffer, buffer + read);
      }
      InternetCloseHandle(request);
    }
    InternetCloseHandle(session);
    return ok;
  }

  std::mutex mutex_;
  HWND window_;
  std::wstring url_;
  std::vector<uint8_t> data_;
  bool failed_ = true;
};

void ucAniGIF::LoadAnimatedGIF_Remote(const std::wstring& path) {
  if (path.empty()) return;
  if (download_) download_->Detach();
  download_ = hwnd() ? DownloadRequest::Start(hwnd(), path) : nullptr;
  if (!download_) {
    errors::ClearError();
    RemoteLoadFailure.Raise();
  }
}

void ucAniGIF::RemoteDataArrived(std::vector<uint8_t> data, bool failed) {
  if (failed || data.size() < 15) {
    RemoteLoadFailure.Raise();
    return;
  }
  const std::string signature = text::ToUtf8(text::Lower(
      std::wstring(data.begin(), data.begin() + 6)));
  if (signature != "gif89a" && signature != "gif87a") {
    RemoteLoadFailure.Raise();
    return;
  }
  const int screen_width = data[6] | (data[7] << 8);
  const int screen_height = data[8] | (data[9] << 8);
  bool cancel = false;
  RemoteLoadComplete.Raise(static_cast<float>(static_cast<int32_t>(PlaceFromPixelsX(screen_width))),
                           static_cast<float>(static_cast<int32_t>(PlaceFromPixelsY(screen_height))),
                           cancel);
  if (cancel) return;
  gif_data_ = std::move(data);
  AfterLoad(LoadGifData());  // a decoding failure raises nothing
}

bool ucAniGIF::DownloadMessage(UINT msg) {
  if (msg != kDownloadDone) return false;
  if (!download_) return true;
  std::vector<uint8_t> data;
  const bool ok = download_->Take(data);
  download_.reset();
  RemoteDataArrived(std::move(data), !ok);
  return true;
}

void ucAniGIF::EndDownload() {
  if (download_) download_->Detach();
  download_.reset();
}

}  // namespace anigif
