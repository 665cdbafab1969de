// The platform's profile functions and the portable reader on the same files.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "foundation/ini_profile.h"
#include "foundation/text_codec.h"
#include "ini_cases.h"
#include "support/test_support.h"

using testing_support::TempFolder;
using testing_support::WriteAll;

namespace {

// The A functions take the path in the ANSI code page, while the portable reader takes the wide
// one, so the names of the test files must survive the conversion.
std::string Ansi(const std::wstring& path) { return text::ToAnsi(path); }

// Bytes as C escapes, for messages.
std::string Shown(const std::string& s) {
  std::string out;
  // Unsigned, as a negative char would print as ffffffd6 and not as d6.
  for (unsigned char c : s) {
    // The backslash is escaped too, so that a real one cannot be mistaken for the start of an
    // escape.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      snprintf(buf, sizeof(buf), "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// Null stays null, and an empty string stays a pointer to "", which the platform treats as a
// different request. The pointer lasts only as long as the string in s does, so use it within the
// call it is made for.
const char* P(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

// Returns the bytes up to the count and passes the count out separately, since both are compared.
// The Z fill marks bytes that the call did not write.
std::string PlatformRead(const std::wstring& file, const char* section,
                         const std::optional<std::string>& key,
                         const std::optional<std::string>& def, unsigned size, DWORD& count) {
  std::string buffer(size, 'Z');
  count =
      GetPrivateProfileStringA(section, P(key), P(def), buffer.data(), size, Ansi(file).c_str());
  return buffer.substr(0, std::min<size_t>(count, buffer.size()));
}

// Mirrors PlatformRead argument for argument, so that a difference in the answers comes from the
// readers.
std::string PortableRead(const std::wstring& file, const char* section,
                         const std::optional<std::string>& key,
                         const std::optional<std::string>& def, unsigned size, DWORD& count) {
  std::string buffer(size, 'Z');
  ini_profile::Text k, d;
  if (key) k = *key;
  if (def) d = *def;
  count = ini_profile::GetString(file, section, k, d, buffer);
  return buffer.substr(0, std::min<size_t>(count, buffer.size()));
}

TEST(IniPlatform, RecordedAnswersAreThePlatformsAnswers) {
  TempFolder dir;
  for (const auto& f : ini_cases::Files()) {
    std::wstring path = dir / (text::FromUtf8(f.name) + L".ini");
    WriteAll(path, f.content);
    for (const auto& q : f.queries) {
      SCOPED_TRACE(testing::Message() << f.name << " [" << q.section << "] "
                                      << (q.key ? *q.key : "(list)") << " size " << q.size);
      DWORD count = 0;
      EXPECT_EQ(PlatformRead(path, q.section, q.key, q.def, q.size, count), q.expected);
      EXPECT_EQ(count, q.count);
    }
  }
}

// Every name a file may hold after the writes, so that the reads cover all of them.
std::set<std::string> Names(const ini_cases::WriteCase& c, bool sections) {
  std::set<std::string> names = {"", "A", "B", "C", "S", "T", "x", "s", "s2", "t", "b", "c"};
  for (const auto& w : c.writes) {
    names.insert(sections ? w.section : (w.key ? *w.key : ""));
    // Only leading blanks are cut: " K1 " adds "K1 ". A key in the table must hold some character
    // other than a blank, or there is no position to start from.
    if (!sections && w.key)
      names.insert(std::string(w.key->c_str() + w.key->find_first_not_of(' ')));
  }
  for (const char* n : {"k", "k1", "k2", "k3", "k9", "n", "c2", "New", "a", "Missing"})
    names.insert(n);
  return names;
}

TEST(IniPlatform, WritesReadBackAlikeBothWays) {
  TempFolder dir;
  int index = 0;
  for (const auto& c : ini_cases::WriteCases()) {
    SCOPED_TRACE(c.name);
    std::wstring by_platform = dir / (L"p" + std::to_wstring(index) + L".ini");
    std::wstring by_portable = dir / (L"q" + std::to_wstring(index) + L".ini");
    ++index;
    // With an empty start neither file exists, so both writers must create theirs.
    if (!c.start.empty()) {
      WriteAll(by_platform, c.start);
      WriteAll(by_portable, c.start);
    }
    for (const auto& w : c.writes) {
      BOOL p =
          WritePrivateProfileStringA(w.section, P(w.key), P(w.value), Ansi(by_platform).c_str());
      ini_profile::Text k, v;
      if (w.key) k = *w.key;
      if (w.value) v = *w.value;
      bool q = ini_profile::WriteString(by_portable, w.section, k, v);
      EXPECT_EQ(p != 0, q);
    }
    for (const auto& section : Names(c, true)) {
      // The null entry adds the key list of each section to the reads by name.
      std::vector<std::optional<std::string>> keys = {std::nullopt};
      for (const auto& k : Names(c, false)) keys.push_back(k);
      for (const auto& key : keys) {
        SCOPED_TRACE(testing::Message() << "[" << section << "] " << (key ? *key : "(list)"));
        DWORD n1 = 0, n2 = 0, n3 = 0;
        std::string platform = PlatformRead(by_platform, section.c_str(), key, "-", 64, n1);
        EXPECT_EQ(PortableRead(by_portable, section.c_str(), key, "-", 64, n2), platform);
        // The platform also reads the portable writer's file, which shows that its bytes mean the
        // same to the platform and not just to the reader that goes with that writer.
        EXPECT_EQ(PlatformRead(by_portable, section.c_str(), key, "-", 64, n3), platform);
        EXPECT_EQ(n1, n2);
        EXPECT_EQ(n1, n3);
      }
    }
  }
}

// A section header with an empty name ("[]", "[ ]"). When it rewrites a file the
// platform here writes such a section without its header, so its keys move into
// the section before it; the portable writer keeps the file's lines as they are.
bool HasUnnamedSection(const std::string& content) {
  // Works on wide characters because in code page 936 the second byte of a character may equal [
  // or ], which a search by byte would take for a bracket.
  std::wstring w = text::FromAnsi(content);
  size_t at = 0;
  while (at <= w.size()) {
    // Either of \r and \n ends a line, so \r\n yields an extra empty line, which is passed over.
    // The last line needs no line end.
    size_t end = w.find_first_of(L"\r\n", at);
    if (end == std::wstring::npos) end = w.size();
    std::wstring line = w.substr(at, end - at);
    size_t a = line.find_first_not_of(L" \t\x1a\v\f");
    if (a != std::wstring::npos && line[a] == L'[') {
      size_t close = line.rfind(L']');
      // The last ] closes the name. For "[ ]" a is 0 and close is 2, so the one blank between them
      // is tested and the result is true; "[]x]" has the name ]x and does not count.
      if (close != std::wstring::npos && close > a &&
          line.substr(a + 1, close - a - 1).find_first_not_of(L" \t\x1a\v\f") == std::wstring::npos)
        return true;
    }
    at = end + 1;
  }
  return false;
}

// Random INI-like files of valid code page 936 text read both ways (the
// characters include double-byte ones whose second byte is "[" or "]").
TEST(IniPlatform, ArbitraryFilesReadAlike) {
  TempFolder dir;
  // Picked whole, so a double-byte character is never split and the file stays valid text.
  const char* tokens[] = {"[",     "]",     "=",  ";",    "\"",       "'",        " ",
                          "\t",    "\r",    "\n", "\x1a", "\xa1\xa1", "\xd6\xd0", "\xce\xc4",
                          "\x81[", "\x81]", "a",  "b",    "k",        "S"};
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 100; ++round) {
    std::string content;
    size_t length = next() % 160;
    for (size_t i = 0; i < length; ++i) content += tokens[next() % std::size(tokens)];
    std::wstring path = dir / (L"r" + std::to_wstring(round) + L".ini");
    WriteAll(path, content);
    // Every other file gets a few writes: the platform's on this file, the portable
    // writer's on a copy, which must then read alike.
    if (round % 2 == 1 && !HasUnnamedSection(content)) {
      std::wstring copy = dir / (L"c" + std::to_wstring(round) + L".ini");
      WriteAll(copy, content);
      const char* names[] = {"S", "", "a", "b", "k"};
      for (int w = 0; w < 3; ++w) {
        // The section comes from the first four names, so k serves as a key only.
        const char* sec = names[next() % 4];
        std::optional<std::string> key, value;
        // About one write in five has no key and removes the section; of the others about one in
        // four has no value and removes the key.
        if (next() % 5) key = names[next() % 5];
        if (key && next() % 4) value = "v" + std::to_string(next() % 10);
        BOOL p = WritePrivateProfileStringA(sec, P(key), P(value), Ansi(path).c_str());
        ini_profile::Text k, v;
        if (key) k = *key;
        if (value) v = *value;
        EXPECT_EQ(p != 0, ini_profile::WriteString(copy, sec, k, v));
      }
      // Each reader takes the file its own writer made, so a difference can come from the writers
      // or from the readers.
      for (const char* section : {"S", "", "a", "b"}) {
        for (const auto& key :
             std::vector<std::optional<std::string>>{std::nullopt, "k", "a", "b", "S", ""}) {
          DWORD n1 = 0, n2 = 0;
          std::string platform = PlatformRead(path, section, key, "d", 128, n1);
          std::string portable = PortableRead(copy, section, key, "d", 128, n2);
          EXPECT_EQ(Shown(portable), Shown(platform))
              << "after writes [" << Shown(section) << "] " << (key ? Shown(*key) : "(list)")
              << " in \"" << Shown(content) << "\"";
        }
      }
      continue;
    }
    // Both readers take the same file here. The names asked for include an open bracket, a leading
    // blank, lone quotes and double-byte characters, one of them with ] as its second byte.
    for (const char* section : {"S", "", "a", "b", "[S"}) {
      for (const auto& key : std::vector<std::optional<std::string>>{
               std::nullopt, "k", "a", "b", "S", "", " k", "ab", "\"", "'", "\xd6\xd0", "\x81]"}) {
        DWORD n1 = 0, n2 = 0;
        std::string platform = PlatformRead(path, section, key, "d", 128, n1);
        std::string portable = PortableRead(path, section, key, "d", 128, n2);
        EXPECT_EQ(Shown(portable), Shown(platform))
            << "[" << Shown(section) << "] " << (key ? Shown(*key) : "(list)") << " in \""
            << Shown(content) << "\"";
        EXPECT_EQ(n1, n2);
      }
    }
  }
}

}  // namespace
