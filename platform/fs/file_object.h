// A file opened with CreateFileW: a host file descriptor and its sharing record.
#pragma once

#include <mutex>

#include "open_files.h"
#include "platform/sys/kernel_object.h"

namespace plat::fs {

class FileObject : public KernelObject {
 public:
  FileObject(int fd, FileKey key, DWORD access, DWORD share);
  ~FileObject() override;

  BOOL read(void* buffer, DWORD size, DWORD* done) override;
  BOOL write(const void* buffer, DWORD size, DWORD* done) override;
  void on_close() override;

  // -1 once closed.
  int fd() const { return fd_; }
  DWORD access() const { return access_; }
  std::mutex& mutex() { return mutex_; }

 private:
  void release();

  std::mutex mutex_;
  int fd_;
  FileKey key_;
  DWORD access_;
  DWORD share_;
};

}  // namespace plat::fs
