// The table of every host skin bitmap: id, frame size, frame count and layout, and the function
// that draws one frame. A new bitmap is one more row.
#pragma once

#include "Canvas.h"

#include <functional>
#include <vector>

struct SkinDef {
    int id;
    int frameWidth;
    int frameHeight;
    int frames;
    bool stacked; // frames one under the other (else side by side)
    bool keyed;   // pure red marks what the control leaves out
    std::function<void(Canvas& canvas, int frame)> draw;
    std::uint32_t background = 0x303030; // what partly covered pixels are blended over
};

const std::vector<SkinDef>& SkinTable();

// The display controls: zoom keys, level meter, recorder panel.
void AddDisplaySkins(std::vector<SkinDef>& table);
// The strip's selectors, pattern cells, LEDs, keyboard sheets, XY balls and menu boxes.
void AddStripSkins(std::vector<SkinDef>& table);
// The main window's logo.
void AddMainWindowSkins(std::vector<SkinDef>& table);
// The strips' icons 230..239.
void AddIconSkins(std::vector<SkinDef>& table);
// The piano roll's keyboard columns and ruler cells, and the editor frames' header strip.
void AddPianoRollSkins(std::vector<SkinDef>& table);
