// One level from set-up to outcome, and the lives and level number across levels.
#pragma once

constexpr int START_LIVES = 9;
constexpr int MAX_LIVES = 45;
constexpr int LEVEL_SECONDS = 60;

// What play_level returns, and so which screen comes next.
constexpr int RESULT_GAME_OVER = -1;       // title
constexpr int RESULT_LIFE_LOST = 0;        // failure screen
constexpr int RESULT_WON_UNPLAYED = 1000;  // won without a frame; any positive value is a win

extern int lives;

int play_level();
// The rules of one frame, without the clock or the screen: what a search steps through.
void play_frame(int key_flags);
int count_prime_factors(int n);
