/*
 * Runs the commands as straight sequences that stop at the first failure, with the message on
 * stderr and status 1. Create makes an image file and then opens it as a chip to mark bad blocks.
 * The other three open a FlashSession on the image and take a survey of it, which they print, use
 * to read out a region, or draw. Warnings go to stderr as well but leave the status at 0.
 */
#include "commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "flash_map.h"
#include "flash_session.h"
#include "flash_survey.h"
#include "info_report.h"
#include "nand_chip.h"
#include "nand_image.h"
#include "platform/sys/whole_file.h"
#include "region_reader.h"

namespace nandimg {
namespace {

// Returns the failure status so that a command can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << "nandimg: " << message << "\n";
  return 1;
}

}  // namespace

int run_create(const std::string& image, const std::set<uint32_t>& bad_blocks, bool force) {
  if (bad_blocks.count(0))
    std::cerr << "nandimg: warning: block 0 is the boot block (BootCfg); a device with it bad cannot boot\n";
  std::error_code ec;
  if (std::filesystem::exists(image, ec)) {
    if (!force) return Fail(image + " exists (use --force to replace it)");
    // Tested before the removal, because remove() would also delete an empty directory; --force
    // replaces regular files only.
    if (!std::filesystem::is_regular_file(image, ec)) return Fail(image + " is not a file");
    std::filesystem::remove(image, ec);
  }
  std::string error;
  if (!sim::nand::NandImage::create(image, &error)) return Fail(error);
  sim::nand::NandChip::Options options;
  options.faults.factory_bad = bad_blocks;  // marked in the spare area as a chip ships them
  // The new file is opened again as a chip, since the bad blocks are given through the chip's
  // options and not to create().
  auto chip = sim::nand::NandChip::open(image, options, &error);
  if (!chip) return Fail(error);
  chip->sync();
  return 0;
}

int run_info(const std::string& image, bool json, const std::string& images_dir) {
  std::string error;
  PackageImages images;
  // Loaded before the flash is opened, so a wrong directory is reported first. Without a directory
  // the survey gets a null pointer and compares no contents.
  if (!images_dir.empty() && !PackageImages::load(images_dir, images, &error)) return Fail(error);
  auto flash = FlashSession::open(image, &error);
  if (!flash) return Fail(error);
  const Survey survey = survey_flash(*flash, images_dir.empty() ? nullptr : &images);
  if (json)
    std::cout << info_json(survey).dump(2) << "\n";
  else
    std::cout << info_text(survey);
  return 0;
}

int run_read(const std::string& image, const std::string& region, const std::string& output) {
  const Region* r = find_region(region);
  if (!r) return Fail("unknown region '" + region + "' (nand, mboot, bootlogo, emergency, nk1, nk2)");
  std::string error;
  auto flash = FlashSession::open(image, &error);
  if (!flash) return Fail(error);
  const Survey survey = survey_flash(*flash);
  std::vector<uint8_t> bytes;
  bool whole = true;
  // The || keeps the output file from being written when the region could not be read; both steps
  // leave their reason in `error`.
  if (!read_region(*flash, survey, *r, bytes, &whole, &error) || !plat::whole_file::write_bytes(
          output, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error))
    return Fail(error);
  // The length the updater writes, one sector beyond the nominal one for a region other than block
  // 0. It is compared with what was read to tell a missing extra sector from a region that is not
  // whole.
  const size_t written = size_t{RegionSectors(*r, survey.geometry)} * survey.geometry.wDataBytesPerSector;
  if (!whole)
    std::cerr << "nandimg: " << r->name << ": its blocks hold less than the whole area; the rest reads as erased\n";
  else if (bytes.size() < written)
    std::cerr << "nandimg: " << r->name << ": a bad block took the room of the sector after its nominal length; "
              << bytes.size() / survey.geometry.wDataBytesPerSector << " sectors read\n";
  return 0;
}

int run_map(const std::string& image, const std::string& output, const std::string& svg) {
  std::string error;
  auto flash = FlashSession::open(image, &error);
  if (!flash) return Fail(error);
  const Survey survey = survey_flash(*flash);
  std::string title = std::filesystem::path(image).filename().string() + ": " +
                      std::to_string(survey.geometry.dwNumBlocks) + " blocks, " +
                      std::to_string(survey.bad_blocks.size()) + " bad; the boot loader starts " +
                      (survey.boot_slot ? "slot " + std::string(SlotName(*survey.boot_slot)) : "nothing");
  // The two pictures are independent, and both are drawn when both paths are given. The first
  // takes its format from the file name, the second is SVG whatever its name; if the first fails,
  // the second is not tried.
  if (!output.empty() && !write_flash_map(survey, title, output, plotfile::FormatOf(output), &error))
    return Fail(error);
  if (!svg.empty() && !write_flash_map(survey, title, svg, plotfile::Format::kSvg, &error)) return Fail(error);
  return 0;
}

}  // namespace nandimg
