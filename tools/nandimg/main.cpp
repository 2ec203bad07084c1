// nandimg: make and inspect the raw flash image of a simulated device.
#include <set>
#include <string>

#include "block_list.h"
#include "commands.h"
#include "flash_layout.h"
#include "platform/sys/command_line.h"
#include "platform/sys/debug_log.h"
#include "region_reader.h"

namespace {

// The block count handed to the list parser together with the text of --bad. Only create needs it,
// as the other subcommands work on an image that exists.
constexpr uint32_t kBlocks = 1024;

// Built from kRegions, so the help text and the error message follow the table without being
// edited.
std::string region_names() {
  std::string names;
  for (const nandimg::Region& r : nandimg::kRegions) names += (names.empty() ? "" : ", ") + std::string(r.name);
  return names;
}

// REGION names one of the regions `read` knows.
CLI::Validator known_region() {
  // CLI11 takes an empty string as acceptance and any other string as the error text. The lookup
  // goes through find_region, so the name "boot" is treated as "nand" here too.
  return CLI::Validator(
      [](std::string& name) -> std::string {
        return nandimg::find_region(name) ? std::string() : "unknown region '" + name + "' (" + region_names() + ")";
      },
      "REGION");
}

}  // namespace

int main(int argc, char** argv) {
  auto app = plat::cli::make_app("nandimg", plat::cli::kToolsVersion,
                                 "Make and inspect the raw NAND flash image (nand.img) of a simulated device.");
  // Exactly one subcommand must be given. The dispatch at the end relies on this: what is not
  // create, info or read is map.
  app->require_subcommand(1);
  app->fallthrough();  // -v also after the subcommand: nandimg info IMG -v
  bool verbose = false;
  app->add_flag("-v,--verbose", verbose, "Show the flash driver's messages (ECC corrections)");

  // The subcommands share these variables, which cannot clash because one run has one subcommand.
  // The options hold references to them, so they must live until parsing is done.
  std::string image, bad, region, output;
  bool json = false, force = false;

  auto* create = app->add_subcommand("create", "Make a fully erased image");
  create->add_option("IMG", image, "Image file")->required()->check(plat::cli::writable_file());
  create->add_option("--bad", bad, "Factory bad blocks, e.g. 5,17,300-302 (default: none)");
  create->add_flag("--force", force, "Replace an existing file");

  auto* info = app->add_subcommand("info", "Geometry, bad and reserved blocks, BootCfg, marker, checksums, boot slot");
  info->add_option("IMG", image, "Image file")->required()->check(CLI::ExistingFile);
  info->add_flag("--json", json, "JSON output");
  std::string images;
  info->add_option("--images", images, "Folder with the package's images (NK.NB0, MBOOT.NB0, BOOTLOGO.BIN, "
                   "EMERGENCY.BIN): tell their contents from an earlier image")->check(CLI::ExistingDirectory);

  auto* read = app->add_subcommand("read", "Write a region to a file as the updater writes it: its length and one sector more, bad blocks skipped");
  read->add_option("IMG", image, "Image file")->required()->check(CLI::ExistingFile);
  read->add_option("REGION", region, region_names())->required()->check(known_region());
  read->add_option("-o,--output", output, "Output file")->required()->check(plat::cli::writable_file());

  auto* map = app->add_subcommand("map", "Draw the flash: one cell per block, rows numbered, a legend with block counts");
  // Neither output option is marked required, since either one is enough. That rule is checked
  // after parsing.
  map->add_option("IMG", image, "Image file")->required()->check(CLI::ExistingFile);
  map->add_option("-o,--output", output, "Picture file: PNG, or SVG when its name ends in .svg")
      ->check(plat::cli::writable_file());
  std::string svg;
  map->add_option("--svg", svg, "SVG file (also, or instead of -o)")->check(plat::cli::writable_file());

  app->footer("Exit status: 0 success, 1 failure, 2 usage error (a missing image or an output that cannot\n"
              "be written included).");
  // A negative status means carry on; zero or more is the exit status of a run that ends here, for
  // example after a usage error.
  if (int status = plat::cli::parse_or_exit(*app, argc, argv); status >= 0) return status;
  // This has to follow the parsing, because verbose holds its default until then.
  plat::debug_log::set_quiet(!verbose);

  if (*create) {
    std::set<uint32_t> blocks;
    std::string error;
    // Without --bad the parser is skipped and the set stays empty, which means an image with no
    // factory bad blocks.
    if (!bad.empty() && !nandimg::parse_block_list(bad, kBlocks, blocks, &error))
      return plat::cli::usage_error("nandimg", "--bad: " + error);
    return nandimg::run_create(image, blocks, force);
  }
  if (*info) return nandimg::run_info(image, json, images);
  if (*read) return nandimg::run_read(image, region, output);
  // Reached for map alone. An empty string stands for an option that was not given.
  if (output.empty() && svg.empty()) return plat::cli::usage_error("nandimg", "map: -o FILE or --svg FILE is required");
  return nandimg::run_map(image, output, svg);
}
