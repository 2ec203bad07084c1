// An open ZIP reader that closes itself on every path.
#pragma once

#include <memory>

#include "zip_reader.h"

struct ZipReaderCloser {
  void operator()(ZipReader* reader) const { ::Close(reader); }
};
using ZipReaderHolder = std::unique_ptr<ZipReader, ZipReaderCloser>;
