/*
 * Opens a host path relative to a descriptor of the fs/ folder, so that the open itself, and not
 * only an earlier check, decides whether the path stays inside. An open splits the path at the
 * root, tries openat2 and otherwise walks the folders one by one. Results are plain descriptors
 * that the caller must close, or -1 with errno. A hard-linked file is replaced by building a full
 * copy beside it and renaming that over the name last, so a failure before the rename leaves the
 * old file in place.
 */
#include "beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"

namespace plat::fs {
namespace {

// Changed only through use_openat2(): a kernel that refuses the call does not clear it, so the
// refused call is tried again at the next open.
std::atomic<bool> g_openat2{true};
constexpr size_t kCopyChunk = 64 * 1024;

// Owns one descriptor and closes it at the end of the scope; a negative value owns nothing.
// Copying is deleted because two owners would close the same number twice, and the second close
// could hit a descriptor opened in between.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The fs/ folder and `host` relative to it; false (errno EXDEV) when it is not below.
bool split_root(const std::filesystem::path& host, int* root_fd, std::filesystem::path* relative) {
  auto profile = profile::current();
  std::error_code ec;
  std::filesystem::path root = profile ? std::filesystem::canonical(profile->fs_root(), ec) : std::filesystem::path();
  if (!profile || ec) {
    errno = ENOENT;
    return false;
  }
  *relative = host.lexically_relative(root);
  // The comparison is on text alone, which works because both paths are free of links. With root
  // /p/fs, /p/fs/a/b gives a/b, the root itself gives ".", and /p/other gives ../other, which is
  // refused.
  if (relative->empty() || *relative->begin() == "..") {
    errno = EXDEV;
    return false;
  }
  *root_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return *root_fd >= 0;
}

// O_NOFOLLOW guards only the last name of a path, so the names are opened one at a time, each
// relative to the folder before it. For a/b/c, a and b are opened as folders and c gets the
// caller's flags. One folder descriptor is held at a time.
int walk(int root_fd, const std::filesystem::path& relative, int flags, mode_t mode) {
  std::vector<std::string> names;
  for (const auto& name : relative) names.push_back(name.string());
  int dir = ::dup(root_fd);
  for (size_t i = 0; dir >= 0 && i + 1 < names.size(); ++i) {
    int next = ::openat(dir, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close() may overwrite errno, which must still describe a failed openat when the loop ends.
    int saved = errno;
    ::close(dir);
    errno = saved;
    dir = next;
  }
  if (dir < 0) return -1;
  int fd = names.back() == "." ? ::openat(dir, ".", flags, mode)
                               : ::openat(dir, names.back().c_str(), flags | O_NOFOLLOW, mode);
  int saved = errno;
  ::close(dir);
  errno = saved;
  return fd;
}

int open_relative(int root_fd, const std::filesystem::path& relative, int flags, mode_t mode) {
  if (g_openat2.load()) {
    open_how how{};
    how.flags = static_cast<__u64>(flags);
    // openat2 rejects a mode that comes without a creating flag, where openat ignores it.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
    // ENOSYS and EPERM mean the call itself is not available and lead to the walk. Another error,
    // such as EXDEV for a path that leaves the root, is the final answer.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  }
  return walk(root_fd, relative, flags, mode);
}

// Explicit offsets leave the file positions of both descriptors alone, so the new file is still at
// position 0 when the caller gets it.
bool copy_contents(int from, int to) {
  std::vector<char> chunk(kCopyChunk);
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(from, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // A write may be short: if 40000 of 65536 bytes go out, the next pass writes the other 25536
    // from that point in both chunk and file.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::pwrite(to, chunk.data() + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
    at += n;
  }
}

// The extended attributes (the device attributes and creation time live there).
void copy_xattrs(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = ::flistxattr(from, names.data(), names.size());
  for (ssize_t at = 0; at < size;) {
    const char* name = names.data() + at;
    ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length >= 0) {
      // The spare byte keeps the size above zero, since a zero size asks only for the length.
      std::vector<char> value(static_cast<size_t>(length) + 1);
      length = ::fgetxattr(from, name, value.data(), value.size());
      if (length >= 0) ::fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0);
    }
    at += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
  }
}

}  // namespace

void use_openat2(bool use) { g_openat2.store(use); }

int open_beneath(const std::filesystem::path& host, int flags, mode_t mode) {
  int root_fd = -1;
  std::filesystem::path relative;
  if (!split_root(host, &root_fd, &relative)) return -1;
  Fd root(root_fd);
  // An O_PATH open does not block on a FIFO, and fcntl could not change its flags, so it skips the
  // steps below.
  if (flags & O_PATH) return open_relative(root.get(), relative, flags | O_CLOEXEC, mode);
  // Opened without blocking: a FIFO or a device in the profile would otherwise hang the
  // open. The device has only files and folders there.
  Fd fd(open_relative(root.get(), relative, flags | O_CLOEXEC | O_NONBLOCK, mode));
  if (fd.get() < 0) return -1;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    debug_log::write_line("[host] " + host.string() + " is not a regular file (a FIFO, socket or device): the "
                          "device cannot open it");
    errno = EACCES;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd.release();
}

int open_parent_beneath(const std::filesystem::path& host, std::string* leaf) {
  *leaf = host.filename().string();
  if (leaf->empty() || *leaf == "." || *leaf == "..") {
    errno = EINVAL;
    return -1;
  }
  return open_beneath(host.parent_path(), O_PATH | O_DIRECTORY);
}

int unshare_hard_link(const std::filesystem::path& host, int fd, int flags, bool keep_contents) {
  // Ownership of fd passes in here, so each failing return below closes it.
  Fd old(fd);
  struct stat st;
  if (::fstat(old.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode) || st.st_nlink <= 1) return old.release();
  std::string leaf;
  Fd parent(open_parent_beneath(host, &leaf));
  if (parent.get() < 0) return -1;
  const std::string temporary = "." + leaf + ".unlinked-" + std::to_string(::getpid());
  // O_APPEND is left out until the copy is done, because on Linux pwrite to an appending
  // descriptor ignores its offset.
  int open_flags = (flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_APPEND | O_ACCMODE)) | O_RDWR;
  Fd fresh(::openat(parent.get(), temporary.c_str(), open_flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    st.st_mode & 07777));
  if (fresh.get() < 0) return -1;
  // The old file may be open for writing only: its bytes are read through a second open of
  // the same name, which must still be the same file.
  Fd reader(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat again;
  bool same = reader.get() >= 0 && ::fstat(reader.get(), &again) == 0 && again.st_dev == st.st_dev &&
              again.st_ino == st.st_ino;
  if (!same) errno = EAGAIN;
  bool ok = same && (!keep_contents || copy_contents(reader.get(), fresh.get()));
  if (ok) {
    copy_xattrs(reader.get(), fresh.get());
    // The rename swaps the name in one step. The other hard links keep the old file and its bytes.
    ok = ::renameat(parent.get(), temporary.c_str(), parent.get(), leaf.c_str()) == 0;
  }
  if (!ok) {
    int saved = errno;
    ::unlinkat(parent.get(), temporary.c_str(), 0);
    errno = saved;
    return -1;
  }
  // Opened for reading and writing whatever the caller asked: its own checks of access stay.
  if (flags & O_APPEND) ::fcntl(fresh.get(), F_SETFL, O_APPEND);
  return fresh.release();
}

}  // namespace plat::fs
