/*
 * Keeps protocol handlers under the decimal text of their number, in two parallel vectors searched
 * from the front. A position in keys_ is the same position in entries_, so Add and Remove must
 * change both together.
 */
#include "netmon/protocols.h"

#include "foundation/error_log.h"

namespace {

// The list's error for a key that is already present.
constexpr int32_t kDuplicateKey = 457;

}  // namespace

size_t cProtocols::Find(std::wstring_view key) const {
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return i;
  // The size stands for "not found"; callers compare with it before indexing.
  return keys_.size();
}

void cProtocols::Add(std::shared_ptr<cProtocol> NewMember, int16_t key) {
  std::wstring k = std::to_wstring(key);
  if (Find(k) != keys_.size())
    errors::Raise(kDuplicateKey, L"This key is already associated with an element of this list");
  keys_.push_back(std::move(k));
  entries_.push_back(std::move(NewMember));
}

std::shared_ptr<cProtocol> cProtocols::Item(int16_t IndexKey) const {
  size_t i = Find(std::to_wstring(IndexKey));
  return i == keys_.size() ? nullptr : entries_[i];
}

bool cProtocols::ItemExists(int32_t key) const {
  return Find(std::to_wstring(key)) != keys_.size();
}

void cProtocols::Remove(int16_t IndexKey) {
  size_t i = Find(std::to_wstring(IndexKey));
  if (i == keys_.size()) errors::Raise(errors::kInvalidCall);
  // While a dispatch runs, the removed entry is kept in removed_, so erasing it below does not
  // destroy an object that may still be in use.
  if (dispatching_ > 0) removed_.push_back(entries_[i]);
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
}
