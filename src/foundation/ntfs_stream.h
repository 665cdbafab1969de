// NTFS alternate data streams (basNTFSStream): listing, reading, writing,
// creating and deleting the named streams of files and folders. A stream is
// addressed as the file's path, ":" and the stream name (C:\a.txt:hidden).
//
// The two listings parse buffers the platform fills from the file system; the
// parsers are plain byte work (bounded reads, names of any length), and the
// platform calls sit behind IStreamPlatform so the listing logic runs in tests
// on file systems without named streams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_view.h"

// One listed stream.
class cNTFSStreamData {
 public:
  std::wstring strFile;       // the file or folder that holds the stream, as passed to the listing
  std::wstring strName;       // the stream name with its leading ":"
  int32_t lngSize = 0;        // low 32 bits of the stream's size
  uint32_t udeType = 0;       // backup stream kind (backup listing only)
  uint32_t udeAtrribute = 0;  // backup stream attributes (backup listing only)
};

namespace basNTFSStream {

using Bytes = std::vector<uint8_t>;

// Volume flag: the file system supports named streams.
constexpr uint32_t kNamedStreams = 0x40000;

// The stream-information query of one open file.
class IStreamInfoQuery {
 public:
  enum class Status { kOk, kBufferTooSmall, kFailed };
  virtual ~IStreamInfoQuery() = default;
  // Fills the buffer; filled is the count of bytes written when kOk.
  virtual Status Query(Bytes& buffer, size_t& filled) = 0;
};

// The backup-read side of one open file or folder: stream headers, names and data in order.
class IBackupReader {
 public:
  virtual ~IBackupReader() = default;
  // Reads up to size bytes; the count read, 0 at the end or on failure.
  virtual size_t Read(uint8_t* buffer, size_t size) = 0;
  // Skips forward inside the current stream's data; the count of bytes skipped.
  virtual uint64_t Seek(uint64_t bytes) = 0;
};

// A backup reader over bytes in memory (a whole backup buffer).
class MemoryBackupReader : public IBackupReader {
 public:
  explicit MemoryBackupReader(ByteView bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* buffer, size_t size) override;
  uint64_t Seek(uint64_t bytes) override;

 private:
  ByteView bytes_;
  size_t pos_ = 0;
};

class IStreamPlatform {
 public:
  virtual ~IStreamPlatform() = default;
  // nullptr when the file or folder cannot be opened.
  virtual std::unique_ptr<IStreamInfoQuery> OpenStreamInfo(const std::wstring& path) = 0;
  virtual std::unique_ptr<IBackupReader> OpenBackup(const std::wstring& path) = 0;
  // The whole content of a file or stream; nothing when it cannot be opened or read.
  virtual std::optional<Bytes> ReadAll(const std::wstring& path) = 0;
  // The first max bytes of a file or stream (all of a shorter one); a
  // platform that can should read no more than that.
  virtual std::optional<Bytes> ReadHead(const std::wstring& path, size_t max) {
    auto all = ReadAll(path);
    if (all && all->size() > max) all->resize(max);
    return all;
  }
  // Opens the exact file or stream (made when missing) and makes the bytes its
  // whole content; on failure false with the platform's error number.
  virtual bool WriteAll(const std::wstring& path, const Bytes& data, int32_t& error) = 0;
  virtual bool CanOpen(const std::wstring& path) = 0;
  virtual bool Remove(const std::wstring& path) = 0;
  virtual bool CreateNew(const std::wstring& path) = 0;
  // The volume's file-system flags; nothing when the volume cannot be asked.
  virtual std::optional<uint32_t> VolumeFlags(const std::wstring& root) = 0;
};

IStreamPlatform& SystemPlatform();
IStreamPlatform& Platform();

// Puts a stand-in platform in place for the object's lifetime (tests).
class ScopedPlatform {
 public:
  explicit ScopedPlatform(IStreamPlatform& p);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  IStreamPlatform* previous_;
};

// Parsers of the platform's buffers.
std::vector<cNTFSStreamData> ParseStreamInformation(ByteView buffer, const std::wstring& path);
std::vector<cNTFSStreamData> EnumStreamsFrom(IBackupReader& reader, const std::wstring& path);

// Named streams of a file from the stream-information query; names keep their
// type (":hidden:$DATA"); the main data and ":encryptable:$DATA" are left out.
std::vector<cNTFSStreamData> QueryStreamNames(const std::wstring& path);
// Named streams of a file or folder from its backup stream headers; names
// without the ":$DATA" type (":hidden").
std::vector<cNTFSStreamData> EnumStreams(const std::wstring& path);
// The whole content of a file or stream; False (and empty content) when it
// cannot be opened or read. An empty stream gives True and empty content.
bool ReadStreamData(const std::wstring& path, Bytes& data);
// The same for the first max bytes only (a preview of a large stream).
bool ReadStreamHead(const std::wstring& path, size_t max, Bytes& data);
// Makes the bytes the whole content of the file or stream, writing the exact
// target (the file holding a stream is never deleted). A failed write is
// raised to the caller as errors::KorvantaError.
bool SaveStreamData(const std::wstring& path, const Bytes& data);
// True for one stream of a file named plainly: ":name" or ":name:$DATA", the
// name not empty and holding no path separator, no further ":", no ".." and no
// control character. A name read from a stored record is acted on only then.
bool IsPlainStreamName(std::wstring_view name);
bool CanOpenStream(const std::wstring& path);
bool RemoveStream(const std::wstring& path);
// True when a new empty file or stream was made.
bool CreateEmptyStream(const std::wstring& path);
std::wstring GetStreamTypeName(uint32_t kind);
bool SupportsNamedStreams(const std::wstring& root);

// A member of the file-operations object (cFileFuncs.CopyNTFSStreams): copies
// every alternate stream of the source to the same-named stream of the target.
// False only for a source that is not a local path; streams that cannot be
// read or written are skipped.
bool CopyNTFSStreams(const std::wstring& source, const std::wstring& target);

}  // namespace basNTFSStream
