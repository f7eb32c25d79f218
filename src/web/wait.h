// Waiting in a page: the game's thread is the page's, so every wait hands the page its
// turn (drawing, keys, sound) and comes back through ASYNCIFY.
#pragma once

extern "C" {
// At least ms milliseconds (a timer); 0: only a turn of the page, without a timer's delay.
void page_wait(int ms);
}
