// Dialogs from the program's dialog template resources, and modal dialog boxes.
#include "dialog_template.h"
#include "modal_dialog.h"
#include "platform/core.h"
#include "platform/resource.h"

namespace plat::gui {
namespace {

// Both entry points that take a template name come through here. A failed lookup keeps the error
// code FindResourceW set, while data that cannot be loaded or parsed is reported as
// ERROR_RESOURCE_DATA_NOT_FOUND.
bool load_template(HINSTANCE instance, LPCWSTR name, DialogTemplate* out) {
  HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
  if (!resource) return false;
  const void* data = LockResource(LoadResource(instance, resource));
  if (!data || !parse_dialog_template(data, SizeofResource(instance, resource), out)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace plat::gui

using namespace plat::gui;

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam) {
  DialogTemplate t;
  if (!load_template(instance, templateName, &t)) return nullptr;
  return create_dialog(instance, t, owner, dialogProc, initParam);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam) {
  DialogTemplate t;
  // Failure is -1 rather than 0, because 0 is a result a dialog procedure may end its dialog with.
  if (!load_template(instance, templateName, &t)) return -1;
  // The window is created inside the callback, so run_modal chooses the moment. The lambda refers
  // to t on this stack frame and must not be called after run_modal returns.
  return run_modal(owner, [&] { return create_dialog(instance, t, owner, dialogProc, initParam); });
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam) {
  DialogTemplate t;
  // A bare template pointer comes with no length, so the parse goes by the counts and terminators
  // in the template itself.
  if (!parse_dialog_template(dialogTemplate, SIZE_MAX, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return run_modal(owner, [&] { return create_dialog(instance, t, owner, dialogProc, initParam); });
}
