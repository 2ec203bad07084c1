/*
 * Gives minizip its callbacks over one section of a host file. Functions passes the SectionStream
 * as the opaque pointer, Open hands it back as the stream, and the other callbacks work on it.
 * Seek moves only the logical position; Read and Write move the host file when they transfer
 * bytes. A failed transfer sets a flag that stays set and that Error reports.
 */
#include "section_stream.h"

#include <algorithm>

namespace fwdpack {

namespace {

constexpr unsigned char kZipMagic[2] = {'P', 'K'};

SectionStream* Self(voidpf stream) { return static_cast<SectionStream*>(stream); }

bool SeekHost(SectionStream* s) {
  // Both sides are host offsets: base 100 and position 20 need the file at 120.
  if (s->hostPosition == s->base + s->position) return true;
  // Marks the place as unknown, so a failed seek cannot leave a stale match behind.
  s->hostPosition = UINT64_MAX;
  if (fseeko(s->file, static_cast<off_t>(s->base + s->position), SEEK_SET) != 0) {
    s->failed = true;
    return false;
  }
  s->hostPosition = s->base + s->position;
  return true;
}

voidpf ZCALLBACK Open(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK Read(voidpf, voidpf stream, void* buf, uLong size) {
  SectionStream* s = Self(stream);
  if (s->position >= s->size) return 0;
  // Stops at the section's end, so bytes of the host file that follow it are not handed out.
  std::uint64_t count = std::min<std::uint64_t>(size, s->size - s->position);
  if (!SeekHost(s)) return 0;
  std::size_t got = std::fread(buf, 1, count, s->file);
  if (got != count) {
    s->failed = true;
    // Adding got below brings this to exactly UINT64_MAX, the unknown mark, so the next transfer
    // seeks again.
    s->hostPosition = UINT64_MAX - got;
  }
  if (s->patchSignature) {
    auto* bytes = static_cast<unsigned char*>(buf);
    // Patches just the part of the two-byte magic this read covers: a read from position 1 sets
    // bytes[0] to 'K', one from position 2 sets nothing.
    for (std::uint64_t at = s->position; at < sizeof kZipMagic && at < s->position + got; ++at)
      bytes[at - s->position] = kZipMagic[at];
  }
  s->position += got;
  s->hostPosition += got;
  return static_cast<uLong>(got);
}

uLong ZCALLBACK Write(voidpf, voidpf stream, const void* buf, uLong size) {
  SectionStream* s = Self(stream);
  if (!SeekHost(s)) return 0;
  std::size_t put = std::fwrite(buf, 1, size, s->file);
  if (put != size) {
    s->failed = true;
    s->hostPosition = UINT64_MAX - put;
  }
  s->position += put;
  s->hostPosition += put;
  // Rewriting earlier bytes after a seek back must not shrink the section.
  s->size = std::max(s->size, s->position);
  return static_cast<uLong>(put);
}

ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return Self(stream)->position; }

long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  SectionStream* s = Self(stream);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: s->position = offset; break;
    case ZLIB_FILEFUNC_SEEK_CUR: s->position += offset; break;
    case ZLIB_FILEFUNC_SEEK_END: s->position = s->size + offset; break;
    default: return -1;
  }
  return 0;
}

int ZCALLBACK Close(voidpf, voidpf) { return 0; }  // the host file belongs to the caller

int ZCALLBACK Error(voidpf, voidpf stream) {
  SectionStream* s = Self(stream);
  return s->failed || std::ferror(s->file) ? 1 : 0;
}

}  // namespace

SectionStream SectionStream::ForWriting(std::FILE* file, std::uint64_t base) {
  SectionStream s;
  s.file = file;
  s.base = base;
  return s;
}

SectionStream SectionStream::ForReading(std::FILE* file, std::uint64_t base, std::uint64_t size) {
  SectionStream s;
  s.file = file;
  s.base = base;
  s.size = size;
  s.patchSignature = true;
  return s;
}

zlib_filefunc64_def SectionStream::Functions() {
  zlib_filefunc64_def f{};
  f.zopen64_file = Open;
  f.zread_file = Read;
  f.zwrite_file = Write;
  f.ztell64_file = Tell;
  f.zseek64_file = Seek;
  f.zclose_file = Close;
  f.zerror_file = Error;
  f.opaque = this;
  return f;
}

}  // namespace fwdpack
