// The native build's resource store: items registered by generated sources.
#include <map>
#include <mutex>
#include <utility>

#include "foundation/data_loader.h"
#include "foundation/text_codec.h"

namespace basHelper {
namespace {

using Key = std::pair<std::wstring, std::wstring>;  // upper-case type, name

struct Store {
  std::mutex lock;
  std::map<Key, Bytes> items;
};

Store& TheStore() {
  static Store store;  // made on first use, so registrars may run in any order
  return store;
}

}  // namespace

void RegisterResource(std::wstring_view name, std::wstring_view type, const uint8_t* data,
                      size_t size) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> hold(s.lock);
  s.items[{text::Upper(type), text::Upper(name)}] = Bytes(data, data + size);
}

Bytes ReadProgramResource(std::wstring_view name, std::wstring_view type) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.items.find({text::Upper(type), text::Upper(name)});
  return it == s.items.end() ? Bytes() : it->second;
}

}  // namespace basHelper
