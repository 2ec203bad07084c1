// Any flash contents for nandimg's readers of nand.img: the survey (block states, BootCfg,
// boot slot marker, checksum records, the boot loader's choice), its JSON report and the
// read-back of every region with bad blocks skipped. The input is a list of page records
// laid over an erased image: a 16-bit little-endian row (block x 64 + page), a 16-bit
// length (at most one page with its spare area, 2112 bytes) and the bytes.
// Reading a region back costs one driver read per sector; the NK slots (9217 sectors each)
// and BOOTLOGO and EMERGENCY (896 each) take longer than one input may on the chip model
// under the sanitizers, so only the boot block and MBOOT are read back (the reader is the
// same for every region).
#include <cstdint>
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
};

constexpr size_t kMaxRecords = 64;

Image* image;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  image = new Image();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint32_t row : image->touched) std::memset(image->flash.page(row), 0xFF, sim::nand::kPageBytes);
  image->touched.clear();
  size_t pos = 0;
  while (pos + 4 <= size && image->touched.size() < kMaxRecords) {
    uint32_t row = data[pos] | (data[pos + 1] << 8);
    size_t length = data[pos + 2] | (data[pos + 3] << 8);
    pos += 4;
    if (length > sim::nand::kPageBytes) length = sim::nand::kPageBytes;
    if (length > size - pos) length = size - pos;
    std::memcpy(image->flash.page(row), data + pos, length);
    image->touched.push_back(row);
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
