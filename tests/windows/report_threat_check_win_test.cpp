// The page check of the threat report page with two rows, one of them a
// database hit drawn white on blue: texts read back and fitted, no sibling
// windows overlapping, and a picture kept for looking at (96 DPI here, 120
// DPI through report_threat_ocr_win_test.sh).
#include <gtest/gtest.h>

#include "list_pages_fixture.h"
#include "page_check.h"
#include "page_frame.h"
#include "support/test_support.h"
#include "windows/main/main_window_services.h"
#include "windows/report_threat/report_threat_page.h"

namespace {

using page_check::AtDpi;

TEST(PageCheck, ReportThreatPage) {
  list_pages::StoreFolder store;
  PageFrame frame(L"Korvanta windows - report threat page", AtDpi(820), AtDpi(560));
  frmReportThreat page;
  frame.AddPage(L"frmReportThreat", page);
  ASSERT_TRUE(frame.ShowPage(L"frmReportThreat"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  const std::wstring fixtures = testing_support::FixtureDir("windows") + L"report_threat\\";
  page.AddFile(fixtures + L"dot.png");
  page.AddFile(fixtures + L"company_more.dll");
  // The second row as a database hit, to show its colours.
  page.List()->SetSubItemText(1, frmReportThreat::kState, L"1");
  page.List()->SetItemChecked(1, false);
  InvalidateRect(page.List()->ListHwnd(), nullptr, TRUE);
  testing_support::PumpUntilIdle();
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(page.hwnd())) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "report-threat"), L"");
  page.Unload();
}

}  // namespace
