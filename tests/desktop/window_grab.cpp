/* Reads the game's picture straight from its X window, fast enough to follow the ball
 * (the compositor's grab of a whole output takes a third of a second and more). Run in
 * the desktop session; for every line on standard input it writes the 640 x 480 game
 * picture as RGB bytes on standard output, read from the middle of each block of the
 * window that a game pixel fills (the game keeps 4:3 at full height, centred). The
 * window is the one named "Quandrix". Nothing is written when it is gone: the reader
 * then sees the end of the stream. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace {
constexpr int GAME_W = 640;
constexpr int GAME_H = 480;

Window find_game(Display* display, Window window) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    int found = std::strcmp(name, "Quandrix") == 0;
    XFree(name);
    if (found) return window;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window game = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && game == 0; i++) game = find_game(display, children[i]);
    if (children) XFree(children);
  }
  return game;
}

int channel(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    shift++;
  }
  return static_cast<int>((pixel >> shift) & mask);
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !XShmQueryExtension(display)) {
    fprintf(stderr, "window_grab: no X display with MIT-SHM\n");
    return 1;
  }
  Window game = find_game(display, DefaultRootWindow(display));
  if (game == 0) {
    fprintf(stderr, "window_grab: no window named Quandrix\n");
    return 1;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(display, game, &attributes);
  int width = attributes.width, height = attributes.height;
  XShmSegmentInfo segment;
  XImage* image = XShmCreateImage(
      display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
      &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  segment.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height),
             IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone with the last detach, whatever happens

  int shown = height * 4 / 3;
  int left = (width - shown) / 2;
  static std::array<unsigned char, GAME_W * GAME_H * 3> picture;
  char line[64];
  while (fgets(line, sizeof line, stdin) != nullptr) {
    if (!XShmGetImage(display, game, image, 0, 0, AllPlanes)) return 1;
    for (int y = 0; y < GAME_H; y++) {
      int wy = (2 * y + 1) * height / (2 * GAME_H);
      for (int x = 0; x < GAME_W; x++) {
        int wx = left + (2 * x + 1) * shown / (2 * GAME_W);
        unsigned long pixel = XGetPixel(image, wx, wy);
        unsigned char* out = &picture[3 * (y * GAME_W + x)];
        out[0] = static_cast<unsigned char>(channel(pixel, image->red_mask));
        out[1] = static_cast<unsigned char>(channel(pixel, image->green_mask));
        out[2] = static_cast<unsigned char>(channel(pixel, image->blue_mask));
      }
    }
    if (std::fwrite(picture.data(), picture.size(), 1, stdout) != 1 || std::fflush(stdout) != 0)
      return 1;
  }
  return 0;
}
