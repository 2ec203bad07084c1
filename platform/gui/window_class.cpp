// Window classes: registration by name, lookup by name or atom.
#include <algorithm>

#include "platform/core.h"
#include "platform/resource.h"
#include "platform/sys/gui.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// Keeps the list of window classes and gives each new one an atom. Registration and lookup go
// through find_class_locked, which takes a name or an atom and needs the windows() lock held by
// its caller. System and application classes share the list, but differ in how duplicates and
// removal are treated.
constexpr ATOM kFirstAtom = 0xC000;

}  // namespace

std::shared_ptr<WindowClass> find_class_locked(LPCWSTR name) {
  auto& classes = windows().classes;
  auto it = std::find_if(classes.begin(), classes.end(), [name](const std::shared_ptr<WindowClass>& c) {
    // An atom arrives as a small integer in the pointer, so this test must come before the name is
    // read as a string. Names match without regard to case.
    if (IS_INTRESOURCE(name)) return c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return _wcsicmp(c->name.c_str(), name) == 0;
  });
  return it == classes.end() ? nullptr : *it;
}

namespace {

ATOM register_locked(const WNDCLASSW& info, bool system) {
  auto& ws = windows();
  if (!info.lpszClassName || IS_INTRESOURCE(info.lpszClassName) || !info.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (auto existing = find_class_locked(info.lpszClassName)) {
    // Registering a system class twice is harmless and returns the first atom.
    if (system && existing->system) return existing->atom;
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = info.lpszClassName;
  c->info = info;
  // The caller's strings may not outlive the call; the name is kept in c->name instead.
  c->info.lpszClassName = nullptr;
  c->info.lpszMenuName = nullptr;
  if (ws.next_atom < kFirstAtom) ws.next_atom = kFirstAtom;
  c->atom = ws.next_atom++;
  c->system = system;
  ws.classes.push_back(c);
  return c->atom;
}

}  // namespace

std::shared_ptr<WindowClass> find_class(LPCWSTR name) {
  // Null would otherwise pass as atom 0.
  if (!name) return nullptr;
  std::lock_guard lock(windows().mutex);
  return find_class_locked(name);
}

ATOM register_system_class(const WNDCLASSW& info) {
  std::lock_guard lock(windows().mutex);
  return register_locked(info, true);
}

}  // namespace plat::gui

using namespace plat::gui;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(windows().mutex);
  return register_locked(*windowClass, false);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  auto& ws = windows();
  std::lock_guard lock(ws.mutex);
  auto found = find_class_locked(className);
  // System classes are reported as missing, so they can't be unregistered.
  if (!found || found->system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& [hwnd, w] : ws.windows) {
    if (w->window_class == found) {
      SetLastError(ERROR_ACCESS_DENIED);  // windows of the class still exist
      return FALSE;
    }
  }
  std::erase(ws.classes, found);
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* windowClass) {
  auto found = find_class(className);
  if (!found || !windowClass) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *windowClass = found->info;
  // The stored pointer is null, so the caller gets back the name or atom it passed.
  windowClass->lpszClassName = className;
  return TRUE;
}
