// Mailbox files of the Foxmail client: indexes the messages by their
// separators and copies single messages into files of their own.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cFoxmailMailBox {
 public:
  static constexpr size_t kChunkSize = 1024000;
  static constexpr uint8_t kSeparator = 0x10;
  // A separator byte and the 15 bytes after it belong to no message.
  static constexpr int64_t kSeparatorLength = 16;

  struct Entry {
    int64_t first;  // 1-based position of the message's first byte
    int64_t last;   // 1-based position of its last byte
  };

  // Number of messages (at least 1), or -1 when the file could not be read.
  int32_t ParseFoxmailMailBox(std::wstring_view box_file);
  // Copies message index (0-based) of the last parsed mailbox into file.
  bool ExtractMailBoxItem(int32_t index, std::wstring_view file);
  const std::vector<Entry>& Items() const { return items_; }

 private:
  std::vector<Entry> items_;
  bool parsed_ = false;
  std::wstring box_file_;
};
