// Every stored list refuses a claimed item count its bytes cannot hold, by
// the fewest bytes one item takes. Overstated, it refuses good files: a list
// of items with empty texts must still read back whole.
#include <gtest/gtest.h>

#include "actions/auto_action_lists.h"
#include "actions/history_store.h"
#include "actions/pending_reboot.h"
#include "actions/pending_threats.h"
#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "actions/user_store.h"

namespace {

template <typename Item>
class StoreItemSize : public ::testing::Test {};

using Items = ::testing::Types<std::wstring, FileSystemAutoActionRecord, SystemChangeAutoActionRecord,
                               HistoryEntryRecord, PendingRebootRecord, PendingThreatRecord,
                               QuarantineRecord, OldQuarantineRecord, RepairRecipeRecord,
                               ScheduleRecord, OldScheduleRecord, ShortcutRecord>;
TYPED_TEST_SUITE(StoreItemSize, Items);

TYPED_TEST(StoreItemSize, ListsOfEmptyItemsReadBackWhole) {
  using Codec = basUserStore::StoreItemCodec<TypeParam>;
  for (int count : {1, 3, 40}) {
    basUserStore::StoreFileRecord<TypeParam> store{L"", L"", L"", std::vector<TypeParam>(count)};
    bool ok = false;
    const std::vector<uint8_t> bytes = basUserStore::EncodeStore(store, &ok);
    ASSERT_TRUE(ok);
    basUserStore::StoreFileRecord<TypeParam> back;
    EXPECT_TRUE(basUserStore::DecodeStore(ByteView(bytes), back)) << count << " items";
    EXPECT_EQ(back.Count(), count);
  }
  // No item is smaller than the stated size.
  basUserStore::StoreFileRecord<TypeParam> one{L"", L"", L"", std::vector<TypeParam>(1)};
  basUserStore::StoreFileRecord<TypeParam> two{L"", L"", L"", std::vector<TypeParam>(2)};
  const size_t item = basUserStore::EncodeStore(two).size() - basUserStore::EncodeStore(one).size();
  EXPECT_EQ(item, Codec::kMinSize);
}

}  // namespace
