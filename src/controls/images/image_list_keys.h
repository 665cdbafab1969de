// The key rules of the keyed image list (plixImageList) and the key form the
// image lists share: a key is a number or a text, and a text that reads as a
// number is a 1-based image number (or, for the system list, an icon index),
// never a key. Portable: the platform list is reached through ImageSlots.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace controls {

// A key argument: missing, a number, or a text.
class ImageKey {
 public:
  ImageKey() = default;
  ImageKey(int number) : kind_(kNumber), number_(number) {}
  ImageKey(long long number) : kind_(kNumber), number_(static_cast<double>(number)) {}
  ImageKey(double number) : kind_(kNumber), number_(number) {}
  ImageKey(const wchar_t* text) : kind_(kText), text_(text ? text : L"") {}
  ImageKey(std::wstring text) : kind_(kText), text_(std::move(text)) {}

  bool Missing() const { return kind_ == kMissing; }
  // A number, or a text that reads as one; its integer value (rounded as
  // whole-number conversion rounds: halves to even).
  std::optional<int64_t> Number() const;
  // The key as text: a text unchanged, a number in decimal.
  std::wstring Text() const;

 private:
  enum Kind { kMissing, kNumber, kText } kind_ = kMissing;
  double number_ = 0;
  std::wstring text_;
};

// A decimal number with optional sign, fraction and exponent, spaces around.
std::optional<double> ReadNumericText(const std::wstring& text);
// Empty or only spaces.
bool IsBlankKey(const std::wstring& key);

// What the key rules need of the platform list.
class ImageSlots {
 public:
  virtual ~ImageSlots() = default;
  virtual int Count() const = 0;
  // Exchanges the images at two 0-based positions.
  virtual void SwapImages(int a, int b) = 0;
};

// One text per image, in image order; no two non-blank keys alike.
class ImageKeyTable {
 public:
  // source names the raiser of error 9 ("<program>.plixImageList").
  explicit ImageKeyTable(std::wstring source) : source_(std::move(source)) {}

  // 0-based position of a number (1 to count) or an exact key; error 9
  // (ControlError) when neither gives one.
  int Position(const ImageKey& key, int count) const;
  // Error 9 unless 1 <= index <= count.
  void CheckNumber(int64_t index, int count) const;
  // Stores a key at p (growing the table); refused silently when another slot
  // holds the same non-blank key; a missing key stores nothing.
  void Store(int p, const ImageKey& key);
  const std::wstring& Key(int p) const;
  bool Exists(const std::wstring& key) const;
  void Resize(int count) { keys_.resize(count > 0 ? count : 0); }
  void Clear() { keys_.clear(); }
  size_t Size() const { return keys_.size(); }
  void SwapKeys(int a, int b);

  // Insert position for an add: -1 (append) when after is missing or 0, or
  // the list is empty; else Position(after) (error 9 passes on).
  int InsertPosition(const ImageKey& after, int count) const;
  // After the platform added an image at `added` (its answer): in insert mode
  // (insert_at >= 0) the new last image moves down to insert_at by swaps with
  // its left neighbour, image and key together; then the key is stored at its
  // place and the table takes the image count.
  void Added(int added, int insert_at, const ImageKey& key, ImageSlots& slots);
  // After the platform removed image p: every key behind p moves one slot on.
  void Removed(int p, int new_count);

  [[noreturn]] void RaiseSubscript() const;

 private:
  std::wstring source_;
  std::vector<std::wstring> keys_;
};

}  // namespace controls
