/*
 * Fills three lists with details of a chosen file: its resources, the executables found inside it
 * and its NTFS streams, and lets the user save or preview the current row, or remove a segment or
 * stream. Made builds each list at its first use, and the listing methods keep the path they were
 * given, so a later command acts on the file that was listed. Resource data is not kept: a save or
 * preview enumerates the file again and FoundResource picks out the match. Segments come from the
 * result stored at listing time, and stream contents are read again at each command. Create has to
 * run first, since the other methods do nothing while parts_ is null.
 */
#include "windows/analysis/analysis_views.h"

#include <commctrl.h>

#include <vector>

#include "actions/recover_infected.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/dialogs/common_dialogs.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "detection/file_type.h"
#include "detection/ntfs_drives.h"
#include "foundation/error_log.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/pe_resources.h"
#include "windows/analysis/hex_text.h"
#include "windows/analysis/hex_view.h"
#include "windows/analysis/segment_views.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/shell_commands.h"
#include "windows/page_parts/page_parts.h"

using analysis_segments::SafeFileName;

namespace {

constexpr wchar_t kToolTip[] = L"双击保存文件";
constexpr wchar_t kOfferExplorer[] = L"是否马上在浏览器中查看该文件？";
constexpr wchar_t kRemoveSegmentQuestion[] = L"您真的要移除选中的内容吗？";
constexpr wchar_t kRemoveSegmentTitle[] = L"请选择要把更改的文件要保存到的新文件";
constexpr wchar_t kRemoveSegmentFailed[] = L"移除文件内容失败：";
constexpr wchar_t kRemoveStreamQuestion[] = L"您真的要移除选中的数据流吗？";
constexpr wchar_t kRemoveStreamFailed[] = L"移除NTFS数据流失败：";
constexpr wchar_t kStreamUnreadable[] = L"获取NTFS流数据失败。";
// The lists' two row icons: a file (segments, streams, type headers) and a resource.
constexpr int32_t kIconFile = 157, kIconResource = 138;
// The page's tabs that show the lists.
constexpr int kResourceTab = 2, kSegmentTab = 3, kStreamTab = 4;
// Zero-based positions in a list's small image list, fixed by Made adding kIconFile first and
// kIconResource second. A change of that order swaps the pictures.
constexpr int16_t kRowIconFile = 0, kRowIconResource = 1;

// Describes one column for the setup in Made. A width of 0 makes a column the user does not see,
// which can then carry data for the code.
struct ColumnSpec {
  const wchar_t* title;
  int16_t width;      // pixels at 96 DPI
  int32_t sort_type;  // 0 text (case ignored), 2 number
};
constexpr ColumnSpec kResourceColumns[] = {
    {L"类别/名称", 120, 0}, {L"大小", 80, 2}, {L"预览", 400, 0}, {L"父类别", 0, 0}};
// The first column holds the segment's 1-based number, which SegmentRow reads back as the key. A
// sort therefore cannot part a row from its segment.
constexpr ColumnSpec kSegmentColumns[] = {
    {L"索引", 80, 2}, {L"位置", 80, 2}, {L"大小", 80, 2}, {L"预览", 400, 0}};
constexpr ColumnSpec kStreamColumns[] = {
    {L"名称", 140, 0}, {L"大小", 60, 2}, {L"类型", 80, 0}, {L"预览", 360, 0}};
// The zero-width last column of kResourceColumns. Resource rows carry their type here and header
// rows leave it empty, which is how the count and the row commands tell the two apart.
constexpr int16_t kColType = 3;

// Made's click handlers compare these keys as text, so a key changed here has to change there too.
constexpr page_parts::UserEntry kResourceEntries[] = {
    {L"ExportData", L"保存到文件..."}, {L"PreviewData", L"预览内容..."}, {L"HR", L"-"}};
constexpr page_parts::UserEntry kRemovableEntries[] = {{L"ExportData", L"保存到文件..."},
                                                       {L"RemoveData", L"移除数据..."},
                                                       {L"PreviewData", L"预览内容..."},
                                                       {L"HR", L"-"}};

// Counted(L"索引", 3) gives "索引 (共3)".
std::wstring Counted(const wchar_t* title, int32_t n) {
  return std::wstring(title) + L" (共" + std::to_wstring(n) + L")";
}

// The page's font as the lists' description: its face (when it names one)
// and its size in points.
controls::FontDescription Describe(HFONT font) {
  controls::FontDescription d;
  LOGFONTW lf{};
  // With no font, or one that cannot be read, the description keeps its own defaults.
  if (!font || !GetObjectW(font, sizeof lf, &lf)) return d;
  if (lf.lfFaceName[0]) d.Name = lf.lfFaceName;
  if (lf.lfHeight) {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    // The sign of lfHeight only says whether character or cell height is meant, so the magnitude
    // is used. A height of -12 at 96 DPI gives 12 * 72 / 96 = 9 points.
    d.Size = static_cast<double>(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight) * 72.0 / dpi;
  }
  d.Bold = lf.lfWeight >= FW_BOLD;
  d.Charset = lf.lfCharSet;
  return d;
}

// The pending resource request: raised resources are listed while it is
// inactive; while active the one whose type and name match is saved or shown.
struct ResourceRequestState {
  bool active = false;
  std::wstring type, name, target;
  bool preview = false;
  // Set at the first match, so further resources with the same type and name are passed over.
  bool done = false;
};

}  // namespace

// Everything that lives from Create to Destroy. A null parts_ is how the methods know that there
// are no views.
struct cAnalysisViews::Parts {
  HWND parent = nullptr, owner = nullptr;
  // Declared before the lists that are created on it, so it is destroyed after them.
  controls::ControlHost host;
  controls::ucListView lvResources, lvPEStreams, lvNTFSStreams;
  // A list is made at its first use (shown, filled or asked for): each is a
  // list view with its header, icons and menu, and only one tab shows one.
  bool resources_made = false, pe_streams_made = false, ntfs_streams_made = false;
  // The last area given to Layout, in pixels. It is kept so that a list made later can be placed
  // at once.
  RECT area{};
  // The files the lists were built for: every operation acts on these.
  std::wstring resource_file, segment_file, stream_file;
  cPEResources m_ucmPEResources;
  ResourceRequestState request;
  cPE pe;
  // Data and Size take the 1-based segment number, while the inner segments vector is indexed from
  // 0.
  analysis_segments::SegmentList segments;
  std::vector<cNTFSStreamData> streams;
  // One slot for each of the four columns; a column added to kSegmentColumns needs another slot
  // here.
  std::vector<int32_t> segment_orders = std::vector<int32_t>(4, 0);
  std::vector<int32_t> segment_types;
  std::vector<int32_t> stream_orders = std::vector<int32_t>(4, 0);
  std::vector<int32_t> stream_types;
  std::vector<std::shared_ptr<void>> links;
  // The subscriptions go first, so that no handler is called while the lists and the enumerator
  // are being destroyed.
  ~Parts() { links.clear(); }
};

cAnalysisViews::cAnalysisViews() = default;
cAnalysisViews::~cAnalysisViews() { Destroy(); }

// Asking for a list makes it if need be, so the answer is null only while parts_ is.
controls::ucListView* cAnalysisViews::Resources() { return parts_ ? &Made(kResourceTab) : nullptr; }
controls::ucListView* cAnalysisViews::PEStreams() { return parts_ ? &Made(kSegmentTab) : nullptr; }
controls::ucListView* cAnalysisViews::NTFSStreams() { return parts_ ? &Made(kStreamTab) : nullptr; }

// Gives the path last handed to the tab's listing method. The cases 2, 3 and 4 have to stay equal
// to kResourceTab, kSegmentTab and kStreamTab.
std::wstring cAnalysisViews::FileOf(int tab) const {
  if (!parts_) return L"";
  switch (tab) {
    case 2: return parts_->resource_file;
    case 3: return parts_->segment_file;
    case 4: return parts_->stream_file;
    default: return L"";
  }
}

// A second call starts afresh, because Destroy drops the earlier lists and links. No list window
// is made here, only the host and the link to the resource enumerator.
bool cAnalysisViews::Create(HWND parent, HWND owner, HFONT font) {
  Destroy();
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  p.parent = parent;
  p.owner = owner ? owner : GetAncestor(parent, GA_ROOT);
  p.host.SetWindow(parent);
  p.host.AmbientFont().SetDescription(Describe(font));
  try {
    // This one link serves both listing and requests; p.request decides which of the two
    // FoundResource does. Of the event's arguments only the type, the name and the data are used.
    p.links.push_back(Link(p.m_ucmPEResources.FoundResource,
                           [this](const std::wstring&, const std::wstring& type,
                                  const std::wstring& name, std::vector<uint8_t>& data, bool,
                                  bool&, std::wstring&, std::wstring&, int32_t&, int32_t&,
                                  int32_t&, int32_t&, int32_t&, bool&, std::wstring&,
                                  int32_t&) { FoundResource(type, name, data); }));
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.Views.Create)");
    return false;
  }
  return true;
}

// Returns the tab's list and builds its window, columns, menu and events on the first call. A tab
// other than the resource and segment ones yields the stream list, so callers pass only the three
// tab constants. parts_ must be set.
controls::ucListView& cAnalysisViews::Made(int tab) {
  Parts& p = *parts_;
  controls::ucListView& lv = tab == kResourceTab  ? p.lvResources
                             : tab == kSegmentTab ? p.lvPEStreams
                                                  : p.lvNTFSStreams;
  bool& made = tab == kResourceTab  ? p.resources_made
               : tab == kSegmentTab ? p.pe_streams_made
                                    : p.ntfs_streams_made;
  if (made) return lv;
  // Set before the work, so that a failure halfway is not followed by a second run that adds the
  // columns and links again.
  made = true;
  try {
    // The steps the three lists share. The auto parameters accept tables of different lengths, and
    // types is null for the resource list, which is not sorted.
    auto make = [&](const wchar_t* name, const auto& columns, const auto& entries,
                    std::vector<int32_t>* types) {
      // A provisional size; Place sets the real one as soon as an area is known.
      lv.Create(p.host, name, 0, 0, 3000, 2000);
      lv.Initialize();
      lv.InitializeImageListSmall(page_parts::Scaled(16), page_parts::Scaled(16));
      for (int32_t icon : {kIconFile, kIconResource})
        lv.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), icon);
      lv.SetViewMode(1);
      int16_t c = 0;
      for (const ColumnSpec& col : columns) {
        lv.ColumnAdd(c, col.title, static_cast<int16_t>(col.width ? page_parts::Scaled(col.width) : 0));
        lv.SetColumnIcon(c, -1);
        if (types) types->push_back(col.sort_type);
        ++c;
      }
      lv.SetBorderStyle(1);
      lv.SetFullRowSelect(true);
      lv.SetMultiSelect(true);
      lv.SetCheckBoxes(false);
      // The current row stays marked when the focus moves elsewhere, so the user can still see
      // what a command will act on.
      lv.SetHideSelection(false);
      lv.ParentForm = p.owner;
      lv.AllowClear = false;
      page_parts::AddUserEntries(lv, entries);
      lv.InitUserFunctions(false);
      // Shown where the pointer rests, and kept for the language file.
      page_parts::SetListTip(p.parent, lv, kToolTip);
      // Hidden until ShowTab asks for it, since a listing method can make the list while another
      // tab is open.
      lv.SetVisible(false);
    };
    if (tab == kResourceTab) {
      make(L"lvResources", kResourceColumns, kResourceEntries, nullptr);
      p.links.push_back(Link(p.lvResources.DblClick, [this] { SaveResource(); }));
      p.links.push_back(Link(p.lvResources.UserFunctionClick, [this](const std::wstring& key) {
        if (key == L"ExportData") SaveResource();
        if (key == L"PreviewData") PreviewResource();
      }));
      // The resource list keeps its order: a sort would part rows from their type's header.
    } else if (tab == kSegmentTab) {
      make(L"lvPEStreams", kSegmentColumns, kRemovableEntries, &p.segment_types);
      p.links.push_back(Link(p.lvPEStreams.DblClick, [this] { SavePEStream(); }));
      p.links.push_back(Link(p.lvPEStreams.UserFunctionClick, [this](const std::wstring& key) {
        if (key == L"ExportData") SavePEStream();
        if (key == L"RemoveData") RemovePEStream();
        if (key == L"PreviewData") PreviewPEStream();
      }));
      // The types collected by make let the index, position and size columns sort as numbers. As
      // text, 10 would come before 9.
      p.links.push_back(
          page_parts::LinkColumnSort(p.lvPEStreams, p.segment_orders, p.segment_types));
    } else {
      make(L"lvNTFSStreams", kStreamColumns, kRemovableEntries, &p.stream_types);
      p.links.push_back(Link(p.lvNTFSStreams.DblClick, [this] { SaveNTFSStream(); }));
      p.links.push_back(Link(p.lvNTFSStreams.UserFunctionClick, [this](const std::wstring& key) {
        if (key == L"ExportData") SaveNTFSStream();
        if (key == L"RemoveData") RemoveNTFSStream();
        if (key == L"PreviewData") PreviewNTFSStream();
      }));
      p.links.push_back(
          page_parts::LinkColumnSort(p.lvNTFSStreams, p.stream_orders, p.stream_types));
    }
    // Before the first Layout the area is empty, and Place then leaves the list alone.
    Place(lv);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.Views.Create)");
  }
  return lv;
}

// Converts the pixel area to twips for Move, each axis with its own factor. At 15 twips a pixel
// (96 DPI), a left edge of 10 and a width of 200 become 150 and 3000.
void cAnalysisViews::Place(controls::ucListView& lv) {
  const RECT& area = parts_->area;
  const float tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  const float w = static_cast<float>(area.right - area.left) * tx;
  const float h = static_cast<float>(area.bottom - area.top) * ty;
  if (w <= 0 || h <= 0) return;
  lv.Move(static_cast<float>(area.left) * tx, static_cast<float>(area.top) * ty, w, h);
}

void cAnalysisViews::Layout(const RECT& area) {
  if (!parts_) return;
  Parts& p = *parts_;
  p.area = area;
  // Only lists already made are moved; going through Made here would build all three at once.
  if (p.resources_made) Place(p.lvResources);
  if (p.pe_streams_made) Place(p.lvPEStreams);
  if (p.ntfs_streams_made) Place(p.lvNTFSStreams);
}

// Shows the tab's list, making it if necessary, and hides the others that exist. A tab without a
// list, such as 1, hides them all and raises none.
void cAnalysisViews::ShowTab(int tab) {
  if (!parts_) return;
  Parts& p = *parts_;
  // A list not made yet is not shown: it waits for its own tab.
  if (tab == kResourceTab || p.resources_made) Made(kResourceTab).SetVisible(tab == kResourceTab);
  if (tab == kSegmentTab || p.pe_streams_made) Made(kSegmentTab).SetVisible(tab == kSegmentTab);
  if (tab == kStreamTab || p.ntfs_streams_made) Made(kStreamTab).SetVisible(tab == kStreamTab);
  controls::ucListView* shown = tab == kResourceTab  ? &p.lvResources
                                : tab == kSegmentTab ? &p.lvPEStreams
                                : tab == kStreamTab  ? &p.lvNTFSStreams
                                                     : nullptr;
  // Lifts the list above sibling windows that share its area, while its position and size stay as
  // Place set them.
  if (shown) SetWindowPos(shown->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The search dialog has to forget the lists before reset destroys them, or it could be left with a
// pointer to a dead control. The lists are members of Parts, so their addresses are valid even for
// those never made. A second call does nothing.
void cAnalysisViews::Destroy() {
  if (!parts_) return;
  for (controls::ucListView* lv : {&parts_->lvResources, &parts_->lvPEStreams, &parts_->lvNTFSStreams})
    basHelper::ForgetSearchedList(lv);
  parts_.reset();
}

// --- Resources ---

void cAnalysisViews::EnumFileResources(const std::wstring& path, bool extract) {
  // These locals only fill out the argument list and are not read afterwards. The results arrive
  // through the FoundResource event while the call runs.
  PEResourceList found;
  std::wstring full_path, threat, sig;
  int32_t index = 0, stream_index = 0, stream_type = 0, risks = 0, depth = 0, size = 0;
  bool skipped = false;
  parts_->m_ucmPEResources.EnumResources(path, extract, true, found, full_path, threat, index,
                                         stream_index, stream_type, risks, depth, skipped, sig,
                                         size);
}

// Handles each resource an enumeration raises, in one of two roles. With no request active it adds
// a row under the header of its type. With one active it ignores everything up to the first
// resource of the wanted type and name, and saves or shows the data of that one.
void cAnalysisViews::FoundResource(const std::wstring& type, const std::wstring& name,
                                   const std::vector<uint8_t>& data) {
  Parts& p = *parts_;
  try {
    if (p.request.active) {
      if (p.request.done || type != p.request.type || name != p.request.name) return;
      // Marked before the data is used, so a save that fails is not tried again on a later
      // resource with the same key.
      p.request.done = true;
      if (p.request.preview) {
        ShowHexView(data.data(), data.size(), p.owner);
        return;
      }
      if (!os::WriteFileReplacing(p.request.target, data.data(), data.size())) {
        // The write reports failure through its return value, so an error is set by hand for the
        // log entry.
        errors::SetError(errors::kPermissionDenied, p.request.target);
        basCoreEngine::WriteErrorLog(L"(PH.SaveRes)");
        return;
      }
      OfferExplorer(p.request.target);
      return;
    }
    controls::ucListView& lv = Made(kResourceTab);
    int32_t at = -1;
    // Looks from the bottom for the last row of this type, so that resources keep their order of
    // arrival within a type. With the rows header A, A1, header B, B1, a second resource of type A
    // finds row 1 and goes in at row 2, which moves header B to row 3.
    for (int32_t row = lv.Count() - 1; row >= 0; --row) {
      if (lv.SubItemText(row, kColType) == type) {
        at = row + 1;
        break;
      }
    }
    // The type is new, so its header is appended first, with the type as its text and an empty
    // type column. In a list of 4 rows the header becomes row 4 and the resource row 5.
    if (at < 0) {
      const int32_t header = lv.Count();
      lv.ItemAdd(header, type, 0, kRowIconFile);
      at = header + 1;
    }
    lv.ItemAdd(at, name, 2, kRowIconResource);
    lv.SetSubItemText(at, 1, std::to_wstring(data.size()));
    lv.SetSubItemText(at, 2, analysis_text::GetPreviewText(data.data(), data.size()));
    lv.SetSubItemText(at, kColType, type);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.FoundRes)");
  }
}

void cAnalysisViews::ListResources(const std::wstring& path) {
  if (!parts_) return;
  Parts& p = *parts_;
  p.resource_file = path;
  try {
    controls::ucListView& lv = Made(kResourceTab);
    lv.Clear();
    // An inactive request puts FoundResource into its listing role, so this has to come before the
    // enumeration that fills the list.
    p.request = ResourceRequestState{};
    EnumFileResources(path, false);
    // Header rows have an empty type and do not count. Two types with three resources in all make
    // five rows, and the title shows 3.
    int32_t n = 0;
    for (int32_t row = 0; row < lv.Count(); ++row)
      if (!lv.SubItemText(row, kColType).empty()) ++n;
    lv.SetColumnText(0, Counted(kResourceColumns[0].title, n));
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.SearchRes)");
  }
}

// Reads the current row's key back from its cells. A header row also returns true, but with an
// empty type, so callers test for that as well.
bool cAnalysisViews::ResourceRow(std::wstring& type, std::wstring& name) {
  if (!parts_ || !parts_->resources_made || !parts_->lvResources.IsItemValid()) return false;
  controls::ucListView& lv = parts_->lvResources;
  const int32_t row = lv.CurrentItem();
  type = lv.SubItemText(row, kColType);
  name = lv.ItemText(row);
  return true;
}

void cAnalysisViews::RunRequest(const std::wstring& type, const std::wstring& name,
                                const std::wstring& target, bool preview) {
  // The bytes are fetched by a new enumeration with extract set, during which FoundResource saves
  // or shows the match. Clearing the request afterwards returns the handler to listing.
  // ListResources resets it too, which covers an enumeration that ended in an exception.
  Parts& p = *parts_;
  p.request = ResourceRequestState{true, type, name, target, preview, false};
  EnumFileResources(p.resource_file, true);
  p.request = ResourceRequestState{};
}

void cAnalysisViews::SaveResource() {
  std::wstring type, name;
  // A type's header row names no resource.
  if (!ResourceRow(type, name) || type.empty()) return;
  try {
    // Name 101 of type ICON suggests "101.ICON". Both parts come out of the examined file, hence
    // SafeFileName.
    const std::wstring target = ChooseSave(SafeFileName(name + L"." + type), L"");
    if (target.empty()) return;
    RunRequest(type, name, target, false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.SaveRes)");
  }
}

void cAnalysisViews::PreviewResource() {
  std::wstring type, name;
  if (!ResourceRow(type, name) || type.empty()) return;
  try {
    // The target is only a filler: the preview branch of FoundResource returns before it would be
    // read.
    RunRequest(type, name, L"x", true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.PreviewRes)");
  }
}

// --- Embedded executables ---

std::wstring cAnalysisViews::ListPEStreams(const std::wstring& path) {
  if (!parts_) return L"1";
  Parts& p = *parts_;
  p.segment_file = path;
  try {
    controls::ucListView& lv = Made(kSegmentTab);
    lv.Clear();
    p.segments = analysis_segments::ListSegments(p.pe, path);
    const size_t n = p.segments.segments.size();
    // i is the segment number that is shown and passed to Data and Size; the row and the vector
    // index are one less. Segment 1 stands in row 0 and reads segments[0].
    for (size_t i = 1; i <= n; ++i) {
      const int32_t row = static_cast<int32_t>(i - 1);
      lv.ItemAdd(row, std::to_wstring(i), 0, kRowIconFile);
      lv.SetSubItemText(row, 1, std::to_wstring(p.segments.segments[i - 1].start));
      lv.SetSubItemText(row, 2, std::to_wstring(p.segments.segments[i - 1].length));
      lv.SetSubItemText(row, 3, analysis_text::GetPreviewText(p.segments.Data(i), p.segments.Size(i)));
    }
    lv.SetColumnText(0, Counted(kSegmentColumns[0].title, static_cast<int32_t>(n)));
    // The file's kind as the page stores it in the file's row: 0 for more than one segment,
    // otherwise 1, which is also the answer after a failure.
    return n > 1 ? L"0" : L"1";
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.PEStream.List)");
    // With the segments gone, SegmentRow finds each number out of range and returns 0, so rows
    // left from a broken listing start no command.
    p.segments = {};
    return L"1";
  }
}

// Identifies the segment by the index text of the current row and not by the row's position, which
// a sort changes: the row showing 3 gives 3 even at the top. Numbers start at 1, so 0 can mean
// that no usable row is current.
size_t cAnalysisViews::SegmentRow() {
  if (!parts_ || !parts_->pe_streams_made || !parts_->lvPEStreams.IsItemValid()) return 0;
  const std::wstring text = parts_->lvPEStreams.ItemText(parts_->lvPEStreams.CurrentItem());
  // Nine digits give at most 999999999, which fits an unsigned long, so stoul cannot overflow. The
  // digit test also keeps out signs and spaces, which stoul would accept.
  if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
    return 0;
  const size_t n = static_cast<size_t>(std::stoul(text));
  return n <= parts_->segments.segments.size() ? n : 0;
}

void cAnalysisViews::SavePEStream() {
  const size_t n = SegmentRow();
  if (!n) return;
  Parts& p = *parts_;
  try {
    // Segment 2 of C:\a.dll suggests C:\a.dll#2.exe.
    const std::wstring target = ChooseSave(p.segment_file + L"#" + std::to_wstring(n) + L".exe", L"");
    if (target.empty()) return;
    if (!os::WriteFileReplacing(target, p.segments.Data(n), p.segments.Size(n))) {
      errors::SetError(errors::kPermissionDenied, target);
      basCoreEngine::WriteErrorLog(L"(PH.PEStream.Save)");
      return;
    }
    OfferExplorer(target);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.PEStream.Save)");
  }
}

void cAnalysisViews::PreviewPEStream() {
  const size_t n = SegmentRow();
  if (!n) return;
  ShowHexView(parts_->segments.Data(n), parts_->segments.Size(n), parts_->owner);
}

void cAnalysisViews::RemovePEStream() {
  const size_t n = SegmentRow();
  if (!n) return;
  Parts& p = *parts_;
  try {
    if (page_parts::ShowMessage(p.owner, kRemoveSegmentQuestion, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
      return;
    // The copy keeps the removal, the new listing and the messages on one file, whatever happens
    // to segment_file meanwhile.
    const std::wstring file = p.segment_file;
    const std::wstring target = ChooseSave(file, kRemoveSegmentTitle);
    if (target.empty()) return;
    if (basRecoverInfectedFiles::RemovePEStream(file, static_cast<int32_t>(n), kFileTypePE,
                                                target)) {
      const std::wstring kind = ListPEStreams(file);
      // The page's file row shows the kind too, so its owner is told the new value. The callback
      // may be unset.
      if (SegmentsRelisted) SegmentsRelisted(file, kind);
      OfferExplorer(file);
    } else {
      page_parts::ShowMessage(p.owner, kRemoveSegmentFailed + file, MB_OK | MB_ICONINFORMATION);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.PEStream.Remove)");
  }
}

// --- NTFS streams ---

void cAnalysisViews::ListNTFSStreams(const std::wstring& path) {
  if (!parts_) return;
  Parts& p = *parts_;
  p.stream_file = path;
  try {
    controls::ucListView& lv = Made(kStreamTab);
    lv.Clear();
    p.streams.clear();
    // On a drive that is not NTFS no streams are asked for, and the list stays empty.
    if (!basCoreEngine::IsNTFSDrive(path)) return;
    p.streams = basNTFSStream::EnumStreams(path);
    for (size_t i = 0; i < p.streams.size(); ++i) {
      const cNTFSStreamData& s = p.streams[i];
      const int32_t row = static_cast<int32_t>(i);
      lv.ItemAdd(row, s.strName, 0, kRowIconFile);
      lv.SetSubItemText(row, 1, std::to_wstring(s.lngSize));
      lv.SetSubItemText(row, 2, basNTFSStream::GetStreamTypeName(s.udeType));
      basNTFSStream::Bytes data;
      // The stream's path is the file's path with strName directly after it, so strName must bring
      // its own colon, as in C:\a.txt:note. Only the head is read, and if that fails the row stays
      // with a blank preview.
      if (basNTFSStream::ReadStreamHead(path + s.strName, analysis_text::kPreviewBytes, data))
        lv.SetSubItemText(row, 3, analysis_text::GetPreviewText(data.data(), data.size()));
    }
    lv.SetColumnText(0, Counted(kStreamColumns[0].title, static_cast<int32_t>(p.streams.size())));
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.NTFSStream.List)");
  }
}

// The name column serves as the key, so sorting does not matter here. An empty result means that
// no row is current.
std::wstring cAnalysisViews::StreamRow() {
  if (!parts_ || !parts_->ntfs_streams_made || !parts_->lvNTFSStreams.IsItemValid()) return L"";
  return parts_->lvNTFSStreams.ItemText(parts_->lvNTFSStreams.CurrentItem());
}

void cAnalysisViews::SaveNTFSStream() {
  const std::wstring name = StreamRow();
  if (name.empty()) return;
  Parts& p = *parts_;
  try {
    // A file name cannot hold colons, so on C:\a.txt a stream named :note leads to the suggestion
    // C:\a.txt#note.bin. The unchanged name is still needed below to open the stream.
    std::wstring suffix = name;
    for (wchar_t& c : suffix)
      if (c == L':') c = L'#';
    const std::wstring target = ChooseSave(p.stream_file + SafeFileName(suffix) + L".bin", L"");
    if (target.empty()) return;
    basNTFSStream::Bytes data;
    // Read whole, unlike for the preview, and only once a target is chosen, so backing out of the
    // dialog costs no read.
    if (!basNTFSStream::ReadStreamData(p.stream_file + name, data)) {
      page_parts::ShowMessage(p.owner, kStreamUnreadable, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (!os::WriteFileReplacing(target, data.data(), data.size())) {
      errors::SetError(errors::kPermissionDenied, target);
      basCoreEngine::WriteErrorLog(L"(PH.NTFSStream.Save)");
      return;
    }
    OfferExplorer(target);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.NTFSStream.Save)");
  }
}

void cAnalysisViews::PreviewNTFSStream() {
  const std::wstring name = StreamRow();
  if (name.empty()) return;
  Parts& p = *parts_;
  basNTFSStream::Bytes data;
  // The dump shows the stream's head only: a large stream is not read whole.
  if (basNTFSStream::ReadStreamHead(p.stream_file + name, analysis_text::kHexDumpBytes, data))
    ShowHexView(data.data(), data.size(), p.owner);
  else
    page_parts::ShowMessage(p.owner, kStreamUnreadable, MB_OK | MB_ICONEXCLAMATION);
}

void cAnalysisViews::RemoveNTFSStream() {
  const std::wstring name = StreamRow();
  if (name.empty()) return;
  Parts& p = *parts_;
  try {
    if (page_parts::ShowMessage(p.owner, kRemoveStreamQuestion, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
      return;
    // A copy, because the new listing after a removal assigns stream_file itself.
    const std::wstring file = p.stream_file;
    // The stream's bytes go into quarantine before it is removed.
    if (basRecoverInfectedFiles::RemoveStreamAfterBackup(file, name, L"", kFileTypePE))
      ListNTFSStreams(file);
    else
      page_parts::ShowMessage(p.owner, kRemoveStreamFailed + name, MB_OK | MB_ICONINFORMATION);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.NTFSStream.Remove)");
  }
}

// --- Common steps ---

std::wstring cAnalysisViews::ChooseSave(const std::wstring& initial, const std::wstring& title) {
  // A chooser set from outside replaces the dialog entirely. The callers take an empty result to
  // mean that no file was chosen, and stop.
  if (SaveChooser) return SaveChooser(initial, title);
  cDlgEx dialog;
  dialog.hOwner = parts_->owner;
  // The end of the path is kept, because the file name and extension stand there. A suggestion of
  // 300 characters loses its first 45.
  dialog.FileName = initial.size() > 255 ? initial.substr(initial.size() - 255) : initial;
  dialog.DialogTitle = title;
  // The dialog asks before an existing file is accepted. The save commands rely on this, as they
  // replace the target without a question of their own.
  dialog.flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  dialog.ShowSave();
  return dialog.FileName;
}

void cAnalysisViews::OfferExplorer(const std::wstring& path) {
  if (page_parts::ShowMessage(parts_->owner, kOfferExplorer, MB_YESNO | MB_ICONQUESTION) == IDYES)
    basHelper::ShowInExplorer(path);
}
