// fwdpack: builds, describes and checks firmware packages for the updater.
#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"

namespace {

constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Build, describe and check firmware packages for nandwright."};
  app.require_subcommand(1);

  fwdpack::CreateOptions create;
  std::string output, osDir, appDir;
  std::string osZip, appZip;
  CLI::App* createCmd = app.add_subcommand("create", "Write a package from OS images and application data.");
  createCmd->add_option("OUT", output, "package file to write")->required();
  CLI::Option* osOpt = createCmd->add_option(
      "--os", osDir, "folder with NAND.NB0, MBOOT.NB0, NK.NB0, BOOTLOGO.BIN, EMERGENCY.BIN (any subset)");
  CLI::Option* appOpt = createCmd->add_option("--app", appDir, "folder whose files become \"Application Data/...\"");
  CLI::Option* osZipOpt = createCmd->add_option(
      "--os-zip", osZip, "ready-made OS-image archive (FLASH DATA/<NAME> entries), instead of --os");
  CLI::Option* appZipOpt = createCmd->add_option(
      "--app-zip", appZip, "ready-made application archive (Application Data/... entries), instead of --app");
  createCmd->add_option("--version", create.version, "OS version text stored in the header");

  std::string package;
  bool json = false;
  CLI::App* infoCmd = app.add_subcommand("info", "Show the header, both archives and their entries.");
  infoCmd->add_option("FILE", package, "package file")->required();
  infoCmd->add_flag("--json", json, "JSON output with stable keys");

  CLI::App* verifyCmd = app.add_subcommand("verify", "Exit 0 only when the updater would accept the package.");
  verifyCmd->add_option("FILE", package, "package file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kUsageError;
  }

  if (*createCmd) {
    create.output = output;
    if (osOpt->count()) create.osDir = osDir;
    if (appOpt->count()) create.appDir = appDir;
    if (osZipOpt->count()) create.osZip = osZip;
    if (appZipOpt->count()) create.appZip = appZip;
    return fwdpack::RunCreate(create, std::cout, std::cerr);
  }
  if (*infoCmd) return fwdpack::RunInfo(package, json, std::cout, std::cerr);
  return fwdpack::RunVerify(package, std::cout, std::cerr);
}
