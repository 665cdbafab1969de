// The program's own action system with some of its steps answered by a test
// (a refused deletion, a held file nothing frees, a question answered No):
// a test derives from it, overrides those steps, and puts the whole system in
// place for its lifetime; every other step is the platform's.
#pragma once
#include <string>
#include <vector>

#include "actions/threat_action.h"

namespace action_test {

class PlatformActionSystemWith : public basCoreEngine::IActionSystem {
 public:
  PlatformActionSystemWith() { basCoreEngine::SetActionSystem(this); }
  ~PlatformActionSystemWith() override { basCoreEngine::SetActionSystem(nullptr); }
  PlatformActionSystemWith(const PlatformActionSystemWith&) = delete;
  PlatformActionSystemWith& operator=(const PlatformActionSystemWith&) = delete;

  bool IsNTFamily() override { return Platform().IsNTFamily(); }
  void KillProcesses(const std::wstring& path) override { Platform().KillProcesses(path); }
  int32_t CloseHandles(const std::wstring& path) override { return Platform().CloseHandles(path); }
  FileOperationResult RemoveFile(const std::wstring& path) override {
    return Platform().RemoveFile(path);
  }
  bool DeleteAtRestart(const std::wstring& path) override {
    return Platform().DeleteAtRestart(path);
  }
  bool CancelDeleteAtRestart(const std::wstring& path) override {
    return Platform().CancelDeleteAtRestart(path);
  }
  bool ListServices(int32_t type, std::vector<basCoreEngine::ActionServiceEntry>& list) override {
    return Platform().ListServices(type, list);
  }
  void StopService(const std::wstring& name) override { Platform().StopService(name); }
  bool DeleteService(const std::wstring& name, const std::wstring& backup_file) override {
    return Platform().DeleteService(name, backup_file);
  }
  int32_t Ask(const std::wstring& question, const std::wstring& title, int32_t style,
              uintptr_t owner, int32_t seconds) override {
    return Platform().Ask(question, title, style, owner, seconds);
  }
  bool EmptyClipboard() override { return Platform().EmptyClipboard(); }
  bool PutTextOnClipboard(const std::wstring& text) override {
    return Platform().PutTextOnClipboard(text);
  }
  void CleanRelated(const basCoreEngine::ThreatPathForms& forms) override {
    Platform().CleanRelated(forms);
  }

 protected:
  static basCoreEngine::IActionSystem& Platform() { return basCoreEngine::PlatformActionSystem(); }
};

// Every question of the actions answered No, shown to nobody.
class ActionQuestionsAnsweredNo : public PlatformActionSystemWith {
 public:
  int32_t Ask(const std::wstring&, const std::wstring&, int32_t, uintptr_t, int32_t) override {
    return 7;
  }
};

}  // namespace action_test
