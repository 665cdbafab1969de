// Mail message files: the parser that splits a saved message into its decoded
// parts (cMIME::Parse), and the writer of the threat report mail file
// (cMIME::BuildAndSaveEML). Each parse uses only the object's own state, so
// every mail being scanned wants its own cMIME.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class cAttachment {
 public:
  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring v) { name_ = std::move(v); }
  std::vector<uint8_t> Content() const { return content_; }
  void SetContent(std::vector<uint8_t> v) { content_ = std::move(v); }
  // 0 a text part, 1 any other part.
  int32_t ContentType() const { return content_type_; }
  void SetContentType(int32_t v) { content_type_ = v; }
  // 0 none recognised, 1 base64, 2 uuencode, 3 quoted-printable.
  int32_t ContentEncoding() const { return content_encoding_; }
  void SetContentEncoding(int32_t v) { content_encoding_ = v; }

 private:
  std::wstring name_;
  std::vector<uint8_t> content_;
  int32_t content_type_ = 1;
  int32_t content_encoding_ = 0;
};

class cMIME {
 public:
  static constexpr size_t kBase64BlockSize = 11400;  // 200 lines of 76 characters

  int32_t EncodeType() const { return encode_type_; }
  void SetEncodeType(int32_t v) { encode_type_ = v; }
  const std::wstring& Boundary() const { return boundary_; }
  void SetBoundary(std::wstring_view v);
  const std::wstring& FromAddress() const { return from_address_; }
  void SetFromAddress(std::wstring_view v);
  const std::wstring& FromDisplayName() const { return from_display_name_; }
  void SetFromDisplayName(std::wstring_view v);
  const std::wstring& ToAddress() const { return to_address_; }
  void SetToAddress(std::wstring_view v);
  const std::wstring& ToDisplayName() const { return to_display_name_; }
  void SetToDisplayName(std::wstring_view v);
  const std::wstring& Subject() const { return subject_; }
  void SetSubject(std::wstring v) { subject_ = std::move(v); }
  const std::wstring& Message() const { return message_; }
  void SetMessage(std::wstring v) { message_ = std::move(v); }
  // Paths of the files to attach, each ended by "|".
  const std::wstring& Attachments() const { return attachments_; }
  void SetAttachments(std::wstring v) { attachments_ = std::move(v); }
  // The parts of the last parse in file order; part i has the key i + 1.
  // A message that is no multipart but carries a file (its head names a
  // type other than text, a file name or base64) is one part: its body.
  const std::vector<cAttachment>& AttachmentContents() const { return parts_; }
  // Files uuencoded inside a text part or a plain message follow that part,
  // each a part of its own (named by its "begin" line).
  // True when the last parse left content undecoded (a uuencoded part without
  // its "begin" line, a malformed quoted-printable body, multiparts nested
  // deeper than walked):
  // a scan of its parts has not seen the whole mail.
  bool PartlyRead() const { return partly_read_; }

  bool Parse(std::wstring_view path);
  // The same for a message already in memory (one message of a mailbox).
  bool ParseBytes(std::string_view raw);
  // The messages of a mailbox file ("From " envelope lines): each message's
  // bytes after its envelope line, as begin and end offsets into raw. Empty
  // when raw is no mailbox.
  static std::vector<std::pair<size_t, size_t>> MailboxMessages(std::string_view raw);
  static void ParseKeyValue(std::wstring_view line, std::wstring& key, std::wstring& value,
                            std::wstring_view separator);
  // Writes the report mail to path (replacing it only once it is whole):
  // the subject and non-ASCII attachment names as encoded words (RFC 2047,
  // names also as RFC 2231 parameters), the current date, the body as 8-bit
  // gb2312 text, and each attachment streamed through a bounded buffer as
  // application/octet-stream in base64.
  bool BuildAndSaveEML(std::wstring_view path);
  // The same mail as text; with a path the file is written and "x" answers.
  std::wstring BuildEML(std::wstring_view path);
  // The Date line's value for a time in seconds since 1970 (UTC):
  // "Mon, 14 Dec 2026 10:33:32 +0000".
  static std::string MailDate(int64_t seconds);
  // The header value of a text: as it is when printable ASCII, else encoded
  // words of at most 75 characters in charset (gb2312: the ANSI bytes;
  // utf-8), folded by CR LF and a blank.
  static std::string EncodedWords(std::wstring_view text, std::string_view charset);
  // An RFC 2231 parameter value: "utf-8''" and the UTF-8 bytes, %XX escaped.
  static std::string ExtendedParameter(std::wstring_view text);
  std::wstring EnHexFileEx(std::wstring_view path);
  static std::wstring EnHexEx2(const std::vector<uint8_t>& bytes);

  static std::wstring DecodeMIMEText(std::wstring& text);
  static bool DecodeQPBytes(std::wstring_view text, std::vector<uint8_t>& out);
  static std::wstring DecodeQPText(std::wstring_view text);
  static std::vector<uint8_t> EncodeBase64Byte(std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> DecodeBase64(std::wstring& text);
  static std::wstring DecodeBase64String(std::wstring_view text);
  static std::wstring EncodeBase64String(std::wstring_view text);
  static std::wstring UUEncodeString(std::wstring_view text);

 private:
  // Multiparts inside multiparts are walked this many levels deep.
  static constexpr int kMaxNesting = 8;
  bool ParseMailbox(const std::string& raw);
  // Forgets the last message's fields and parts.
  void Reset();
  // The head's Subject, To and From as written, decoded once the parse ends.
  struct HeadTexts;
  bool ParseText(const std::string& raw, int depth);
  bool ParseLines(const std::string& raw, int depth, HeadTexts& head);
  struct LineWalk;
  struct Sink;
  bool BuildPieces(Sink& sink);
  void WriteAttachment(Sink& sink, std::wstring_view file) const;

  int32_t encode_type_ = 0;
  std::wstring boundary_, from_address_, from_display_name_, to_address_, to_display_name_;
  std::wstring subject_, message_, attachments_;
  std::string content_type_value_;  // the message's Content-Type, kept across folded lines
  std::vector<cAttachment> parts_;
  bool partly_read_ = false;
};

// Byte-level codecs shared by the parser and the writer.
namespace mime_codec {
std::vector<uint8_t> DecodeBase64(std::string_view text);
// A part's base64 body as mail readers decode it: characters outside the
// alphabet (blanks, line breaks, stray marks) are passed over, and padding
// that completes a group ends the data.
std::vector<uint8_t> DecodeBase64Body(std::string_view text);
// Quoted-printable; false when malformed (out then holds the bytes decoded so far).
bool DecodeQP(std::string_view text, std::vector<uint8_t>& out);
// One uuencoded file: "begin <mode> <name>", its data lines, "end".
struct UUFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
// Every uuencoded file of a text, in order, as mail readers find them in a
// text part or a plain message: a block ends at its "end" line or at the
// first line that is no data line.
std::vector<UUFile> FindUUFiles(std::string_view text);
}  // namespace mime_codec
