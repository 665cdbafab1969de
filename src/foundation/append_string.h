// A text builder for long texts (registry exports, reports, mail bodies, hex
// dumps): the buffer grows to twice the needed length, so appending stays cheap.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class cAppendString {
 public:
  void Append(std::wstring_view text);
  std::wstring Value() const { return used_ ? std::wstring(buffer_.get(), used_) : std::wstring(); }
  void Clear();
  int32_t Length() const { return used_; }
  int32_t Capacity() const { return capacity_; }

 private:
  int32_t used_ = 0;
  int32_t capacity_ = 0;
  std::unique_ptr<wchar_t[]> buffer_;
};
