// The lower views of the suspicious-file analysis page for one file: its
// payload resources, the programs embedded after its first bytes and its
// NTFS streams, each a list whose rows can be saved to a file, previewed as
// a hex dump and (segments and streams) removed. The page builds them once,
// shows one per tab and rebuilds them on a row click of its file list.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace controls {
class ucListView;
}

class cAnalysisViews {
 public:
  cAnalysisViews();
  ~cAnalysisViews();
  cAnalysisViews(const cAnalysisViews&) = delete;
  cAnalysisViews& operator=(const cAnalysisViews&) = delete;

  // Readies the three lists, hidden children of `parent` in `font`, each
  // made at its first use (shown, filled or asked for); their popups,
  // dialogs and questions are owned by `owner` (the main window).
  bool Create(HWND parent, HWND owner, HFONT font);
  // Places the lists in `area` (client coordinates of the parent).
  void Layout(const RECT& area);
  // Tab 2 shows the resource list, 3 the segment list, 4 the stream list,
  // each hiding the other two; any other tab hides all three (tab 1 is the
  // page's own text box).
  void ShowTab(int tab);

  // Rebuild one list for a file. ListPEStreams answers the file row's kind:
  // L"0" when the file holds more than one segment, else L"1".
  void ListResources(const std::wstring& path);
  std::wstring ListPEStreams(const std::wstring& path);
  void ListNTFSStreams(const std::wstring& path);

  // Releases what the lists hold (the page's unload).
  void Destroy();

  // The lists, for tests (nullptr before Create; made when asked for).
  controls::ucListView* Resources();
  controls::ucListView* PEStreams();
  controls::ucListView* NTFSStreams();

  // The operations on a list's current row, as its double click and popup
  // entries run them. Each acts on the file its list was built for.
  void SaveResource();
  void PreviewResource();
  void SavePEStream();
  void PreviewPEStream();
  void RemovePEStream();
  void SaveNTFSStream();
  void PreviewNTFSStream();
  void RemoveNTFSStream();
  // The file a list was last built for (tab 2, 3 or 4; empty for others).
  std::wstring FileOf(int tab) const;

  // The save dialog (initial name, title; empty title: none); its answer is
  // the chosen path, empty when cancelled. Default: the system's dialog.
  std::function<std::wstring(const std::wstring& initial, const std::wstring& title)> SaveChooser;
  // A removal rebuilt the segment list of a file: its row kind again ("0"/"1").
  std::function<void(const std::wstring& file, const std::wstring& kind)> SegmentsRelisted;

 private:
  struct Parts;
  // The list of a tab (2, 3 or 4), made now if it was not; placed in the
  // lists' area.
  controls::ucListView& Made(int tab);
  void Place(controls::ucListView& lv);
  void EnumFileResources(const std::wstring& path, bool extract);
  void FoundResource(const std::wstring& type, const std::wstring& name,
                     const std::vector<uint8_t>& data);
  bool ResourceRow(std::wstring& type, std::wstring& name);
  void RunRequest(const std::wstring& type, const std::wstring& name, const std::wstring& target,
                  bool preview);
  // The current row's segment number (1-based), 0 for none.
  size_t SegmentRow();
  std::wstring StreamRow();
  std::wstring ChooseSave(const std::wstring& initial, const std::wstring& title);
  void OfferExplorer(const std::wstring& path);
  std::unique_ptr<Parts> parts_;
};
