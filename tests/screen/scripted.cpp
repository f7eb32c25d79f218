#include "scripted.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/seams.h"
#include "gfx/display.h"
#include "gfx/text.h"

namespace scripted {
int frame = 0;
std::vector<Sound> sounds;
std::vector<int> polled;
std::function<void(int frame)> at_poll;
std::function<void()> after_draw;

void reset() {
  scripted_clock::reset();
  sounds.clear();
  frame = 0;
  polled.clear();
  at_poll = nullptr;
  after_draw = nullptr;
}

int sounds_of(int id) {
  int n = 0;
  for (const Sound& s : sounds) n += s.id == id;
  return n;
}

void push_key(Uint8 type, SDLKey key) {
  if (!::push_key(type, key)) ADD_FAILURE() << "SDL's event queue is full";
}
}  // namespace scripted

// The link options of screen_tests (tests/CMakeLists.txt) send the game's calls of
// these seams here, and those of its clock to tests/common/clock_wraps.cpp.
QUANDRIX_WRAP(play_sound);
QUANDRIX_WRAP(poll_input);
QUANDRIX_WRAP(draw_board);

extern "C" void __wrap_play_sound(int id) { scripted::sounds.push_back({scripted::frame, id}); }

extern "C" int __wrap_poll_input() {
  if (scripted::at_poll) scripted::at_poll(scripted::frame);
  scripted::frame++;
  int answer = __real_poll_input();
  scripted::polled.push_back(answer);
  return answer;
}

extern "C" void __wrap_draw_board() {
  __real_draw_board();
  if (scripted::after_draw) scripted::after_draw();
}

const std::array<SpriteLook, 6> SPRITE_LOOKS = {{
    {"floor", 10, 60, 10},
    {"wall", 120, 60, 0},
    {"robot", 200, 0, 0},
    {"ball", 0, 0, 200},
    {"horizontal discus", 200, 200, 0},
    {"vertical discus", 200, 0, 200},
}};

namespace {

namespace fs = std::filesystem;

// Fixture sprites under the names the game's loader opens, written here on purpose: a
// loader that opened another name would fail this test, not follow it.
constexpr std::array<const char*, 6> SPRITE_FILES = {"floor.png", "wall.png",     "robot.png",
                                                     "ball.png",  "discus-h.png", "discus-v.png"};

fs::path fixture_dir;
pid_t fixture_owner = 0;

void remove_fixture_dir() {
  // Death-test children exit through here too; only the process that made it cleans up.
  if (getpid() != fixture_owner) return;
  std::error_code ignored;
  fs::remove_all(fixture_dir, ignored);
}

void write_sprite(int index) {
  const SpriteLook& look = SPRITE_LOOKS[index];
  SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, 24, 24, 24, 0xff, 0xff00, 0xff0000, 0);
  SDL_FillRect(image, nullptr, SDL_MapRGB(image->format, look.r, look.g, look.b));
  if (index >= 2) {  // the pieces: the key colour on every fifth pixel of a diagonal lattice
    const Uint32 key = SDL_MapRGB(image->format, 252, 252, 252);
    for (int y = 0; y < 24; y++)
      for (int x = (5 - 2 * y % 5) % 5; x < 24; x += 5) {
        SDL_Rect dot = {Sint16(x), Sint16(y), 1, 1};
        SDL_FillRect(image, &dot, key);
      }
  }
  // SDL_image tells formats apart by content, so a BMP under the PNG name serves.
  SDL_SaveBMP(image, (fixture_dir / SPRITE_FILES[index]).c_str());
  SDL_FreeSurface(image);
}

}  // namespace

void start_display() {
  if (!fixture_dir.empty()) {
    ASSERT_EQ(chdir(fixture_dir.c_str()), 0);
    return;
  }
  char pattern[] = "/tmp/quandrix-screen-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fixture_dir = pattern;
  fixture_owner = getpid();
  std::atexit(remove_fixture_dir);
  for (int i = 0; i < 6; i++) write_sprite(i);
  fs::copy_file(fs::path(QUANDRIX_DATA_DIR) / "font.ttf", fixture_dir / "font.ttf");
  ASSERT_EQ(chdir(fixture_dir.c_str()), 0);
  init_video();
  open_fonts();
}
