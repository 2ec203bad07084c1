// Xvfb started with -displayfd (it picks a free display and reports its number).
#include "x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace sdl_test {
namespace {

// Depth-first search of the window tree for a window with that name.
Window find_named(Display* d, Window w, const std::string& title) {
  // The window itself is compared before its children, by its exact title, so an outer window wins
  // over one nested in it. Xlib allocates the name, which is freed before either way out.
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  // The loop stops at the first match, and 0 means that nothing in this subtree has the title. The
  // child list also belongs to the caller and is freed after the recursion.
  for (unsigned i = 0; i < count && !found; ++i) found = find_named(d, children[i], title);
  if (children) XFree(children);
  return found;
}

// Each call has its own connection, closed before the result is returned, so `f` must return plain
// data and no Xlib object. When the display cannot be opened the result is the empty value of its
// type: false, or an empty optional.
template <class F>
auto with_display(const std::string& name, F f) -> decltype(f(nullptr)) {
  Display* d = XOpenDisplay(name.c_str());
  if (!d) return decltype(f(nullptr)){};
  auto result = f(d);
  XCloseDisplay(d);
  return result;
}

}  // namespace

std::optional<std::string> find_xvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With `<=` an empty last entry still counts: for "a:" the second round starts at 2, the length,
  // and looks for Xvfb in the current directory. Then start becomes 3 and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

// Returns only after Xvfb has reported its display number or ended. Each failure leaves display_
// empty, which is what ok() tests.
XServer::XServer() {
  auto xvfb = find_xvfb();
  if (!xvfb) {
    error_ = "Xvfb is not installed";
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    // The write end stays open across execl, since Xvfb reports through it. -noreset matters
    // because with_display connects and disconnects each time, and a server left without clients
    // would otherwise reset.
    std::string fd = std::to_string(fds[1]);
    execl(xvfb->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held a write end, the read below would never see the end of the pipe if Xvfb
  // died without reporting, and would block for ever.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // After a failed fork no process holds the write end, so the read ends at once with no number. A
  // report of "99" and a newline becomes ":99".
  if (pid_ < 0 || number.empty()) {
    error_ = "Xvfb did not start";
    return;
  }
  display_ = ":" + number;
}

XServer::~XServer() {
  // pid_ is -1 when nothing was started, and kill with -1 would signal every process the user may
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::vector<uint32_t>> XServer::window_pixels(const std::string& title, int width, int height) {
  return with_display(display_, [&](Display* d) -> std::optional<std::vector<uint32_t>> {
    Window w = find_named(d, DefaultRootWindow(d), title);
    XWindowAttributes a;
    // Xlib answers XGetImage on an unmapped window with an error that ends the process by default,
    // so the state and size are checked first.
    if (!w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width != width || a.height != height) {
      return std::nullopt;
    }
    XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    // Pixel (5, 2) of a 320 wide window lands at 2 * 320 + 5 = 645. The mask clears the bits above
    // the colour so that they cannot upset a comparison.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
  });
}

// True means only that the request was sent: the program decides how to act on it, so the caller
// has to wait for its exit separately.
bool XServer::close_window(const std::string& title) {
  return with_display(display_, [&](Display* d) {
    Window w = find_named(d, DefaultRootWindow(d), title);
    if (!w) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask the server delivers the event to the client that created the window.
    bool sent = XSendEvent(d, w, False, NoEventMask, &e) != 0;
    XFlush(d);
    return sent;
  });
}

}  // namespace sdl_test
