// The structured storage objects over compound files made by the platform.
#include <map>

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "readers/storage/structured_storage.h"
#include "support/test_support.h"

namespace {

using namespace mdlStorage;
using testing_support::TempFolder;

// Tests that need a compound file build one with MakeDocfile in their own temporary folder, reopen
// it and check element lists, reads, errors and the bytes left on disk. Where storage objects are
// opened, win::ComInit is declared first, so it is destroyed last, after the objects that depend
// on COM. The remaining tests use a hand-filled size record, ordinary files and a stream in
// memory.
constexpr uint32_t kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The platform opens a stream or storage inside another storage only with exclusive sharing.
constexpr uint32_t kChild = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kReadOnly = STGM_READ | STGM_SHARE_EXCLUSIVE;

// data: a stream of 10 bytes; empty: a stream of none; sub: a storage holding inner.
std::wstring MakeDocfile(const TempFolder& dir) {
  const std::wstring path = dir / L"doc.stg";
  OLEStorage ole;
  auto root = ole.CreateStorageFile(path, kCreate, false, false);
  auto data = root->CreateStream(L"data", kChild);
  EXPECT_EQ(data->WriteBuf({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}), 10);
  root->CreateStream(L"empty", kChild);
  auto sub = root->CreateStorage(L"sub", kChild);
  sub->CreateStream(L"inner", kChild)->WriteBuf({1, 2, 3});
  EXPECT_EQ(sub->Parent(), root);
  return path;  // every object is released here; the root commits as it goes
}

TEST(StructuredStorage, ElementsAndReadsOfAFileMadeByThePlatform) {
  win::ComInit com;
  TempFolder dir;
  const std::wstring path = MakeDocfile(dir);
  OLEStorage ole;
  EXPECT_TRUE(ole.IsStorageFile(path));
  auto root = ole.OpenStorageFile(path, kReadOnly);
  auto list = root->Elements();
  ASSERT_EQ(list->Count(), 3);
  std::map<std::wstring, uint32_t> types;
  // Keyed by name, so the check does not depend on the order in which the platform lists the
  // elements.
  for (auto& e : *list) types[e->Name()] = e->ElemType();
  EXPECT_EQ(types, (std::map<std::wstring, uint32_t>{
                       {L"data", STGTY_STREAM}, {L"empty", STGTY_STREAM}, {L"sub", STGTY_STORAGE}}));
  // Positions run from 1 to Count(), here 3, so 0 and 4 are the nearest ones outside.
  EXPECT_THROW(list->Item(0), StorageError);
  EXPECT_THROW(list->Item(4), StorageError);
  EXPECT_EQ(list->Item(1).clsid(), L"{00000000-0000-0000-0000-000000000000}");
  // Two snapshots are independent objects with their own name memory.
  auto again = root->Elements();
  EXPECT_NE(&again->Item(1), &list->Item(1));
  EXPECT_EQ(again->Item(1).Name(), list->Item(1).Name());

  auto data = root->OpenStream(L"data", kReadOnly);
  EXPECT_EQ(data->Stat().Size(), 10);
  EXPECT_EQ(data->Parent(), root);
  // Two bytes, a size that no read below asks for, so the later checks show ReadBuf resizing the
  // buffer.
  std::vector<uint8_t> buf{9, 9};
  EXPECT_EQ(data->ReadBuf(buf, 0), 0);
  EXPECT_EQ(data->ReadBuf(buf, 4), 4);
  EXPECT_EQ(buf, (std::vector<uint8_t>{'0', '1', '2', '3'}));
  // Reads continue from the stream's position: 4 of the 10 bytes are gone, so 6 arrive in indexes
  // 0 to 5 and the rest is zero.
  EXPECT_EQ(data->ReadBuf(buf, 100), 6);  // the rest; the buffer keeps its full size
  ASSERT_EQ(buf.size(), 100u);
  EXPECT_EQ(buf[5], '9');
  EXPECT_EQ(buf[6], 0);
  EXPECT_EQ(data->ReadBuf(buf, 8), 0);  // at the end
  // The zeros show that nothing from the previous read, which began with '4', stays in the buffer.
  EXPECT_EQ(buf, std::vector<uint8_t>(8, 0));
  EXPECT_EQ(data->SSeek(2), 2u);
  EXPECT_EQ(data->ReadBounded(buf, 1000), 8u);
  EXPECT_EQ(buf.front(), '2');

  EXPECT_EQ(root->OpenStream(L"empty", kReadOnly)->Stat().Size(), 0);
  auto sub = root->OpenStorage(L"sub", kReadOnly);
  EXPECT_EQ(sub->Elements()->Item(1).Name(), L"inner");
}

TEST(StructuredStorage, FailuresCarryThePlatformResultAndItsText) {
  win::ComInit com;
  TempFolder dir;
  const std::wstring path = MakeDocfile(dir);
  OLEStorage ole;
  auto root = ole.OpenStorageFile(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
  // Removing an element needs a root opened for writing; two of the three elements remain.
  root->DestroyElement(L"data");
  EXPECT_EQ(root->Elements()->Count(), 2);
  try {
    root->DestroyElement(L"missing");
    FAIL() << "no error";
  } catch (const StorageError& e) {
    EXPECT_EQ(e.number(), static_cast<int32_t>(STG_E_FILENOTFOUND));
    EXPECT_EQ(e.description(), SystemErrorText(e.number()));
  }
  try {
    ole.CreateStreamFile(dir / L"no\\such\\folder.bin", STGM_READ);
    FAIL() << "no error";
  } catch (const StorageError& e) {
    // Only the sign is checked: a failed platform result is negative as a signed 32-bit number.
    EXPECT_LT(e.number(), 0);
    EXPECT_EQ(e.source(), L"CreateStreamFile");
  }
}

TEST(StructuredStorage, ReadOnlyRootNeverWrites) {
  win::ComInit com;
  TempFolder dir;
  const std::wstring path = MakeDocfile(dir);
  // Taken after MakeDocfile has released its objects, so the bytes are the finished file.
  const auto before = testing_support::ReadAll(path);
  {
    OLEStorage ole;
    auto root = ole.OpenStorageFile(path, kReadOnly);
    EXPECT_THROW(root->CreateStream(L"new", kChild), StorageError);
  }  // destruction ends quietly
  // Compared after the scope closes, so a write made while releasing the root would show too.
  EXPECT_EQ(testing_support::ReadAll(path), before);
}

TEST(StructuredStorage, SizeAboveTheSignedRangeOverflows) {
  ::STATSTG record{};
  // 3 GiB is 3221225472, above the signed 32-bit limit of 2147483647, so Size() must throw instead
  // of turning negative, while Size64() holds it.
  record.cbSize.QuadPart = 3ull << 30;
  mdlStorage::STATSTG stat;
  stat.Assign(record);
  EXPECT_THROW(stat.Size(), StorageError);
  EXPECT_EQ(stat.Size64(), 3ull << 30);
}

TEST(StructuredStorage, IsStorageFileOnlyForCompoundFiles) {
  win::ComInit com;
  TempFolder dir;
  testing_support::WriteAll(dir / L"plain.txt", std::string("plain text"));
  OLEStorage ole;
  // A missing path, a text file and a folder each give a plain false, not an exception.
  EXPECT_FALSE(ole.IsStorageFile(dir / L"missing.stg"));
  EXPECT_FALSE(ole.IsStorageFile(dir / L"plain.txt"));
  EXPECT_FALSE(ole.IsStorageFile(dir.path()));
}

TEST(StructuredStorage, MemoryStreamsRoundTrip) {
  win::ComInit com;
  OLEStorage ole;
  auto mem = ole.CreateStreamMemory(nullptr, true);
  EXPECT_EQ(mem->WriteBuf({5, 6, 7}), 3);
  EXPECT_NE(ole.GetHGlobalFromStream(*mem), nullptr);
  auto clone = mem->Clone();
  // A clone starts at its original's position, here behind the three written bytes, so without
  // this seek the read would find nothing.
  clone->SSeek(0);
  std::vector<uint8_t> buf;
  EXPECT_EQ(clone->ReadBuf(buf, 3), 3);
  EXPECT_EQ(buf, (std::vector<uint8_t>{5, 6, 7}));
}

}  // namespace
