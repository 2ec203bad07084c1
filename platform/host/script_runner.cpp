// Runs scripted input on its own thread.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/core.h"
#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_path.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/process.h"
#include "platform/sys/script.h"
#include "platform/sys/utf.h"

namespace plat::script {
namespace {

// Doubles as the process exit code and as the status that run returns, so it must stay nonzero.
constexpr int kScriptFailed = 3;
constexpr double kPollMs = 20;

std::mutex g_mutex;
// Guarded by g_mutex, since the script thread reads it while another thread may set it.
std::shared_ptr<Target> g_target;
// Lines seen since the script started; `until` matches only after the previous match.
// Kept until the process ends (never destroyed after the log it listens to).
debug_log::LineWaiter* g_lines = nullptr;

void restart_lines() {
  delete g_lines;
  g_lines = new debug_log::LineWaiter();
}

// Returns a copy taken under the lock, so the caller shares ownership and the target outlives a
// set_target that replaces it meanwhile.
std::shared_ptr<Target> target() {
  std::lock_guard lock(g_mutex);
  return g_target;
}

// Logs the reason with the script's line number and ends the process with the same text. If
// control comes back, the nonzero result makes run stop at this command.
int fail(const Command& c, const std::string& why) {
  std::string message = "script line " + std::to_string(c.line) + ": " + why;
  debug_log::write_line("[script] " + message);
  process::exit(kScriptFailed, message);
  return kScriptFailed;
}

// Polls `check` on the platform clock until it holds or `ms` have passed.
template <class Check>
bool poll(double ms, Check check) {
  // The check comes before the deadline test, so even 0 ms gives one try. With 50 ms the tries
  // fall at about 0, 20, 40 and 60 ms, and the one at 60 can still succeed.
  auto deadline = clock::deadline_after(ms);
  for (;;) {
    if (check()) return true;
    if (clock::RealClock::now() >= deadline) return false;
    clock::sleep_ms(kPollMs);
  }
}

// Simulates the card by renaming its folder between the device's file system and the profile's
// store, so the files on it survive removal and come back on insertion. With nothing stored,
// insertion makes an empty card. A card already in the wanted state counts as success.
bool move_card(bool insert, std::string& error) {
  namespace sfs = std::filesystem;
  auto profile = profile::current();
  sfs::path store = profile->sdcard_store();
  fs::HostPath card;
  bool present = plat::fs::resolve(u"\\SD Card", plat::fs::Resolve::kExisting, card) && card.is_directory;
  std::error_code ec;
  if (insert) {
    if (present) return true;
    if (sfs::is_directory(store))
      sfs::rename(store, profile->fs_root() / "SD Card", ec);
    else
      sfs::create_directory(profile->fs_root() / "SD Card", ec);
  } else {
    if (!present) return true;
    // A directory cannot be renamed onto one that has entries, so an older stored card has to go
    // first.
    sfs::remove_all(store, ec);
    sfs::rename(card.path, store, ec);
  }
  if (ec) error = ec.message();
  return !ec;
}

int run_one(const Command& c) {
  using K = Command::Kind;
  std::shared_ptr<Target> t;
  // The other kinds run without a screen. For press and expect this wait is separate from their
  // own: with c.ms at 1000, up to about 1000 ms may pass here and as much again waiting for the
  // control.
  bool needs_target = c.kind == K::kTap || c.kind == K::kDown || c.kind == K::kMove || c.kind == K::kUp ||
                      c.kind == K::kPress || c.kind == K::kKey || c.kind == K::kExpect || c.kind == K::kShot;
  // The screen may still be starting when the script begins.
  if (needs_target && !poll(c.ms, [&] { return (t = target()) != nullptr; }))
    return fail(c, "this program has no screen for scripted input");
  switch (c.kind) {
    case K::kTap:
      t->pen(Target::Pen::kDown, c.x, c.y);
      t->pen(Target::Pen::kUp, c.x, c.y);
      return 0;
    case K::kDown:
      t->pen(Target::Pen::kDown, c.x, c.y);
      return 0;
    case K::kMove:
      t->pen(Target::Pen::kMove, c.x, c.y);
      return 0;
    case K::kUp:
      t->pen(Target::Pen::kUp, c.x, c.y);
      return 0;
    case K::kPress: {
      // Filled by the successful check, so the pen goes down and up at the position just found.
      std::optional<std::pair<int, int>> centre;
      if (!poll(c.ms, [&] { return (centre = t->control_centre(c.id)).has_value(); }))
        return fail(c, "no visible control " + std::to_string(c.id));
      t->pen(Target::Pen::kDown, centre->first, centre->second);
      t->pen(Target::Pen::kUp, centre->first, centre->second);
      return 0;
    }
    case K::kKey:
      t->key(c.text);
      return 0;
    case K::kWait:
      clock::sleep_ms(c.ms);
      return 0;
    case K::kUntil:
      if (!g_lines->wait_for(c.text, c.ms))
        return fail(c, "until \"" + c.text + "\" saw no such line in " + std::to_string(static_cast<long>(c.ms)) + " ms");
      return 0;
    case K::kExpect: {
      // Lives outside the check so that a failure can report the text seen last.
      std::string last;
      bool ok = poll(c.ms, [&] {
        auto text = t->control_text(c.id);
        last = text ? to_utf8(*text) : std::string("(no such control)");
        // Testing text first keeps the placeholder for a missing control from matching a script
        // that expects, say, "control".
        return text && last.find(c.text) != std::string::npos;
      });
      if (!ok) return fail(c, "expect " + std::to_string(c.id) + " \"" + c.text + "\" but the text is \"" + last + "\"");
      return 0;
    }
    case K::kShot: {
      process::Busy busy;  // a reboot or quit meanwhile waits for the picture
      std::string error;
      if (!t->write_png(c.text, &error)) return fail(c, "shot " + c.text + ": " + error);
      debug_log::write_line("[script] shot " + c.text);
      return 0;
    }
    case K::kSdcard: {
      std::string error;
      // Any word other than "insert" takes the card out.
      if (!move_card(c.text == "insert", error)) return fail(c, "sdcard " + c.text + ": " + error);
      debug_log::write_line("[script] sdcard " + c.text);
      return 0;
    }
    case K::kQuit:
      process::exit(0, "power-off (scripted quit)");
      return 0;
  }
  return 0;
}

}  // namespace

// Null withdraws the screen: later commands that need one wait for a new target, while a running
// command keeps the one it holds.
void set_target(std::shared_ptr<Target> t) {
  std::lock_guard lock(g_mutex);
  g_target = std::move(t);
}

// Runs the commands in order on the calling thread and returns the first nonzero status, or 0.
int run(const std::vector<Command>& commands) {
  // After start the collector already exists and must be kept, as it may hold lines logged before
  // this thread got going.
  if (!g_lines) restart_lines();
  for (const Command& c : commands) {
    int status = run_one(c);
    if (status != 0) return status;
  }
  return 0;
}

bool load(const std::string& path, std::vector<Command>& commands, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream source;
  source << in.rdbuf();
  std::string reason;
  if (!parse(source.str(), commands, reason)) {
    if (error) *error = path + ": " + reason;
    return false;
  }
  return true;
}

void start(std::vector<Command> commands) {
  // The line collector starts now, so that no line of the program's start is missed.
  restart_lines();
  // The detached thread owns the commands and nobody receives run's result, so a failing command
  // shows itself only through fail.
  std::thread([commands = std::move(commands)] { run(commands); }).detach();
}

// False means the script could not be read or parsed, in which case no thread starts and the line
// collector is left alone.
bool start(const std::string& path, std::string* error) {
  std::vector<Command> commands;
  if (!load(path, commands, error)) return false;
  start(std::move(commands));
  return true;
}

}  // namespace plat::script
