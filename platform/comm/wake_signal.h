// A wake-up that a thread blocked in poll() can wait for beside its line: an eventfd that
// stays readable from raise() until the waiting thread drains it.
#pragma once

namespace plat::comm {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void raise();
  void drain();

 private:
  int fd_;
};

}  // namespace plat::comm
