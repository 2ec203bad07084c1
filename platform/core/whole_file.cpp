// Whole-or-absent output files.
#include "platform/sys/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace plat::whole_file {
namespace {

namespace sfs = std::filesystem;

// Writes output files so that the target name shows either its former state or the finished
// content. Pending checks the destination and creates an empty temporary beside it; the writer
// fills that file, and commit renames it over the target, or removes it and builds an error
// message. write runs these steps around a callback, and write_bytes supplies a callback for bytes
// in memory. The destination checks can also be run alone, through output_problem and
// output_folder_problem.
constexpr mode_t kFileMode = 0666;  // less the umask, as for any new file

// Shared by temporaries and probes; atomic so that threads of one process get different names.
std::atomic<unsigned> g_serial{0};

// A name beside `path` that no other writer uses: PATH.part-PID-N.
sfs::path temporary_for(const sfs::path& path) {
  sfs::path temp = path;
  temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(g_serial++);
  return temp;
}

std::string reason(int err) { return std::strerror(err); }

// A writer's message names the file it was given; the user knows the target's name.
std::string named_for_user(std::string message, const sfs::path& temp, const sfs::path& path) {
  const std::string from = temp.string(), to = path.string();
  for (size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
    message.replace(at, from.size(), to);
  return message;
}

// The file's bytes on the disk: a full disk may show only now.
bool flush_to_disk(const sfs::path& file, int* err) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  bool ok = ::fsync(fd) == 0;
  if (!ok) *err = errno;
  ::close(fd);
  return ok;
}

// Empty when a new file can be made in `folder` (tried, not judged from the mode bits: root,
// a read-only mount, /proc), else "cannot write in FOLDER: reason".
std::string creation_problem(const sfs::path& folder) {
  const sfs::path probe = folder / (".probe-" + std::to_string(::getpid()) + "-" + std::to_string(g_serial++));
  // O_EXCL fails on an existing file rather than opening it, so the unlink below removes only a
  // file made here.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) return "cannot write in " + folder.string() + ": " + reason(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return "";
}

}  // namespace

Pending::Pending(const sfs::path& path, Durability durability) : path_(path), durability_(durability) {
  problem_ = output_problem(path);
  if (!problem_.empty()) return;
  temp_ = temporary_for(path);
  int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    problem_ = reason(errno);
    // An empty temp_ tells the destructor that there is nothing to remove.
    temp_.clear();
    return;
  }
  ::close(fd);
}

Pending::~Pending() {
  if (!done_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool Pending::ok(std::string* error) const {
  if (problem_.empty()) return true;
  if (error) *error = "cannot write " + path_.string() + ": " + problem_;
  return false;
}

// Ends the write once: a second call returns false and leaves error alone. On failure the reason
// comes from the step that stopped the chain, be it the writer, the sync or the rename, and the
// temporary is removed.
bool Pending::commit(bool filled, const std::string& writer_why, std::string* error) {
  if (!ok(error) || done_) return false;
  std::string why = writer_why;
  int err = 0;
  bool good = filled;
  if (!good && why.empty()) why = "the writer gave up";
  // The contents reach the disk before the rename; the other order could leave the target name on
  // incomplete data after a crash.
  if (good && durability_ == Durability::kToDisk && !flush_to_disk(temp_, &err)) good = false, why = reason(err);
  if (good && std::rename(temp_.c_str(), path_.c_str()) != 0) good = false, why = reason(errno);
  done_ = true;
  if (good) return true;
  ::unlink(temp_.c_str());
  // A writer's own "cannot write X: ..." is told as is, under the target's name.
  why = named_for_user(why, temp_, path_);
  if (error) *error = why.rfind("cannot write ", 0) == 0 ? why : "cannot write " + path_.string() + ": " + why;
  return false;
}

bool write(const sfs::path& path, const Writer& fill, std::string* error, Durability durability) {
  Pending file(path, durability);
  if (!file.ok(error)) return false;
  std::string why;
  bool filled = fill(file.temp(), &why);
  return file.commit(filled, why, error);
}

bool write_bytes(const sfs::path& path, std::string_view bytes, std::string* error) {
  return write(
      path,
      [bytes](const sfs::path& temp, std::string* why) {
        // No O_CREAT, as Pending has already made the file.
        int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return *why = reason(errno), false;
        const char* at = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
          ssize_t n = ::write(fd, at, left);
          if (n < 0 && errno == EINTR) continue;
          // A short write just moves the position on. A return of zero sets no errno, so it is
          // reported as a full disk.
          if (n <= 0) {
            *why = reason(n < 0 ? errno : ENOSPC);
            ::close(fd);
            return false;
          }
          at += n;
          left -= static_cast<size_t>(n);
        }
        // Some file systems report a failed write only at close.
        if (::close(fd) != 0) return *why = reason(errno), false;
        return true;
      },
      error);
}

std::string output_problem(const sfs::path& path, bool folder_may_be_made) {
  std::error_code ec;
  if (path.empty()) return "no file name";
  if (sfs::is_directory(path, ec)) return path.string() + " is a folder";
  sfs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // A folder still to be made is judged by its nearest existing ancestor.
  if (folder_may_be_made && !sfs::exists(folder, ec)) return output_folder_problem(folder);
  if (!sfs::is_directory(folder, ec)) return "no such folder: " + folder.string();
  return creation_problem(folder);
}

std::string output_folder_problem(const sfs::path& folder) {
  std::error_code ec;
  if (folder.empty()) return "no folder name";
  // Made absolute so that the climb through the parents can reach an existing folder: for a/b/c
  // with only a present, it stops at a and probes there.
  sfs::path at = sfs::absolute(folder, ec);
  while (!sfs::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
  if (!sfs::is_directory(at, ec)) return at.string() + " is not a folder";
  return creation_problem(at);
}

}  // namespace plat::whole_file
