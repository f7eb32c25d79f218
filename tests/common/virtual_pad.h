// The virtual pad's two moments on the game's thread (virtual_pad.cpp).
#pragma once

void virtual_pad_start();                    // before the game's joystick subsystem starts
void virtual_pad_run();                      // the commands read so far carried out
void virtual_pad_command(const char* line);  // one command, as the FIFO's
