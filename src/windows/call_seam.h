// What a window asks of parts it does not own ("frmShield.UpdateQuarantineCount"),
// one line per call, passed to a listener a test sets; the program sets none,
// so nothing is kept. Win32 and portable.
#pragma once
#include <functional>
#include <string>
#include <utility>

class CallSeam {
 public:
  using Listener = std::function<void(const std::wstring&)>;
  // nullptr stops listening.
  void Listen(Listener listener) { listener_ = std::move(listener); }
  void Note(const std::wstring& call) const {
    if (listener_) listener_(call);
  }

 private:
  Listener listener_;
};
