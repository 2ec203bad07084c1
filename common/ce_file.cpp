/*
 * Each operation checks for a null stream first and otherwise passes straight to stdio, turning
 * its result into 1 for success and 0 for failure where stdio reports success as zero. Open sets
 * the stream and Close clears it, so the calls in between depend on that one pointer.
 */
#include "ce_file.h"

#include <limits>

CCeFile::CCeFile() : stream(nullptr) {}

CCeFile::~CCeFile() {}

int CCeFile::Open(const WCHAR* path, const WCHAR* mode) {
  stream = _wfopen(path, mode);
  return stream ? 1 : 0;
}

int CCeFile::Close() {
  if (!stream) return 0;
  int result = fclose(stream) == 0 ? 1 : 0;
  stream = nullptr;
  return result;
}

// The result counts whole elements of `size` bytes, not bytes, as fread does.
DWORD CCeFile::Read(void* buffer, DWORD size, DWORD count) {
  if (!stream) return 0;
  return static_cast<DWORD>(fread(buffer, size, count, stream));
}

DWORD CCeFile::Write(const void* buffer, DWORD size, DWORD count) {
  if (!stream) return 0;
  return static_cast<DWORD>(fwrite(buffer, size, count, stream));
}

int CCeFile::Seek(LONG offset, int origin) {
  if (!stream) return 0;
  return fseek(stream, offset, origin) == 0 ? 1 : 0;
}

LONG CCeFile::Tell() {
  if (!stream) return 0;
  return static_cast<LONG>(ftell(stream));
}

LONG CCeFile::GetLength() {
  if (!stream) return -1;
  // Measuring moves the stream to its end, so the caller's position is saved here and restored
  // afterwards.
  long position = ftell(stream);
  fseek(stream, 0, SEEK_END);
  long length = ftell(stream);
  fseek(stream, position, SEEK_SET);
  // A length that a LONG cannot hold is no length: never a truncated one.
  if (length < 0 || length > std::numeric_limits<LONG>::max()) return -1;
  return static_cast<LONG>(length);
}

int CCeFile::Flush() {
  if (!stream) return 0;
  return fflush(stream) == 0 ? 1 : 0;
}

int CCeFile::IsEof() {
  if (!stream) return 0;
  return feof(stream) ? 1 : 0;
}

int CCeFile::GetError() {
  if (!stream) return -1;
  return ferror(stream);
}
