// Fixed 16 ms frames; late frames are made up by skipping drawing, not by shorter frames.
#pragma once
#include <cstdint>

constexpr int FRAME_MS = 16;

extern std::uint32_t frame_deadline;

void reset_frame_deadline();
int frame_time_left();
int wait_frame();  // frames whose drawing is to be skipped
