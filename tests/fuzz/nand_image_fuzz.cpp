// Any flash contents for nandimg's readers of nand.img: the survey (block states, BootCfg,
// boot slot marker, checksum records, the boot loader's choice), its JSON report and the
// read-back of every region with bad blocks skipped. The input is a list of page records
// laid over an erased image: a 16-bit little-endian row (block x 64 + page), a 16-bit
// length (at most one page with its spare area, 2112 bytes) and the bytes.
// Reading a region back costs one driver read per sector; the NK slots (9217 sectors each)
// take longer than one input may on the chip model under the sanitizers, so only the boot
// block and MBOOT are read back here (the survey reads BOOTLOGO and EMERGENCY; the reader is
// the same for every region).
//
// Every page the input did not lay is erased, and the driver reads every erased page alike:
// a read of pages the input left alone (FMD_ReadSector, linked through --wrap) gives what the
// driver gave for such a page the first time, without the register cycles. Each input reads
// one such page through the driver again and compares, so the shortcut and the reset of the
// image are checked on every input. Pages the input laid are read through the driver.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flash_reset.h"
#include "flash_session.h"
#include "flash_survey.h"
#include "fuzz_profile.h"
#include "info_report.h"
#include "nand_bus_attach.h"
#include "nand_geometry.h"
#include "nand_driver.h"
#include "region_reader.h"

namespace {

struct Image {
  Image() : profile(fuzz_support::FuzzProfile::get()), flash(profile.profile()) {
    fuzz_support::quiet_fast_platform();
    sim::nand::detach_from_bus();  // nandimg puts its own read-only chip on the bus
  }
  fuzz_support::FuzzProfile& profile;
  fuzz_support::FlashReset flash;
  std::vector<uint32_t> touched;
  std::vector<bool> laid = std::vector<bool>(sim::nand::kPages);  // rows in `touched`
};

constexpr size_t kMaxRecords = 64;

Image* image;

// What the driver returned for an erased page, by which of data and SectorInfo were asked
// for (the driver reads the page differently): the return value and the bytes filled in.
struct ErasedRead {
  bool known = false;
  bool checked = false;  // read through the driver again in this input
  BOOL result = FALSE;
  std::array<BYTE, sim::nand::kDataBytes> data{};
  SectorInfo info{};
};
ErasedRead erased[4];

}  // namespace

// The driver's own FMD_ReadSector (the linker's name for it under --wrap).
BOOL RealReadSector(SECTOR_ADDR startSector, LPBYTE data, PSectorInfo info, DWORD count) __asm__(
    "__real__Z14FMD_ReadSectorjPhP10SectorInfoj");

extern "C" BOOL __wrap__Z14FMD_ReadSectorjPhP10SectorInfoj(SECTOR_ADDR startSector, LPBYTE data,
                                                           PSectorInfo info, DWORD count) {
  // The session's driver adds no offset, and the rows lie on the chip.
  bool alone = startSector < sim::nand::kPages && count <= sim::nand::kPages - startSector;
  for (DWORD i = 0; alone && i < count; ++i) alone = !image->laid[startSector + i];
  if (!alone || count != 1) return RealReadSector(startSector, data, info, count);
  ErasedRead& known = erased[(data ? 1 : 0) | (info ? 2 : 0)];
  if (!known.checked) {
    ErasedRead now;
    now.result = RealReadSector(startSector, data ? now.data.data() : nullptr, info ? &now.info : nullptr, 1);
    now.known = now.checked = true;
    if (known.known && (now.result != known.result || now.data != known.data ||
                        std::memcmp(&now.info, &known.info, sizeof now.info) != 0)) {
      std::fprintf(stderr, "nand_image_fuzz: sector %u, not laid by the input, does not read as erased\n",
                   startSector);
      std::abort();
    }
    known = now;
  }
  if (data) std::memcpy(data, known.data.data(), known.data.size());
  if (info) *info = known.info;
  return known.result;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  image = new Image();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint32_t row : image->touched) {
    std::memset(image->flash.page(row), 0xFF, sim::nand::kPageBytes);
    image->laid[row] = false;
  }
  image->touched.clear();
  for (ErasedRead& e : erased) e.checked = false;
  size_t pos = 0;
  while (pos + 4 <= size && image->touched.size() < kMaxRecords) {
    uint32_t row = data[pos] | (data[pos + 1] << 8);
    size_t length = data[pos + 2] | (data[pos + 3] << 8);
    pos += 4;
    if (length > sim::nand::kPageBytes) length = sim::nand::kPageBytes;
    if (length > size - pos) length = size - pos;
    std::memcpy(image->flash.page(row), data + pos, length);
    image->touched.push_back(row);
    image->laid[row] = true;
    pos += length;
  }

  std::string error;
  auto session = nandimg::FlashSession::open(image->profile.profile()->nand_image(), &error);
  if (!session) __builtin_trap();  // a whole image always opens
  nandimg::Survey survey = nandimg::survey_flash(*session);
  std::string report = nandimg::info_json(survey).dump();
  for (const nandimg::Region& region : nandimg::kRegions) {
    if (region.name != "nand" && region.name != "mboot") continue;
    std::vector<uint8_t> bytes;
    nandimg::read_region(*session, survey, region, bytes, nullptr, &error);
  }
  return 0;
}
