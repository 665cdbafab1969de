#include "foundation/keys.h"

#include <array>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace basKeys {
namespace {

// The one place the key values are written. Rows stay in KeyId order.
constexpr KeyRow kRows[] = {
    // 24 key bytes kept as 48 hexadecimal digits. Enciphers the built-in data
    // items (packer signatures "PESigs.dat", the system-file list, the port
    // descriptions "QuorlinPorts.dat") and the harmful-site list KorvantaCore.khs.
    {KeyId::kBuiltInDataKey, "BuiltInDataKey", "9C0F3DA18BE27F64D9A01EC3B58F47A2E06D1B9C3F8A7E25",
     KeyForm::kHex, "built-in data items, KorvantaCore.khs"},
    // Text cipher of the enciphered texts of the database registry KorvantaCore.kcb.
    {KeyId::kThreatDBRegistryKey, "ThreatDBRegistryKey", "b?4Dn!6Ws:0Ej>9Lu=", KeyForm::kText,
     "KorvantaCore.kcb"},
    // Byte cipher over each whole database source file (*.ktf).
    {KeyId::kThreatDBSourceKey, "ThreatDBSourceKey", "Gt7&yN]e2Kx;bW9~hQ1vA", KeyForm::kText,
     "*.ktf"},
    // Text cipher of the header texts of the compiled caches and of the harmful-site cache.
    {KeyId::kCacheHeaderKey, "CacheHeaderKey", "k!9Lw&3Tz%p7Qe=8mB", KeyForm::kText,
     "KorvantaCore1.kcf-KorvantaCore4.kcf headers, KorvantaScan.tnp header"},
    // Byte cipher of every record of the compiled caches and of the harmful-site
    // cache; byte and text cipher of the file-type signatures.
    {KeyId::kCacheRecordKey, "CacheRecordKey", "m;5Vr~8Jd)1Zc?6Hy!", KeyForm::kText,
     "*.kcf records, KorvantaScan.tnp records, KorvantaCore.kft"},
    // Known-clean hash caches: header texts and MD5 records.
    {KeyId::kHashCacheKey, "HashCacheKey", "k@2q8%w5zP", KeyForm::kText,
     "KorvantaCore.ksc, KorvantaUserCache.dat"},
    // Text cipher of the static behaviour heuristic rules.
    {KeyId::kHeuristicRuleKey, "HeuristicRuleKey", "b6;Tn]w2&Lk0>Zr1e?", KeyForm::kText,
     "KorvantaCore.kph"},
    // Text cipher of the infected-file repair recipes.
    {KeyId::kRepairRecipeKey, "RepairRecipeKey", "Rw5]Gh2:Nq8{Ld4~Ja", KeyForm::kText,
     "KorvantaCore.kri"},
    // Text cipher of the built-in exclusion list.
    {KeyId::kCoreExcludeKey, "CoreExcludeKey", "!m3Kd&9)pW~z5Ya=8c", KeyForm::kText,
     "KorvantaCore.kex"},
    // Text cipher of the behaviour-defence path patterns. The rule file is made
    // by our own tools with this value; any 18-character key serves.
    {KeyId::kDefenceRuleKey, "DefenceRuleKey", "Pd4)Vx7~Hs1;Km9&Qe", KeyForm::kText,
     "KorvantaCore.kpd"},
};
static_assert(std::size(kRows) == static_cast<size_t>(KeyId::kCount), "one row per KeyId");

constexpr bool RowsInOrder() {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<size_t>(kRows[i].id) != i) return false;
  return true;
}
static_assert(RowsInOrder(), "rows stay in KeyId order");

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The cipher bytes of a setting text, or nothing when the text is no valid key.
std::optional<std::string> CipherBytes(std::string_view value, KeyForm form) {
  if (value.empty()) return std::nullopt;
  for (char c : value)
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  if (form == KeyForm::kText) return std::string(value);
  if (value.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < value.size(); i += 2) {
    int hi = HexValue(value[i]), lo = HexValue(value[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return bytes;
}

struct KeyState {
  std::string value;
  std::string cipher;
};

std::array<KeyState, std::size(kRows)>& States() {
  static std::array<KeyState, std::size(kRows)> states = [] {
    std::array<KeyState, std::size(kRows)> s;
    for (size_t i = 0; i < s.size(); ++i) {
      s[i].value = kRows[i].default_value;
      s[i].cipher = CipherBytes(s[i].value, kRows[i].form).value_or(std::string());
    }
    return s;
  }();
  return states;
}

const KeyState* StateOf(KeyId id) {
  auto i = static_cast<size_t>(id);
  return i < std::size(kRows) ? &States()[i] : nullptr;
}

}  // namespace

std::span<const KeyRow> Rows() { return kRows; }

std::optional<KeyId> FindKey(std::wstring_view name) {
  for (const auto& row : kRows)
    if (text::EqualsNoCase(name, text::FromUtf8(row.name))) return row.id;
  return std::nullopt;
}

const std::string& Key(KeyId id) {
  static const std::string kNone;
  const KeyState* s = StateOf(id);
  return s ? s->value : kNone;
}

const std::string& CipherKey(KeyId id) {
  static const std::string kNone;
  const KeyState* s = StateOf(id);
  return s ? s->cipher : kNone;
}

bool SetKeyOverride(std::wstring_view name, std::wstring_view value) {
  auto id = FindKey(name);
  std::optional<std::string> cipher;
  std::string ansi;
  if (id) {
    ansi = text::ToAnsi(value);
    cipher = CipherBytes(ansi, kRows[static_cast<size_t>(*id)].form);
  }
  if (!cipher) {
    // The value itself is not logged: it is a key.
    errors::SetError(errors::kInvalidCall, id ? L"invalid key value" : L"unknown key name");
    basCoreEngine::WriteErrorLog(L"(Keys.Override)Name=" + std::wstring(name));
    return false;
  }
  KeyState& s = States()[static_cast<size_t>(*id)];
  s.value = std::move(ansi);
  s.cipher = std::move(*cipher);
  return true;
}

void ResetKeyOverrides() {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    KeyState& s = States()[i];
    s.value = kRows[i].default_value;
    s.cipher = CipherBytes(s.value, kRows[i].form).value_or(std::string());
  }
}

}  // namespace basKeys
