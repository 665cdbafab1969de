// Helper process of the watchers tests: sets the clipboard as another
// program would, then ends.
//   clip_helper text TEXT              the text (CF_UNICODETEXT)
//   clip_helper files PATH...          a file-drop list (format 15)
//   clip_helper both TEXT PATH...      the text and the file-drop list
// Exit code 0 when the clipboard took it.
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/clipboard.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  const bool text = mode == L"text" || mode == L"both";
  const bool files = mode == L"files" || mode == L"both";
  std::vector<std::wstring> paths;
  for (int i = mode == L"files" ? 2 : 3; files && i < argc; ++i) paths.push_back(argv[i]);
  HWND owner = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  cCustomClipboard clipboard;
  bool ok = false;
  for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
    ok = clipboard.ClipboardOpen(owner);
    if (!ok) Sleep(20);  // another program holds it for a moment
  }
  if (!ok) return 3;
  EmptyClipboard();
  if (text) ok = clipboard.SetTextData(13, argv[2]) && ok;
  if (files) ok = clipboard.SetFileList(paths) && ok;
  clipboard.ClipboardClose();
  DestroyWindow(owner);
  return ok ? 0 : 1;
}
