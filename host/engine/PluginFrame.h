// The editor frame's header, without the window system: which button a press hits, the program
// a previous or next press selects, and the text a rename sends.
#pragma once

#include <cstddef>

// Button states of the header: 0 none, 1 menu, 2 program name, 3 previous, 4 next.
enum FrameHeaderButton { kFrameNone = 0, kFrameMenu = 1, kFrameName = 2, kFramePrevious = 3, kFrameNext = 4 };

// The button under a press at (x, y) in frame client pixels.
int FrameHeaderZone(int x, int y);

// The program that previous (delta -1) or next (+1) selects from current among count programs;
// -1 when that would leave the list.
int FrameStepProgram(int current, int delta, int count);

// The name a rename sends: the entered text cut to the 23 characters a plug-in's program name
// holds. False when it equals the current name (nothing is sent then). The host keeps what was
// sent, so both sides show the same name.
bool FrameRenameText(const char* current, const char* entered, char* out, size_t outSize);
