// The per-window subclassing template that controls carry (toolbar, folder
// tree, task pane, list view): a control hooks its own windows and hears
// chosen messages before and after each window's previous procedure.
//
//   class ucToolbar : public controls::ISubclassThunkOwner {
//     controls::SubclassThunk sc_{this};
//     void zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd,
//                         UINT& uMsg, WPARAM& wParam, LPARAM& lParam) override;
//   };
//   sc_.Subclass_Start(hwnd); sc_.Subclass_AddMsg(hwnd, WM_SIZE, controls::MSG_AFTER);
//
// A before call may change the four arguments the previous procedure sees, or
// set bHandled (then lReturn is the answer and neither the previous procedure
// nor the after call runs). The callback must not let an exception escape.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace subclass_core {
struct Hook;
}

namespace controls {

// The side(s) of a message.
enum SubclassWhenCode : int32_t {
  MSG_AFTER = 1,             // after the previous procedure
  MSG_BEFORE = 2,            // before it
  MSG_BEFORE_AND_AFTER = 3,  // both
};
// Stands for every message in Subclass_AddMsg.
constexpr UINT ALL_MESSAGES = static_cast<UINT>(-1);

class ISubclassThunkOwner {
 public:
  virtual ~ISubclassThunkOwner() = default;
  virtual void zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd,
                              UINT& uMsg, WPARAM& wParam, LPARAM& lParam) = 0;
};

class SubclassThunk {
 public:
  explicit SubclassThunk(ISubclassThunkOwner* owner) : owner_(owner) {}
  ~SubclassThunk() { Subclass_StopAll(); }
  SubclassThunk(const SubclassThunk&) = delete;
  SubclassThunk& operator=(const SubclassThunk&) = delete;

  // Subclasses the window; answers its record index (-1 when the window cannot
  // be subclassed: not a window of this thread). Until messages are added the
  // window behaves as before.
  int Subclass_Start(HWND hWnd);
  // Asks for one message (or ALL_MESSAGES) on the side(s) given.
  void Subclass_AddMsg(HWND hWnd, UINT uMsg, SubclassWhenCode When);
  // Ends the window's subclassing and frees its record.
  void Subclass_Stop(HWND hWnd);
  void Subclass_StopAll();

 private:
  // One per subclassed window; a free record has window 0.
  struct SubclassRecord {
    HWND hwnd = nullptr;
    subclass_core::Hook* hook = nullptr;
    int after_count = 0;  // -1: every message
    int before_count = 0;
    std::vector<UINT> after_table;
    std::vector<UINT> before_table;
  };
  struct Link {  // what the core hands back to Dispatch
    SubclassThunk* thunk;
    int index;
  };

  static LRESULT Dispatch(void* link, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static bool Wants(int count, const std::vector<UINT>& table, UINT uMsg);
  static void AddTo(int& count, std::vector<UINT>& table, UINT uMsg);
  int Find(HWND hWnd) const;

  ISubclassThunkOwner* owner_;
  std::vector<SubclassRecord> records_;
  std::vector<std::unique_ptr<Link>> links_;  // parallel to records_, stable addresses
};

}  // namespace controls
