// minizip I/O over one section of an open host file: the archive sees the section's first
// byte as its offset 0, so an archive can be written into or read out of the package in place.
#pragma once

#include <minizip/ioapi.h>

#include <cstdint>
#include <cstdio>

namespace fwdpack {

struct SectionStream {
  std::FILE* file = nullptr;
  std::uint64_t base = 0;  // host file offset of the section
  std::uint64_t size = 0;  // bytes readable; grows as the section is written
  std::uint64_t position = 0;
  // The updater overwrites an archive's first two bytes with "PK" before it opens it; a
  // reader that checks a package the way the updater does sets this.
  bool patchSignature = false;
  bool failed = false;
  // Where the host file stands, so that sequential transfers need no seek.
  std::uint64_t hostPosition = UINT64_MAX;

  static SectionStream ForWriting(std::FILE* file, std::uint64_t base);
  static SectionStream ForReading(std::FILE* file, std::uint64_t base, std::uint64_t size);

  // The I/O table to give to zipOpen2_64 / unzOpen2_64 (the stream must outlive the archive).
  zlib_filefunc64_def Functions();
};

}  // namespace fwdpack
