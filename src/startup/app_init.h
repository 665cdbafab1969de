// basHelper's start-up services: the application's initialisation (system
// paths, the visual-style decision and its manifest file, the program's
// pictures, branding, the debug privilege), the clean-exit marker that offers
// safe mode after a crash, and two small operations for updates and removal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace basHelper {

// --- Rules (portable) ---

// The manifest's file name for a program file name: the name without its
// extension + ".exe.Manifest" ("Korvanta.exe" gives "Korvanta.exe.Manifest").
std::wstring ManifestFileName(std::wstring_view programFileName);
// An existing manifest stays when it holds 1 to 20,000 bytes and begins with
// "<"; a missing one (no size) and every other one is rewritten.
bool ManifestNeedsRewrite(std::optional<uint64_t> size, uint8_t firstByte);

// What the start mark does with the stored "SafeExit" text.
enum class SafeExitStep { kNothing, kWriteRunning, kAsk };
SafeExitStep SafeExitAtStart(std::wstring_view stored, bool safeMode);

// The safe-mode question's text after the program title.
std::wstring SafeModeQuestion(std::wstring_view title);

// Visual styles count only before Windows Vista.
bool ThemeStepApplies(uint32_t majorVersion);

#ifdef _WIN32
// --- Start-up (Win32) ---

// Steps "(w2.a)" to "(w2.i)"; a failure skips the rest, is shown (logged
// forced instead in a headless run, where nobody could answer) and logged
// "(Init3)".
void InitializeApplication(bool headless);
// ThemeActive (basHelper::ThemeActive) from IsThemeActive of "UxTheme" before
// Vista when the library exists; false otherwise.
void DetectThemeActive();
// Program folder + "\" + ManifestFileName of the running program.
std::wstring GetManifestPath();
// Vista and later: the manifest goes; before: written from the "MANIFEST"
// resource unless a sound one is there. Failures are ignored.
void PrepareManifest();
void DeleteManifest();
// The extended combo-box classes of the common controls; true when that worked.
bool InitCommonControlClasses();

// The clean-exit marker "SafeExit". At start: "0" is written after a clean
// exit; after an unclean one the user is asked for safe mode (never in a
// headless run). At the end (atStart false): "1".
void TrackSafeExit(bool atStart, bool headless = false);
// Safe mode of this run ("/SafeMode", or Yes to the question).
bool& SafeModeFlag();

void RebootSystem();
// Deletes the program folder's "Desktop.INI" when its icon is this program.
void RemoveDesktopIni();
// The running program file's whole path.
std::wstring GetOwnExePath();
#endif

}  // namespace basHelper
