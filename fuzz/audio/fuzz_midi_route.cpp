// MIDI bytes from a device: any message against strips with any settings routes without
// touching anything out of range; events reach the sink with keys and values of 0..127.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/engine/MidiInput.h"

namespace {
// Aborts on an out-of-range callback, which the fuzzer reports as a crash. strips must be set
// before routing, since at 0 every strip index fails.
struct CheckingSink : IMidiRouteSink {
    size_t strips = 0;
    void Check(int s) const
    {
        if (s < 0 || (size_t)s >= strips)
            std::abort();
    }
    static void Byte(int v)
    {
        if (v < 0 || v > 127)
            std::abort();
    }
    void QueueLive(int s, uint8_t status, uint8_t d1, uint8_t d2, uint32_t) override
    {
        Check(s);
        // A MIDI status byte has its top bit set; the two data bytes do not.
        if (status < 0x80)
            std::abort();
        Byte(d1);
        Byte(d2);
    }
    void KeyboardKey(int s, int32_t key, bool) override { Check(s), Byte(key); }
    void LearnKey(int s, int32_t, int32_t key) override { Check(s), Byte(key); }
    void BallController(int s, int32_t, int32_t cc, int32_t v) override { Check(s), Byte(cc), Byte(v); }
    void ProgramChange(int s, int32_t p) override { Check(s), Byte(p); }
    void RecordParam(int s, int32_t index, float, float) override
    {
        Check(s);
        if (index < 0 || index > 3)
            std::abort();
    }
    void RecordNote(int s, float, float, int32_t key, int32_t v) override { Check(s), Byte(key), Byte(v); }
    void PresetTrigger(int32_t) override {}
    void Activity(int32_t) override {}
};

// Reads four bytes, lowest first, and moves p past them: 01 02 00 00 gives 513. With fewer than
// four left it returns 0 and leaves p, so short inputs still fill every setting.
int32_t Take(const uint8_t*& p, const uint8_t* end)
{
    if (p + 4 > end)
        return 0;
    int32_t v = (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    p += 4;
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    // The first byte picks 0 to 4 strips; 7 gives 2. No strips at all is a case worth routing too.
    std::vector<MidiRouteStrip> strips(size > 0 ? data[0] % 5 : 0);
    if (size > 0)
        ++p;
    for (MidiRouteStrip& s : strips) {
        s.loaded = Take(p, end) & 1;
        // Channel, keys and transpose stay unmasked, so the router meets negative and huge
        // settings.
        s.channel = Take(p, end);
        s.keyboardOn = Take(p, end) & 1;
        s.arpOn = Take(p, end) & 1;
        s.keyFrom = Take(p, end);
        s.keyTo = Take(p, end);
        s.transpose = Take(p, end);
        s.keyRangeLearn = Take(p, end);
    }
    MidiRouteClock clock;
    clock.recordAutomation = clock.playing = true;
    clock.patternStartTime = (uint32_t)Take(p, end);
    // Braces evaluate their items left to right, so the input bytes map to the fields in a fixed
    // order.
    MidiPresetTrigger preset{Take(p, end), (Take(p, end) & 1) != 0, Take(p, end)};
    CMidiRouter router;
    CheckingSink sink;
    sink.strips = strips.size();
    // Each message uses eight bytes, and a shorter tail is ignored.
    while (p + 8 <= end) {
        uint32_t param1 = (uint32_t)Take(p, end);
        uint32_t time = (uint32_t)Take(p, end);
        router.Route(MakeMidiInMessage(param1, 0, time), strips, preset, clock, sink);
        // One router serves the whole input, so this bounds the memory a long one can build up.
        if (router.recordingNotes.size() > 4096)
            router.recordingNotes.clear();
    }
    return 0;
}
