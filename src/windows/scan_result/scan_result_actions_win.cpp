// The row actions of the scan-result control that belong to its intake,
// defend actions, discarding and reporting: stand-ins that record what was
// asked ("DefendThreats Clean checked") until those parts are built here.
#include "windows/scan_result/scan_result.h"

void ucScanResult::AddFiles() { Record(L"AddFiles"); }
void ucScanResult::AddFolder() { Record(L"AddFolder"); }
void ucScanResult::DefendThreats(const std::wstring& action, bool all) {
  Record(L"DefendThreats " + action + (all ? L" all" : L" checked"));
}
void ucScanResult::TrustThreats(bool all) {
  Record(std::wstring(L"TrustThreats") + (all ? L" all" : L" checked"));
}
void ucScanResult::DiscardThreats(bool all) {
  Record(std::wstring(L"DiscardThreats") + (all ? L" all" : L" checked"));
}
void ucScanResult::ReportThreats(bool unknown_only) {
  Record(std::wstring(L"ReportThreats") + (unknown_only ? L" unknown" : L" checked"));
}
