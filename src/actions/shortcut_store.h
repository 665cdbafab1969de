// Scan shortcuts "KorvantaShortcuts.dat": named scan targets of the scan page.
#pragma once
#include <cstdint>
#include <string>

#include "actions/user_store.h"
#include "foundation/record_codec.h"

struct ShortcutRecord {
  std::wstring Name;
  int32_t ShortcutType = 0;  // ShortcutTypeCode; 7 a list of Targets
  // Left empty in the built-in shortcuts, which have types 0 to 6.
  std::wstring Targets;
  std::wstring Description;
  std::wstring ReservedText;
  int32_t Icon = 0;
};

template <>
struct basUserStore::StoreItemCodec<ShortcutRecord> {
  // Bytes of an item with empty texts: four texts at 2 and two numbers at 4 give 16.
  static constexpr uint64_t kMinSize = 4 * 2 + 2 * 4;
  // Must write the fields in exactly the order in which Read takes them.
  static void Write(RecordWriter& w, const ShortcutRecord& r) {
    w.Text(r.Name);
    w.Int32(r.ShortcutType);
    w.Text(r.Targets);
    w.Text(r.Description);
    w.Text(r.ReservedText);
    w.Int32(r.Icon);
  }
  static ShortcutRecord Read(RecordReader& r) {
    // Each call moves the reader on, so the fields are taken in separate statements. As arguments
    // of one call they could be evaluated in any order, and the texts would land in the wrong
    // fields.
    ShortcutRecord s;
    s.Name = r.Text();
    s.ShortcutType = r.Int32();
    s.Targets = r.Text();
    s.Description = r.Text();
    s.ReservedText = r.Text();
    s.Icon = r.Int32();
    return s;
  }
};

namespace basShortcuts {

inline constexpr wchar_t kTitle[] = L"Korvanta Shortcut DB";
inline constexpr wchar_t kVersion[] = L"2.7";

basUserStore::StoreFileRecord<ShortcutRecord>& Shortcuts();
std::wstring GetShortcutFilePath();
void LoadShortcutList();
void CreateDefaultShortcuts();
// Sets Title and Version (not SavedTime) and writes the file.
bool SaveShortcutList();
void AddShortcut(const ShortcutRecord& record);
bool UpdateShortcut(const ShortcutRecord& record, int32_t index);
void RemoveShortcut(int32_t index);

}  // namespace basShortcuts
