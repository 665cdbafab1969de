/*
 * Digests byte blocks, texts and files through a platform provider and returns the result as text.
 * The order is CreateHash, one of the HashDigest calls, GetDigestedData, then DestroyHash, which
 * also discards the digest; HashDigestFileData and HashDigestTextData run that whole sequence.
 * state_ guards the order, while digest_ and digested_ carry the result from one step to the next.
 * Failures are logged rather than thrown to the caller, and last_condition_ remembers the latest
 * one so that a catch block can pick its log text.
 */
#include "foundation/md5x.h"

#include <algorithm>

#include "foundation/error_log.h"
#include "foundation/md5.h"
#include "foundation/md5x_provider.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace {

// Log entries of this class are forced only while running inside the
// development environment, which a built program never is.
constexpr bool kForceLog = false;

// Bytes read per step when hashing a file, indexed by the speed value: speed 5 reads 30000 at a
// time.
constexpr int32_t kBlockSizes[16] = {1000,   2000,    4000,    8000,   16000,  30000,
                                     40000,  50000,   60000,   80000,  100000, 200000,
                                     500000, 1000000, 2000000, 5000000};

// Indexed by the value given to SetAlgorithm, so the order must follow the hash constants from
// kHashMD2 to kHashSHA1.
constexpr uint32_t kAlgorithmIds[4] = {kAlgIdMD2, kAlgIdMD4, kAlgIdMD5, kAlgIdSHA1};

void Log(const std::wstring& tag, bool force = kForceLog) {
  basCoreEngine::WriteErrorLog(tag, force);
}

// A condition of the class: recorded as the error being handled, then logged.
void LogCondition(const wchar_t* tag, int32_t number, const std::wstring& description) {
  errors::SetError(number, description);
  Log(tag);
}

// The log text of an unexpected failure after the last logged condition.
const wchar_t* ConditionText(const std::wstring& c) {
  if (c == L"ERROR_NO_DIGEST") return L"Error digesting data";
  if (c == L"ERROR_NO_HASH_DATA") return L"Error getting/setting digested data";
  if (c == L"ERROR_NO_READ") return L"Error reading data";
  if (c == L"ERROR_IS_DIR") return L"EzCryptApi does not digest directories";
  if (c == L"ERROR_NO_HASH_CREATE") return L"Hash object has not been created yet";
  if (c == L"ERROR_NOTHING_DIGESTED") return L"Nothing has been digested yet";
  return nullptr;
}

// Must be called from inside a catch block, because it records the exception currently being
// handled.
void LogUnexpected(const wchar_t* tag, const std::wstring& condition) {
  errors::SetErrorFromCurrentException();
  const wchar_t* text = ConditionText(condition);
  if (text) {
    Log(std::wstring(tag) + L" " + text);
  } else {
    Log(tag);
    Log(tag);
  }
}

}  // namespace

cMD5X::cMD5X() : algorithm_id_(kAlgIdMD5), provider_(std::make_unique<Provider>()) {}

// Does nothing further when the hash was already destroyed, since DestroyHash acts only in the
// ready state.
cMD5X::~cMD5X() { DestroyHash(); }

// Takes effect at the next CreateHash, which is where algorithm_id_ is read; an existing hash
// object keeps its algorithm. An unknown value leaves algorithm_id_ as it was.
void cMD5X::SetAlgorithm(int32_t value) {
  algorithm_ = value;
  if (value >= kHashMD2 && value <= kHashSHA1) {
    algorithm_id_ = kAlgorithmIds[value];
  } else {
    errors::SetError(errors::kInvalidCall, L"unknown hash algorithm");
    Log(L"(Hash.Algorithm)=" + std::to_wstring(value), false);
  }
}

// Changes only how much of a file is read at once, not the digest. A value outside the range keeps
// the previous speed and block size.
void cMD5X::SetSpeed(int32_t value) {
  if (value < 0 || value > 15) {
    errors::SetError(errors::kInvalidCall, L"speed outside 0 to 15");
    Log(L"(Hash.Speed), Illegal Speed=" + std::to_wstring(value));
    return;
  }
  speed_ = value;
  block_size_ = kBlockSizes[value];
}

void cMD5X::CreateHash() {
  try {
    // Releases the earlier object first, which also drops its digest, so a digest must be fetched
    // before the next CreateHash.
    if (state_ == kReady) DestroyHash();
    if (!provider_->CreateHashObject(algorithm_id_)) {
      last_condition_ = L"ERROR_NO_HASH_CREATE";
      LogCondition(L"(CreateHash), ERROR_NO_HASH_CREATE", errors::kObjectMissing,
                   L"the cryptographic provider refused to create a hash object");
    }
    // Even a refused object moves on: every later step then fails and logs,
    // and the digest read out is the empty text.
    state_ = kReady;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    if (last_condition_ == L"ERROR_NO_HASH_CREATE") {
      Log(L"(CreateHash) Unable to initialize Hash object");
    } else {
      Log(L"(CreateHash)");
      Log(L"(CreateHash)");
    }
  }
}

void cMD5X::ReadBackDigest(const wchar_t* no_data_tag) {
  digest_ = provider_->ReadDigest();
  // 20 bytes is the length of a SHA-1 digest, the longest of the four algorithms; an MD5 digest
  // has 16.
  if (digest_.size() > 20) digest_.resize(20);
  if (digest_.empty()) {
    last_condition_ = L"ERROR_NO_HASH_DATA";
    LogCondition(no_data_tag, errors::kObjectMissing, L"no digest value");
  }
}

void cMD5X::HashDigestBytes(const std::vector<uint8_t>& bytes) {
  HashDigestBytes(bytes.data(), bytes.size());
}

void cMD5X::HashDigestBytes(const void* data, size_t size) {
  // A call made while another digest is under way returns without touching that digest's results.
  if (state_ == kDigesting) return;
  // The old result is dropped before anything can fail, so a failed call cannot hand out the
  // digest of earlier data.
  digested_ = false;
  digest_.clear();
  last_condition_.clear();
  if (state_ != kReady) {
    LogCondition(L"(HashDigestBytes) Hash Object has not been created yet", errors::kObjectMissing,
                 L"no hash object");
    return;
  }
  state_ = kDigesting;
  try {
    if (!provider_->HashData(static_cast<const uint8_t*>(data), size)) {
      last_condition_ = L"ERROR_NO_DIGEST";
      LogCondition(L"(HashDigestBytes) ERROR_NO_DIGEST", errors::kInvalidCall,
                   L"the provider refused the data");
    }
    ReadBackDigest(L"(HashDigestBytes) ERROR_NO_HASH_DATA");
    digested_ = true;
  } catch (...) {
    LogUnexpected(L"(HashDigestBytes)", last_condition_);
  }
  // Reached after an exception as well; otherwise the object would stay in the digesting state and
  // ignore later calls.
  state_ = kReady;
}

// An empty text is hashed as a single zero byte, so its digest differs from that of a message of
// no bytes. Other texts are hashed in their ANSI form, not as wide characters.
void cMD5X::HashDigestText(const std::wstring& text) {
  std::string bytes = text.empty() ? std::string(1, '\0') : text::ToAnsi(text);
  HashDigestBytes(bytes.data(), bytes.size());
}

// Expects HashDigestFile to have cleared digest_ and digested_, so each early return here leaves
// no digest to read.
void cMD5X::HashFileBlocks(const std::wstring& path) {
  if (os::FolderExists(path) || !os::FileExists(path)) {
    last_condition_ = L"ERROR_IS_DIR";
    LogCondition(L"(HashDigestFile) ERROR_IS_DIR", errors::kPathAccess, path);
    // Only a folder stops here. A missing path goes on to the open below, whose failure is logged
    // as ERROR_NO_FILE_OPEN.
    if (os::FolderExists(path)) return;
  }
  os::ReadOnlyFile file(path);
  if (!file.IsOpen()) {
    last_condition_ = L"ERROR_NO_FILE_OPEN";
    LogCondition(L"(HashDigestFile) ERROR_NO_FILE_OPEN", errors::kFileNotFound, path);
    return;  // nothing is digested: the digest read out is ""
  }
  // Streamed in blocks of the chosen size through one reused buffer, with a
  // 64-bit length, so files of any size are digested in bounded memory.
  const uint64_t length = file.Size();
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(length, block_size_)));
  // With 70000 bytes and a block size of 30000 the reads are 30000, 30000 and 10000. An empty file
  // skips the loop and gets the digest of no data.
  for (uint64_t offset = 0; offset < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(length - offset, block.size()));
    size_t got = file.ReadAt(offset, block.data(), want);
    if (got > 0 && !provider_->HashData(block.data(), got)) {
      last_condition_ = L"ERROR_NO_DIGEST";
      LogCondition(L"(HashDigestFile) ERROR_NO_DIGEST", errors::kInvalidCall,
                   L"the provider refused the data");
      return;
    }
    // Catches a read of zero bytes too, so the loop cannot stay at one offset for ever, as when
    // the file shrinks while it is being read.
    if (got < want) {
      // Only bytes actually read were hashed, and a short file has no digest.
      last_condition_ = L"ERROR_NO_READ";
      LogCondition(L"(HashDigestFile) ERROR_NO_READ", errors::kDeviceIO, path);
      return;
    }
    offset += got;
  }
  file.Close();
  ReadBackDigest(L"(HashDigestFile) ERROR_NO_HASH_DATA");
  digested_ = !digest_.empty();
}

void cMD5X::HashDigestFile(const std::wstring& path) {
  if (state_ == kDigesting) return;
  digested_ = false;
  digest_.clear();
  last_condition_.clear();
  if (state_ != kReady) {
    LogCondition(L"(HashDigestFile) Hash Object has not been created yet", errors::kObjectMissing,
                 L"no hash object");
    return;
  }
  state_ = kDigesting;
  try {
    HashFileBlocks(path);
  } catch (...) {
    // Discards whatever was read out before the exception, so that GetDigestedData gives an empty
    // text.
    digested_ = false;
    digest_.clear();
    LogUnexpected(L"(HashDigestFile)", last_condition_);
  }
  state_ = kReady;
}

// The checks only log and let the call continue. The returned text depends on digest_ and format:
// an empty digest or an unknown format gives an empty text.
std::wstring cMD5X::GetDigestedData(int32_t format) {
  try {
    if (format < kDigestHex || format > kDigestChars) {
      last_condition_ = L"ERROR_ILLEGAL_PROPERTY";
      LogCondition(L"(HashDigestFile) ERROR_ILLEGAL_PROPERTY", errors::kInvalidCall,
                   L"unknown digest format");
    }
    if (state_ == kNoHash) {
      last_condition_ = L"ERROR_NO_HASH_CREATE";
      LogCondition(L"(HashDigestFile) ERROR_NO_HASH_CREATE", errors::kObjectMissing,
                   L"no hash object");
    }
    if (digest_.empty() || !digested_) {
      last_condition_ = L"ERROR_NOTHING_DIGESTED";
      LogCondition(L"(HashDigestFile) ERROR_NOTHING_DIGESTED", errors::kObjectMissing,
                   L"nothing digested");
    }
    if (digest_.empty()) return L"";
    switch (format) {
      case kDigestHex:
        return hashing::HexUpper(digest_.data(), digest_.size());
      case kDigestDecimal: {
        std::wstring out;
        // Numbers are joined without padding or separator, so the bytes 5 and 171 give "5171".
        for (uint8_t b : digest_) out += std::to_wstring(b);
        return out;
      }
      case kDigestChars: {
        std::wstring out;
        // Converting one byte at a time keeps a lead byte of a double-byte code page from joining
        // with the byte after it.
        for (uint8_t b : digest_) out += text::FromAnsi(std::string(1, static_cast<char>(b)));
        return out;
      }
      default:
        return L"";
    }
  } catch (...) {
    LogUnexpected(L"(HashDigestFile)", last_condition_);
    return L"";
  }
}

void cMD5X::DestroyHash() {
  try {
    // Makes repeated calls harmless, and leaves the object alone while a digest is under way.
    if (state_ != kReady) return;
    if (!provider_->DestroyHashObject()) {
      LogCondition(L"(DestroyHash) ERROR_NO_HASH_CREATE", errors::kObjectMissing,
                   L"the provider refused to release the hash object");
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(DestroyHash)", kForceLog);
  }
  // Runs even when the provider refused or threw, so the object always counts as gone and
  // CreateHash can start afresh.
  state_ = kNoHash;
  digested_ = false;
  digest_.clear();
}

std::wstring cMD5X::HashDigestFileData(const std::wstring& path) {
  try {
    CreateHash();
    HashDigestFile(path);
    // The text has to be copied out before DestroyHash clears the digest. A file that cannot be
    // read in full gives an empty text, so callers should test for that before comparing.
    std::wstring out = GetDigestedData(kDigestHex);
    DestroyHash();
    return out;
  } catch (...) {
    DestroyHash();
    return L"";
  }
}

std::wstring cMD5X::HashDigestTextData(const std::wstring& text) {
  CreateHash();
  HashDigestText(text);
  std::wstring out = GetDigestedData(kDigestHex);
  DestroyHash();
  return out;
}
