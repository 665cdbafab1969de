// kvpack: makes built-in data items (and the loose files that replace them)
// from readable sources during the build, so no opaque blob is committed.
//
//   kvpack [--text] [--cpp NAME] INPUT OUTPUT
//       Packs INPUT: raw DEFLATE, then the byte cipher under the built-in data
//       key. --text reads INPUT as UTF-8 text and stores it as the lists are
//       stored: code page 936, lines ended by CR LF. --cpp writes, instead of
//       the item, a C++ source that registers it as the resource NAME of type
//       "CUSTOM" (the native build's stand-in for the program's resources).
//   kvpack --print-key
//       Prints the built-in data key's 48 hexadecimal digits (for fixture
//       scripts that check items with other tools).
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/cipher.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/codecs/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "kvpack: %s\n", message.c_str());
  return 1;
}

// UTF-8 text -> code page 936 with CR LF line ends; false when a character
// has no code page 936 form (it would be stored as "?").
bool TextToItemBytes(const Bytes& utf8, Bytes& out, std::string& error) {
  std::string s(utf8.begin(), utf8.end());
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
  std::string crlf;
  crlf.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) crlf += '\r';
    crlf += s[i];
  }
  std::wstring wide = text::FromUtf8(crlf);
  std::string ansi = text::ToAnsi(wide);
  if (text::FromAnsi(ansi) != wide) {
    error = "the text has characters that code page 936 cannot hold";
    return false;
  }
  out.assign(ansi.begin(), ansi.end());
  return true;
}

std::string CppSource(const std::string& name, const Bytes& item) {
  std::string s = "// Made by kvpack during the build: the built-in data item ";
  s += name;
  s += ".\n#include \"foundation/data_loader.h\"\n\nnamespace {\n\nconst uint8_t kItem[] = {";
  for (size_t i = 0; i < item.size(); ++i) {
    if (i % 16 == 0) s += "\n   ";
    s += ' ';
    s += std::to_string(item[i]);
    s += ',';
  }
  s += "\n};\n\nconst bool kRegistered = [] {\n  basHelper::RegisterResource(L\"";
  s += name;
  s += "\", L\"CUSTOM\", kItem, sizeof kItem);\n  return true;\n}();\n\n}  // namespace\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string key(basKeys::CipherKey(basKeys::KeyId::kBuiltInDataKey));
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--print-key") {
    std::printf("%s\n", basKeys::Key(basKeys::KeyId::kBuiltInDataKey).c_str());
    return 0;
  }
  bool as_text = false;
  std::string cpp_name;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--text") {
      as_text = true;
    } else if (args[i] == "--cpp" && i + 1 < args.size()) {
      cpp_name = args[++i];
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) {
    return Fail("usage: kvpack [--text] [--cpp NAME] INPUT OUTPUT | kvpack --print-key");
  }
  for (char c : cpp_name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return Fail("resource names are letters, digits and '_'");

  auto input = os::ReadFile(text::FromUtf8(files[0]));
  if (!input) return Fail("cannot read " + files[0]);
  Bytes plain = *input;
  if (as_text) {
    std::string error;
    if (!TextToItemBytes(*input, plain, error)) return Fail(files[0] + ": " + error);
  }
  if (plain.empty()) return Fail(files[0] + " is empty: an item holds at least one byte");

  Bytes item = std::move(plain);
  basDeflate64File::DeflateBytes(item, 9, false);
  cHelp cipher;
  cipher.EncryptByte(item, key);

  std::string out =
      cpp_name.empty() ? std::string(item.begin(), item.end()) : CppSource(cpp_name, item);
  if (!os::WriteFileReplacing(text::FromUtf8(files[1]), out.data(), out.size()))
    return Fail("cannot write " + files[1]);
  return 0;
}
