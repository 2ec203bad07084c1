// The I/O functions minizip reads an in-memory archive through.
#pragma once

#include <minizip/ioapi.h>

#include "platform/types.h"

// The caller's archive bytes; never written or freed here.
struct MemoryArchiveSource {
  const BYTE* buffer;
  DWORD size;
};

// One open stream over a source. The position may lie past the end (reads there give
// nothing); it is 64 bits wide so that no seek can wrap back into the archive.
// `shortRead` is the error test's answer: the last read could not deliver all it was asked
// for. (minizip's byte reads take a short read without an error for a zero byte.)
struct MemoryArchiveStream {
  const BYTE* buffer;
  DWORD size;
  uint64_t position;
  bool shortRead;
};

// Fills `functions` so that minizip's open makes a MemoryArchiveStream over `source`
// (which must outlive the archive) and its close frees it.
void FillMemoryArchiveFunctions(zlib_filefunc64_def* functions, MemoryArchiveSource* source);
