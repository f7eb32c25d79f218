// Watches the rules between frames of any level played with any keys: what must hold
// after every frame, whatever the player did. Shared by the random-play test and the
// fuzz target, both of which call check() from the scripted keyboard poll, so the
// state it sees is the one the previous frame left.
#pragma once
#include <cstddef>
#include <string>

#include "game/board.h"

class PlayWatch {
 public:
  // Before each play_level: the next check() sees a fresh set-up, not a frame.
  void begin_level();
  // The state now against the state at the previous check; "" when all holds,
  // otherwise the first property that broke.
  std::string check();
  // After play_level returned, with what the last poll answered: the last frame's state
  // and the level's result. A poll that answered -1 (Escape) ended the level before its
  // frame, so then nothing may have changed since the last check.
  std::string finish(int result, int last_poll);

  long frames() const { return frames_; }  // frames checked, all levels together
  int max_discus_count() const { return max_discus_count_; }
  int max_robot_count() const { return max_robot_count_; }

 private:
  struct State {
    Actor ball;
    ActorTable robots;
    int robot_count;
    ActorTable discuses;
    int discus_count;
    std::size_t sounds;
  };
  std::string check_state() const;
  std::string check_frame() const;
  State now() const;

  State previous_{};
  bool fresh_ = true;
  long frames_ = 0;
  int max_discus_count_ = 0;
  int max_robot_count_ = 0;
};
