// Each task in a child process of its own (a cut ends its update inside the engine, so the
// child ends there too); the child prints one JSON line, which the parent collects.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "sweep.h"

namespace cutsweep {
namespace {

struct Child {
  size_t index;
  int fd;
  std::string text;
};

void Drain(Child& c) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(c.fd, buffer, sizeof buffer)) > 0) c.text.append(buffer, static_cast<size_t>(n));
}

}  // namespace

std::vector<nlohmann::json> run_parallel(const std::vector<uint64_t>& tasks, int jobs,
                                         const std::function<nlohmann::json(uint64_t)>& task, const char* what) {
  std::vector<nlohmann::json> results(tasks.size());
  std::map<pid_t, Child> running;
  size_t next = 0, done = 0, reported = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  while (done < tasks.size()) {
    while (next < tasks.size() && static_cast<int>(running.size()) < jobs) {
      int fds[2];
      if (pipe(fds) != 0) break;
      pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        nlohmann::json r = task(tasks[next]);
        std::string text = r.dump() + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        _exit(0);
      }
      close(fds[1]);
      if (pid < 0) {
        close(fds[0]);
        break;
      }
      running[pid] = Child{next++, fds[0], {}};
    }
    // Read while the children run, so that none blocks on a full pipe.
    std::vector<pollfd> polls;
    for (auto& [pid, c] : running) polls.push_back({c.fd, POLLIN, 0});
    poll(polls.data(), polls.size(), 200);
    for (auto& [pid, c] : running) {
      for (const pollfd& p : polls)
        if (p.fd == c.fd && (p.revents & (POLLIN | POLLHUP))) {
          char buffer[4096];
          ssize_t n = read(c.fd, buffer, sizeof buffer);
          if (n > 0) c.text.append(buffer, static_cast<size_t>(n));
        }
    }
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      auto it = running.find(pid);
      if (it == running.end()) continue;
      Child& c = it->second;
      Drain(c);
      close(c.fd);
      nlohmann::json r = nlohmann::json::parse(c.text, nullptr, false);
      if (r.is_discarded() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r = {{"task", tasks[c.index]}, {"crashed", true}, {"status", status}};
      results[c.index] = std::move(r);
      running.erase(it);
      ++done;
    }
    if (done * 100 / tasks.size() >= reported + 5 || done == tasks.size()) {
      reported = done * 100 / tasks.size();
      std::fprintf(stderr, "cutsweep: %s %zu/%zu\n", what, done, tasks.size());
    }
  }
  return results;
}

}  // namespace cutsweep
