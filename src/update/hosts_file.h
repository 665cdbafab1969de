// The system hosts file as a model of its entries (cHosts, cHost). The update
// check asks whether the update hosts are redirected there and removes them
// when the user agrees. Every line the model does not change is written back
// exactly as read (comments, blank and unparsed lines, duplicates, line ends).
#pragma once
#include <cstdint>
#include <functional>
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
  // A line of the file as offsets into data_ (no copy per line: blocking
  // lists run to hundreds of thousands of lines), or, once changed, its
  // fields in edits_.
  struct Line {
    uint32_t begin = 0;
    uint32_t length = 0;      // without the line end
    uint32_t end_length = 0;  // 0, 1 ("\n") or 2 ("\r\n")
    uint32_t address_begin = 0, address_length = 0;
    uint32_t names_begin = 0, names_length = 0;  // blanks and tabs between names
    uint32_t comment_begin = 0, comment_length = 0;
    bool entry = false;
    bool has_comment = false;
    bool one_name = false;   // the names part is a single name
    uint32_t name_hash = 0;  // of that name, folded: most lines are ruled out by it
    int32_t edit = -1;  // index into edits_ once changed or added
  };
  struct Edit {
    std::string address;
    std::vector<std::string> names;  // empty: the line is removed
    std::string comment;
    std::string end;
  };

  void Load();
  // Hands the bytes Update writes to sink, in pieces.
  void Emit(const std::function<void(std::string_view)>& sink) const;
  static void Parse(std::string_view data, Line& line);
  std::string_view View(uint32_t begin, uint32_t length) const {
    return std::string_view(data_).substr(begin, length);
  }
  std::vector<std::string_view> Names(const Line& line) const;
  std::string_view Address(const Line& line) const;
  std::string_view CommentOf(const Line& line) const;
  std::string_view End(const Line& line) const;
  bool Live(const Line& line) const;  // an entry not removed
  // Index of the first entry line carrying the host, nullopt when none.
  std::optional<size_t> Find(std::wstring_view host) const;
  bool Carries(const Line& line, std::string_view folded_host, uint32_t host_hash) const;
  static uint32_t FoldedHash(std::string_view bytes);
  Edit& EditOf(Line& line);
  std::string NewLineEnd() const;

  std::wstring path_;
  std::string data_;  // the file as read, code page 936 bytes
  std::vector<Line> lines_;
  std::vector<Edit> edits_;
  bool readable_ = true;  // false: the file could not be read whole, so it is never rewritten
};
