// The options of real-time protection that are not scan settings, kept in the
// settings file under a key prefix ("RealtimeShield.EnableShield").
#pragma once
#include <cstdint>
#include <string>

// Switches are 16-bit: -1 on, 0 off.
struct RealtimeShieldOptionsRecord {
  int32_t PendingDefenceAutoAction = 1;  // PendingDefenceActionCode 0..4
  int32_t PendingDefenceAutoActionInterval = 30;  // seconds, 0 no countdown
  int32_t ProvocativeDefenceLevel = 1;  // DefenceLevelCode 0..2
  int16_t PendingDefenceAutoActionAtClose = -1;
  int16_t EnableShield = -1;
  int16_t ShieldFileSystem = -1;
  int16_t ShieldClipboard = -1;
  int16_t ShieldAutoStart = -1;
  int16_t ShieldIESettings = 0;
  int16_t ShieldNetwork = -1;
  int16_t ShieldMinimizedShowAlert = -1;
  int16_t ShieldRemovables = -1;
  int16_t ShieldProcess = -1;
  int16_t ShieldAutoDetectAtStartup = 0;
};

namespace basDefender {

// Reads every field (defaults for absent keys, fall-backs for numbers out of
// range) and switches browser watching off once for older settings files.
void InitRealtimeShieldOptions(RealtimeShieldOptionsRecord& record, const std::wstring& prefix);
void SaveRealtimeShieldOptions(const RealtimeShieldOptionsRecord& record,
                               const std::wstring& prefix);

// The program-wide record, filled by the main window at start.
RealtimeShieldOptionsRecord& RealtimeShieldOptions();

}  // namespace basDefender
