// The user store files: one record per file, a short header, the item array and
// the item count, encoded with the record codec (foundation/record_codec.h).
//
//   Title, Version, SavedTime   texts
//   Items                       one-dimensional array, lower bound 0; an empty
//                               store writes the array as "no dimensions"
//   Count                       32-bit; readers keep items 0 .. Count - 1
//
// Every store (exclusions, auto actions, shortcuts, schedules, pending threats,
// quarantine and delete-at-restart lists) reuses this layer: it only adds an
// item codec (a StoreItemCodec specialisation) and its defaults.
//
// Loading keeps a file that cannot be read as "<name>.bad" (the earlier ones
// as numbered copies) before the caller writes its defaults, and saving
// writes a temporary file and replaces, so the user's data is never silently
// lost.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_view.h"
#include "foundation/record_codec.h"

namespace basUserStore {

template <typename Item>
struct StoreFileRecord {
  std::wstring Title;
  std::wstring Version;
  std::wstring SavedTime;  // written, never parsed
  std::vector<Item> Items;
  // The number of valid items; the file's Count decides how many are kept at load.
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
};

// Specialise per item type:
//   static constexpr uint64_t kMinSize;       // fewest bytes one encoded item takes
//   static void Write(RecordWriter&, const Item&);
//   static Item Read(RecordReader&);
template <typename Item>
struct StoreItemCodec;

// Items that are plain texts (the exclusion lists).
template <>
struct StoreItemCodec<std::wstring> {
  static constexpr uint64_t kMinSize = 2;
  static void Write(RecordWriter& w, const std::wstring& t) { w.Text(t); }
  static std::wstring Read(RecordReader& r) { return r.Text(); }
};

// Header texts and the array of one record (the history file's header uses
// the same array form).
template <typename Item, typename Fn>
void WriteItemArray(RecordWriter& w, const std::vector<Item>& items, Fn write) {
  if (items.empty()) {
    w.ArrayHeader(std::span<const ArrayDim>());  // an array never sized: no dimensions
    return;
  }
  w.Array(items, 0, write);
}

// Reads a one-dimensional array with lower bound 0 (or none). False on a
// broken array; the element count is checked against the remaining bytes
// before anything is allocated.
template <typename Item, typename Fn>
bool ReadItemArray(RecordReader& r, std::vector<Item>& items, uint64_t min_size, Fn read) {
  int32_t lower = 0;
  if (!r.Array(items, lower, min_size, read)) return r.Fail();
  if (!items.empty() && lower != 0) return r.Fail();
  return true;
}

template <typename Item>
void WriteStore(RecordWriter& w, const StoreFileRecord<Item>& store) {
  using Codec = StoreItemCodec<Item>;
  w.Text(store.Title);
  w.Text(store.Version);
  w.Text(store.SavedTime);
  WriteItemArray(w, store.Items, [](RecordWriter& ww, const Item& it) { Codec::Write(ww, it); });
  w.Int32(store.Count());
}

// Reads one store record; on success replaces all of out. A Count below 0 or
// above the number of elements marks the record as broken.
template <typename Item>
bool ReadStore(RecordReader& r, StoreFileRecord<Item>& out) {
  using Codec = StoreItemCodec<Item>;
  StoreFileRecord<Item> s;
  s.Title = r.Text();
  s.Version = r.Text();
  s.SavedTime = r.Text();
  if (!ReadItemArray(r, s.Items, Codec::kMinSize, [](RecordReader& rr) { return Codec::Read(rr); }))
    return false;
  int32_t count = r.Int32();
  if (r.failed()) return false;
  if (count < 0 || static_cast<uint64_t>(count) > s.Items.size()) return r.Fail();
  s.Items.resize(static_cast<size_t>(count));
  out = std::move(s);
  return true;
}

template <typename Item>
std::vector<uint8_t> EncodeStore(const StoreFileRecord<Item>& store, bool* ok = nullptr) {
  RecordWriter w;
  WriteStore(w, store);
  if (ok) *ok = w.ok();
  return w.Take();
}

// Bytes after the record are ignored.
template <typename Item>
bool DecodeStore(ByteView bytes, StoreFileRecord<Item>& out) {
  RecordReader r(bytes);
  return ReadStore(r, out);
}

// --- Files ---

enum class LoadOutcome {
  kLoaded,
  kMissing,       // no file: the caller sets its defaults and saves
  kBrokenKept,    // unreadable: kept as "<name>.bad"; the caller sets defaults and saves
  kBrokenInPlace  // unreadable and could not be set aside: the caller must not save over it
};

// The text of "now" in the system's general date form.
std::wstring NowText();
// The copies of broken files kept per store: "<name>.bad" the latest, then
// "<name>.1.bad" ... "<name>.3.bad", the oldest dropped.
inline constexpr int kKeptBadCopies = 4;
// path + ".bad" (copy 0), path + ".<copy>.bad" for the older ones.
std::wstring BadFilePath(std::wstring_view path, int copy = 0);

// The whole file, or nothing (outcome says why). A file that exists but
// cannot be read is logged with tag and set aside.
std::optional<std::vector<uint8_t>> ReadStoreBytes(std::wstring_view path, std::wstring_view tag,
                                                   LoadOutcome& outcome);
// Logs tag (the record could not be decoded) and sets the file aside as
// "<name>.bad", the copies kept before moved one number up. Answers
// kBrokenKept, or kBrokenInPlace when the rename failed.
LoadOutcome SetAsideBrokenStore(std::wstring_view path, std::wstring_view tag);
// Writes the bytes through a temporary file and a replace; logs tag and
// answers false when the record could not be encoded or written.
bool WriteStoreBytes(std::wstring_view path, const std::vector<uint8_t>& bytes, bool encoded_ok,
                     std::wstring_view tag);

template <typename Item>
LoadOutcome LoadStoreFile(std::wstring_view path, StoreFileRecord<Item>& store,
                          std::wstring_view tag) {
  LoadOutcome outcome = LoadOutcome::kLoaded;
  std::optional<std::vector<uint8_t>> bytes = ReadStoreBytes(path, tag, outcome);
  if (!bytes) return outcome;
  if (DecodeStore(ByteView(*bytes), store)) return LoadOutcome::kLoaded;
  return SetAsideBrokenStore(path, tag);
}

template <typename Item>
bool SaveStoreFile(std::wstring_view path, const StoreFileRecord<Item>& store,
                   std::wstring_view tag) {
  bool ok = true;
  std::vector<uint8_t> bytes = EncodeStore(store, &ok);
  return WriteStoreBytes(path, bytes, ok, tag);
}

// --- Item changes shared by the stores ---

template <typename Item>
void AddStoreItem(StoreFileRecord<Item>& store, Item item) {
  store.Items.push_back(std::move(item));
}
// Index -1 (or any index outside the items) removes nothing.
template <typename Item>
void RemoveStoreItemAt(StoreFileRecord<Item>& store, int32_t index) {
  if (index < 0 || index >= store.Count()) return;
  store.Items.erase(store.Items.begin() + index);
}
// Stores the item when index is below Count; false otherwise.
template <typename Item>
bool ReplaceStoreItemAt(StoreFileRecord<Item>& store, int32_t index, Item item) {
  if (index < 0 || index >= store.Count()) return false;
  store.Items[static_cast<size_t>(index)] = std::move(item);
  return true;
}

}  // namespace basUserStore
