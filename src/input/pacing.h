// Fixed 16 ms frames; late frames are made up by skipping drawing, not by shorter frames.
#pragma once
#include <cstdint>

constexpr int FRAME_MS = 16;

extern std::uint32_t frame_deadline;

void reset_frame_deadline();
int frame_time_left();
// Frames whose drawing is to be skipped. C linkage: the pacing benchmark's link wraps it
// (bench/pacing.cpp).
extern "C" int wait_frame();
