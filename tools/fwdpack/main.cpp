// fwdpack: builds, describes and checks firmware packages for the updater.
#include <iostream>

#include "commands.h"
#include "package_format.h"
#include "platform/sys/command_line.h"

namespace {

// TEXT fits the header's version field.
CLI::Validator header_version() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return fwdpack::PackageHeader::New().SetVersion(text)
                   ? std::string()
                   : "at most " + std::to_string(fwdpack::kVersionSize - 1) + " printable ASCII characters";
      },
      "TEXT");
}

}  // namespace

int main(int argc, char** argv) {
  auto app = plat::cli::make_app("fwdpack", plat::cli::kToolsVersion,
                                 "Build, describe and check firmware packages for nandwright.");
  app->require_subcommand(1);

  fwdpack::CreateOptions create;
  std::string output, osDir, appDir;
  std::string osZip, appZip;
  CLI::App* createCmd = app->add_subcommand("create", "Write a package from OS images and application data.");
  createCmd->add_option("OUT", output, "package file to write")->required()->check(plat::cli::writable_file());
  CLI::Option* osOpt = createCmd->add_option(
      "--os", osDir, "folder with NAND.NB0, MBOOT.NB0, NK.NB0, BOOTLOGO.BIN, EMERGENCY.BIN (any subset)")
      ->check(CLI::ExistingDirectory);
  CLI::Option* appOpt = createCmd->add_option("--app", appDir, "folder whose files become \"Application Data/...\"")
      ->check(CLI::ExistingDirectory);
  CLI::Option* osZipOpt = createCmd->add_option(
      "--os-zip", osZip, "ready-made OS-image archive (FLASH DATA/<NAME> entries), instead of --os")
      ->check(CLI::ExistingFile);
  CLI::Option* appZipOpt = createCmd->add_option(
      "--app-zip", appZip, "ready-made application archive (Application Data/... entries), instead of --app")
      ->check(CLI::ExistingFile);
  createCmd->add_option("--version", create.version, "OS version text stored in the header (default: empty)")
      ->check(header_version());

  std::string package;
  bool json = false;
  CLI::App* infoCmd = app->add_subcommand("info", "Show the header, both archives and their entries.");
  infoCmd->add_option("FILE", package, "package file")->required()->check(CLI::ExistingFile);
  infoCmd->add_flag("--json", json, "JSON output with stable keys");

  CLI::App* verifyCmd = app->add_subcommand("verify", "Exit 0 only when the updater would accept the package.");
  verifyCmd->add_option("FILE", package, "package file")->required()->check(CLI::ExistingFile);

  app->footer("Exit status: 0 success, 1 failure, 2 usage error (a missing input file or an output that\n"
              "cannot be written included).");
  if (int status = plat::cli::parse_or_exit(*app, argc, argv); status >= 0) return status;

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
