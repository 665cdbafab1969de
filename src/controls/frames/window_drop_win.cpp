/*
 * Passes OLE drops on a window to a handler. Register creates the Dropper and gives it to OLE,
 * which calls it during a drag; Revoke cuts the handler off and gives up this object's reference.
 */
#include "controls/frames/window_drop.h"
#include "foundation/com_object.h"
#include "foundation/error_log.h"

namespace controls {

class WindowDrop::Dropper final : public win::ComObject<IDropTarget, IID_IDropTarget> {
 public:
  explicit Dropper(Handler handler) : handler_(std::move(handler)) {}
  // Others may still hold the target after Revoke; a late drop then finds no handler and leaves
  // the effect as it came.
  void Detach() { handler_ = nullptr; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    // Copy and move offered together (3) become copy (1); move alone (2) becomes none (0).
    if (effect) *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect) *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    DWORD chosen = effect ? *effect : DROPEFFECT_NONE;
    if (handler_) handler_(data, chosen);
    if (effect) *effect = chosen;
    return S_OK;
  }

 private:
  ~Dropper() override = default;
  Handler handler_;
};

bool WindowDrop::Register(HWND window, Handler handler) {
  Revoke();
  auto* target = new Dropper(std::move(handler));
  const HRESULT hr = RegisterDragDrop(window, target);
  if (FAILED(hr)) {
    target->Release();
    errors::SetErrorFromHResult(hr);
    basCoreEngine::WriteErrorLog(L"(WindowDrop.Register)");
    return false;
  }
  window_ = window;
  target_ = target;
  return true;
}

void WindowDrop::Revoke() {
  if (!target_) return;
  // A window already destroyed can no longer be revoked, but the reference must still go.
  if (IsWindow(window_)) RevokeDragDrop(window_);
  target_->Detach();
  target_->Release();
  target_ = nullptr;
  window_ = nullptr;
}

IDropTarget* WindowDrop::Target() const { return target_; }

}  // namespace controls
