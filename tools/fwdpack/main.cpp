// fwdpack: builds, describes and checks firmware packages for the updater.
#include <iostream>

#include "commands.h"
#include "package_format.h"
#include "platform/sys/command_line.h"

namespace {

// TEXT fits the header's version field.
CLI::Validator header_version() {
  // Tries the text on a throwaway header, so the command line and Build apply the same rule. An
  // empty result accepts the text and any other is the error message. With a 20-byte field, 19
  // characters pass and 20 do not.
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
  // Exactly one subcommand has to be given; the dispatch at the end depends on it.
  app->require_subcommand(1);

  fwdpack::CreateOptions create;
  // The parser writes into these variables while it runs, so they have to live until parsing is
  // over. Plain strings cannot tell an absent option from an empty one, so the optional fields are
  // set afterwards from the options' counts.
  std::string output, osDir, appDir;
  std::string osZip, appZip;
  CLI::App* createCmd = app->add_subcommand("create", "Write a package from OS images and application data.");
  createCmd->add_option("OUT", output, "package file to write")->required()->check(plat::cli::writable_file());
  CLI::Option* osOpt = createCmd->add_option(
      "--os", osDir, "folder with NAND.NB0, MBOOT.NB0, NK.NB0, BOOTLOGO.BIN, EMERGENCY.BIN (any subset)")
      ->check(CLI::ExistingDirectory);
  CLI::Option* appOpt = createCmd->add_option("--app", appDir, "folder whose files become \"Application Data/...\"")
      ->check(CLI::ExistingDirectory);
  // Giving both --os and --os-zip is not refused by the parser. Build refuses the pair, so it ends
  // with status 1, not with the usage status 2.
  CLI::Option* osZipOpt = createCmd->add_option(
      "--os-zip", osZip, "ready-made OS-image archive (FLASH DATA/<NAME> entries), instead of --os")
      ->check(CLI::ExistingFile);
  CLI::Option* appZipOpt = createCmd->add_option(
      "--app-zip", appZip, "ready-made application archive (Application Data/... entries), instead of --app")
      ->check(CLI::ExistingFile);
  // Bound straight to the options struct, because an absent version and an empty one mean the same
  // here.
  createCmd->add_option("--version", create.version, "OS version text stored in the header (default: empty)")
      ->check(header_version());
  // Filled apart from `create`, whose `sign` has to stay unset unless a key is given: RunCreate
  // takes a set `sign` as the request to sign.
  fwdpack::SignOptions createSign;
  CLI::Option* signKeyOpt =
      createCmd->add_option("--sign-key", createSign.key, "sign with this private key (as sign --key takes it)");
  CLI::Option* signCertOpt = createCmd->add_option("--sign-cert", createSign.cert, "the signing key's certificate");
  std::string createChain;
  CLI::Option* signChainOpt =
      createCmd->add_option("--sign-chain", createChain, "intermediate CA certificates to include (PEM)");
  CLI::Option* createVersionOpt = createCmd->add_option(
      "--security-version", createSign.securityVersion, "security version in the signed fields (default: 0)");
  // Key and certificate need each other, and the chain and the security version need the key.
  // Giving --sign-chain alone is thus a usage error and not an option silently dropped.
  signKeyOpt->needs(signCertOpt);
  signCertOpt->needs(signKeyOpt);
  signChainOpt->needs(signKeyOpt);
  createVersionOpt->needs(signKeyOpt);

  std::string signIn, signOut, signChain;
  fwdpack::SignOptions sign;
  CLI::App* signCmd = app->add_subcommand("sign", "Sign a package: a detached CMS signature in a trailer after the archives.");
  signCmd->add_option("IN", signIn, "package to sign (a signature it has is replaced)")->required()->check(CLI::ExistingFile);
  signCmd->add_option("OUT", signOut, "signed package to write")->required()->check(plat::cli::writable_file());
  signCmd->add_option("--key", sign.key,
                     "private key (RSA or RSA-PSS of 2048 bits or more, EC P-256, P-384 or P-521): a PEM file or an "
                     "OpenSSL store URI (pkcs11:...)")
      ->required();
  signCmd->add_option("--cert", sign.cert, "the key's certificate (PEM file or URI)")->required();
  CLI::Option* chainOpt = signCmd->add_option("--chain", signChain, "intermediate CA certificates to include (PEM)");
  signCmd->add_option("--security-version", sign.securityVersion,
                      "security version: a device takes no package below the one it has recorded (default: 0)");

  // Shared by info and verify, which is possible because only one of them can be chosen in a run.
  std::string package;
  bool json = false;
  CLI::App* infoCmd = app->add_subcommand("info", "Show the header, both archives and their entries.");
  infoCmd->add_option("FILE", package, "package file")->required()->check(CLI::ExistingFile);
  infoCmd->add_flag("--json", json, "JSON output with stable keys");

  CLI::App* verifyCmd = app->add_subcommand("verify", "Exit 0 only when the updater would accept the package.");
  verifyCmd->add_option("FILE", package, "package file")->required()->check(CLI::ExistingFile);
  std::string keyring;
  fwdpack::DeviceTrust trust;
  CLI::Option* keyringOpt =
      verifyCmd->add_option("--keyring", keyring, "judge as a device with this keyring (CA certificates, CRLs)")
          ->check(CLI::ExistingFile);
  // A recorded version counts only when judging as a device, so it is refused without a keyring.
  verifyCmd->add_option("--min-version", trust.recordedVersion, "the device's recorded security version (default: 0)")
      ->needs(keyringOpt);

  app->footer("Exit status: 0 success, 1 failure, 2 usage error (a missing input file or an output that\n"
              "cannot be written included).");
  // A negative result means parsing succeeded and a command is to run. Any other value is the exit
  // status to return right away.
  if (int status = plat::cli::parse_or_exit(*app, argc, argv); status >= 0) return status;

  // A subcommand converts to true when it was given on the command line.
  if (*createCmd) {
    create.output = output;
    // Copied only when the option was used, because Build takes a set field as a source to pack.
    if (osOpt->count()) create.osDir = osDir;
    if (appOpt->count()) create.appDir = appDir;
    if (osZipOpt->count()) create.osZip = osZip;
    if (appZipOpt->count()) create.appZip = appZip;
    if (signKeyOpt->count()) {
      // The chain has to be in place before the next statement, which copies createSign into the
      // options.
      if (signChainOpt->count()) createSign.chain = createChain;
      create.sign = createSign;
    }
    return fwdpack::RunCreate(create, std::cout, std::cerr);
  }
  if (*signCmd) {
    if (chainOpt->count()) sign.chain = signChain;
    return fwdpack::RunSign(signIn, signOut, sign, std::cout, std::cerr);
  }
  if (*infoCmd) return fwdpack::RunInfo(package, json, std::cout, std::cerr);
  // Only verify is left at this point. Without a keyring `trust.keyring` stays unset.
  if (keyringOpt->count()) trust.keyring = keyring;
  return fwdpack::RunVerify(package, trust, std::cout, std::cerr);
}
