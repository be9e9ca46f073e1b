// Where KovaDrums' editor hands the user's pattern gestures to the pattern protocol with the
// host, and where it gets the host's send names. The default does nothing and has no names.
#pragma once

#include <cstdint>

class DrumPatternSeam {
public:
    virtual ~DrumPatternSeam() = default;
    // A step of a channel's grid was clicked or its velocity dragged.
    virtual void StepEdited(int32_t /*channel*/, int32_t /*step*/) {}
    // Random fill of one channel with a density entry 0..6; of every channel by its stored
    // density; clearing and committing the random layer.
    virtual void RandomFill(int32_t /*channel*/, int32_t /*entry*/) {}
    virtual void RandomFillAll() {}
    virtual void ClearRandomLayer() {}
    virtual void CommitRandomLayer() {}
    // Pattern selector gestures: 0 used mark toggled, 1 pattern copied to target, 2 clicked.
    virtual void PatternGesture(int32_t /*gesture*/, int32_t /*entry*/, int32_t /*target*/) {}
    virtual void PatternLength(int32_t /*steps*/) {}
    virtual void Swing(float /*value*/) {}
    virtual void Group(int32_t /*group*/) {}
    // The host's send names 1 and 2 ("" when there is none).
    virtual const char* SendName(int32_t /*send*/) { return ""; }
};
