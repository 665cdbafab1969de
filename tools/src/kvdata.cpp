// kvdata: the maker's tool for the detection data files.
//
//   kvdata list IN OUT        a readable list (UTF-8, one entry per line, "#"
//                             comments) -> a built-in data item: entries
//                             lower-cased, sorted, unique, CR LF after each,
//                             deflated and enciphered (system-file list,
//                             harmful-site list "KorvantaCore.khs")
//   kvdata hashcache IN OUT   a readable MD5 list -> a known-clean cache
//                             ("KorvantaCore.ksc")
//   kvdata ini IN OUT         a readable INI file -> code page 936 with CR LF
//                             ("KorvantaCore.ktc")
//   kvdata usercache BASE [MD5...]
//                             adds the hashes as a scan would and rebuilds
//                             BASE\KorvantaConfig\KorvantaUserCache.dat from
//                             its temp list, as the program does after a scan
//   kvdata unpack FILE        prints the text of a built-in data item
#include <algorithm>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "detection/known_clean.h"
#include "detection/system_files_blob.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace {

std::wstring ProgramPath(const std::string& host) {
  std::wstring w = text::FromUtf8(host);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

// The entries of a readable list: trimmed lines; blank lines and "#" comments left out.
std::vector<std::wstring> ReadEntries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::wstring> out;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) continue;
    size_t b = line.find_last_not_of(" \t\r");
    out.push_back(text::Lower(text::FromUtf8(line.substr(a, b - a + 1))));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!os::WriteFileReplacing(ProgramPath(path), bytes.data(), bytes.size()))
    throw std::runtime_error("cannot write " + path);
}

int List(const std::string& in, const std::string& out) {
  std::wstring t;
  for (const auto& e : ReadEntries(in)) t += e + L"\r\n";
  Write(out, basDetectionDataItem::PackDataBlobFromText(t));
  return 0;
}

int HashCache(const std::string& in, const std::string& out) {
  std::vector<std::string> entries;
  for (const auto& e : ReadEntries(in)) {
    if (e.size() != 32 || e.find_first_not_of(L"0123456789abcdef") != std::wstring::npos)
      throw std::runtime_error("not an MD5 text: " + text::ToUtf8(e));
    entries.push_back(text::ToAnsi(e));
  }
  std::mt19937 random{std::random_device{}()};
  basCoreEngine::HashCacheHeader header;
  Write(out, basCoreEngine::AssembleHashCache(entries, random, header));
  return 0;
}

int Ini(const std::string& in, const std::string& out) {
  std::ifstream f(in, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + in);
  std::stringstream ss;
  ss << f.rdbuf();
  std::wstring t = text::FromUtf8(ss.str()), crlf;
  for (wchar_t c : t) {
    if (c == L'\r') continue;
    if (c == L'\n') crlf += L'\r';
    crlf += c;
  }
  std::string ansi = text::ToAnsi(crlf);
  Write(out, std::vector<uint8_t>(ansi.begin(), ansi.end()));
  return 0;
}

int UserCache(const std::string& base, int argc, char** argv) {
  std::wstring b = ProgramPath(base);
  if (b.empty() || b.back() != L'\\') b += L'\\';
  SetBaseFolder(b);
  os::MakeFolders(ConfigFolder());
  basCoreEngine::LoadHashCaches();
  for (int i = 0; i < argc; ++i) basCoreEngine::AddCleanHash(text::FromUtf8(argv[i]));
  basCoreEngine::BuildUserCache(0, false);
  return basCoreEngine::UserCacheOpen() ? 0 : 1;
}

int Unpack(const std::string& file) {
  auto bytes = os::ReadFile(ProgramPath(file));
  if (!bytes) throw std::runtime_error("cannot read " + file);
  std::cout << text::ToUtf8(basDetectionDataItem::UnpackDataBlobToText(std::move(*bytes)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "list" && argc == 4) return List(argv[2], argv[3]);
    if (cmd == "hashcache" && argc == 4) return HashCache(argv[2], argv[3]);
    if (cmd == "ini" && argc == 4) return Ini(argv[2], argv[3]);
    if (cmd == "usercache" && argc >= 3) return UserCache(argv[2], argc - 3, argv + 3);
    if (cmd == "unpack" && argc == 3) return Unpack(argv[2]);
    std::cerr << "usage: kvdata list|hashcache|ini IN OUT | kvdata usercache BASE [MD5...] | "
                 "kvdata unpack FILE\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "kvdata: " << e.what() << "\n";
    return 1;
  }
}
