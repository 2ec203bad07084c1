/*
 * Lets minizip read an archive held in memory as if it were a file. Opening allocates a small
 * stream that points at the caller's bytes; reads and seeks move its position, and closing deletes
 * it. The functions reach the source through `opaque`, so the table must be filled before minizip
 * opens the archive.
 */
#include "memory_archive_stream.h"

#include <cstring>
#include <new>

namespace {

voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int) {
  auto* source = static_cast<MemoryArchiveSource*>(opaque);
  // Null when memory runs out, which minizip treats as a failed open.
  return new (std::nothrow) MemoryArchiveStream{source->buffer, source->size, 0, false};
}

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong requested) {
  auto* s = static_cast<MemoryArchiveStream*>(stream);
  // The comparison keeps the subtraction from wrapping when the position lies past the end.
  uint64_t available = s->position < s->size ? s->size - s->position : 0;
  uLong count = requested < available ? requested : static_cast<uLong>(available);
  if (count) memcpy(buffer, s->buffer + s->position, count);
  // With 100 bytes, a position of 90 and 20 requested, 10 are copied, the position becomes 100 and
  // the read counts as short.
  s->position += count;
  // Set anew by each read, so a later full read clears the error.
  s->shortRead = count < requested;
  return count;
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) {
  return static_cast<MemoryArchiveStream*>(stream)->position;
}

// Offsets are unsigned; a "negative" one wraps back as two's complement.
long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryArchiveStream*>(stream);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: s->position = offset; break;
    case ZLIB_FILEFUNC_SEEK_CUR: s->position += offset; break;
    case ZLIB_FILEFUNC_SEEK_END: s->position = s->size + offset; break;
    default: break;
  }
  // A seek past the end succeeds too; it is the next read that comes up short.
  return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf stream) {
  delete static_cast<MemoryArchiveStream*>(stream);
  return 0;
}

int ZCALLBACK StreamError(voidpf, voidpf stream) {
  return static_cast<MemoryArchiveStream*>(stream)->shortRead ? 1 : 0;
}

}  // namespace

void FillMemoryArchiveFunctions(zlib_filefunc64_def* functions, MemoryArchiveSource* source) {
  functions->zopen64_file = OpenStream;
  functions->zread_file = ReadStream;
  functions->zwrite_file = WriteStream;
  functions->ztell64_file = TellStream;
  functions->zseek64_file = SeekStream;
  functions->zclose_file = CloseStream;
  functions->zerror_file = StreamError;
  functions->opaque = source;
}
