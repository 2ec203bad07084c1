// The command line rules that every program and tool shares: the usage line names the
// program (not the path it was called by), --help shows the defaults, --version prints
// "NAME VERSION", and a usage error prints "NAME: reason" and ends with exit status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace plat::cli {

constexpr int kUsageError = 2;

// Version of the host tools (the device programs carry their own).
extern const char* const kToolsVersion;

// An application named `name` with --help and --version; options added to it show their
// defaults in --help. Also sets SIGXFSZ to be ignored, so that a write past the file size
// limit fails with EFBIG rather than ending the process.
std::unique_ptr<CLI::App> make_app(const std::string& name, const std::string& version,
                                   const std::string& description);

enum class Parsed {
  kGoOn,        // options read; the program runs
  kShown,       // --help or --version: `message` holds the text for stdout
  kUsageError,  // `message` holds the reason, one line
};

Parsed parse(CLI::App& app, int argc, char** argv, std::string& message);

// "NAME: reason" and the hint on stderr; returns kUsageError.
int usage_error(const std::string& name, const std::string& reason);

// parse() for a tool's main: -1 when the tool goes on, else the exit status (0 after the
// help or version text, kUsageError after a usage error), the text already printed.
int parse_or_exit(CLI::App& app, int argc, char** argv);

// Values > 0 and finite; the reason is "a number greater than 0".
CLI::Validator positive_number();

// An output file or folder that can be written, so that a run fails before its work, not
// after it (plat::whole_file::output_problem, output_folder_problem).
CLI::Validator writable_file();
CLI::Validator writable_folder();

}  // namespace plat::cli
