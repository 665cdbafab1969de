// What the system-change alert puts in front for each change kind, and the
// caption of a browser setting's new value.
#include "windows/system_change_alert/system_change_alert_view.h"

#include <gtest/gtest.h>

namespace {

using basSystemChangeAlert::NewValueCaption;
using basSystemChangeAlert::PartOfKind;
using basSystemChangeAlert::ShownPart;

TEST(SystemChangeAlertView, PartOfEachKind) {
  const struct {
    int32_t kind;
    ShownPart part;
  } rows[] = {{0, ShownPart::kFileInfo}, {1, ShownPart::kNewValue}, {2, ShownPart::kNewValue},
              {3, ShownPart::kFileInfo}, {4, ShownPart::kNothing},  {-1, ShownPart::kNothing}};
  for (const auto& row : rows) EXPECT_EQ(PartOfKind(row.kind), row.part) << row.kind;
}

TEST(SystemChangeAlertView, BrowserValueCaptions) {
  EXPECT_EQ(NewValueCaption(1, L"start page"), L"IE首页被修改为：");
  EXPECT_EQ(NewValueCaption(2, L"Start Page"), L"IE首页被修改为：");
  // A name the browser table does not hold is shown as it is.
  EXPECT_EQ(NewValueCaption(1, L"Korvanta Value"), L"Korvanta Value被修改为：");
}

}  // namespace
