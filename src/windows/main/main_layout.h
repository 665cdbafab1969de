// The main window's portable rules: where ArrangeControls puts each control
// (twips of the window's inner size), the window's size limits, its caption
// and the exit question. The window (frm_korvanta_win.cpp) applies them.
#pragma once
#include <optional>
#include <string>

namespace frmKorvantaLayout {

// Design size, and the smallest size the user can drag the window to (twips).
inline constexpr float kDesignWidth = 10980;
inline constexpr float kDesignHeight = 7290;
inline constexpr float kMinWidth = 10500;
inline constexpr float kMinHeight = 7250;

struct Rect {
  float left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The sizes ArrangeControls keeps ("unchanged"), twips.
struct KeptSizes {
  float help_width = 0, help_height = 0;
  float settings_width = 0, settings_height = 0;
  float wait_width = 0, wait_height = 0;
};

// One rectangle per control; none where its step fails (a negative size) and
// the control keeps its place.
struct Layout {
  std::optional<Rect> hdrMain, exbFunctions, picPerspective, ibHelp, ibSettings, stWait;
};

// The table of the main window's layout for inner size width x height; with
// OEM branding the two picture buttons move left to leave room for its image.
Layout ArrangeControls(float width, float height, bool oem, const KeptSizes& kept);

// What the caption is made of.
struct CaptionFacts {
  bool safe_startup = false;      // "/SafeStartup"
  bool safe_mode = false;         // "/SafeMode"
  bool debug_mode = false;        // "/DebugMode"
  bool force_ph_only = false;     // "/ForcePHOnly"
  bool force_no_cache = false;    // "/ForceNoCache"
  std::wstring safe_start_file;   // the program's renamed safe-start copy
  std::wstring app_title;         // normally "澄岚工坊－卫犀(Korvanta)"
  std::wstring version;           // "1.00.0"
  bool signature_caches_open = false;
  bool clean_cache_open = false;  // either known-clean hash cache
  bool user_threats = false;      // the user threat list holds entries
  bool oem = false;
  std::wstring oem_name;
};
std::wstring CaptionText(const CaptionFacts& facts);

// The question asked when the user exits; "\t" is the time-out box's countdown.
std::wstring ExitQuestionText();

}  // namespace frmKorvantaLayout
