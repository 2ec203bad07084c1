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
// What is the same for every input is not done again for each: nandimg opens its session on
// every input (driver initialisation included), but the read-only chip it asks for is opened
// once (NandChip::open, linked through --wrap) and handed out again. It maps nand.img shared,
// so it reads each input's pages as laid; the factory marks an open notes do not matter to a
// read-only chip, whose erases and programs fail anyway. Every page the input did not lay is
// erased, and the driver reads every erased page alike:
// a read of such a page (FMD_ReadSector, and FMD_GetBlockStatus of a block whose first page
// the input left alone; both linked through --wrap) gives what the driver gave for an erased
// page, without the register cycles. Each input reads one such page and block through the
// driver again and compares, so the shortcut and the reset of the image are checked on every
// input. Pages the input laid are always read through the driver.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flash_reset.h"
#include "flash_session.h"
#include "flash_survey.h"
#include "fuzz_profile.h"
#include "info_report.h"
#include "nand_bus_attach.h"
#include "nand_driver.h"
#include "nand_geometry.h"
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
  std::vector<bool> laid = std::vector<bool>(sim::nand::kPages);  // the rows in `touched`
};

constexpr size_t kMaxRecords = 64;

Image* image;

// What the driver gave for an erased page (or block), the first time and again once in
// every input: a difference ends the run.
template <typename Result>
struct ErasedAnswer {
  bool known = false;
  bool checked = false;  // asked through the driver in this input
  Result result{};

  template <typename Ask>
  const Result& get(uint32_t where, Ask ask) {
    if (checked) return result;
    Result now = ask();
    if (known && std::memcmp(&now, &result, sizeof now) != 0) {
      std::fprintf(stderr, "nand_image_fuzz: %u, left erased by the input, does not read as erased\n", where);
      std::abort();
    }
    result = now;
    known = checked = true;
    return result;
  }
};

// FMD_ReadSector's answer: the return value and the bytes it filled in.
struct SectorRead {
  BOOL result;
  std::array<BYTE, sim::nand::kDataBytes> data;
  SectorInfo info;
};
// By which of data and SectorInfo were asked for: the driver reads the page differently.
ErasedAnswer<SectorRead> erasedSector[4];
ErasedAnswer<DWORD> erasedBlock;

std::shared_ptr<sim::nand::NandChip> readOnlyChip;

bool LeftErased(uint32_t row) { return row < sim::nand::kPages && !image->laid[row]; }

}  // namespace

// The driver's own functions (the linker's names for them under --wrap).
BOOL RealReadSector(SECTOR_ADDR startSector, LPBYTE data, PSectorInfo info, DWORD count) __asm__(
    "__real__Z14FMD_ReadSectorjPhP10SectorInfoj");
DWORD RealGetBlockStatus(BLOCK_ID block) __asm__("__real__Z18FMD_GetBlockStatusj");

using sim::nand::NandChip;
std::shared_ptr<NandChip> RealChipOpen(const std::filesystem::path& path, NandChip::Options options,
                                       std::string* error) __asm__(
    "__real__ZN3sim4nand8NandChip4openERKNSt10filesystem7__cxx114pathENS1_7OptionsEPNSt7__cxx1112basic_"
    "stringIcSt11char_traitsIcESaIcEEE");

std::shared_ptr<NandChip> WrapChipOpen(const std::filesystem::path& path, NandChip::Options options,
                                       std::string* error) __asm__(
    "__wrap__ZN3sim4nand8NandChip4openERKNSt10filesystem7__cxx114pathENS1_7OptionsEPNSt7__cxx1112basic_"
    "stringIcSt11char_traitsIcESaIcEEE");
std::shared_ptr<NandChip> WrapChipOpen(const std::filesystem::path& path, NandChip::Options options,
                                       std::string* error) {
  const bool plain = options.read_only && !options.copy_on_write && !options.on_operation &&
                     !options.on_power_cut && options.faults == sim::nand::NandFaults{};
  if (!plain || path != image->profile.profile()->nand_image()) return RealChipOpen(path, std::move(options), error);
  if (!readOnlyChip) readOnlyChip = RealChipOpen(path, std::move(options), error);
  return readOnlyChip;
}

// The session's driver adds no offset to sector numbers.
extern "C" BOOL __wrap__Z14FMD_ReadSectorjPhP10SectorInfoj(SECTOR_ADDR startSector, LPBYTE data,
                                                           PSectorInfo info, DWORD count) {
  if (count != 1 || !LeftErased(startSector)) return RealReadSector(startSector, data, info, count);
  const SectorRead& r = erasedSector[(data ? 1 : 0) | (info ? 2 : 0)].get(startSector, [&] {
    SectorRead now{};
    now.result = RealReadSector(startSector, data ? now.data.data() : nullptr, info ? &now.info : nullptr, 1);
    return now;
  });
  if (data) std::memcpy(data, r.data.data(), r.data.size());
  if (info) *info = r.info;
  return r.result;
}

extern "C" DWORD __wrap__Z18FMD_GetBlockStatusj(BLOCK_ID block) {
  if (block >= sim::nand::kBlocks || !LeftErased(block * sim::nand::kPagesPerBlock)) return RealGetBlockStatus(block);
  return erasedBlock.get(block, [&] { return RealGetBlockStatus(block); });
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
  for (auto& e : erasedSector) e.checked = false;
  erasedBlock.checked = false;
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
  if (readOnlyChip) readOnlyChip->image_changed();  // the pages were laid through the image's own mapping

  std::string error;
  auto session = nandimg::FlashSession::open(image->profile.profile()->nand_image(), &error);
  if (!session) __builtin_trap();  // a whole image always opens
  nandimg::Survey survey = nandimg::survey_flash(*session);
  std::string report = nandimg::info_json(survey).dump();
  // One buffer for every read-back: its room stays from input to input.
  static std::vector<uint8_t> bytes;
  for (const nandimg::Region& region : nandimg::kRegions) {
    if (region.name != "nand" && region.name != "mboot") continue;
    nandimg::read_region(*session, survey, region, bytes, nullptr, &error);
  }
  return 0;
}
