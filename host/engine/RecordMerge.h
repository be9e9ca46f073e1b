// The commit of recorded automation points into an event list, shared by the strip's mix and
// MIDI parameters and the master parameters.
#pragma once

#include <vector>

#include "host/engine/ParamEvent.h"

// Replaces the points of list from t0 up to (not including) end by the recorded points, which
// the list then owns, and records the change as one undo group (removed, then added).
void MergeRecordedPoints(CSwapList<CEventPoint>& list, std::vector<CEventUndo*>& undo,
                         std::vector<CEventPoint*>& recorded, float t0, float end);
// Appends a recorded point when it is later than the last one (otherwise it is dropped).
void AppendRecordedPoint(std::vector<CEventPoint*>& recorded, float time, float value);
