// The platform's profile functions and the portable reader on the same files.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "foundation/ini_profile.h"
#include "foundation/text_codec.h"
#include "ini_cases.h"
#include "support/test_support.h"

using testing_support::TempFolder;
using testing_support::WriteAll;

namespace {

std::string Ansi(const std::wstring& path) { return text::ToAnsi(path); }

const char* P(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

std::string PlatformRead(const std::wstring& file, const char* section,
                         const std::optional<std::string>& key,
                         const std::optional<std::string>& def, unsigned size, DWORD& count) {
  std::string buffer(size, 'Z');
  count = GetPrivateProfileStringA(section, P(key), P(def), buffer.data(), size,
                                   Ansi(file).c_str());
  return buffer.substr(0, std::min<size_t>(count, buffer.size()));
}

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
    if (!sections && w.key) names.insert(std::string(w.key->c_str() + w.key->find_first_not_of(' ')));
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
    if (!c.start.empty()) {
      WriteAll(by_platform, c.start);
      WriteAll(by_portable, c.start);
    }
    for (const auto& w : c.writes) {
      BOOL p = WritePrivateProfileStringA(w.section, P(w.key), P(w.value),
                                          Ansi(by_platform).c_str());
      ini_profile::Text k, v;
      if (w.key) k = *w.key;
      if (w.value) v = *w.value;
      bool q = ini_profile::WriteString(by_portable, w.section, k, v);
      EXPECT_EQ(p != 0, q);
    }
    for (const auto& section : Names(c, true)) {
      std::vector<std::optional<std::string>> keys = {std::nullopt};
      for (const auto& k : Names(c, false)) keys.push_back(k);
      for (const auto& key : keys) {
        SCOPED_TRACE(testing::Message() << "[" << section << "] " << (key ? *key : "(list)"));
        DWORD n1 = 0, n2 = 0, n3 = 0;
        std::string platform = PlatformRead(by_platform, section.c_str(), key, "-", 64, n1);
        EXPECT_EQ(PortableRead(by_portable, section.c_str(), key, "-", 64, n2), platform);
        EXPECT_EQ(PlatformRead(by_portable, section.c_str(), key, "-", 64, n3), platform);
        EXPECT_EQ(n1, n2);
        EXPECT_EQ(n1, n3);
      }
    }
  }
}

}  // namespace
