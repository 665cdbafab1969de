// The user stores from the outside, for the cross-language tests:
//   kvstore dump KIND FILE      decodes FILE with the program's reader, prints JSON
//   kvstore sample KIND FOLDER  makes FOLDER the base folder and writes the store
//                               KIND through the program's own operations
//   kvstore swap SOURCE DEST    scrambles SOURCE into DEST (basSwapCrypt), prints the result
//   kvstore convert-quarantines FOLDER
//                               loads the quarantine list of base folder FOLDER
//   kvstore repair FOLDER FILE THREAT CLEAN STREAM DROP OUTPUT
//                               loads FOLDER's recipes and repairs FILE; prints 1 or 0
// KIND: shortcuts schedules old-schedules user-exclude kex fs-auto sc-auto
//       pending history old-history quarantine old-quarantine reboot kri
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "actions/auto_action_lists.h"
#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/pending_reboot.h"
#include "actions/pending_threats.h"
#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "actions/store_environment.h"
#include "actions/swap_crypt.h"
#include "actions/threat_collection.h"
#include "actions/user_store.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace {

// --- A small JSON writer (texts as \u escapes, numbers exact) ---

class Json {
 public:
  // Holds the text built so far. Commas are placed by Key, Open and Item; Text, Int, Bool and
  // Double only append their value. A bare value in a list therefore needs Item() before it, or it
  // runs into its neighbour.
  std::string out;
  void Text(const std::wstring& s) {
    after_key_ = false;
    out += '"';
    for (wchar_t wc : s) {
      uint32_t c = static_cast<uint32_t>(wc);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else if (c > 0xFFFF) {
        // Reached only where wchar_t is wider than 16 bits; 16-bit units that are already
        // surrogates go through the last branch one by one. JSON escapes hold 16 bits, so the
        // character is split in two: U+1F600 less 0x10000 is 0xF600, whose top bits 0x3D give d83d
        // and whose low ten bits 0x200 give de00.
        c -= 0x10000;
        Escape(0xD800 + (c >> 10));
        Escape(0xDC00 + (c & 0x3FF));
      } else {
        Escape(c);
      }
    }
    out += '"';
  }
  // Takes 64 bits so that int32_t fields and wider values such as file offsets print through one
  // method without being cut.
  void Int(int64_t v) {
    after_key_ = false;
    out += std::to_string(v);
  }
  void Bool(bool v) {
    after_key_ = false;
    out += v ? "true" : "false";
  }
  void Double(double v) {
    after_key_ = false;
    char b[40];
    // 17 significant digits are enough to read the very same double back, so a date that differs
    // in its last bit shows up in a comparison. The price is that 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(b, sizeof b, "%.17g", v);
    out += b;
  }
  // Writes the name and its colon and leaves after_key_ set, so that the value that follows takes
  // no comma. The name is copied unescaped: pass only plain literals without quotes or
  // backslashes.
  void Key(const char* k) {
    Sep();
    out += '"';
    out += k;
    out += "\":";
    after_key_ = true;
  }
  // Starts an object or a list, itself a value: Sep first settles the comma in the surrounding
  // level, then first_ is set for the new level. The reverse order would lose the comma between
  // two neighbouring objects.
  void Open(char c) {
    Sep();
    out += c;
    first_ = true;
  }
  void Close(char c) {
    out += c;
    // No stack of levels is needed: whatever was just closed is an element of the level outside,
    // so the next element there must have a comma. This also holds for an empty list, where first_
    // was still true: "[]" is followed by ",".
    first_ = false;
  }
  // Before a bare value in a list.
  void Item() { Sep(); }

 private:
  void Escape(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(c & 0xFFFF));
    out += b;
  }
  // Decides on the comma before an element. For {"a":1,"b":2}: Open sets first_, Key a finds it
  // set and writes no comma, Int clears after_key_, and Key b finds both flags clear and writes
  // the comma.
  void Sep() {
    // The value of a key belongs to an element whose comma Key has already settled. The flag is
    // used up here, or the next key would go without its comma.
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_) out += ',';
    first_ = false;
  }
  // True while the current object or list has no element yet.
  bool first_ = true;
  // True between a key and its value. Each value method clears it, because scalar values don't
  // pass through Sep.
  bool after_key_ = false;
};

// The three Field overloads choose the JSON form from the type of the record's member. Pass a
// std::wstring, not a wide literal: a bare pointer converts to bool before it converts to
// std::wstring, and would print true.
void Field(Json& j, const char* k, const std::wstring& v) {
  j.Key(k);
  j.Text(v);
}
void Field(Json& j, const char* k, int32_t v) {
  j.Key(k);
  j.Int(v);
}
void Field(Json& j, const char* k, bool v) {
  j.Key(k);
  j.Bool(v);
}
// Has a name of its own because a double given to Field would be ambiguous between int32_t and
// bool and wouldn't compile.
void FieldDate(Json& j, const char* k, double v) {
  j.Key(k);
  j.Double(v);
}

// A bare text doesn't place its own comma, so Item comes first. The record overloads below need no
// such call, since Open does it.
void Put(Json& j, const std::wstring& t) {
  j.Item();
  j.Text(t);
}
void Put(Json& j, const ShortcutRecord& r) {
  j.Open('{');
  Field(j, "Name", r.Name);
  Field(j, "ShortcutType", r.ShortcutType);
  Field(j, "Targets", r.Targets);
  Field(j, "Description", r.Description);
  Field(j, "ReservedText", r.ReservedText);
  Field(j, "Icon", r.Icon);
  j.Close('}');
}
// The names and order of the fields are the output the tests compare, here and in the other
// overloads; renaming a key or moving a line changes the dump even when the store is the same.
void Put(Json& j, const ScheduleRecord& r) {
  j.Open('{');
  Field(j, "Name", r.Name);
  Field(j, "Frequency", r.Frequency);
  Field(j, "Day", r.Day);
  Field(j, "Time", r.Time);
  Field(j, "Task", r.Task);
  Field(j, "Enabled", r.Enabled);
  Field(j, "Targets", r.Targets);
  Field(j, "DeepProcess", r.DeepProcess);
  Field(j, "Background", r.Background);
  Field(j, "FinishAction", r.FinishAction);
  Field(j, "Reserved1", r.Reserved1);
  Field(j, "Reserved2", r.Reserved2);
  Field(j, "Reserved3", r.Reserved3);
  Field(j, "ReservedText1", r.ReservedText1);
  Field(j, "ReservedText2", r.ReservedText2);
  Field(j, "ReservedText3", r.ReservedText3);
  Field(j, "Description", r.Description);
  Field(j, "LastRunTime", r.LastRunTime);
  Field(j, "LastRunResult", r.LastRunResult);
  j.Close('}');
}
void Put(Json& j, const OldScheduleRecord& r) {
  j.Open('{');
  Field(j, "Name", r.Name);
  Field(j, "Frequency", r.Frequency);
  Field(j, "Day", r.Day);
  Field(j, "Time", r.Time);
  Field(j, "Task", r.Task);
  Field(j, "Enabled", r.Enabled);
  Field(j, "Targets", r.Targets);
  Field(j, "DeepProcess", r.DeepProcess);
  Field(j, "Background", r.Background);
  Field(j, "Description", r.Description);
  Field(j, "LastRunTime", r.LastRunTime);
  Field(j, "LastRunResult", r.LastRunResult);
  j.Close('}');
}
void Put(Json& j, const FileSystemAutoActionRecord& r) {
  j.Open('{');
  Field(j, "Pattern", r.Pattern);
  Field(j, "Action", r.Action);
  j.Close('}');
}
void Put(Json& j, const SystemChangeAutoActionRecord& r) {
  j.Open('{');
  Field(j, "ChangeKind", r.ChangeKind);
  Field(j, "ObjectIndex", r.ObjectIndex);
  Field(j, "Key", r.Key);
  Field(j, "ReservedText", r.ReservedText);
  Field(j, "Action", r.Action);
  j.Close('}');
}
void Put(Json& j, const PendingThreatRecord& r) {
  j.Open('{');
  Field(j, "Text", r.Text);
  Field(j, "File", r.File);
  Field(j, "FullFileInfo", r.FullFileInfo);
  FieldDate(j, "ScannedTime", r.ScannedTime);
  Field(j, "FileSize", r.FileSize);
  Field(j, "FileType", r.FileType);
  Field(j, "ThreatName", r.ThreatName);
  Field(j, "ThreatStatus", r.ThreatStatus);
  Field(j, "ThreatType", r.ThreatType);
  Field(j, "Description", r.Description);
  Field(j, "guid", r.guid);
  Field(j, "Index", r.Index);
  Field(j, "IsMemory", r.IsMemory);
  Field(j, "Pending", r.Pending);
  Field(j, "ThreatScanMethod", r.ThreatScanMethod);
  Field(j, "User", r.User);
  Field(j, "ActionResult", r.ActionResult);
  Field(j, "AutoAction", r.AutoAction);
  Field(j, "ScanContent", r.ScanContent);
  Field(j, "SavedFlag", r.SavedFlag);
  j.Close('}');
}
// The four times of this record are doubles and go through FieldDate, which keeps every digit.
void Put(Json& j, const QuarantineRecord& r) {
  j.Open('{');
  Field(j, "guid", r.guid);
  Field(j, "SourcePath", r.SourcePath);
  Field(j, "QuarantineFile", r.QuarantineFile);
  FieldDate(j, "QuarantineTime", r.QuarantineTime);
  Field(j, "ThreatName", r.ThreatName);
  Field(j, "OldListText", r.OldListText);
  Field(j, "ThreatIndex", r.ThreatIndex);
  Field(j, "QuarantineKind", r.QuarantineKind);
  Field(j, "Reserved", r.Reserved);
  Field(j, "DisplayPath", r.DisplayPath);
  Field(j, "ThreatType", r.ThreatType);
  Field(j, "FileType", r.FileType);
  Field(j, "FileSize", r.FileSize);
  Field(j, "ScanMethod", r.ScanMethod);
  Field(j, "StatusBefore", r.StatusBefore);
  Field(j, "User", r.User);
  Field(j, "Computer", r.Computer);
  FieldDate(j, "CreationTime", r.CreationTime);
  FieldDate(j, "ModifyTime", r.ModifyTime);
  FieldDate(j, "LastAccessTime", r.LastAccessTime);
  Field(j, "ActionText", r.ActionText);
  Field(j, "StreamName", r.StreamName);
  j.Close('}');
}
void Put(Json& j, const OldQuarantineRecord& r) {
  j.Open('{');
  Field(j, "guid", r.guid);
  Field(j, "SourcePath", r.SourcePath);
  Field(j, "QuarantineFile", r.QuarantineFile);
  // Goes through Field, unlike the time in QuarantineRecord: in the old layout this member isn't a
  // double.
  Field(j, "QuarantineTime", r.QuarantineTime);
  Field(j, "ThreatName", r.ThreatName);
  Field(j, "OldListText", r.OldListText);
  Field(j, "ThreatIndex", r.ThreatIndex);
  Field(j, "QuarantineKind", r.QuarantineKind);
  j.Close('}');
}
void Put(Json& j, const PendingRebootRecord& r) {
  j.Open('{');
  Field(j, "Path", r.Path);
  Field(j, "ReservedText", r.ReservedText);
  Field(j, "Done", r.Done);
  j.Close('}');
}
void Put(Json& j, const RepairRecipeRecord& r) {
  j.Open('{');
  Field(j, "NamePrefix", r.NamePrefix);
  Field(j, "Method", r.Method);
  Field(j, "Recipe", r.Recipe);
  j.Close('}');
}
// Serves both history layouts: the old one, an ordinary store of such entries, through PutStore,
// and the newer one through DumpHistory.
void Put(Json& j, const HistoryEntryRecord& e) {
  j.Open('{');
  Field(j, "Title", e.Title);
  Field(j, "StartTime", e.StartTime);
  Field(j, "EndTime", e.EndTime);
  Field(j, "ScannedFiles", e.ScannedFiles);
  Field(j, "ThreatCount", e.ThreatCount);
  Field(j, "Cleaned", e.Cleaned);
  Field(j, "Kind", e.Kind);
  Field(j, "Action", e.Action);
  // The list sits between Action and UserName. Closing it clears first_, so UserName gets its
  // comma even when an entry has no details.
  j.Key("Details");
  j.Open('[');
  for (const auto& d : e.Details) {
    j.Open('{');
    Field(j, "Path", d.Path);
    Field(j, "ThreatName", d.ThreatName);
    Field(j, "StatusText", d.StatusText);
    Field(j, "FoundTime", d.FoundTime);
    Field(j, "Status", d.Status);
    Field(j, "ScanMethod", d.ScanMethod);
    Field(j, "FileInfo", d.FileInfo);
    j.Close('}');
  }
  j.Close(']');
  Field(j, "UserName", e.UserName);
  Field(j, "ResultText", e.ResultText);
  j.Close('}');
}

template <typename Item>
void PutStore(Json& j, const basUserStore::StoreFileRecord<Item>& s) {
  j.Open('{');
  Field(j, "Title", s.Title);
  Field(j, "Version", s.Version);
  Field(j, "SavedTime", s.SavedTime);
  Field(j, "Count", s.Count());
  j.Key("Items");
  j.Open('[');
  // The type of Item picks the Put overload at compile time, so a new kind of store needs its own
  // Put before DumpStore can be used with it.
  for (const Item& it : s.Items) Put(j, it);
  j.Close(']');
  j.Close('}');
}

// Turns a path as the test's shell gives it, in UTF-8 with forward slashes, into the program's
// form: out/a.dat becomes out\a.dat.
std::wstring ProgramPath(const char* host) {
  std::wstring p = text::FromUtf8(host);
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

// Reads and decodes the whole file before printing, so a failure leaves standard output empty and
// returns 1. Item must match the layout of the file; Dump makes that choice.
template <typename Item>
int DumpStore(const std::wstring& file, bool decipher = false) {
  std::optional<std::vector<uint8_t>> bytes = os::ReadFile(file);
  basUserStore::StoreFileRecord<Item> s;
  if (!bytes || !basUserStore::DecodeStore(ByteView(*bytes), s)) {
    std::fprintf(stderr, "kvstore: cannot decode the store\n");
    return 1;
  }
  // Items of these two types can still be enciphered after decoding. The constexpr tests keep the
  // calls out of the other instantiations, where s.Items has a type they don't take; for those,
  // decipher has no effect.
  if constexpr (std::is_same_v<Item, std::wstring>)
    if (decipher) basExcludeFiles::DecipherCoreExcludeList(s.Items);
  if constexpr (std::is_same_v<Item, RepairRecipeRecord>)
    if (decipher) basRecoverInfectedFiles::DecipherRepairRecipes(s.Items);
  Json j;
  PutStore(j, s);
  std::printf("%s\n", j.out.c_str());
  return 0;
}

// This layout isn't a StoreFileRecord: a header carries an index of offsets, and each entry is
// read at its own place in the file. One unreadable entry ends the dump with 1 and nothing on
// standard output.
int DumpHistory(const std::wstring& file) {
  std::optional<std::vector<uint8_t>> bytes = os::ReadFile(file);
  if (!bytes) return 1;
  RecordReader r{ByteView(*bytes)};
  HistoryFileHeader h;
  if (!basHistories::ReadHistoryHeader(r, h)) {
    std::fprintf(stderr, "kvstore: cannot decode the history header\n");
    return 1;
  }
  Json j;
  j.Open('{');
  Field(j, "Title", h.Title);
  Field(j, "Version", h.Version);
  Field(j, "SavedTime", h.SavedTime);
  Field(j, "EntryCount", h.EntryCount);
  Field(j, "ReservedSize", h.ReservedSize);
  Field(j, "ScanCount", h.ScanCount);
  Field(j, "TotalScannedFiles", h.TotalScannedFiles);
  Field(j, "TotalCleaned", h.TotalCleaned);
  j.Key("Index");
  j.Open('[');
  for (const auto& x : h.Index) {
    // Each index element prints as a pair [Kind,Offset]; the bare numbers need Item before them.
    j.Open('[');
    j.Item();
    j.Int(x.Kind);
    j.Item();
    j.Int(x.Offset);
    j.Close(']');
  }
  j.Close(']');
  j.Key("Entries");
  j.Open('[');
  for (int32_t i = 0; i < h.EntryCount; ++i) {
    // A fresh reader per entry, set to the offset in the index, so entries needn't be adjacent or
    // in order. The loop relies on the header's Index holding at least EntryCount elements.
    RecordReader er(ByteView(*bytes),
                    static_cast<uint64_t>(h.Index[static_cast<size_t>(i)].Offset));
    HistoryEntryRecord e;
    // The sign is tested first, so ReadHistoryEntry isn't run for a negative offset, which the
    // cast above turns into a huge one.
    if (h.Index[static_cast<size_t>(i)].Offset < 0 || !basHistories::ReadHistoryEntry(er, e)) {
      std::fprintf(stderr, "kvstore: cannot decode history entry %d\n", i);
      return 1;
    }
    Put(j, e);
  }
  j.Close(']');
  j.Close('}');
  std::printf("%s\n", j.out.c_str());
  return 0;
}

// Maps KIND to the record type of its file. user-exclude and kex share a type and differ only in
// the deciphering. Returns 2 for an unknown kind, against 1 for a file that can't be decoded.
int Dump(const std::string& kind, const std::wstring& file) {
  if (kind == "shortcuts") return DumpStore<ShortcutRecord>(file);
  if (kind == "schedules") return DumpStore<ScheduleRecord>(file);
  if (kind == "old-schedules") return DumpStore<OldScheduleRecord>(file);
  if (kind == "user-exclude") return DumpStore<std::wstring>(file);
  if (kind == "kex") return DumpStore<std::wstring>(file, true);
  if (kind == "fs-auto") return DumpStore<FileSystemAutoActionRecord>(file);
  if (kind == "sc-auto") return DumpStore<SystemChangeAutoActionRecord>(file);
  if (kind == "pending") return DumpStore<PendingThreatRecord>(file);
  if (kind == "old-history") return DumpStore<HistoryEntryRecord>(file);
  if (kind == "history") return DumpHistory(file);
  if (kind == "quarantine") return DumpStore<QuarantineRecord>(file);
  if (kind == "old-quarantine") return DumpStore<OldQuarantineRecord>(file);
  if (kind == "reboot") return DumpStore<PendingRebootRecord>(file);
  if (kind == "kri") return DumpStore<RepairRecipeRecord>(file, true);
  std::fprintf(stderr, "kvstore: unknown kind %s\n", kind.c_str());
  return 2;
}

// Fixed surroundings, so the tests know every text the program writes.
class SampleSettings : public basStoreEnvironment::IUserStoreSettings {
 public:
  int32_t SystemLogMax() const override { return 500; }
  std::wstring TempPath() const override { return L"C:\\WINDOWS\\TEMP\\~KTU\\"; }
};

void UseSampleSurroundings(const std::wstring& base) {
  // Static because only its address is handed over: it has to outlive this function, as the stores
  // work after it returns.
  static SampleSettings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  basStoreEnvironment::SetSystemFoldersSource([] {
    basStoreEnvironment::SystemFolders f;
    f.Windows = L"C:\\WINDOWS\\";
    f.System = L"C:\\WINDOWS\\system32\\";
    f.Profile = L"C:\\Documents and Settings\\张三\\";
    f.Profiles = L"C:\\Documents and Settings\\";
    // Has no closing backslash, unlike the four folders above.
    f.Program = L"C:\\Program Files\\Korvanta";
    f.UserName = L"张三";
    f.ComputerName = L"KV-PC";
    return f;
  });
  std::wstring b = base;
  // Sample appends "threats\" straight to the base folder, so the closing backslash must be there.
  // The empty test comes first because back() on an empty string is undefined.
  if (b.empty() || b.back() != L'\\') b += L'\\';
  SetBaseFolder(b);
  // Made after the base folder is set and before a store is loaded or saved, so that a fresh
  // FOLDER will do.
  os::MakeFolders(DataFolder());
  os::MakeFolders(ConfigFolder());
}

// Runs the program's own load and change operations for one kind. The kinds old-schedules,
// old-history, old-quarantine and kri can be dumped but have no sample, so they end in the last
// branch with 2, after the folders were made.
int Sample(const std::string& kind, const std::wstring& folder) {
  UseSampleSurroundings(folder);
  if (kind == "shortcuts") {
    basShortcuts::LoadShortcutList();
    ShortcutRecord r;
    r.Name = L"游戏目录";
    r.ShortcutType = 7;
    r.Icon = 7;
    r.Targets = L"D:\\游戏\\|/Memory";
    r.Description = L"扫描：游戏";
    basShortcuts::AddShortcut(r);
  } else if (kind == "schedules") {
    basSchedules::LoadSchedules();
  } else if (kind == "kex") {
    basExcludeFiles::LoadCoreExcludeList();
  } else if (kind == "user-exclude") {
    basExcludeFiles::InitExcludeFiles();
    basExcludeFiles::AddUserExclude(L"D:\\游戏\\*.exe", -1);
    basExcludeFiles::AddUserExclude(L"D:\\游戏\\a.exe", -1);  // covered: nothing added
    basExcludeFiles::AddUserExclude(L"E:\\Tools\\x[1].com", -1);
  } else if (kind == "fs-auto") {
    basFileSystemAutoActions::LoadFileSystemAutoActions();
    basFileSystemAutoActions::SetFileSystemAutoAction(L"C:\\下载\\病毒.exe", 3);
    basFileSystemAutoActions::SetFileSystemAutoAction(L"C:\\tmp\\a.scr", 2);
    // The same path as the first call in another letter case, so the three calls are meant to
    // leave two entries, this one with action 4.
    basFileSystemAutoActions::SetFileSystemAutoAction(L"c:\\下载\\病毒.EXE", 4);  // replaces
  } else if (kind == "sc-auto") {
    basSystemChangeAutoActions::LoadSystemChangeAutoActions();
    basSystemChangeAutoActions::AddSystemChangeAutoAction(0, 5, L"启动项", L"", 2);
    basSystemChangeAutoActions::AddSystemChangeAutoAction(3, 24, L"a.lnk", L"", 1);
  } else if (kind == "pending") {
    std::wstring name = L"Trojan.木马.a";
    bool is_new = false;
    int32_t at = -1;
    // The two items differ, among other things, in the argument after the 7: 0 here, 1 for the
    // second. is_new and at only receive results, which the sample doesn't use.
    basCoreEngine::AddThreatItem(false, L"", L"恶意文本", 1, L"剪贴板", name, 0, 12, -1, 0, 7, 0,
                                 is_new, false, at);
    std::wstring handled = L"Worm.b";
    basCoreEngine::AddThreatItem(false, L"", L"cleaned", 1, L"", handled, 0, 3, -1, 0, 7, 1, is_new,
                                 false, at);
    // The order matters: the pending list is filled from the threats found above, and only then
    // saved.
    basPendingThreats::FillPendingThreats(basCoreEngine::FoundThreats());
    basPendingThreats::SavePendingThreats();
  } else if (kind == "history") {
    // Gives entries with no, one and two details, ThreatCount matching their number. The last, i =
    // 2, has 300 scanned files, Kind 0 and the details 0.exe and 1.exe.
    for (int i = 0; i < 3; ++i) {
      HistoryEntryRecord e;
      e.Title = L"扫描结束 " + std::to_wstring(i);
      e.StartTime = L"2008-6-12 12:49:12";
      e.EndTime = L"2008-6-12 12:59:12";
      e.ScannedFiles = 100 * (i + 1);
      e.ThreatCount = i;
      e.Cleaned = i;
      e.Kind = i % 2;
      e.Action = 0;
      for (int d = 0; d < i; ++d) {
        HistoryDetailRecord r;
        r.Path = L"C:\\病毒\\" + std::to_wstring(d) + L".exe";
        r.ThreatName = L"Trojan.X";
        r.StatusText = L"已删除";
        r.FoundTime = L"2008-6-12 12:50:00";
        r.Status = 1;
        r.ScanMethod = 0;
        r.FileInfo = L"info";
        e.Details.push_back(r);
      }
      e.UserName = L"张三";
      e.ResultText = L"";
      basHistories::AppendHistoryEntry(e);
    }
  } else if (kind == "reboot") {
    basPendingRebootFiles::LoadPendingRebootFiles();
    basPendingRebootFiles::AddPendingRebootFile(L"c:\\病毒\\a.exe");
    basPendingRebootFiles::AddPendingRebootFile(L"C:\\病毒\\A.EXE");  // listed already
    basPendingRebootFiles::AddPendingRebootFile(L"D:\\b.scr", 1);
  } else if (kind == "quarantine") {
    // Two files of the folder "threats" quarantined under fixed identifiers.
    basQuarantines::LoadQuarantines();
    // The caller must have put the two files into "threats" beforehand; nothing here creates them.
    // The identifier is seven zeros and n, so its first group has the needed eight digits only
    // while i stays below 10.
    for (int i = 1; i <= 2; ++i) {
      std::wstring n = std::to_wstring(i);
      // Made anew for each file, since the call gets the variable itself. Within the loop it hides
      // the namespace text.
      std::wstring text = L"发现威胁";
      basQuarantines::QuarantineFile(BaseFolder() + L"threats\\病毒" + n + L".exe",
                                     L"Trojan.木马." + n, 10 + i, 0,
                                     L"0000000" + n + L"-0000-0000-0000-000000000000", 2, 100 * i,
                                     3, L"显示路径" + n, 0, 0, false, text);
    }
  } else {
    std::fprintf(stderr, "kvstore: unknown kind %s\n", kind.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The commands with their own argument counts are tested before the general check. swap has to
  // come first in any case: with four arguments it would pass that check and end as an unknown
  // command.
  if (argc == 4 && std::string(argv[1]) == "swap") {
    std::printf("%d\n", basSwapCrypt::SwapCryptFile(ProgramPath(argv[2]), ProgramPath(argv[3])));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "convert-quarantines") {
    UseSampleSurroundings(ProgramPath(argv[2]));
    // Loading is the whole command: nothing is printed, and the result is to be looked for in the
    // folder.
    basQuarantines::LoadQuarantines();
    return 0;
  }
  if (argc == 9 && std::string(argv[1]) == "repair") {
    UseSampleSurroundings(ProgramPath(argv[2]));
    basRecoverInfectedFiles::LoadRepairRecipes();
    std::wstring suffix;
    // argv[4] is a threat name, not a path, so it skips ProgramPath and keeps its slashes. CLEAN
    // is true for any number but 0; atoi makes 0 of text that isn't a number.
    bool ok = basRecoverInfectedFiles::RecoverInfectedFile(
        ProgramPath(argv[3]), text::FromUtf8(argv[4]), std::atoi(argv[5]) != 0, 2,
        std::atoi(argv[6]), 0, std::atoi(argv[7]), ProgramPath(argv[8]), suffix);
    // The outcome is only in the printed 1 or 0; the exit code is 0 in both cases.
    std::printf("%d\n", ok ? 1 : 0);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: kvstore dump|sample KIND PATH\n");
    return 2;
  }
  std::string cmd = argv[1];
  if (cmd == "dump") return Dump(argv[2], ProgramPath(argv[3]));
  if (cmd == "sample") return Sample(argv[2], ProgramPath(argv[3]));
  std::fprintf(stderr, "kvstore: unknown command %s\n", cmd.c_str());
  return 2;
}
