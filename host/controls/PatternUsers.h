// The editors that hold a strip's patterns or parameter lists. Before a strip replaces, resets or
// frees them, every editor on that strip ends its gesture (the dragged notes go back); after, it
// binds again to what the strip holds then. GUI thread only.
#pragma once

class CInstrument;

class IPatternUser {
public:
    // A gesture on strip's data ends as a release would end it; the binding stays.
    virtual void EndGestureOn(CInstrument* strip) = 0;
    // Binds again to strip's current data (to nothing when the strip freed its patterns).
    virtual void RebindTo(CInstrument* strip) = 0;

protected:
    ~IPatternUser() = default;
};

void AddPatternUser(IPatternUser* user);
void RemovePatternUser(IPatternUser* user);
void EndPatternGestures(CInstrument* strip);
void RebindPatternUsers(CInstrument* strip);
