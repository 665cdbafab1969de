// The mailbox splitter on hostile mailbox files; the first and last messages it
// indexes are copied out and parsed as a mail.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/os.h"
#include "readers/mail/mime.h"
#include "readers/mailbox/foxmail_mailbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::wstring base =
      os::TempFolder() + L"kv_mailbox_fuzz_" + std::to_wstring(std::rand()) + L"_";
  os::WriteFile(base + L"in.box", data, size);
  cFoxmailMailBox box;
  int32_t n = box.ParseFoxmailMailBox(base + L"in.box");
  // Copies are flushed to disk, so only some inputs copy their first and last
  // messages out; the index itself is checked on every input.
  static unsigned count = 0;
  for (int32_t i : {0, n - 1}) {
    if (++count % 64 != 0) continue;
    if (box.ExtractMailBoxItem(i, base + L"m.eml")) {
      cMIME mime;
      mime.Parse(base + L"m.eml");
    }
  }
  box.ExtractMailBoxItem(n, base + L"m.eml");
  os::RemoveFile(base + L"m.eml");
  os::RemoveFile(base + L"in.box");
  return 0;
}
