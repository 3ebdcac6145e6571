// map_watch PROGRAM [ARGS...]: starts PROGRAM on the X display and prints "PID MS" once its first
// window is mapped, MS counted from just before the exec. The program keeps running.
#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "map_watch: cannot open the display\n");
    return 1;
  }
  // With no window manager every top-level window is a child of the root, so its map shows here.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double start = NowMs();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    close(ConnectionNumber(display));
    // The caller reads this watcher's output to its end; the program must not hold it open.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  const int fd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) {
        std::printf("%d %.2f\n", static_cast<int>(pid), NowMs() - start);
        return 0;
      }
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval wait{20, 0};
    if (select(fd + 1, &readable, nullptr, nullptr, &wait) <= 0) {
      std::fprintf(stderr, "map_watch: no window mapped within 20 s\n");
      std::printf("%d -1\n", static_cast<int>(pid));
      return 1;
    }
  }
}
