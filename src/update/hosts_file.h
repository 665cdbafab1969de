// The system hosts file as a model of its entries (cHosts, cHost). The update
// check asks whether the update hosts are redirected there and removes them
// when the user agrees. Every line the model does not change is written back
// exactly as read (comments, blank and unparsed lines, duplicates, line ends).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cHost {
  std::wstring hostname;  // every name of the line, one blank between them
  std::wstring ipaddress;
  std::wstring Comment;  // after the first "#", without it; empty when none
};

class cHosts {
 public:
  // The system's hosts file (system folder + "\drivers\etc\hosts"; Windows
  // folder + "\hosts" on the 9x family).
  cHosts();
  // Another file in the same format.
  explicit cHosts(std::wstring path);

  static std::wstring SystemHostsPath();

  const std::wstring& Path() const { return path_; }
  // Entries are found by their whole host name text or by any one of its
  // names, without regard to case.
  std::wstring ipaddress(std::wstring_view host) const;
  // A changed address is written at once (Update); the same address does
  // nothing; an unknown host is added and written.
  bool SetIpaddress(std::wstring_view host, std::wstring_view address);
  std::wstring GetComment(int32_t) const { return {}; }
  std::wstring Comment(std::wstring_view host) const;
  int32_t Count() const;
  // The entries in file order, then those added; a host name already given by
  // an earlier line is not repeated.
  std::vector<cHost> NewEnum() const;
  // False when the host exists or the address fails the address test. Memory only.
  bool Add(std::wstring_view host, std::wstring_view address, std::wstring_view comment);
  // Removes the name from every line that carries it (the line when no name is
  // left). False when no line carries it. Memory only.
  bool Remove(std::wstring_view host);
  bool Exists(std::wstring_view host) const;
  // Writes the file through a temporary file beside it, keeping its
  // attributes; a failure leaves the old file and answers false.
  bool Update();

  // The bytes Update writes.
  std::string FileBytes() const;

  // Address test: exactly three "." and only digits besides them.
  static bool IsAddress(std::string_view address);

 private:
  struct Line {
    std::string raw;  // the line as read, line end included
    std::string end;  // its line end ("\r\n", "\n" or none)
    bool entry = false;
    bool changed = false;  // written from the fields below, not raw
    std::string address;
    std::vector<std::string> names;  // code page 936 bytes
    std::vector<std::string> folded;  // the names with ASCII letters lowered
    std::string comment;
    bool has_comment = false;
  };

  void Load();
  static void Parse(Line& line, std::string_view text);
  // Index of the first entry line carrying the host, nullopt when none.
  std::optional<size_t> Find(std::wstring_view host) const;
  static bool Carries(const Line& line, const std::string& folded_host, const std::string& whole);
  std::string NewLineEnd() const;

  std::wstring path_;
  std::vector<Line> lines_;
};
