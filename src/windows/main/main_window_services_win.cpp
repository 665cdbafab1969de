/*
 * Hands out the main window: the host set last, or else a frmKorvanta made on first use.
 */
#include "windows/main/main_window_services.h"

namespace {

MainWindowHost* g_host = nullptr;

}  // namespace

frmKorvanta& MainForm() {
  static frmKorvanta window;
  return window;
}

MainWindowHost& MainWindow() { return g_host ? *g_host : MainForm(); }

void SetMainWindowHost(MainWindowHost* host) { g_host = host; }
