// Registration of "BUTTON", "EDIT" and "STATIC" as system classes (kept across reset()).
#include <mutex>

#include "controls.h"
#include "platform/sys/gui.h"
#include "window_system.h"

namespace plat::gui {

// Registers the three control classes from a table, once per process however often it is called,
// taking each window procedure from its getter.
void register_control_classes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct ControlClass {
      const char16_t* name;
      WNDPROC (*proc)();
      int background;
    };
    static const ControlClass kClasses[] = {
        {u"BUTTON", controls::button_window_proc, COLOR_BTNFACE},
        {u"EDIT", controls::edit_window_proc, COLOR_WINDOW},
        {u"STATIC", controls::static_window_proc, COLOR_BTNFACE},
    };
    for (const ControlClass& c : kClasses) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = c.proc();
      // A class background may be a system colour index plus one; the addition keeps index 0 from
      // looking like no brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(c.background + 1));
      wc.lpszClassName = c.name;
      register_system_class(wc);
    }
  });
}

}  // namespace plat::gui
