// Counts the pictures the display library shows. sdl12-compat reaches SDL2 through
// dlsym; a program linking present_count.cpp has a dlsym of its own, standing in front
// of libc's, which hands sdl12-compat a counting SDL_RenderPresent.
#pragma once

extern long presents;     // SDL2 presents so far
bool presents_counted();  // the display library looked the present up through us
