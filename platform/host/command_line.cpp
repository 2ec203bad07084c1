// The shared command line rules of the programs and the tools.
#include "platform/sys/command_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plat::cli {

const char* const kToolsVersion = "1.0";

std::unique_ptr<CLI::App> make_app(const std::string& name, const std::string& version,
                                   const std::string& description) {
  auto app = std::make_unique<CLI::App>(description, name);
  app->set_version_flag("--version", name + " " + version);
  app->option_defaults()->always_capture_default();
  return app;
}

Parsed parse(CLI::App& app, int argc, char** argv, std::string& message) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    return Parsed::kShown;
  } catch (const CLI::CallForAllHelp&) {
    message = app.help("", CLI::AppFormatMode::All);
    return Parsed::kShown;
  } catch (const CLI::CallForVersion& e) {
    message = std::string(e.what()) + "\n";
    return Parsed::kShown;
  } catch (const CLI::ParseError& e) {
    message = e.what();
    return Parsed::kUsageError;
  }
  return Parsed::kGoOn;
}

int usage_error(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\nRun with --help for the options.\n", name.c_str(), reason.c_str());
  return kUsageError;
}

int parse_or_exit(CLI::App& app, int argc, char** argv) {
  std::string message;
  switch (parse(app, argc, argv, message)) {
    case Parsed::kGoOn:
      return -1;
    case Parsed::kShown:
      std::fputs(message.c_str(), stdout);
      return 0;
    case Parsed::kUsageError:
      break;
  }
  return usage_error(app.get_name(), message);
}

CLI::Validator positive_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const char* begin = text.c_str();
        char* end = nullptr;
        double value = std::strtod(begin, &end);
        bool whole = end != begin && *end == '\0';
        return whole && std::isfinite(value) && value > 0 ? std::string() : "a number greater than 0";
      },
      "POSITIVE");
}

}  // namespace plat::cli
