// INI files and the answers the platform's ANSI profile read gives on them
// (recorded from the Windows build's platform functions and checked there live;
// the portable reader must give the same).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ini_cases {

// One read and its recorded answer. For a value, count leaves out the closing NUL: key2 read into
// 4 bytes gives "quo" and 3. For a key list it takes in the NUL after each name but not the extra
// one that ends the list, so "t\0u\0" counts 4.
struct Query {
  const char* section;
  std::optional<std::string> key;  // nullopt: list the key names
  std::optional<std::string> def;  // nullopt: no default
  unsigned size;
  // A std::string, since a key list has NULs inside; such answers need the s suffix on the
  // literal, or the text would stop at the first name.
  std::string expected;  // the buffer up to the count
  unsigned count;
};

struct File {
  const char* name;
  std::string content;
  std::vector<Query> queries;
};

inline std::vector<File> Files() {
  using std::nullopt;
  using namespace std::string_literals;
  // In "layout" the first match wins: key1 gives v1 although dup and sec follow. A header runs to
  // its last ], so [V]x] is named V]x, while [U has no ] and is no header, which puts u into T.
  // Blanks around a section name are ignored for a value but not for a key list: " S " lists
  // nothing and gives the default. A list cut short leaves room for two NULs, so 10 bytes hold 8;
  // a cut value leaves room for one.
  return {
      {"layout",
       "top=1\r\n[ Sp ]\r\nk=sp\r\n[S]\r\n  Key1 =  v1  \r\nkey2=\"quoted\"\r\nkey3='q'x\r\n"
       "noeq\r\n;comment=1\r\nempty=\r\nkey1=dup\r\nq1=\"\r\nq2=\"abc\r\n[s]\r\nkey4=second\r\n"
       "key1=sec\r\n[T]junk\r\nt=1\r\n[U\r\nu=1\r\n[V]x]\r\nv=1\r\nlast=noeol",
       {
           {"S", "key1", nullopt, 64, "v1", 2},
           {" s ", "  KEY1 ", "d", 64, "v1", 2},
           {"S", "key2", nullopt, 64, "quoted", 6},
           {"S", "key3", nullopt, 64, "'q'x", 4},
           {"S", "noeq", "def", 64, "def", 3},
           {"S", ";comment", "def", 64, "1", 1},
           {"S", "empty", "def", 64, "", 0},
           {"S", "key4", "def", 64, "def", 3},  // only the first [S] counts
           {"Sp", "k", "d", 64, "sp", 2},
           {" Sp ", "k", "d", 64, "sp", 2},
           {"S", "q1", "d", 64, "\"", 1},
           {"S", "q2", "d", 64, "\"abc", 4},
           {"T", "t", "d", 64, "1", 1},
           {"T]junk", "t", "d", 64, "d", 1},
           {"U", "u", "d", 64, "d", 1},
           {"V]x", "v", "d", 64, "1", 1},
           {"", "top", "d", 64, "1", 1},
           {"S", "missing", "dd  ", 64, "dd", 2},
           {"S", "missing", "\"qd\"", 64, "qd", 2},
           {"S", "missing", "  ", 64, " ", 1},
           {"S", "", "d", 64, "d", 1},
           {"V]x", "last", "d", 64, "noeol", 5},
           {"S", nullopt, "dflt", 64, "Key1\0key2\0key3\0empty\0key1\0q1\0q2\0"s, 32},
           {"s", nullopt, "dflt", 64, "Key1\0key2\0key3\0empty\0key1\0q1\0q2\0"s, 32},
           {" S ", nullopt, "dflt", 64, "dflt", 4},
           {"Nope", nullopt, "dflt", 64, "dflt", 4},
           {"T", nullopt, "", 64, "t\0u\0"s, 4},
           {"", nullopt, "", 64, "top\0"s, 4},
           {"S", nullopt, "", 10, "Key1\0key"s, 8},
           {"S", nullopt, "", 3, "K", 1},
           {"S", nullopt, "", 2, "", 0},
           {"S", "key2", "", 4, "quo", 3},
           {"S", "key2", "", 7, "quote", 5},
           {"S", "key2", "", 8, "quoted", 6},
           {"S", "key1", "", 2, "v", 1},
           {"S", "key1", "", 1, "", 0},
       }},
      {"spacing",
       "\t[S]  \r\n a b = 1 \r\n=v\r\n \t \r\nx=a=b\r\ntab\t=\tT\t\r\nlf=1\nlf2=2\rcr=3\r\n"
       "\x1a z=4\r\n\xd6\xd0=\xce\xc4\r\n\xd6\xd0\xce\xc4=\xb1\xea\xd7\xbc\xd6\xd0\xce\xc4\r\n"
       "qq=\"a\"\r\nsq='b'\r\n",
       {
           {"S", "a b", "d", 64, "1", 1},
           {"S", "x", "d", 64, "a=b", 3},
           {"S", "tab", "d", 64, "T", 1},
           {"S", "lf", "d", 64, "1", 1},
           {"S", "lf2", "d", 64, "2", 1},
           {"S", "cr", "d", 64, "3", 1},
           {"S", "z", "d", 64, "4", 1},
           {"S", "\xd6\xd0", "d", 64, "\xce\xc4", 2},
           {"S", "\xd6\xd0\xce\xc4", "d", 64, "\xb1\xea\xd7\xbc\xd6\xd0\xce\xc4", 8},
           {"S", "\xd6\xd0\xce\xc4", "d", 5, "\xb1\xea\xd7\xbc", 4},
           {"S", "qq", "d", 64, "a", 1},
           {"S", "qq", "d", 3, "a", 1},
           {"S", "qq", "d", 2, "", 0},
           {"S", "sq", "d", 64, "b", 1},
           {"S", nullopt, "", 64,
            "a b\0\0x\0tab\0lf\0lf2\0cr\0z\0\xd6\xd0\0\xd6\xd0\xce\xc4\0qq\0sq\0"s, 37},
       }},
  };
}

// Write sequences: (section, key or null, value or null). After each sequence the
// same queries read alike from a file written by the platform and one written by
// the portable writer.
struct Write {
  // One call to the writer. A null value removes the key, and a null key removes the whole
  // section.
  const char* section;
  std::optional<std::string> key;
  std::optional<std::string> value;
};

struct WriteCase {
  const char* name;
  // Empty means that no file is written first, so the first write has to create it.
  std::string start;
  std::vector<Write> writes;
};

inline std::vector<WriteCase> WriteCases() {
  using std::nullopt;
  // In "edits" [A] and [a] are one name, as case is ignored, so writes and deletes meet a repeated
  // section. Its last line has no line end, so a key added to [C] must not run into c=3. "blank
  // tail" adds a key to a section that ends in blank lines and one to a section without keys.
  return {
      {"edits",
       "; head\r\n[A]\r\nk1=1\r\n\r\n[B]\r\nb=2\r\n[a]\r\nk9=9\r\n[C]\r\nc=3",
       {{"A", "k2", "  two  "},
        {" a ", " K1 ", "one"},
        {"New", "n", "x"},
        {"a", "k9", nullopt},
        {"a", nullopt, nullopt},
        {"C", "c2", ""},
        {"Missing", "k", nullopt},
        {"Missing", nullopt, nullopt},
        {"A", "k1", "one"},
        {"", "t", "top"},
        {"A", "k3", "\"q\""},
        {"\xd6\xd0\xce\xc4", "\xbc\xfc", "\xd6\xb5"}}},
      {"fresh", "", {{"S", "k", "v"}, {"S", "k2", "v2"}, {"S", "k", nullopt}, {"T", "t", "1"}}},
      {"blank tail", "x=1\r\n[S]\r\ns=1\r\n\r\n\r\n[T]\r\n", {{"S", "s2", "2"}, {"T", "t", "2"}}},
  };
}

}  // namespace ini_cases
