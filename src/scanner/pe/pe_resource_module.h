// A PE file opened for its resources: the enumeration and look-up of the
// resource directory, walked by our own reader with every read bounded.
//
// The platform's resource functions (a module loaded as a data file) trust
// the section table and the tree of the file they are given: a section that
// claims bytes far past the end of the file makes them read outside the
// mapping, and the process dies inside them. A scanner meets hostile files,
// so every build reads resources itself.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "scanner/pe/pe_headers.h"
#include "scanner/pe/pe_image.h"

// A resource type or name: a number up to 0xFFFF or a text.
struct PEResourceId {
  bool is_number = true;
  uint16_t number = 0;
  std::wstring name;
  // The decimal number or the name.
  std::wstring Text() const { return is_number ? std::to_wstring(number) : name; }
};

// One resource as the portable walker sees it (the dump tool lists these).
struct PEResourceEntry {
  PEResourceId type, name;
  uint16_t language = 0;
  uint32_t data_rva = 0;
  uint32_t size = 0;
};

class cPEResourceModule {
 public:
  virtual ~cPEResourceModule() = default;
  virtual bool Load(const std::wstring& path) = 0;
  virtual void Free() = 0;
  // The callbacks answer whether to go on.
  virtual void EnumTypes(const std::function<bool(const PEResourceId&)>& on_type) = 0;
  virtual void EnumNames(const PEResourceId& type,
                         const std::function<bool(const PEResourceId&)>& on_name) = 0;
  // Looks the resource up ("#101" or a name; a type number or text) and
  // answers the bytes of every resource of that type and name: each of its
  // languages, and each again where the tree lists the type or the name more
  // than once. Nothing when none is found; raises when none of those found
  // can be read, and counts in `unread` those left out beside readable ones.
  virtual std::optional<std::vector<std::vector<uint8_t>>> ReadEach(
      const PEResourceId& type, const std::wstring& name_lookup, size_t& unread) = 0;
  // After a failed Load: true when the file is no PE image at all (it then
  // holds no resources), false when its resources could not be read.
  virtual bool NotAnImage() const { return false; }
  // After a successful Load: true when parts of the tree were left out (a
  // subtree outside the file, one that loops back, the entry cap reached, a
  // name too long or past the tree's cap on name characters);
  // the rest is enumerated as usual.
  virtual bool PartlyRead() const { return false; }
};

class cPortablePEResourceModule : public cPEResourceModule {
 public:
  bool Load(const std::wstring& path) override;
  bool LoadBytes(std::vector<uint8_t> bytes);
  void Free() override;
  void EnumTypes(const std::function<bool(const PEResourceId&)>& on_type) override;
  void EnumNames(const PEResourceId& type,
                 const std::function<bool(const PEResourceId&)>& on_name) override;
  std::optional<std::vector<std::vector<uint8_t>>> ReadEach(const PEResourceId& type,
                                                            const std::wstring& name_lookup,
                                                            size_t& unread) override;
  // Every resource of the tree in directory order (first data entry per language).
  std::vector<PEResourceEntry> AllEntries() const;
  // True when every directory, entry and name of the tree lies inside the file.
  bool TreeIsWhole() const { return whole_; }
  bool NotAnImage() const override { return not_image_; }
  bool PartlyRead() const override { return loaded_ && !whole_; }

 private:
  struct Entry {
    PEResourceId id;
    bool is_directory = false;
    uint64_t target = 0;  // offset of the sub-directory or data entry in the file
    uint64_t at = 0;      // offset of the entry itself
  };
  // A directory's entries with an index by id, read once: a hostile type of
  // 100,000 names is looked up name by name, so each look-up must be cheap.
  struct Directory {
    std::vector<Entry> entries;
    std::unordered_map<std::wstring, std::vector<size_t>> by_id;  // IdKey -> its entries
  };
  static std::wstring IdKey(const PEResourceId& id);
  std::vector<Entry> ReadDirectory(uint64_t dir) const;
  const Directory& CachedDirectory(uint64_t dir) const;
  std::optional<Entry> Find(uint64_t dir, const PEResourceId& id) const;
  // Every entry of the directory with that id, in directory order.
  std::vector<Entry> FindAll(uint64_t dir, const PEResourceId& id) const;
  // The bytes a data entry points at; raises when they lie outside the file.
  std::vector<uint8_t> DataAt(uint64_t data_entry) const;
  // Checks the tree and leaves out each bad entry with what lies below it;
  // false when not even the root directory can be read.
  bool CheckTree();
  void Cut(const Entry& e);

  cPortablePEImageMap map_;
  bool loaded_ = false;
  bool whole_ = false;
  bool not_image_ = false;
  uint64_t root_ = 0;
  std::set<uint64_t> cut_;  // entries left out, by their own offset
  mutable std::unordered_map<uint64_t, Directory> directories_;
};

// The module the enumerations use (the portable one in every build).
std::unique_ptr<cPEResourceModule> NewPlatformResourceModule();
