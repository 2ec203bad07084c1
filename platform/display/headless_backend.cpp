// The headless backend: nothing is shown; what is drawn is only read back (PNG, tests).
#include "backends.h"

namespace plat::display {
namespace {

class HeadlessBackend : public DisplayBackend {
 public:
  const char* name() const override { return "headless"; }
  bool open(Screen& screen, std::string*) override {
    screen.take_changed();  // nothing to present
    return true;
  }
  void close() override {}
};

}  // namespace

std::unique_ptr<DisplayBackend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace plat::display
