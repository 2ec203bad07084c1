/*
 * Makes the test archives with a Python script, runs command-line tools and wraps an open reader
 * for the tests. The first ArchiveDir call runs the script through RunTool and keeps the folder
 * for the rest of the process; OpenArchive then opens bytes loaded from there, or bytes a test
 * built itself. The tests get expected contents from unzip through the same RunTool. The
 * OpenArchive helpers share one reader, so a lookup between two chunks can restart a read in
 * progress.
 */
#include "zip_fixtures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/text.h"

namespace zip_test {

namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the archives once per version of the script: test processes that run later (or at
// the same time) find them in the build tree.
std::filesystem::path MakeArchives() {
  namespace fs = std::filesystem;
  size_t version = std::hash<std::string>{}(ReadText(ZIP_FIXTURE_SCRIPT));
  fs::path made = fs::path(ZIP_FIXTURE_DIR) / ("archives-" + std::to_string(version));
  // The final name appears only by the rename below, after the script has succeeded, so an
  // existing folder is a complete one.
  if (fs::exists(made)) return made;
  // The process id keeps test processes that start together from writing into the same folder.
  fs::path partial = made.string() + ".part" + std::to_string(getpid());
  int status = 0;
  RunTool({"python3", ZIP_FIXTURE_SCRIPT, partial.string()}, &status);
  if (status != 0) {
    ADD_FAILURE() << "make_archives.py failed with " << status;
    // The folder keeps its partial name, so a later process runs the script again.
    return partial;
  }
  std::error_code ec;
  fs::rename(partial, made, ec);
  if (ec) fs::remove_all(partial, ec);  // another process was first
  return made;
}

}  // namespace

const std::filesystem::path& ArchiveDir() {
  static const std::filesystem::path dir = MakeArchives();
  return dir;
}

std::vector<BYTE> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The child writes into a pipe that the parent reads to its end before collecting the exit status.
// If the pipe cannot be made, the result is empty and status is left untouched.
std::string RunTool(const std::vector<std::string>& argv, int* status) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp fails. _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent holds a write end, read never reports the end of the output.
  close(out[1]);
  std::string text;
  char buf[65536];
  // Reading comes before waitpid because a tool with more output than the pipe holds would block,
  // and both sides would wait forever.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (status) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

std::string Utf8(const WCHAR* text) {
  char out[4 * MAX_PATH] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

// UTF-8 text never needs more UTF-16 units than it has bytes, so size + 1 also holds the
// terminator. The returned count includes that terminator: "abc" gives 4 and is cut to 3. A failed
// conversion gives an empty string.
std::u16string Utf16(const std::string& text) {
  std::u16string out(text.size() + 1, u'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return out;
}

std::string NumberedLines(const std::string& word, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += word + " " + std::to_string(i) + "\n";
  return s;
}

std::string AsString(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A FILETIME counts 100 ns ticks from 1601, so the ticks up to 1970 are taken off before dividing
// down to seconds.
int64_t UnixSeconds(const FILETIME& t) {
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (ticks - 116444736000000000) / 10000000;
}

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  const char* old = getenv("TZ");
  had_ = old != nullptr;
  // Copied before setenv, which may invalidate the pointer from getenv. had_ tells an unset TZ
  // from an empty one.
  if (old) saved_ = old;
  setenv("TZ", tz, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_)
    setenv("TZ", saved_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// The reader is opened on bytes_' own storage, so bytes_ must stay declared before reader_ and
// must not change while the reader is open.
OpenArchive::OpenArchive(std::vector<BYTE> archive)
    : bytes_(std::move(archive)),
      reader_(OpenFromMemory(bytes_.data(), static_cast<LONG>(bytes_.size()))) {}

OpenArchive::~OpenArchive() {
  if (reader_) Close(reader_);
}

// Index -1 asks for the archive itself, whose entryIndex holds the number of entries.
LONG OpenArchive::Count() const {
  ZipEntry e;
  GetEntry(reader_, -1, &e);
  return e.entryIndex;
}

LONG OpenArchive::IndexOf(const std::string& name) const {
  LONG index = -1;
  std::u16string wide = Utf16(name);
  FindEntry(reader_, wide.c_str(), 0, &index, nullptr);
  return index;
}

std::string OpenArchive::ExtractChunked(LONG index, DWORD chunk, std::vector<DWORD>* results,
                                        std::vector<DWORD>* sizes) const {
  ZipEntry e;
  // Supplies the unpacked size and also ends any earlier read, so the loop starts at the first
  // byte.
  GetEntry(reader_, index, &e);
  std::string data;
  std::vector<BYTE> buf(chunk);
  DWORD delivered = 0;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    DWORD r = ExtractToMemory(reader_, index, buf.data(), chunk);
    if (results) results->push_back(r);
    // ExtractToMemory returns no length, so it is derived: a full chunk for more data, the
    // remainder at the end (40000 - 32768 = 7232), nothing on failure.
    DWORD n = r == ZIPRES_MORE_DATA ? chunk : r == ZIPRES_OK ? e.unpackedSize - delivered : 0;
    if (sizes) sizes->push_back(n);
    data.append(reinterpret_cast<const char*>(buf.data()), n);
    delivered += n;
    if (r != ZIPRES_MORE_DATA) break;
  }
  return data;
}

}  // namespace zip_test
