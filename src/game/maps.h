// The ten built-in maps and the building of a level from them.
#pragma once

constexpr int MAP_LENGTH = 19 * 19;
constexpr int MAP_TEXT_LENGTH = 10 * MAP_LENGTH;

// Ten maps of 361 characters, row-major, from the legend ".#$*12345":
// wall '#', floor '.', ball start '*', robot '$', robot from cycle d on 'd'.
extern const char level_maps[MAP_TEXT_LENGTH + 1];
extern int map_count;
extern int level_number;

void setup_level();
// Builds the board and the pieces from one 361-character map; the digits up to
// cycle become robots.
void build_level(const char* map, int cycle);
