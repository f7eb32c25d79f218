// The ten built-in maps: every rule of the map format, and each map's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "game/board.h"
#include "game/maps.h"
#include "replay.h"
#include "start_rule.h"

namespace {

constexpr int SIZE = 19;
constexpr std::string_view LEGEND = ".#$*12345";
// The order fixes the index into MapRow's marks: 0 is '$' and 1 to 5 are the digits.
constexpr std::string_view MARKS = "$12345";

struct MapRow {
  int ball_column;
  int ball_row;
  std::array<int, 6> marks;            // how many of $ 1 2 3 4 5
  // Running sums of marks, since a robot once present stays in later cycles. Map 1 has 3, then 3 +
  // 4 = 7, then 7 + 2 = 9.
  std::array<int, 6> robots_by_cycle;  // cycles 0 to 5
  int walls;
};

// Row k describes map k + 1, in the order the maps stand in level_maps.
constexpr std::array<MapRow, 10> MAP_TABLE = {{
    {6, 1, {3, 4, 2, 2, 2, 2}, {3, 7, 9, 11, 13, 15}, 177},
    {7, 6, {4, 3, 3, 1, 2, 3}, {4, 7, 10, 11, 13, 16}, 168},
    {9, 10, {4, 3, 2, 1, 1, 3}, {4, 7, 9, 10, 11, 14}, 184},
    {9, 10, {6, 2, 2, 3, 1, 2}, {6, 8, 10, 13, 14, 16}, 176},
    {9, 9, {6, 3, 2, 3, 2, 2}, {6, 9, 11, 14, 16, 18}, 168},
    {9, 10, {7, 3, 2, 1, 2, 2}, {7, 10, 12, 13, 15, 17}, 180},
    {9, 8, {6, 3, 1, 3, 1, 2}, {6, 9, 10, 13, 14, 16}, 184},
    {11, 7, {8, 2, 2, 2, 2, 2}, {8, 10, 12, 14, 16, 18}, 173},
    {12, 9, {8, 2, 2, 2, 2, 3}, {8, 10, 12, 14, 16, 19}, 180},
    {3, 14, {8, 1, 1, 1, 1, 5}, {8, 9, 10, 11, 12, 17}, 185},
}};

// The rules a map can break, as the checker names them.
const std::string LENGTH = "length";
const std::string FOREIGN = "foreign character";
const std::string RING = "outer ring not wall";
const std::string BALL_COUNT = "not exactly one ball";
const std::string BALL_PLACE = "ball start";
const std::string WALLS = "wall count";
const std::string BLOCK = "open 2x2 block";
const std::string DISCONNECTED = "floor not connected";
const std::string CLOSED_IN = "closed-in floor cell";
const std::string TOUCHING = "robot marks touching";
const std::string BESIDE_BALL = "robot mark beside the ball";
const std::string START_TRAP = "start trap";

std::string count_rule(char mark) { return std::string("count of ") + mark; }

// Does not check its range; callers with a cell that may lie outside go through inside or
// floor_at.
char at(std::string_view map, int c, int r) { return map[r * SIZE + c]; }
bool inside(int c, int r) { return c >= 0 && c < SIZE && r >= 0 && r < SIZE; }
// Outside the board counts as wall, so callers may look past the edge. Whatever is not '#' is
// floor, including marks, the ball and a foreign character.
bool floor_at(std::string_view map, int c, int r) { return inside(c, r) && at(map, c, r) != '#'; }
bool is_mark(char ch) { return MARKS.find(ch) != std::string_view::npos; }

// Up, left, down, right. Diagonals are left out because floor cells join along their sides.
constexpr std::array<std::array<int, 2>, 4> SIDES = {{{0, -1}, {-1, 0}, {0, 1}, {1, 0}}};

int open_sides(std::string_view map, int c, int r) {
  int n = 0;
  for (auto [dc, dr] : SIDES) n += floor_at(map, c + dc, r + dr);
  return n;
}

// True when some cell of the 8 around (c, r) satisfies pred.
template <typename Pred>
bool any_around(std::string_view map, int c, int r, Pred pred) {
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if ((dc || dr) && inside(c + dc, r + dr) && pred(at(map, c + dc, r + dr))) return true;
  return false;
}

// Floods the floor from its first cell and compares the cells reached with the cells there are. A
// map with no floor counts as connected, 0 against 0.
bool floor_connected(std::string_view map) {
  std::array<bool, MAP_LENGTH> seen{};
  std::vector<int> todo;
  int floor = 0;
  for (int i = 0; i < MAP_LENGTH; ++i) {
    if (map[i] == '#') continue;
    ++floor;
    // Nothing is taken off the list during this scan, so it is empty just until the first floor
    // cell has been found.
    if (todo.empty()) {
      todo.push_back(i);
      seen[i] = true;
    }
  }
  int reached = 0;
  while (!todo.empty()) {
    int i = todo.back();
    todo.pop_back();
    ++reached;
    for (auto [dc, dr] : SIDES) {
      int c = i % SIZE + dc, r = i / SIZE + dr;
      if (floor_at(map, c, r) && !seen[r * SIZE + c]) {
        // Marked when queued, not when visited. Otherwise a cell with two visited neighbours could
        // be queued and counted twice.
        seen[r * SIZE + c] = true;
        todo.push_back(r * SIZE + c);
      }
    }
  }
  return reached == floor;
}

// Every rule of the map format that map breaks, checked against its row of the table.
std::vector<std::string> broken_rules(std::string_view map, const MapRow& row) {
  std::vector<std::string> broken;
  // The checks below index all 361 cells, so a map of the wrong length must go no further.
  if (map.size() != static_cast<std::size_t>(MAP_LENGTH)) return {LENGTH};
  if (std::any_of(map.begin(), map.end(),
                  [](char ch) { return LEGEND.find(ch) == std::string_view::npos; }))
    broken.push_back(FOREIGN);
  bool ring = true;
  for (int i = 0; i < SIZE; ++i)
    ring = ring && !floor_at(map, i, 0) && !floor_at(map, i, SIZE - 1) && !floor_at(map, 0, i) &&
           !floor_at(map, SIZE - 1, i);
  if (!ring) broken.push_back(RING);
  if (std::count(map.begin(), map.end(), '*') != 1) broken.push_back(BALL_COUNT);
  if (at(map, row.ball_column, row.ball_row) != '*') broken.push_back(BALL_PLACE);
  // Compares the text with the row given, so a broken map and a wrong figure in the row are
  // reported alike.
  for (int k = 0; k < 6; ++k)
    if (std::count(map.begin(), map.end(), MARKS[k]) != row.marks[k])
      broken.push_back(count_rule(MARKS[k]));
  if (std::count(map.begin(), map.end(), '#') != row.walls) broken.push_back(WALLS);

  // Flags, so that a rule broken in many cells is reported once.
  bool block = false, closed_in = false, touching = false, beside_ball = false;
  for (int r = 0; r < SIZE; ++r) {
    for (int c = 0; c < SIZE; ++c) {
      // (c, r) is the block's top left cell. In the last column or row its other cells fall
      // outside and count as wall.
      block = block || (floor_at(map, c, r) && floor_at(map, c + 1, r) && floor_at(map, c, r + 1) &&
                        floor_at(map, c + 1, r + 1));
      closed_in = closed_in || (floor_at(map, c, r) && open_sides(map, c, r) == 0);
      char ch = at(map, c, r);
      // Looks at all 8 neighbours, so marks that meet at a corner touch as well.
      touching = touching || (is_mark(ch) && any_around(map, c, r, is_mark));
      beside_ball = beside_ball || (ch == '*' && any_around(map, c, r, is_mark));
    }
  }
  if (block) broken.push_back(BLOCK);
  if (!floor_connected(map)) broken.push_back(DISCONNECTED);
  if (closed_in) broken.push_back(CLOSED_IN);
  if (touching) broken.push_back(TOUCHING);
  if (beside_ball) broken.push_back(BESIDE_BALL);
  // The start rule rolls the ball through the map, so only a map sound otherwise gets it.
  for (int cycle = 0; cycle < 6 && broken.empty(); ++cycle)
    if (check_start(map.data(), cycle, REACTION_FRAMES).trapped) broken.push_back(START_TRAP);
  return broken;
}

// k counts from 0. The view points into the one long text and no terminator follows the map, so
// its length must travel with it.
std::string_view map_text(int k) {
  return std::string_view(level_maps + k * MAP_LENGTH, MAP_LENGTH);
}

TEST(LevelMaps, AreTenMapsOf361CharactersWithNothingAfter) {
  // strlen finds the real end of the text, so one character too many or too few anywhere shows up
  // here.
  EXPECT_EQ(std::strlen(level_maps), static_cast<std::size_t>(MAP_TEXT_LENGTH));
  EXPECT_EQ(MAP_TEXT_LENGTH, 3610);
}

TEST(LevelMaps, EveryMapKeepsEveryRuleAndMatchesItsRow) {
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE("map " + std::to_string(k + 1));
    EXPECT_EQ(broken_rules(map_text(k), MAP_TABLE[k]), std::vector<std::string>{});
  }
}

TEST(LevelMaps, RobotMarksOfEachCycleAddUpToTheTable) {
  for (int k = 0; k < 10; ++k) {
    for (int cycle = 0; cycle < 6; ++cycle) {
      std::string_view map = map_text(k);
      // A digit's robot appears from that cycle on, '$' from the start. In cycle 2 map 1 counts
      // '$', '1' and '2': 3 + 4 + 2 = 9.
      auto robot = [cycle](char ch) {
        return ch == '$' || (ch >= '1' && ch <= '5' && ch - '0' <= cycle);
      };
      EXPECT_EQ(std::count_if(map.begin(), map.end(), robot), MAP_TABLE[k].robots_by_cycle[cycle])
          << "map " << k + 1 << ", cycle " << cycle;
    }
  }
}

// The ball's first junction after a person's reaction, in the last cycle (the most robots),
// and for each way out the first frame a robot could touch the ball taking it. A slower
// reaction of 19 frames would let four maps trap the ball: the maps are fitted to 13.
struct StartRow {
  int map;
  int reaction;
  int column, row, frame;
  std::array<int, 4> caught;  // up, left, down, right: -1 not open, 0 never in reach
  // True when no open way is 0. Map 5 at 13 frames is caught going up (37) but not right (0), so
  // it is not trapped; map 2 at 19 is caught both left and right.
  bool trapped;
};

constexpr StartRow START_TABLE[] = {
    {1, 13, 1, 3, 85, {-1, -1, 0, 0}, false},  {2, 13, 7, 5, 13, {0, 0, -1, 0}, false},
    {3, 13, 9, 9, 13, {-1, 0, -1, 0}, false},  {4, 13, 9, 9, 13, {0, 0, -1, 0}, false},
    {5, 13, 9, 7, 25, {37, -1, -1, 0}, false}, {6, 13, 7, 9, 37, {48, -1, 0, -1}, false},
    {7, 13, 9, 7, 13, {-1, 0, -1, 0}, false},  {8, 13, 11, 5, 25, {-1, 0, -1, 0}, false},
    {9, 13, 11, 9, 13, {0, 0, -1, -1}, false}, {10, 13, 3, 13, 13, {0, -1, -1, 0}, false},
    {2, 19, 7, 1, 61, {-1, 48, -1, 48}, true}, {3, 19, 7, 7, 61, {-1, 48, -1, 48}, true},
    {7, 19, 7, 7, 37, {-1, 48, 49, -1}, true}, {9, 19, 9, 11, 61, {-1, 48, 48, -1}, true},
};

TEST(LevelMaps, TheFirstJunctionAfterAReactionHasAWayOutNoRobotReaches) {
  for (const StartRow& row : START_TABLE) {
    SCOPED_TRACE("map " + std::to_string(row.map) + ", reaction " + std::to_string(row.reaction));
    // Cycle 5 is the last. check_start reads its map from the pointer alone, so the pointer must
    // be at the first cell of that map.
    StartCheck check = check_start(map_text(row.map - 1).data(), 5, row.reaction);
    EXPECT_EQ(check.junction_column, row.column);
    EXPECT_EQ(check.junction_row, row.row);
    EXPECT_EQ(check.frame, row.frame);
    EXPECT_EQ(check.caught, row.caught);
    EXPECT_EQ(check.trapped, row.trapped);
  }
}

// ---- The checker must catch each kind of fault on a broken copy of map 1.
// Each breaker edits the copy (and the expected figures where the edit changes
// them on purpose) and returns false when map 1 has no place for the fault.

void put(std::string& map, int c, int r, char ch) { map[r * SIZE + c] = ch; }

// Replaces plain floor, so no mark, ball or wall count changes, and '?' still counts as floor for
// the other rules.
bool foreign_character(std::string& map, MapRow&) {
  auto i = map.find('.');
  if (i == std::string::npos) return false;
  map[i] = '?';
  return true;
}

bool hole_in_ring(std::string& map, MapRow& row) {
  for (int r = 1; r < SIZE - 1; ++r) {
    // Opens the ring beside a floor cell of column 1. The hole then joins the floor, so it is
    // neither cut off nor closed in.
    if (floor_at(map, 1, r)) {
      put(map, 0, r, '.');
      --row.walls;
      return true;
    }
  }
  return false;
}

bool second_ball(std::string& map, MapRow&) {
  for (int r = 1; r < SIZE - 1; ++r) {
    for (int c = 1; c < SIZE - 1; ++c) {
      // Keeps clear of marks, since a mark next to the new ball would break a second rule.
      if (at(map, c, r) == '.' &&
          !any_around(map, c, r, [](char ch) { return is_mark(ch) || ch == '*'; })) {
        put(map, c, r, '*');
        return true;
      }
    }
  }
  return false;
}

bool open_block(std::string& map, MapRow& row) {
  // Stops at SIZE - 3, so the block's far cells reach 17 at most and the ring at 18 is never
  // opened.
  for (int r = 1; r < SIZE - 2; ++r) {
    for (int c = 1; c < SIZE - 2; ++c) {
      int walls = !floor_at(map, c, r) + !floor_at(map, c + 1, r) + !floor_at(map, c, r + 1) +
                  !floor_at(map, c + 1, r + 1);
      // With exactly one wall among the four, opening it completes the block, and its floor
      // neighbours keep it connected.
      if (walls != 1) continue;
      for (int i : {0, 1})
        for (int j : {0, 1})
          if (!floor_at(map, c + i, r + j)) put(map, c + i, r + j, '.');
      --row.walls;
      return true;
    }
  }
  return false;
}

// Walls off the side-by-side run of cells from (c, r) to (c + length - 1, r) from the rest of
// the floor. Fails unless every cell to close is plain floor and no other cell is closed in.
bool wall_off(std::string& map, MapRow& row, int c, int r, int length) {
  // Works on a copy, so a failed attempt leaves the map and its row untouched for the next one.
  std::string edited = map;
  int closed = 0;
  for (int i = 0; i < length; ++i) {
    if (!floor_at(map, c + i, r)) return false;
    for (auto [dc, dr] : SIDES) {
      int nc = c + i + dc, nr = r + dr;
      bool in_run = nr == r && nc >= c && nc < c + length;
      // Tests the edited copy, where a neighbour already closed is wall and is not counted a
      // second time.
      if (in_run || !floor_at(edited, nc, nr)) continue;
      // Closing a mark or the ball would also break a count rule.
      if (at(map, nc, nr) != '.') return false;
      put(edited, nc, nr, '#');
      ++closed;
    }
  }
  // The new walls may close in a cell outside the run, which would add a broken rule the fault
  // does not expect.
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x)
      if (floor_at(edited, x, y) && open_sides(edited, x, y) == 0 &&
          !(y == r && x >= c && x < c + length))
        return false;
  map = edited;
  row.walls += closed;
  return true;
}

bool wall_off_anywhere(std::string& map, MapRow& row, int length) {
  for (int r = 1; r < SIZE - 1; ++r)
    for (int c = 1; c + length < SIZE; ++c)
      if (wall_off(map, row, c, r, length)) return true;
  return false;
}

// In a run of three each cell still has an open side, so the floor is split without a closed-in
// cell. A run of one breaks both rules.
bool cut_off_region(std::string& map, MapRow& row) { return wall_off_anywhere(map, row, 3); }
bool closed_in_cell(std::string& map, MapRow& row) { return wall_off_anywhere(map, row, 1); }

// Adds a robot mark at the first plain floor cell that meets where().
template <typename Where>
bool add_mark(std::string& map, MapRow& row, Where where) {
  // Stays off the ring, so where() can look at all 8 neighbours without leaving the board.
  for (int r = 1; r < SIZE - 1; ++r) {
    for (int c = 1; c < SIZE - 1; ++c) {
      if (at(map, c, r) == '.' && where(c, r)) {
        put(map, c, r, '$');
        // Keeps the expected count of '$' in step, so the count rule still holds and just the
        // mark's place is at fault.
        ++row.marks[0];
        return true;
      }
    }
  }
  return false;
}

bool marks_touch_diagonally(std::string& map, MapRow& row) {
  return add_mark(map, row, [&map](int c, int r) {
    // Exactly one mark at a corner and none at a side: a checker that looked along the sides alone
    // would miss this fault.
    int side_marks = 0, corner_marks = 0;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc)
        if ((dc || dr) && is_mark(at(map, c + dc, r + dr))) {
          if (dc && dr) ++corner_marks;
          else ++side_marks;
        }
    return side_marks == 0 && corner_marks == 1 &&
           !any_around(map, c, r, [](char ch) { return ch == '*'; });
  });
}

bool mark_beside_ball(std::string& map, MapRow& row) {
  // Other marks nearby are ruled out, or the new one would break the touching rule as well.
  return add_mark(map, row, [&map](int c, int r) {
    return any_around(map, c, r, [](char ch) { return ch == '*'; }) &&
           !any_around(map, c, r, is_mark);
  });
}

// A robot mark two cells down the corridor the ball first rolls along: it meets the ball
// long before anyone can steer.
bool start_trap(std::string& map, MapRow& row) {
  // The first open way in this order is taken as the ball's first roll. Right comes before down
  // here, unlike in SIDES, so the two lists cannot be swapped.
  constexpr std::array<std::array<int, 2>, 4> FIRST_ROLL = {{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}};
  int c = row.ball_column, r = row.ball_row;
  for (auto [dc, dr] : FIRST_ROLL) {
    if (!floor_at(map, c + dc, r + dr)) continue;
    // One cell ahead would break the rule for marks beside the ball, so the mark needs floor two
    // cells ahead. This test also keeps the next line's at() on the board.
    if (!floor_at(map, c + 2 * dc, r + 2 * dr)) return false;
    if (at(map, c + 2 * dc, r + 2 * dr) != '.' || any_around(map, c + 2 * dc, r + 2 * dr, is_mark))
      return false;
    put(map, c + 2 * dc, r + 2 * dr, '$');
    ++row.marks[0];
    return true;
  }
  return false;
}

bool one_character_short(std::string& map, MapRow&) {
  map.pop_back();
  return true;
}

// This breaker and the two after it leave the map alone and falsify its row, which shows that the
// figures are really compared.
bool wrong_wall_count(std::string&, MapRow& row) {
  ++row.walls;
  return true;
}

bool wrong_ball_start(std::string&, MapRow& row) {
  ++row.ball_column;
  return true;
}

bool wrong_count_of_3(std::string&, MapRow& row) {
  // Index 3 is the digit 3, because '$' holds index 0.
  ++row.marks[3];
  return true;
}

struct Fault {
  // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores and
  // wants no duplicates.
  const char* name;
  bool (*apply)(std::string&, MapRow&);
  std::vector<std::string> expected;
};

// Objects in one file are initialised from top to bottom, so the rule names copied here must be
// defined above.
const std::array<Fault, 13> FAULTS = {{
    {"OneCharacterShort", one_character_short, {LENGTH}},
    {"ForeignCharacter", foreign_character, {FOREIGN}},
    {"HoleInOuterRing", hole_in_ring, {RING}},
    {"SecondBall", second_ball, {BALL_COUNT}},
    {"Open2x2Block", open_block, {BLOCK}},
    {"FloorRegionCutOff", cut_off_region, {DISCONNECTED}},
    {"ClosedInCell", closed_in_cell, {DISCONNECTED, CLOSED_IN}},  // a closed-in cell is cut off too
    {"MarksTouchDiagonally", marks_touch_diagonally, {TOUCHING}},
    {"MarkBesideBall", mark_beside_ball, {BESIDE_BALL}},
    {"WrongWallCount", wrong_wall_count, {WALLS}},
    {"WrongBallStart", wrong_ball_start, {BALL_PLACE}},
    {"WrongCountOf3", wrong_count_of_3, {count_rule('3')}},
    {"StartTrap", start_trap, {START_TRAP}},
}};

// GoogleTest finds this by the type's namespace and uses it to show the parameter; without it a
// failure would print raw bytes.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class BrokenMap : public testing::TestWithParam<Fault> {};

TEST_P(BrokenMap, CheckerNamesExactlyTheBrokenRule) {
  const Fault& fault = GetParam();
  std::string map(map_text(0));
  MapRow row = MAP_TABLE[0];
  // If map 1 broke a rule by itself, the rules found below could not be put down to the edit.
  ASSERT_EQ(broken_rules(map, row), std::vector<std::string>{})
      << "map 1 must be sound to start from";
  // A breaker that finds no place fails the test, so a changed map 1 cannot quietly skip a fault.
  ASSERT_TRUE(fault.apply(map, row)) << "map 1 has no place for this fault";
  std::vector<std::string> broken = broken_rules(map, row);
  std::vector<std::string> expected = fault.expected;
  // Both lists are sorted because the checker's order of reporting does not matter; a missing rule
  // or an extra one still fails.
  std::sort(broken.begin(), broken.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(broken, expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenMap, testing::ValuesIn(FAULTS),
                         [](const testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
