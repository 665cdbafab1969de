// The key rules of the keyed image list over a stand-in list of named images
// (natively and under Wine); the Windows tests repeat them on a real list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/base/control_error.h"
#include "controls/images/image_list_keys.h"

namespace {

using controls::ImageKey;
using controls::ImageKeyTable;

// A list of image names standing in for the platform's images.
struct NamedImages : controls::ImageSlots {
  std::vector<std::string> names;
  int Count() const override { return static_cast<int>(names.size()); }
  void SwapImages(int a, int b) override { std::swap(names[a], names[b]); }
};

// The list and its keys, filled the way the control's adds fill them.
struct Keyed {
  NamedImages images;
  ImageKeyTable keys{L"korvanta.plixImageList"};
  void Add(const std::string& name, const ImageKey& key = {}, const ImageKey& after = {}) {
    int insert_at = keys.InsertPosition(after, images.Count());
    images.names.push_back(name);
    keys.Added(images.Count() - 1, insert_at, key, images);
  }
  void Remove(const ImageKey& key) {
    int p = keys.Position(key, images.Count());
    images.names.erase(images.names.begin() + p);
    keys.Removed(p, images.Count());
  }
  std::vector<std::wstring> AllKeys() const {
    std::vector<std::wstring> out;
    for (int p = 0; p < images.Count(); ++p) out.push_back(keys.Key(p));
    return out;
  }
};

int ErrorOf(const std::function<void()>& f, std::wstring* source = nullptr) {
  try {
    f();
  } catch (const controls::ControlError& e) {
    if (source) *source = e.source();
    return e.number();
  }
  return 0;
}

TEST(ImageListKeys, NumbersAndKeysGivePositions) {
  Keyed k;
  k.Add("a", L"open");
  k.Add("b", L"3");  // a numeric text is stored, but never found as a key
  k.Add("c", L"save");
  k.Add("d");
  struct {
    ImageKey key;
    int position;
  } cases[] = {{1, 0}, {L"3", 2}, {L" 4 ", 3}, {4.0, 3}, {L"open", 0}, {L"save", 2}};
  for (const auto& c : cases)
    EXPECT_EQ(k.keys.Position(c.key, k.images.Count()), c.position) << c.key.Text();

  std::wstring source;
  for (ImageKey bad : {ImageKey(0), ImageKey(5), ImageKey(L"Open"), ImageKey(L"missing"),
                       ImageKey()})
    EXPECT_EQ(ErrorOf([&] { k.keys.Position(bad, k.images.Count()); }, &source), 9)
        << bad.Text();
  EXPECT_EQ(source, L"korvanta.plixImageList");
}

TEST(ImageListKeys, InsertEndsBeforeTheNamedImage) {
  Keyed k;
  k.Add("a", L"ka");
  k.Add("b", L"kb");
  k.Add("c", L"kc");
  k.Add("new", L"knew", 3);  // before image 3 (position 2)
  EXPECT_EQ(k.images.names, (std::vector<std::string>{"a", "b", "new", "c"}));
  EXPECT_EQ(k.AllKeys(), (std::vector<std::wstring>{L"ka", L"kb", L"knew", L"kc"}));
  k.Add("first", L"kfirst", L"ka");
  EXPECT_EQ(k.images.names, (std::vector<std::string>{"first", "a", "b", "new", "c"}));
  EXPECT_EQ(k.keys.Position(L"kc", 5), 4);

  k.Add("end", L"kend", 0);  // 0 appends
  EXPECT_EQ(k.images.names.back(), "end");
  EXPECT_EQ(k.keys.Position(L"kend", 6), 5);

  Keyed empty;  // an empty list appends whatever vKeyAfter says
  empty.Add("only", L"k", L"nowhere");
  EXPECT_EQ(empty.AllKeys(), (std::vector<std::wstring>{L"k"}));

  EXPECT_EQ(ErrorOf([&] { k.Add("x", L"kx", L"unknown"); }), 9);
  EXPECT_EQ(k.images.Count(), 6);  // nothing added
}

TEST(ImageListKeys, DuplicateKeyLeavesTheImageKeyless) {
  Keyed k;
  k.Add("a", L"same");
  k.Add("b", L"same");
  k.Add("c", L" ");
  k.Add("d", L" ");  // blank keys may repeat
  EXPECT_EQ(k.AllKeys(), (std::vector<std::wstring>{L"same", L"", L" ", L" "}));
  EXPECT_TRUE(k.keys.Exists(L"same"));
  EXPECT_EQ(k.keys.Position(L"same", 4), 0);
  k.keys.Store(1, L"other");  // ItemKey let
  k.keys.Store(3, L"other");  // refused: image 2 has it
  EXPECT_EQ(k.AllKeys(), (std::vector<std::wstring>{L"same", L"other", L" ", L" "}));
}

TEST(ImageListKeys, RemovingTheFirstImageShiftsEveryKey) {
  Keyed k;
  for (const wchar_t* key : {L"k0", L"k1", L"k2"}) k.Add("i", key);
  k.Remove(1);
  EXPECT_EQ(k.AllKeys(), (std::vector<std::wstring>{L"k1", L"k2"}));
  EXPECT_EQ(k.keys.Position(L"k2", 2), 1);
  EXPECT_EQ(ErrorOf([&] { k.keys.Position(L"k0", 2); }), 9);
}

TEST(ImageListKeys, NumericTexts) {
  struct {
    const wchar_t* text;
    bool numeric;
  } cases[] = {{L"3", true},  {L" -2 ", true}, {L"1.5", true}, {L"1e1", true},
               {L"", false},  {L"3a", false},  {L".", false},  {L"1e", false},
               {L"+", false}, {L"a3", false}};
  for (const auto& c : cases)
    EXPECT_EQ(controls::ReadNumericText(c.text).has_value(), c.numeric) << c.text;
  EXPECT_EQ(ImageKey(L"2.5").Number(), 2);  // halves to even, as whole-number conversion
  EXPECT_EQ(ImageKey(L"3.5").Number(), 4);
}

}  // namespace
