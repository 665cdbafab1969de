/*
 * Calls a DLL export chosen at run time with a list of 32-bit integer arguments. The argument
 * count picks an entry from a table of callers built at compile time, and that entry casts the
 * address to a WINAPI function taking as many int32_t parameters. Each failure returns 0, which a
 * caller cannot tell from an export that itself returned 0.
 */
#include <windows.h>

#include <array>
#include <utility>

#include "foundation/call_by_name.h"
#include "foundation/error_log.h"
#include "foundation/program_file.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"

namespace basCallAPIByName {
namespace {

// One typed call per argument count, in place of call code built at run time.
template <size_t... I>
int32_t CallWith(void* fn, const int32_t* a, std::index_sequence<I...>) {
  using Fn = int32_t(WINAPI*)(decltype((void)I, int32_t())...);
  // With I = 0, 1 this becomes fn(a[0], a[1]), through a pointer type with two int32_t parameters.
  return reinterpret_cast<Fn>(fn)(a[I]...);
}

using Caller = int32_t (*)(void*, const int32_t*);

template <size_t... N>
constexpr std::array<Caller, sizeof...(N)> MakeCallers(std::index_sequence<N...>) {
  return {
      [](void* fn, const int32_t* a) { return CallWith(fn, a, std::make_index_sequence<N>()); }...};
}

constexpr auto kCallers = MakeCallers(std::make_index_sequence<kMaxArguments + 1>());

void Show(const wchar_t* text) {
  MessageBoxW(nullptr, text, os::ProgramFileTitle().c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace

int32_t CallAPIByName(std::wstring_view library, std::wstring_view export_name,
                      const std::vector<int32_t>& arguments) {
  if (arguments.size() > kMaxArguments) {
    errors::SetError(errors::kInvalidCall, L"too many arguments");
    basCoreEngine::WriteErrorLog(L"(CallAPIByName)" + std::wstring(export_name));
    return 0;
  }
  win::Module module(LoadLibraryW(std::wstring(library).c_str()));
  if (!module) {
    Show(L"DLL not found");
    return 0;
  }
  std::string name = text::ToAnsi(export_name);
  FARPROC proc = GetProcAddress(module.get(), name.c_str());
  if (!proc) {
    Show(L"Function entry not found");
    return 0;
  }
  // The size check at the top keeps this index inside kCallers, whose last entry is for
  // kMaxArguments.
  return kCallers[arguments.size()](reinterpret_cast<void*>(proc), arguments.data());
}

}  // namespace basCallAPIByName
