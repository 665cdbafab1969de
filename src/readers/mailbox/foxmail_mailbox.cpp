#include "readers/mailbox/foxmail_mailbox.h"

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"

int32_t cFoxmailMailBox::ParseFoxmailMailBox(std::wstring_view box_file) {
  parsed_ = false;
  items_.clear();
  items_.reserve(1001);
  try {
    os::ReadOnlyFile in(box_file);
    if (!in.IsOpen()) {
      errors::SetError(errors::kFileNotFound, L"cannot open " + std::wstring(box_file));
      basCoreEngine::WriteErrorLog(L"(ParseFoxmailMailBox)");
      return -1;
    }
    const uint64_t length = in.Size();
    std::vector<uint8_t> chunk;
    // Offsets are file offsets, so scanning chunk by chunk finds what one scan
    // over the whole file would; a separator's 15 trailing bytes may lie in the
    // next chunk, hence the skip carried across.
    int64_t open = -1;  // 0-based offset of the separator that opened the current message
    uint64_t skip_until = 0;
    for (uint64_t base = 0; base < length; base += kChunkSize) {
      chunk.resize(static_cast<size_t>(std::min<uint64_t>(kChunkSize, length - base)));
      if (in.ReadAt(base, chunk.data(), chunk.size()) != chunk.size()) {
        errors::SetError(errors::kDeviceIO, L"cannot read " + std::wstring(box_file));
        basCoreEngine::WriteErrorLog(L"(ParseFoxmailMailBox)");
        items_.clear();
        return -1;
      }
      for (uint64_t i = std::max(base, skip_until); i < base + chunk.size(); ++i) {
        if (chunk[static_cast<size_t>(i - base)] != kSeparator) continue;
        const int64_t at = static_cast<int64_t>(i);
        if (open >= 0) items_.push_back({open + 18, at});
        open = at;
        i += kSeparatorLength - 1;
        skip_until = i + 1;
      }
    }
    const int64_t end = static_cast<int64_t>(length) - 2;
    if (!items_.empty()) {
      items_.push_back({open + 18, end});
    } else {
      items_.push_back({16, end});
    }
    items_.shrink_to_fit();
    parsed_ = true;
    box_file_ = std::wstring(box_file);
    return static_cast<int32_t>(items_.size());
  } catch (...) {
    basCoreEngine::LogCaught(L"(ParseFoxmailMailBox)");
    items_.clear();
    return -1;
  }
}

bool cFoxmailMailBox::ExtractMailBoxItem(int32_t index, std::wstring_view file) {
  if (!parsed_ || index < 0 || static_cast<size_t>(index) >= items_.size()) return false;
  const Entry& e = items_[static_cast<size_t>(index)];
  // An empty or negative range (a file shorter than a separator) has nothing to copy.
  if (e.first < 1 || e.last < e.first) return false;
  return cFileFuncs().ExtractFileToFileEx(box_file_, file, e.first, e.last, true);
}
