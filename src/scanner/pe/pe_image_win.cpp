#include <windows.h>
// imagehlp.h needs the types of windows.h
#include <imagehlp.h>

#include <mutex>

#include "foundation/text_codec.h"
#include "scanner/pe/pe_image.h"

namespace {

// The image-help library is single-threaded: scans on several threads (the
// headless scan's workers) call it one at a time.
std::mutex& ImageHelpLock() {
  static std::mutex lock;
  return lock;
}

// The image-help mapping. Every address the library returns is turned into an
// offset and checked against the mapped file size before anything reads it.
class cImageHelpMap : public cPEImageMap {
 public:
  ~cImageHelpMap() override { Unmap(); }

  bool Map(const std::wstring& path) override {
    Unmap();
    std::string ansi = text::ToAnsi(path);
    LOADED_IMAGE image{};
    std::lock_guard<std::mutex> hold(ImageHelpLock());
    // No DLL search path, treated as a DLL, read-only.
    if (!MapAndLoad(ansi.c_str(), nullptr, &image, TRUE, TRUE)) return false;
    image_ = image;
    mapped_ = true;
    return true;
  }

  void Unmap() override {
    if (!mapped_) return;
    std::lock_guard<std::mutex> hold(ImageHelpLock());
    UnMapAndLoad(&image_);
    image_ = LOADED_IMAGE{};
    mapped_ = false;
  }

  bool IsMapped() const override { return mapped_; }

  ByteView View() const override {
    if (!mapped_) return {};
    return ByteView(reinterpret_cast<const uint8_t*>(image_.MappedAddress), image_.SizeOfImage);
  }

  std::optional<uint64_t> DirectoryEntryToData(int index, uint32_t& size) const override {
    size = 0;
    if (!mapped_ || !HeadersFit()) return std::nullopt;
    ULONG claimed = 0;
    std::lock_guard<std::mutex> hold(ImageHelpLock());
    void* p = ImageDirectoryEntryToData(image_.MappedAddress, FALSE, static_cast<USHORT>(index),
                                        &claimed);
    auto off = ToOffset(p);
    if (off) size = claimed;
    return off;
  }

  std::optional<uint64_t> RvaToOffset(uint32_t rva) const override {
    if (!mapped_ || !HeadersFit()) return std::nullopt;
    std::lock_guard<std::mutex> hold(ImageHelpLock());
    return ToOffset(ImageRvaToVa(image_.FileHeader, image_.MappedAddress, rva, nullptr));
  }

  std::optional<std::string> UnDecorateSymbolName(const std::string& name) const override {
    char buffer[260] = {};
    std::lock_guard<std::mutex> hold(ImageHelpLock());
    // UNDNAME_COMPLETE
    if (::UnDecorateSymbolName(name.c_str(), buffer, sizeof buffer, 0) == 0) return std::nullopt;
    buffer[sizeof buffer - 1] = 0;
    return std::string(buffer);
  }

  bool IsPE32Plus() const override {
    if (!mapped_ || !HeadersFit()) return false;
    return image_.FileHeader->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  }

 private:
  std::optional<uint64_t> ToOffset(const void* p) const {
    if (!p) return std::nullopt;
    auto base = reinterpret_cast<uintptr_t>(image_.MappedAddress);
    auto at = reinterpret_cast<uintptr_t>(p);
    if (at < base || at - base >= image_.SizeOfImage) return std::nullopt;
    return static_cast<uint64_t>(at - base);
  }

  // The library reads the NT headers and the section table in place; they
  // must lie inside the mapping before it is asked anything.
  bool HeadersFit() const {
    ByteView v = View();
    auto nt = reinterpret_cast<uintptr_t>(image_.FileHeader) -
              reinterpret_cast<uintptr_t>(image_.MappedAddress);
    auto opt_size = v.U16(nt + 20);
    auto count = v.U16(nt + 6);
    if (!opt_size || !count) return false;
    // Directory entries up to the largest optional header, and every section header.
    return v.Fits(nt, 24 + 240) && v.Fits(nt + 24 + *opt_size, 40ull * *count);
  }

  LOADED_IMAGE image_{};
  bool mapped_ = false;
};

}  // namespace

std::unique_ptr<cPEImageMap> NewPlatformImageMap() { return std::make_unique<cImageHelpMap>(); }
