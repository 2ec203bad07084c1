// The resource table of a program: the generated source of devsw_add_resources() registers
// its entries at start-up; FindResourceW and the loaders read them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::resources {

struct Entry {
  uint16_t type;  // RT_* number
  uint16_t id;
  const unsigned char* data;
  uint32_t size;
};

// Registers a module's entries (static storage) for the life of the object.
class Table {
 public:
  Table(const char* module, const Entry* entries, size_t count);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

// The entry of that type and number (the first module that has one), or null.
const Entry* find(uint16_t type, uint16_t id);
// True when `entry` is one of the registered entries.
bool known(const Entry* entry);

}  // namespace plat::resources
