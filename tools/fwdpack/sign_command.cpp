// fwdpack sign: the package with a detached CMS signature in its trailer.
#include "commands.h"
#include "package_signer.h"

namespace fwdpack {

int RunSign(const std::filesystem::path& in, const std::filesystem::path& out, const SignOptions& options,
            std::ostream& report, std::ostream& err) {
  std::string signer, error;
  if (!SignPackage(in, out, options, &signer, &error)) {
    err << "fwdpack: sign: " << error << "\n";
    return 1;
  }
  report << out.string() << ": signed by \"" << signer << "\", security version " << options.securityVersion << "\n";
  return 0;
}

}  // namespace fwdpack
