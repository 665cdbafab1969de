// The control host: what a window (a form) offers the custom controls placed
// on it, and the base every custom control derives from.
//
//   class ucSlider : public controls::UserControl {
//     void InitProperties() override;                      // a new control
//     void ReadProperties(const PropertyBag& bag) override; // a stored one
//     void WriteProperties(PropertyBag& bag) const override;
//     void OnResize() override; void OnMouseDown(...) override; ...
//   };
//   controls::ControlHost host(form_hwnd);
//   ucSlider slider;
//   slider.Create(host, L"sldLevel", left, top, width, height, &stored_bag);
//
// A form's unit is the twip. The host's ambient font is the font of every
// control that has not set its own; the host hears each control's
// PropertyChanged report. Always run mode: the ambient user mode is true.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/base/control_font.h"
#include "controls/base/property_bag.h"
#include "controls/base/surface.h"
#include "foundation/event.h"

namespace controls {

class UserControl;

class ControlHost {
 public:
  explicit ControlHost(HWND form = nullptr) : form_(form) {}
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  HWND hwnd() const { return form_; }
  void SetWindow(HWND form) { form_ = form; }
  ControlFont& AmbientFont() { return ambient_font_; }
  bool UserMode() const { return true; }
  // The custom controls placed on the form, in placing order.
  const std::vector<UserControl*>& Controls() const { return controls_; }

  // A control reported a changed property (its name).
  Event<UserControl&, const std::wstring&> PropertyChanged;

 private:
  friend class UserControl;
  HWND form_;
  ControlFont ambient_font_;
  std::vector<UserControl*> controls_;
};

class UserControl : public Surface {
 public:
  UserControl() = default;
  ~UserControl() override;

  // Places the control on the host's form (twips), or inside a container
  // surface of that form (its unit). With stored settings it reads them,
  // else it starts as a new control; then it lays itself out (OnResize).
  bool Create(ControlHost& host, const std::wstring& name, float left, float top, float width,
              float height, const PropertyBag* stored = nullptr, Surface* container = nullptr);
  ControlHost* Host() const { return host_; }

  // The control's settings as a window saves them.
  virtual void WriteProperties(PropertyBag& bag) const { (void)bag; }
  PropertyBag SaveProperties() const {
    PropertyBag bag;
    WriteProperties(bag);
    return bag;
  }

  // The ambient properties of the host.
  ControlFont& AmbientFont();
  bool AmbientUserMode() const { return true; }
  std::wstring AmbientDisplayName() const { return Name(); }

 protected:
  virtual void InitProperties() {}
  virtual void ReadProperties(const PropertyBag& bag) { (void)bag; }
  // An ambient property changed ("Font"); the control's own font has
  // followed already when it had not been set.
  virtual void AmbientChanged(const std::wstring& name) { (void)name; }
  // Tells the host that a property changed (property setters call it).
  void PropertyChanged(const std::wstring& name);

 private:
  ControlHost* host_ = nullptr;
  ControlFont fallback_ambient_;
  Event<const std::wstring&>::Connection ambient_link_;
};

// A window's name and kind among the controls of its form. Our own windows
// are named when made; standard windows are named by their form. The kind of
// a standard window follows from its class and style ("CommandButton",
// "CheckBox", "OptionButton", "Frame", "Label", "TextBox", "ComboBox",
// "ListBox"); custom controls name theirs.
void SetControlName(HWND hwnd, const std::wstring& name);
std::wstring ControlName(HWND hwnd);
void SetControlKind(HWND hwnd, const std::wstring& kind);
std::wstring ControlKind(HWND hwnd);

struct ControlInfo {
  HWND hwnd;
  std::wstring name;
  std::wstring kind;
  HWND container;               // the parent window
  std::wstring container_name;  // the parent's name (empty for the form itself)
};

// Every window inside the form (children, then their children), parents
// before what they hold.
void ForEachControl(HWND form, const std::function<void(const ControlInfo&)>& visit);

}  // namespace controls
