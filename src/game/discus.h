// Discuses: thrown by the ball at every turn, fatal to the first robot they touch.
#pragma once

void launch_discus();
void discus_step(int index);
void move_discuses();  // the per-frame pass over every active discus
