// The native build has no DLLs: the library's own functions are linked in.
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/rar/rar_binding.h"
#include "readers/rar/rar_library.h"

namespace basUnRarBinding {

bool Bind(UnRarFunctions& out, std::wstring& error) {
  error.clear();
  out.OpenArchive = &basUnRarLibrary::OpenArchive;
  out.CloseArchive = &basUnRarLibrary::CloseArchive;
  out.ReadHeaderEx = &basUnRarLibrary::ReadHeaderEx;
  out.ProcessFile = &basUnRarLibrary::ProcessFile;
  out.SetPassword = &basUnRarLibrary::SetPassword;
  out.SetChangeVolProc = nullptr;
  return true;
}

bool MakeDirectoryPath(const std::string& ansi_path) {
  return os::MakeFolders(text::FromAnsi(ansi_path));
}

void SetMaxWindowMB(uint32_t megabytes) { basUnRarLibrary::SetMaxWindow(megabytes); }

}  // namespace basUnRarBinding
