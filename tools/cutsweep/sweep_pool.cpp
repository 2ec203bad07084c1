// Child processes, `jobs` at a time; each prints one JSON line, which the parent collects.
// A child is forked either at the start of a task or in the middle of an update (it then
// takes over the update's state there, and ends inside the engine).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "sweep.h"

namespace cutsweep {
namespace {

constexpr int kPollMs = 200;

void Drain(int fd, std::string& text) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
}

// The files open when a child is forked in the middle of an update. A forked child shares
// each open file's position with its parent, so that the images one of them reads would be
// read past in the other: the child opens each file again at the position it had.
struct OpenFile {
  int fd;
  std::string path;
  int flags;
  off_t offset;
};

std::vector<OpenFile> OpenRegularFiles() {
  std::vector<OpenFile> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec) continue;
    const int flags = fcntl(fd, F_GETFL);
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (flags >= 0 && offset >= 0) files.push_back({fd, target.string(), flags, offset});
  }
  return files;
}

void ReopenPrivately(const std::vector<OpenFile>& files) {
  for (const OpenFile& f : files) {
    const int fd = open(f.path.c_str(), (f.flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC);
    if (fd < 0) continue;
    lseek(fd, f.offset, SEEK_SET);
    dup3(fd, f.fd, (fcntl(f.fd, F_GETFD) & FD_CLOEXEC) ? O_CLOEXEC : 0);
    close(fd);
  }
}

}  // namespace

ChildPool::ChildPool(size_t tasks, int jobs, const char* what) : results_(tasks), jobs_(jobs), what_(what) {}

ChildPool::~ChildPool() {
  if (!child_) finish();
}

bool ChildPool::fork_child(size_t index, uint64_t task) {
  if (index >= results_.size()) results_.resize(index + 1);
  while (static_cast<int>(running_.size()) >= jobs_) collect(kPollMs);
  std::fflush(stdout);
  std::fflush(stderr);
  const std::vector<OpenFile> files = OpenRegularFiles();
  int fds[2];
  pid_t pid = -1;
  if (pipe(fds) == 0) {
    pid = fork();
    if (pid == 0) {
      ReopenPrivately(files);
      close(fds[0]);
      for (auto& [other, c] : running_) close(c.fd);
      running_.clear();
      dup2(fds[1], STDOUT_FILENO);
      close(fds[1]);
      child_ = true;
      return true;
    }
    close(fds[1]);
    if (pid < 0) close(fds[0]);
  }
  if (pid < 0) {
    results_[index] = {{"task", task}, {"crashed", true}, {"status", "fork failed"}};
    ++done_;
    return false;
  }
  running_[pid] = Child{index, task, fds[0], {}};
  return false;
}

void ChildPool::collect(int timeout_ms) {
  // Read while the children run, so that none blocks on a full pipe.
  std::vector<pollfd> polls;
  for (auto& [pid, c] : running_) polls.push_back({c.fd, POLLIN, 0});
  poll(polls.data(), polls.size(), timeout_ms);
  for (auto& [pid, c] : running_)
    for (const pollfd& p : polls)
      if (p.fd == c.fd && (p.revents & (POLLIN | POLLHUP))) {
        char buffer[4096];
        ssize_t n = read(c.fd, buffer, sizeof buffer);
        if (n > 0) c.text.append(buffer, static_cast<size_t>(n));
      }
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    auto it = running_.find(pid);
    if (it == running_.end()) continue;
    Child& c = it->second;
    Drain(c.fd, c.text);
    close(c.fd);
    nlohmann::json r = nlohmann::json::parse(c.text, nullptr, false);
    if (r.is_discarded() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      r = {{"task", c.task}, {"crashed", true}, {"status", status}};
    results_[c.index] = std::move(r);
    running_.erase(it);
    ++done_;
  }
  if (what_ && !results_.empty() && (done_ * 100 / results_.size() >= reported_ + 5 || (done_ == results_.size() && !reported_all_))) {
    reported_ = done_ * 100 / results_.size();
    reported_all_ = done_ == results_.size();
    std::fprintf(stderr, "cutsweep: %s %zu/%zu\n", what_, done_, results_.size());
  }
}

std::vector<nlohmann::json> ChildPool::finish() {
  while (!running_.empty()) collect(kPollMs);
  return std::move(results_);
}

[[noreturn]] void ChildPool::exit_with(const nlohmann::json& result) {
  std::string text = result.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace cutsweep
