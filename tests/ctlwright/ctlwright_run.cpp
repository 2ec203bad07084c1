/*
 * Builds a device folder in a temporary directory, runs the program on it with one command line,
 * and reads back what the run left on disk. The device's state is in files, so the image and the
 * faults must be written before a run, and the received bytes read after it. Patched works out
 * what should have arrived.
 */
#include "ctlwright_run.h"

#include "program_run.h"

#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ctlwright_test {
namespace {

namespace fs = std::filesystem;

constexpr double kSpeed = 20;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps spaces in a path together; the path must not hold a single quote.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

// The CRC covers byte 32 to the end, so writing bytes 8 to 15 does not change it. The image must
// have at least 32 bytes, or size - 32 wraps round.
std::string Patched(std::string image) {
  uint32_t size = static_cast<uint32_t>(image.size());
  uint32_t crc = static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(image.data()) + 32, size - 32));
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: a size of 3000, 0xBB8, is stored as B8 0B 00 00.
    image[8 + i] = static_cast<char>(size >> (8 * i));
    image[12 + i] = static_cast<char>(crc >> (8 * i));
  }
  return image;
}

Device::Device() : root_(dir_.path() / "device") { fs::create_directories(root_ / "fs" / "NAND Flash"); }

std::string Device::PutImage(size_t size) const {
  std::string bytes(size, '\0');
  // The first term repeats every 256 bytes; the exclusive or with i >> 8 makes one stretch of 256
  // differ from the next.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) ^ (i >> 8));
  fs::create_directories(root_ / "fs" / "SD Card");
  std::ofstream(root_ / "fs" / "SD Card" / "PMC_APP.bin", std::ios::binary) << bytes;
  return bytes;
}

void Device::Faults(const std::string& lines) const { std::ofstream(root_ / "pmc.faults") << lines; }

std::string Device::Received() const { return ReadFile(root_ / "sim" / "pmc-received.bin"); }

// Received gives an empty string for a missing file too; this tells the two apart.
bool Device::HasReceived() const { return fs::exists(root_ / "sim" / "pmc-received.bin"); }

Outcome Device::Run(const std::string& script) const {
  fs::path log = dir_.path() / "run.log";
  fs::path input = dir_.path() / "run.script";
  // The stream closes at the end of this statement, so the whole script is on disk before the
  // program starts.
  std::ofstream(input) << script;
  std::string command = "timeout 600 " CTLWRIGHT " --display headless --device " + Quoted(root_) + " --speed " +
                        std::to_string(kSpeed) + " --log " + Quoted(log) + " --input " + Quoted(input);
  testing_support::ProgramRun run = testing_support::RunProgram(command);
  Outcome r;
  r.status = run.status;
  r.log = ReadFile(log);
  r.errors = run.err;
  return r;
}

}  // namespace ctlwright_test
