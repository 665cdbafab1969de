// The two automatic-action pages of the options window on their shared
// frame: frmSystemChangeAutoActionList (the remembered decisions on system
// changes: change an entry's action, remove entries, export) and
// frmFileSystemAutoActionList (the files real-time protection acts on by
// itself: add by dialog, drop or paste, change, remove, search, export).
// Win32, user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/auto_actions/auto_action_frame.h"

class frmSystemChangeAutoActionList : public auto_actions::cAutoActionFrame {
 public:
  // The list's columns.
  enum Column : int16_t { kColName = 0, kColAction, kColLocation, kColValue, kColIndex, kColData };
  frmSystemChangeAutoActionList();

 protected:
  std::vector<auto_actions::Row> StoreRows() override;
  void UpdateEntry(const auto_actions::EntryRef& entry, int32_t action) override;
  void NoCurrentEntry() override;
  void RemoveEntries(const std::vector<auto_actions::EntryRef>& entries) override;
};

class frmFileSystemAutoActionList : public auto_actions::cAutoActionFrame {
 public:
  enum Column : int16_t { kColFile = 0, kColAction, kColData, kColIndex };
  frmFileSystemAutoActionList();

  // Stores one file or pattern with the chosen action (an entry of exactly
  // this text takes it, else a new entry) and reloads.
  void AddAutoActionFileUI(const std::wstring& text);
  // Several at once: one save each, one reload.
  void AddAutoActionFilesUI(const std::vector<std::wstring>& texts);
  void SelectFiles();
  void PasteFiles();

 protected:
  std::vector<auto_actions::Row> StoreRows() override;
  void UpdateEntry(const auto_actions::EntryRef& entry, int32_t action) override;
  void RemoveEntries(const std::vector<auto_actions::EntryRef>& entries) override;
  void OwnCommand(auto_actions::Command command) override;
  void Dropped(const std::vector<std::wstring>& files) override;
};

// The pages' one instances; the options page registers the factories under
// "frmSystemChangeAutoActionList" and "frmFileSystemAutoActionList".
frmSystemChangeAutoActionList& SystemChangeAutoActionListPage();
frmFileSystemAutoActionList& FileSystemAutoActionListPage();
std::unique_ptr<IHostedPage> MakeSystemChangeAutoActionListPage();
std::unique_ptr<IHostedPage> MakeFileSystemAutoActionListPage();
// The file-system list read again when its page is loaded, after another
// window (the threat details) changed the store; no page is made for it.
void RefreshFileSystemAutoActionList();
