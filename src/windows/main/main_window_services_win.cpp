#include "windows/main/main_window_services.h"

frmKorvanta& MainWindow() {
  static frmKorvanta window;
  return window;
}
