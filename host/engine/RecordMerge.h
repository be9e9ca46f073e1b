// Automation recording: the moves recorded on the GUI thread and on the audio thread, and their
// commit into the event lists.
//
// One owner per list: the GUI thread owns every event list, undo stack and recording buffer of a
// CParamEvent and is the only one to change them. The audio thread (plug-in reports inside the
// render, MIDI input) logs its moves into the parameter's CRecordLog, which only it writes; the
// GUI thread drains the logs at its 40 ms timer into the buffers, where the event editor draws
// them while they are made, and merges them.
//
// A move carries the pass it belongs to. A pass ends where the play time goes back: the loop jump
// (song passes, CAudio::songPass), a strip's pattern restart (its CInstrument::patternPass), the
// transport. What a buffer holds of an ended pass is merged before moves of the next pass are
// appended, so a new pass never finds the old pass's last point in its way.
#pragma once

#include <cstdint>
#include <vector>

#include "host/engine/ParamEvent.h"

class CInstrument;
class CPlugin;

// Replaces the points of list from t0 up to (not including) end by the recorded points, which
// the list then owns, and records the change as one undo group (removed, then added); like every
// new edit group it empties the redo list. GUI thread.
void MergeRecordedPoints(CSwapList<CEventPoint>& list, std::vector<CEventUndo*>& undo, std::vector<CEventUndo*>& redo,
                         std::vector<CEventPoint*>& recorded, float t0, float end);
// Appends a recorded point when it is later than the last one (otherwise it is dropped).
void AppendRecordedPoint(std::vector<CEventPoint*>& recorded, float time, float value);

// One recorded move of p (lane -1: the song list; 0..15: that pattern's list) from the thread
// that records it: the render thread logs it, the GUI thread appends it at once.
void RecordAutomationMove(CParamEvent* p, int32_t lane, uint32_t pass, float time, float value);

// ---- GUI thread
// Appends a move to p's buffers: a move of a later pass first commits the earlier pass's points;
// a move of a pass already over, a move not later than the last of its list, or a value that is
// not finite is dropped. True when appended.
bool AppendRecorded(CParamEvent* p, int32_t lane, uint32_t pass, float time, float value);
// Moves p's logged moves into its buffers; the number taken.
int32_t DrainRecordLog(CParamEvent* p);
// Merges the song buffer over [t0, end) when t0 < end; otherwise keeps the points for a later
// commit, or drops them when dropUnmerged. True when the list changed.
bool CommitSongRecording(CParamEvent* p, float end, bool dropUnmerged);
// Merges each pattern buffer over [t0, recordedUntil) when t0 < recordedUntil and drops the rest;
// recordedUntil returns to 0. True when a list changed.
bool CommitPatternRecordings(CParamEvent* p);
// The commit of one parameter at play position now: drains its log, clears touched, commits the
// song buffer (kept when it starts at or after now) and the pattern buffers.
bool CommitRecordingNow(CParamEvent* p, float now);
// The 40 ms timer's part: keeps spare log blocks for the audio thread (and, while recording is
// armed, a block set aside for each parameter), drains every parameter's log, commits the passes
// that ended, and raises the repaint requests of what changed.
void ServeAutomationRecording();
