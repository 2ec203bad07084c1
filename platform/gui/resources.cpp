// The resource registry and FindResourceW, LoadResource, SizeofResource.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core.h"
#include "platform/resource.h"
#include "platform/sys/resources.h"
#include "platform/sys/process_wide.h"

namespace plat::resources {
namespace {

// Keeps a list of resource tables and serves the platform's resource calls from it. A Table adds
// itself on construction and removes itself on destruction, with one mutex guarding the list.
// FindResourceW turns name and type into numbers and returns the address of the matching entry as
// the handle. LoadResource and SizeofResource check that handle against the registered tables
// before they read through it.
struct Module {
  // Identifies the registration, so that the destructor removes exactly its own.
  const Table* owner;
  std::string name;
  // Points at the caller's array without copying it, so the array must live as long as its Table.
  const Entry* entries;
  size_t count;
};

struct Registry {
  std::mutex mutex;
  std::vector<Module> modules;
};

Registry& registry() {
  return process_wide<Registry>();
}

}  // namespace

Table::Table(const char* module, const Entry* entries, size_t count) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.modules.push_back(Module{this, module ? module : "", entries, count});
}

Table::~Table() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.modules, [this](const Module& m) { return m.owner == this; });
}

// Tables are searched in the order they registered, and the first match wins when two hold the
// same type and number.
const Entry* find(uint16_t type, uint16_t id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const Module& m : r.modules) {
    for (size_t i = 0; i < m.count; ++i) {
      if (m.entries[i].type == type && m.entries[i].id == id) return &m.entries[i];
    }
  }
  return nullptr;
}

// Compares addresses only and never reads through the pointer, so it can be asked about a handle
// that is no longer valid.
bool known(const Entry* entry) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return std::any_of(r.modules.begin(), r.modules.end(),
                     [entry](const Module& m) { return entry >= m.entries && entry < m.entries + m.count; });
}

}  // namespace plat::resources

namespace {

const HMODULE kProgramModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x00010000));

// A resource name or type as a number: MAKEINTRESOURCE values and "#123" strings.
bool resource_number(LPCWSTR name, uint16_t* number) {
  if (!name) return false;
  // Such a value is a number stored in the pointer itself and must not be read as a string.
  if (IS_INTRESOURCE(name)) {
    *number = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    return true;
  }
  // A lone "#" is refused, as is a plain text name.
  if (name[0] != u'#' || !name[1]) return false;
  unsigned value = 0;
  for (const WCHAR* p = name + 1; *p; ++p) {
    // The limit is tested before each multiplication, so the value cannot wrap however long the
    // string is.
    if (*p < u'0' || *p > u'9' || value > 0xFFFF) return false;
    value = value * 10 + (*p - u'0');
  }
  // Catches a last digit that went over: "#65535" passes, while "#70000" leaves the loop as 70000
  // and fails here.
  if (value > 0xFFFF) return false;
  *number = static_cast<uint16_t>(value);
  return true;
}

const plat::resources::Entry* entry_of(HRSRC resource) {
  auto* entry = reinterpret_cast<const plat::resources::Entry*>(resource);
  return plat::resources::known(entry) ? entry : nullptr;
}

}  // namespace

// Only the program itself has a handle; asking for a module by name gives null.
HMODULE GetModuleHandleW(LPCWSTR moduleName) { return moduleName ? nullptr : kProgramModule; }

HRSRC FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
  uint16_t type_number, id;
  // The type is examined first, so when both arguments are unusable the error is the one for the
  // type.
  if (!resource_number(type, &type_number)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!resource_number(name, &id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const plat::resources::Entry* entry = plat::resources::find(type_number, id);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The handle stays valid only while the table that holds the entry is registered.
  return reinterpret_cast<HRSRC>(const_cast<plat::resources::Entry*>(entry));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  const plat::resources::Entry* entry = entry_of(resource);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // This is the table's own data, not a copy. LockResource passes it through unchanged, and
  // callers must not write to it.
  return const_cast<unsigned char*>(entry->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  const plat::resources::Entry* entry = entry_of(resource);
  // An unknown handle gives 0 without setting an error code.
  return entry ? entry->size : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
