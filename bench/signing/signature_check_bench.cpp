// The updater's signature check of a package (its sections already in memory, as the worker
// holds them; the gaps read from the file) beside `openssl dgst -sha256` of the same file,
// both as CPU time, best of several runs.
//   signature_check_bench PACKAGE KEYRING [RUNS]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "package_checks.h"
#include "package_signature.h"

namespace {

constexpr double kGoal = 1.3;

double SelfCpuMs() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3 + u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
}

// CPU of one child run of the command (user + system).
double ChildCpuMs(const char* path) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execlp("openssl", "openssl", "dgst", "-sha256", path, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3 + u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
}

std::vector<BYTE> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FileSource {
  std::FILE* file;
};

int ReadFile(void* context, ULONGLONG offset, BYTE* buffer, DWORD count) {
  auto* f = static_cast<FileSource*>(context)->file;
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(buffer, 1, count, f) == count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PACKAGE KEYRING [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<BYTE> file = ReadAll(argv[1]);
  std::vector<BYTE> ring = ReadAll(argv[2]);
  if (file.size() < sizeof(PackageHeader)) return 1;
  WCHAR reason[PACKAGE_REASON_CHARS];
  PackageKeyring* keyring = LoadKeyring(ring.data(), static_cast<DWORD>(ring.size()), reason);
  if (!keyring) return 1;
  PackageHeader header;
  std::memcpy(&header, file.data(), sizeof header);
  // The sections from memory, as the worker holds them.
  SignedPiece pieces[kMaxSignedPieces];
  int count = FilePieces(header, file.data(), file.size(), pieces);
  FileSource fs{std::fopen(argv[1], "rb")};
  PackageSource source{&fs, ReadFile, file.size()};

  double best = 1e30, bestDgst = 1e30;
  bool ok = true;
  for (int r = 0; r < runs; ++r) {
    SignatureVerdict verdict;
    double start = SelfCpuMs();
    ok = JudgePackageSignature(keyring, 0, source, header, pieces, count, &verdict, reason) && ok;
    best = std::min(best, SelfCpuMs() - start);
    double d = ChildCpuMs(argv[1]);
    if (d >= 0) bestDgst = std::min(bestDgst, d);
  }
  std::fclose(fs.file);
  FreeKeyring(keyring);
  std::printf("signature check of %.1f MiB: %.1f ms CPU%s; openssl dgst -sha256: %.1f ms CPU\n",
              static_cast<double>(file.size()) / (1 << 20), best, ok ? "" : " (FAILED)", bestDgst);
  std::printf("  ratio %.2f x (goal at most %.1f x), best of %d runs\n", best / bestDgst, kGoal, runs);
  return ok ? 0 : 1;
}
