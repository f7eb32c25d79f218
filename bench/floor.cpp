// The floor the game is weighed against: the same libraries opened with the same
// settings and the same thirteen files loaded the same way, one blank frame shown, then a
// wait for a quit request and the same clean-up. Nothing of the game: no back buffer, no
// drawing, no text, no music playing. Run from the directory that holds the files, like
// the game.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "floor: %s: %s\n", what, SDL_GetError());
  std::exit(1);
}

SDL_Surface* load_image(const char* file, bool transparent) {
  SDL_Surface* image = IMG_Load(file);
  if (image == nullptr) fail(file);
  if (transparent &&
      SDL_SetColorKey(image, SDL_SRCCOLORKEY, SDL_MapRGB(image->format, 252, 252, 252)) < 0)
    fail(file);
  SDL_Surface* converted = SDL_DisplayFormat(image);
  if (converted == nullptr) fail(file);
  SDL_FreeSurface(image);
  return converted;
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) fail("SDL_Init");
  std::atexit(SDL_Quit);
  SDL_Surface* screen = SDL_SetVideoMode(640, 480, 0, SDL_FULLSCREEN | SDL_ANYFORMAT);
  if (screen == nullptr) fail("video mode");
  SDL_ShowCursor(SDL_DISABLE);
  SDL_WM_SetCaption("floor", nullptr);

  // The game's own loads, written again here on purpose: the floor measures the libraries'
  // share of them, without the game's code around them.
  const char* images[] = {"floor.png", "wall.png",     "robot.png",
                          "ball.png",  "discus-h.png", "discus-v.png"};
  SDL_Surface* sprites[6];
  for (int i = 0; i < 6; i++) sprites[i] = load_image(images[i], i >= 2);

  if (TTF_Init() < 0) fail("TTF_Init");
  TTF_Font* big = TTF_OpenFont("font.ttf", 48);
  TTF_Font* small = TTF_OpenFont("font.ttf", 16);
  if (big == nullptr || small == nullptr) fail("font.ttf");

  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) fail("audio");
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 4096) < 0) fail("mixer");
  Mix_Music* music = Mix_LoadMUS("REPBEAT.IT");
  if (music == nullptr) fail("REPBEAT.IT");
  const char* effects[] = {"ball.wav", "discus.wav", "robot.wav", "tick.wav", "timeup.wav"};
  Mix_Chunk* chunks[5];
  for (int i = 0; i < 5; i++)
    if ((chunks[i] = Mix_LoadWAV(effects[i])) == nullptr) fail(effects[i]);

  // One blank frame shown, as any program with a display shows at least one.
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
  SDL_Flip(screen);

  // Waits as the game's title screen does.
  for (;;) {
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) {
      SDL_Delay(10);
      continue;
    }
    if (event.type == SDL_QUIT) break;
  }

  for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
  Mix_FreeMusic(music);
  Mix_CloseAudio();
  TTF_CloseFont(big);
  TTF_CloseFont(small);
  TTF_Quit();
  for (SDL_Surface* sprite : sprites) SDL_FreeSurface(sprite);
  return 0;
}
