// Waiting in a page: the game's thread is the page's, so every wait hands the page its
// turn (drawing, keys, sound) and comes back through ASYNCIFY.
#pragma once

extern "C" {
// At least ms milliseconds (a timer); 0: only a turn of the page, without a timer's delay.
void page_wait(int ms);
// 1: the wait under way ends now, and waits take bare turns instead of timers until 0.
void page_hurry(int on);
}
