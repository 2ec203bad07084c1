// nandimg: make and inspect the raw flash image of a simulated device.
#include <CLI/CLI.hpp>

#include <set>
#include <string>

#include "block_list.h"
#include "commands.h"
#include "platform/sys/debug_log.h"

namespace {

constexpr int kUsageError = 2;
constexpr uint32_t kBlocks = 1024;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Make and inspect the raw NAND flash image (nand.img) of a simulated device."};
  app.require_subcommand(1);
  bool verbose = false;
  app.add_flag("-v,--verbose", verbose, "Show the flash driver's messages (ECC corrections)");

  std::string image, bad, region, output;
  bool json = false, force = false;

  auto* create = app.add_subcommand("create", "Make a fully erased image");
  create->add_option("IMG", image, "Image file")->required();
  create->add_option("--bad", bad, "Factory bad blocks, e.g. 5,17,300-302");
  create->add_flag("--force", force, "Replace an existing file");

  auto* info = app.add_subcommand("info", "Geometry, bad and reserved blocks, BootCfg, marker, checksums, boot slot");
  info->add_option("IMG", image, "Image file")->required()->check(CLI::ExistingFile);
  info->add_flag("--json", json, "JSON output");
  std::string images;
  info->add_option("--images", images, "Folder with the package's images (NK.NB0, MBOOT.NB0, BOOTLOGO.BIN, "
                   "EMERGENCY.BIN): tell their contents from an earlier image")->check(CLI::ExistingDirectory);

  auto* read = app.add_subcommand("read", "Write a region's area to a file, bad blocks skipped");
  read->add_option("IMG", image, "Image file")->required()->check(CLI::ExistingFile);
  read->add_option("REGION", region, "nand (block 0), mboot, bootlogo, emergency, nk1 or nk2")->required();
  read->add_option("-o,--output", output, "Output file")->required();

  auto* map = app.add_subcommand("map", "Draw the flash as a PNG");
  map->add_option("IMG", image, "Image file")->required()->check(CLI::ExistingFile);
  map->add_option("-o,--output", output, "PNG file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageError;
  }
  plat::debug_log::set_quiet(!verbose);

  if (*create) {
    std::set<uint32_t> blocks;
    std::string error;
    if (!bad.empty() && !nandimg::parse_block_list(bad, kBlocks, blocks, &error)) {
      std::fprintf(stderr, "nandimg: %s\n", error.c_str());
      return kUsageError;
    }
    return nandimg::run_create(image, blocks, force);
  }
  if (*info) return nandimg::run_info(image, json, images);
  if (*read) return nandimg::run_read(image, region, output);
  return nandimg::run_map(image, output);
}
