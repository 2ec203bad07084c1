/*
 * Collects what the flash holds into one Survey: block states, the BootCfg fields, the boot
 * records and the state of the regions. survey_flash fills it in steps, and the later ones read
 * what the earlier ones stored. A region is damaged when it cannot be read whole, and is otherwise
 * compared with the package's image if there is one. Without an image, intact means only that the
 * region is readable, or for BootCfg that its fields agree. region_blocks works from a finished
 * block list and reads no flash.
 */
#include "flash_survey.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "nand_geometry.h"
#include "region_reader.h"
#include "region_walk.h"

namespace nandimg {
namespace {

// Assembled byte by byte, so `d` needs no alignment: 78 56 34 12 gives 0x12345678.
uint32_t Le32(const uint8_t* d) { return d[0] | uint32_t{d[1]} << 8 | uint32_t{d[2]} << 16 | uint32_t{d[3]} << 24; }

std::optional<BootCfgFields> ReadBootCfg(const FlashSession& flash) {
  std::vector<uint8_t> sector;
  if (!flash.read_sector(0, sector)) return std::nullopt;
  // The offsets count from the start of block 0 but index its first sector, so every field must
  // lie within that sector.
  return BootCfgFields{sector[kBlockBootDelay], Le32(&sector[kBlockLaunchAddress]),
                       Le32(&sector[kBlockImageStart]), Le32(&sector[kBlockImageLength]),
                       Le32(&sector[kBlockReservedSizeMb])};
}

// Any value but the second slot becomes the first, so callers must rule out "no slot" beforehand.
Slot ToSlot(int slot) { return slot == BOOT_SLOT_SECOND ? Slot::kSecond : Slot::kFirst; }

// The start address the updater writes into BootCfg for this NK image; none when its table of
// contents lies outside it.
std::optional<uint32_t> NkStart(const std::vector<uint8_t>& nk) {
  if (nk.size() < kNkTocPointerOffset + 4) return std::nullopt;
  // Held in 64 bits so that the bounds check below cannot wrap: an erased pointer of 0xFFFFFFFF
  // stays far beyond the image and is refused.
  const uint64_t toc = Le32(&nk[kNkTocPointerOffset]);
  if (toc + kRomHeaderPhysFirst + 4 > nk.size()) return std::nullopt;
  return Le32(&nk[toc + kRomHeaderPhysFirst]);
}

RegionState BootCfgState(const Survey& s, const PackageImages* images) {
  if (!s.boot_cfg) return RegionState::kDamaged;
  const BootCfgFields& c = *s.boot_cfg;
  // These fields have the same values for any NK image, so they can be judged without one. An
  // image start of all ones is what erased flash reads as.
  if (c.reserved_size_mb != kReservedSizeUnitMb || c.image_length != kNkImageLength ||
      c.launch_address != c.image_start || c.image_start == 0xFFFFFFFFu)
    return RegionState::kDamaged;
  if (!images || !images->nk) return RegionState::kIntact;
  auto start = NkStart(*images->nk);
  // The image start is the one field that depends on the NK image. An NK file with no readable
  // start also ends as old-or-new.
  return start && *start == c.image_start ? RegionState::kIntact : RegionState::kOldOrNew;
}

// The sectors programming an image writes into its region, one after the other: one read a
// sector, and past the end of the file the buffer as the last read left it.
class ProgrammedSectors {
 public:
  // Keeps a reference, so the image must outlive this object.
  ProgrammedSectors(const std::vector<uint8_t>& image, uint32_t sector_bytes) : image_(image), buffer_(sector_bytes, 0) {}
  // The next sector's bytes (valid until the next call).
  const std::vector<uint8_t>& next() {
    // With 512 byte sectors and a 700 byte image, the second call replaces the first 188 bytes and
    // keeps bytes 188 to 511 of the first sector. Further calls copy nothing and return that same
    // buffer.
    const size_t from = std::min(at_, image_.size());
    const size_t n = std::min<size_t>(buffer_.size(), image_.size() - from);
    std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(from), n, buffer_.begin());
    at_ += n;
    return buffer_;
  }

 private:
  const std::vector<uint8_t>& image_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
};

// Read sector by sector and compared as it is read: the region is never held whole.
RegionState AreaState(const FlashSession& flash, const Survey& s, const Region& region,
                      const std::optional<std::vector<uint8_t>>* image) {
  // Both a null pointer and an empty optional mean there is nothing to compare with.
  const bool compare = image && *image;
  std::optional<ProgrammedSectors> programmed;
  if (compare) programmed.emplace(**image, s.geometry.wDataBytesPerSector);
  bool same = true;
  RegionEnd end = walk_region(
      flash, s, region,
      [&](uint32_t, const std::vector<uint8_t>& sector) {
        // next() moves on one sector per call, so the walk must deliver the sectors in order from
        // the region's start. After the first difference the result is settled and neither side is
        // compared further, though the walk goes on to find damage.
        if (compare && same) same = programmed->next() == sector;
      },
      nullptr);
  // Damage outranks a difference, as the comparison says little about a region that was not read
  // whole.
  if (end != RegionEnd::kWhole) return RegionState::kDamaged;
  return same ? RegionState::kIntact : RegionState::kOldOrNew;
}

// A file that cannot be opened leaves `out` unset; an empty file sets it to an empty vector.
bool ReadFile(const std::string& path, std::optional<std::vector<uint8_t>>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

std::string_view StateName(RegionState s) {
  switch (s) {
    case RegionState::kIntact: return "intact";
    case RegionState::kOldOrNew: return "old-or-new";
    case RegionState::kDamaged: break;
  }
  return "damaged";
}

bool PackageImages::load(const std::string& dir, PackageImages& out, std::string* error) {
  PackageImages images;
  bool any = ReadFile(dir + "/NK.NB0", images.nk);
  // ReadFile stands before the ||, so each file is tried even when an earlier one was found. One
  // file is enough, and `out` changes only on success.
  any = ReadFile(dir + "/MBOOT.NB0", images.mboot) || any;
  any = ReadFile(dir + "/BOOTLOGO.BIN", images.bootlogo) || any;
  any = ReadFile(dir + "/EMERGENCY.BIN", images.emergency) || any;
  if (!any) {
    if (error) *error = dir + " holds none of NK.NB0, MBOOT.NB0, BOOTLOGO.BIN, EMERGENCY.BIN";
    return false;
  }
  out = std::move(images);
  return true;
}

// A block beyond the surveyed ones is not reported as bad.
bool Survey::is_bad(uint32_t block) const {
  return block < block_status.size() && block_status[block] == BLOCK_STATUS_BAD;
}

Survey survey_flash(const FlashSession& flash, const PackageImages* images) {
  Survey s;
  s.geometry = flash.info();
  s.spare_bytes = sim::nand::kSpareBytes;
  // Done first, because the bad block test and region_blocks rely on this list.
  for (uint32_t b = 0; b < s.geometry.dwNumBlocks; ++b) {
    const DWORD status = FMD_GetBlockStatus(b);
    s.block_status.push_back(status);
    if (status == BLOCK_STATUS_BAD) s.bad_blocks.push_back(b);
    if (status & BLOCK_STATUS_RESERVED) s.reserved_blocks.push_back(b);
  }
  s.boot_cfg = ReadBootCfg(flash);
  BootRecords records;
  ReadBootRecords(&records, 1);
  if (records.markerValid) s.marker = Marker{records.markerBlock, ToSlot(records.markerSlot)};
  for (int slot : {BOOT_SLOT_FIRST, BOOT_SLOT_SECOND}) {
    const SlotRecord& r = records.records[slot];
    if (!r.present) continue;
    // A sum that could not be computed stays empty, which keeps it apart from one that was
    // computed and differs.
    s.checksums[slot] = ChecksumRecord{r.block, r.stored, r.summed ? std::optional<uint32_t>(r.computed) : std::nullopt};
  }
  if (records.bootSlot != BOOT_SLOT_NONE) s.boot_slot = ToSlot(records.bootSlot);
  ReadSecurityCopies(s.geometry, &s.security);
  s.regions.boot_cfg = BootCfgState(s, images);
  // The indices rely on the order of kRegions. The two NK slots get no state here; their checksum
  // records speak for them.
  s.regions.mboot = AreaState(flash, s, kRegions[1], images ? &images->mboot : nullptr);
  s.regions.bootlogo = AreaState(flash, s, kRegions[2], images ? &images->bootlogo : nullptr);
  s.regions.emergency = AreaState(flash, s, kRegions[3], images ? &images->emergency : nullptr);
  // A damaged logo or emergency region does not count against booting.
  s.bootable = s.boot_slot && s.regions.mboot != RegionState::kDamaged && s.regions.boot_cfg != RegionState::kDamaged;
  return s;
}

std::vector<uint32_t> region_blocks(const Survey& s, const Region& region) {
  if (!region.flash) return {0};
  std::vector<uint32_t> blocks;
  const uint32_t perBlock = s.geometry.wSectorsPerBlock;
  // Rounded up to whole blocks: 130 sectors at 64 to a block need 3.
  const uint32_t wanted = (RegionSectors(region, s.geometry) + perBlock - 1) / perBlock;
  // Blocks that do not hold image data are passed over, and a partly written region gives fewer
  // blocks than wanted. The second search runs only when this one finds none.
  for (uint32_t b = region.flash->firstBlock; b <= region.flash->lastBlock && blocks.size() < wanted; ++b)
    if (b < s.block_status.size() && IsImageBlock(s.block_status[b])) blocks.push_back(b);
  if (!blocks.empty()) return blocks;
  // Never written: where the writer would put it, bad blocks skipped.
  for (uint32_t b = region.flash->firstBlock; b <= region.flash->lastBlock && blocks.size() < wanted; ++b)
    if (!s.is_bad(b)) blocks.push_back(b);
  return blocks;
}

}  // namespace nandimg
