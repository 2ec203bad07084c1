// The shared command line rules of the programs and the tools.
#include "platform/sys/command_line.h"

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/sys/whole_file.h"

namespace plat::cli {
namespace {

// The command that was being read when the parse stopped: the deepest subcommand given.
const CLI::App* innermost(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands())
    if (sub->parsed()) return innermost(*sub);
  return &app;
}

// A word the command line did not take names the mistake better than what it then lacks
// ("A subcommand is required", "PACKAGE is required"): the first such word, or "".
std::string unknown_word(const CLI::App& app) {
  const CLI::App* at = innermost(app);
  std::vector<std::string> left = at->remaining();
  if (left.empty()) return "";
  const std::string& word = left.front();
  if (word.size() > 1 && word[0] == '-') return "unknown option " + word;
  if (at->get_subcommands({}).empty() || !at->get_subcommands().empty()) return "unexpected argument " + word;
  std::string names;
  for (const CLI::App* sub : at->get_subcommands({})) names += (names.empty() ? "" : ", ") + sub->get_name();
  return "unknown subcommand " + word + " (" + names + ")";
}

}  // namespace

const char* const kToolsVersion = "1.0";

std::unique_ptr<CLI::App> make_app(const std::string& name, const std::string& version,
                                   const std::string& description) {
  // Every program and tool starts here: past a file size limit a write then fails with EFBIG
  // and is reported like a full disk, instead of the signal ending the process mid-file.
  std::signal(SIGXFSZ, SIG_IGN);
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
    message = unknown_word(app);
    if (message.empty()) message = e.what();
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

CLI::Validator writable_file() {
  return CLI::Validator([](std::string& path) { return whole_file::output_problem(path); }, "");
}

CLI::Validator writable_folder() {
  return CLI::Validator([](std::string& path) { return whole_file::output_folder_problem(path); }, "");
}

}  // namespace plat::cli
