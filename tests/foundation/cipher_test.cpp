/*
 * Checks RC4 enciphering of bytes, text, hex strings and files against published answers, recorded
 * answers and round trips. The byte form changes its buffer in place and is the reference for the
 * others: text becomes GBK bytes before the cipher and hex digits or characters after it, and a
 * file is enciphered as one buffer. An object remembers its last key, so the order of calls on one
 * object matters wherever an empty key is passed.
 */
#include "foundation/cipher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

using testing_support::TempFolder;
using Bytes = std::vector<uint8_t>;

namespace {

// Takes two digits per byte. A lone last digit is dropped, so "abc" gives only AB, and a pair such
// as "zz" makes stoi throw, which fails the test.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Copies by range and not up to a terminator, so a key may contain zero bytes.
std::string Chars(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Lower(std::wstring w) {
  std::string s = text::ToUtf8(w);
  // The cast to unsigned char is needed because tolower is undefined for the negative values that
  // UTF-8 bytes above 0x7F can have as plain char.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Published answers: RFC 6229 keystreams (zero plaintext) and the classic
// short examples.
TEST(Rc4Test, PublishedVectors) {
  struct Case {
    std::string key_hex;
    size_t offset;
    std::string keystream_hex;
  } rfc6229[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
       "eaa6bd25880bf93d3f5d1e4ca2611d91"},
  };
  cHelp help;
  for (const auto& c : rfc6229) {
    // RC4 XORs its keystream onto the data, so enciphering zeros yields the keystream itself. For
    // offset 4096 the buffer holds 4112 bytes, and only the last 16 are compared.
    Bytes data(c.offset + 16, 0);
    help.EncryptByte(data, Chars(FromHex(c.key_hex)));
    Bytes tail(data.begin() + static_cast<long>(c.offset), data.end());
    EXPECT_EQ(tail, FromHex(c.keystream_hex)) << c.key_hex << " @" << c.offset;
  }
  struct Text {
    const char* key;
    const wchar_t* plain;
    const wchar_t* cipher_hex;
  } texts[] = {
      {"Key", L"Plaintext", L"BBF316E8D940AF0AD3"},
      {"Wiki", L"pedia", L"1021BF0420"},
      {"Secret", L"Attack at dawn", L"459448701A190F4FA514250A38D4"},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(help.EncryptText(t.plain, t.key), t.cipher_hex) << t.key;
    EXPECT_EQ(help.DecryptText(t.cipher_hex, t.key), t.plain) << t.key;
  }
}

// Answers of OpenSSL's libcrypto for keys of 1 to 256 bytes and record-sized data.
TEST(Rc4Test, MatchesLibcryptoForManyKeyLengths) {
  auto bytes =
      testing_support::ReadAll(testing_support::FixtureDir("foundation") + L"rc4_vectors.txt");
  std::istringstream in(Chars(bytes));
  std::string key, data, expected;
  int lines = 0;
  cHelp help;
  // Each record is three hex words: key, data and expected result. The loop ends at the first
  // record that is not complete.
  while (in >> key >> data >> expected) {
    Bytes b = FromHex(data);
    help.EncryptByte(b, Chars(FromHex(key)));
    ASSERT_EQ(b, FromHex(expected)) << "key " << key;
    // Here b holds the enciphered bytes; the same key must turn them back into the data.
    help.DecryptByte(b, Chars(FromHex(key)));
    ASSERT_EQ(b, FromHex(data)) << "key " << key;
    ++lines;
  }
  // Without this check an empty fixture would pass, since the loop would compare nothing.
  EXPECT_GT(lines, 0);
}

TEST(Rc4Test, KeystreamRestartsAtEveryCall) {
  cHelp help;
  // The declarators are initialized from left to right, so first and second are copies of the
  // plain bytes taken before anything is enciphered.
  Bytes whole(20, 0x5A), first(whole.begin(), whole.begin() + 10), second = first;
  help.EncryptByte(whole, "m;5Vr");
  help.EncryptByte(first, "m;5Vr");
  help.EncryptByte(second, "m;5Vr");
  EXPECT_EQ(first, second);  // each record starts the keystream afresh
  EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));
  // Bytes 10 to 19 of the long buffer met keystream bytes 10 to 19, while second met bytes 0 to 9
  // again. The plain bytes are all equal, so a difference can only come from the keystream.
  EXPECT_FALSE(std::equal(second.begin(), second.end(), whole.begin() + 10));
}

TEST(Rc4Test, EmptyKeyReusesTheLastKeyAndIsIdentityInANewObject) {
  cHelp fresh;
  Bytes b = {1, 2, 3, 250};
  // No key has been set on this object yet, so the data passes through unchanged.
  fresh.EncryptByte(b, "");
  EXPECT_EQ(b, (Bytes{1, 2, 3, 250}));

  cHelp help, reference;
  Bytes with_key = b, with_empty = b;
  help.EncryptByte(with_key, "Gt7&yN");
  // The empty key stands for the key of the call before. Both buffers started out equal, so they
  // must end up equal.
  help.EncryptByte(with_empty, "");
  EXPECT_EQ(with_empty, with_key);

  // Other keys in between do not disturb a later round trip.
  Bytes data = {9, 8, 7, 6, 5};
  help.EncryptByte(data, "first");
  // This call is here to switch the object to another key; its result is not looked at. The
  // decryption below must then return to the first key and to the start of its keystream.
  help.EncryptByte(with_key, "second");
  help.DecryptByte(data, "first");
  EXPECT_EQ(data, (Bytes{9, 8, 7, 6, 5}));

  // Setting an empty key after a real one goes back to no key instead of
  // dividing by a zero key length.
  help.SetKey(std::string_view());
  Bytes again = {4, 5};
  // Without the SetKey above, this call would still use "first", the key of the last decryption.
  help.EncryptByte(again, "");
  EXPECT_EQ(again, (Bytes{4, 5}));
}

// Threads decipher at once, each with a key of its own, through the shared
// accessor: none sees another's key schedule. The buffers are long enough
// that a shared schedule is swapped mid-buffer on a busy machine too.
TEST(Rc4Test, ThreadsDecipherWithTheirOwnKeysAtOnce) {
  const Bytes plain(4096, 0x5A);
  const std::vector<std::string> keys = {"first key", "second", "3rd key text", "four"};
  std::vector<Bytes> expected;
  for (const std::string& key : keys) {
    Bytes b = plain;
    // The reference results come from a new object for each key, before any thread runs, so they
    // do not depend on the shared accessor.
    cHelp().EncryptByte(b, key);
    expected.push_back(b);
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // The index t is captured by copy because the loop goes on changing it. Everything captured by
  // reference outlives the threads, which are joined before the test ends.
  for (size_t t = 0; t < keys.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        Bytes b = plain;
        Help().EncryptByte(b, keys[t]);
        // Mismatches are only counted here, in an atomic that all threads share, and are judged
        // once after the join.
        if (b != expected[t]) ++wrong;
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(TextCipherTest, ChineseTextGivesFourDigitsPerCharacterAndRoundTrips) {
  cHelp help;
  const std::wstring text = L"卫犀病毒库";  // five characters, ten GBK bytes
  std::wstring hex = help.EncryptText(text, "k!9Lw&3Tz%p7Qe=8mB");
  // Two GBK bytes per character and two digits per byte make 4 * 5 = 20 digits.
  EXPECT_EQ(hex.size(), 4 * text.size());
  for (wchar_t c : hex) EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'));
  // The hex is the byte cipher over the GBK bytes.
  std::string gbk = text::ToAnsi(text);
  Bytes b(gbk.begin(), gbk.end());
  help.EncryptByte(b, "k!9Lw&3Tz%p7Qe=8mB");
  EXPECT_EQ(hex, cHelp::EnHexEx(b));
  EXPECT_EQ(help.DecryptText(hex, "k!9Lw&3Tz%p7Qe=8mB"), text);
  // Decoding accepts lower-case digits.
  EXPECT_EQ(help.DecryptText(text::FromUtf8(Lower(hex)), "k!9Lw&3Tz%p7Qe=8mB"), text);
  EXPECT_EQ(help.EncryptText(L"", "x"), L"");
  EXPECT_EQ(help.DecryptText(L"", "x"), L"");
}

// The string forms: hex carries the enciphered bytes as digits, the plain form
// as characters. The key is one whose first keystream bytes turn this text
// into printable ASCII (checked with an independent RC4), so the plain form
// is exact here.
TEST(TextCipherTest, StringFormsCarryTheCipherAsDigitsOrAsCharacters) {
  cHelp help;
  const std::string key = "k4526";
  EXPECT_EQ(help.EncryptString(L"Korvanta!!", key, true), L"5D51184A200156615267");
  // The same ten bytes as the digits above, written as characters: 5D is ], 51 is Q, 18 has no
  // printable form, 4A is J. Each \x escape ends where it should because J and V are not hex
  // digits.
  EXPECT_EQ(help.EncryptString(L"Korvanta!!", key, false), std::wstring(L"]Q\x18J \x01VaRg"));
  EXPECT_EQ(help.DecryptString(L"5d51184a200156615267", key, true), L"Korvanta!!");
  EXPECT_EQ(help.DecryptString(std::wstring(L"]Q\x18J \x01VaRg"), key, false), L"Korvanta!!");
  // Chinese text round-trips in the hex form whatever bytes the cipher makes.
  const std::wstring text = L"卫犀病毒库";
  const std::wstring hex = help.EncryptString(text, "k!9Lw&3Tz%p7Qe=8mB", true);
  // The hex form must stay interchangeable with EncryptText, so text written by one can be read by
  // the other.
  EXPECT_EQ(hex, help.EncryptText(text, "k!9Lw&3Tz%p7Qe=8mB"));
  EXPECT_EQ(help.DecryptString(hex, "k!9Lw&3Tz%p7Qe=8mB", true), text);
  for (bool as_hex : {true, false}) {
    EXPECT_EQ(help.EncryptString(L"", key, as_hex), L"");
    EXPECT_EQ(help.DecryptString(L"", key, as_hex), L"");
  }
}

TEST(HexTest, EncodeAndDecodeEdgeCases) {
  EXPECT_EQ(cHelp::EnHexEx(Bytes{0x00, 0x0A, 0xFF}), L"000AFF");
  EXPECT_EQ(cHelp::DeHexEx(L"0aFF"), (Bytes{0x0A, 0xFF}));
  // A bad digit inside a full pair raises no error. The pair counts as far as it can be read: 1G
  // gives 1, and G1 gives 0 because it fails at once.
  EXPECT_EQ(cHelp::DeHexEx(L"1G"), (Bytes{0x01}));
  EXPECT_EQ(cHelp::DeHexEx(L"G1"), (Bytes{0x00}));
  // The first character takes two GBK bytes, D6 D0, and the letter takes one, 41, so the digits
  // per character vary.
  EXPECT_EQ(cHelp::EnHexText(L"中A"), L"D6D041");
  EXPECT_EQ(cHelp::DeHexText(L"d6d041"), L"中A");
  EXPECT_EQ(cHelp::EnHexText(L""), L"");
  EXPECT_EQ(cHelp::DeHexText(L""), L"");

  for (const wchar_t* bad : {L"ABC", L"", L"0"}) {
    // Caught by hand, because EXPECT_THROW would check only the type and not the error number.
    // ADD_FAILURE is reached only when nothing was thrown.
    try {
      cHelp::DeHexEx(bad);
      ADD_FAILURE() << "accepted " << text::ToUtf8(bad);
    } catch (const errors::KorvantaError& e) {
      EXPECT_EQ(e.number(), errors::kSubscript);
    }
  }
  EXPECT_THROW(cHelp::DeHexText(L"ABC"), errors::KorvantaError);
  EXPECT_THROW(cHelp().DecryptText(L"ABC", "k"), errors::KorvantaError);

  Bytes out;
  // This form writes the digits as ASCII bytes and in lower case, whereas EnHexEx gives upper-case
  // wide text.
  cHelp::byteA2hexA(Bytes{0xAF, 0x09}, out);
  EXPECT_EQ(out, (Bytes{'a', 'f', '0', '9'}));
}

TEST(HexTest, FileMembers) {
  TempFolder dir;
  std::wstring path = dir / L"data.bin";
  testing_support::WriteAll(path, Bytes{0x4D, 0x5A, 0x90, 0x00, 0xAB});
  Bytes read;
  EXPECT_TRUE(cHelp::ReadFileContent(path, read));
  EXPECT_EQ(read, (Bytes{0x4D, 0x5A, 0x90, 0x00, 0xAB}));
  EXPECT_EQ(cHelp::EnHexFileEx(path), L"4D5A9000AB");
  EXPECT_EQ(cHelp::EnHexFileEx2(path), L"4D5A9000AB");
  EXPECT_EQ(cHelp::EnHexFile(path), L"4D5A9000AB");
  // The arguments are a count and then a start counted from zero: two bytes from position 1 are 5A
  // 90.
  EXPECT_EQ(cHelp::EnHexFileBytes(path, 2, 1), L"5A90");
  // Only two bytes remain from position 3 of the five, so 00 AB is the whole answer.
  EXPECT_EQ(cHelp::EnHexFileBytes(path, 1000000000, 3), L"00AB");  // a claim, clamped
  // A start past the end gives empty text and no error.
  EXPECT_EQ(cHelp::EnHexFileBytes(path, 2, 10), L"");

  std::wstring empty = dir / L"empty.bin", missing = dir / L"missing.bin";
  testing_support::WriteAll(empty, Bytes{});
  // An empty file is reported as a failure just like a missing one, so a caller cannot tell the
  // two apart by the result.
  EXPECT_FALSE(cHelp::ReadFileContent(empty, read));
  EXPECT_FALSE(cHelp::ReadFileContent(missing, read));
  EXPECT_EQ(cHelp::EnHexFileEx(missing), L"");
  EXPECT_EQ(cHelp::EnHexFileEx2(empty), L"");
}

TEST(CipherFileTest, EncryptAndDecryptFilesRespectOverwrite) {
  TempFolder dir;
  cHelp help;
  std::wstring plain = dir / L"plain.txt", sealed = dir / L"sealed.bin", back = dir / L"back.txt";
  testing_support::WriteAll(plain, std::string("threat database"));
  ASSERT_TRUE(help.EncryptFile(plain, sealed, false, "Gt7&yN]e2Kx;bW9~hQ1vA"));
  // The expected file is the enciphered content and nothing else: no header, length or key check
  // is stored with it.
  Bytes expected = testing_support::ReadAll(plain);
  help.EncryptByte(expected, "Gt7&yN]e2Kx;bW9~hQ1vA");
  EXPECT_EQ(testing_support::ReadAll(sealed), expected);

  // The different key makes a wrongful overwrite visible, since the bytes compared below would
  // change.
  EXPECT_FALSE(help.EncryptFile(plain, sealed, false, "other"));  // exists, no overwrite
  EXPECT_EQ(testing_support::ReadAll(sealed), expected);
  ASSERT_TRUE(help.DecryptFile(sealed, back, false, "Gt7&yN]e2Kx;bW9~hQ1vA"));
  EXPECT_EQ(Chars(testing_support::ReadAll(back)), "threat database");
  EXPECT_FALSE(help.DecryptFile(sealed, back, false, "other"));
  EXPECT_EQ(Chars(testing_support::ReadAll(back)), "threat database");
  EXPECT_TRUE(help.DecryptFile(sealed, back, true, "Gt7&yN]e2Kx;bW9~hQ1vA"));
  // Overwriting is allowed here, so the refusal comes from the missing source. No output file may
  // be left behind.
  EXPECT_FALSE(help.EncryptFile(dir / L"none", dir / L"out", true, "k"));
  EXPECT_FALSE(os::FileExists(dir / L"out"));
}

}  // namespace
