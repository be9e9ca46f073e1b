// The arpeggiator window's rules: the MODE caption and the HOLE control follow the mode; a
// restart lets go of the held keys.
#pragma once

#include <cstdint>
#include <vector>

#include "host/controls/PatternUsers.h"

class CArpeggiatorCtrl;
class CSwitchCtrl;

namespace arpwindow {

// The HOLE control shows in RANDOM mode only.
bool HoleShown(float mode);
const char* ModeCaption(float mode);

struct MidiEvent {
    std::uint8_t status, data1, data2;
    std::int32_t deltaFrames;
};
// One note-off per held key.
std::vector<MidiEvent> NoteOffsFor(const std::int32_t* keys, int count);

} // namespace arpwindow

// What the arpeggiator window holds of its strip: the strip, and its ON switch and panel bound to
// the strip's arpeggiator values. It lets go when the strip goes (the controls then point at
// nothing) and shows the strip's values again after the strip replaced its data.
class CArpeggiatorBinding : public IPatternUser {
public:
    CArpeggiatorBinding();
    CArpeggiatorBinding(const CArpeggiatorBinding&) = delete;
    CArpeggiatorBinding& operator=(const CArpeggiatorBinding&) = delete;

    // The controls point at strip s's values (null: at nothing).
    void BindStrip(CInstrument* s);
    void LetGo() { BindStrip(nullptr); }
    void EndGestureOn(CInstrument*) override {}
    void RebindTo(CInstrument* s) override;

    CInstrument* strip = nullptr;
    CArpeggiatorCtrl* arpPanel = nullptr;
    CSwitchCtrl* onSwitch = nullptr;

protected:
    ~CArpeggiatorBinding();
    // The strip's values changed under the controls (or the strip went): the window shows them.
    virtual void Rebound() = 0;
};
