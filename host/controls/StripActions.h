// What the strip's own controls ask of the strip they show. The strips fill these in (the
// control library sits below them); until then the controls change only their own state.
#pragma once

class CInstrument;

struct StripActions {
    // Selects pattern n (0..15) for editing and schedules it for playing.
    void (*selectPattern)(CInstrument* strip, int n) = nullptr;
    // Keeps pattern mode n (0 LOOP, 1 CHAIN, 2 RAND) and clears the two others.
    void (*keepPatternMode)(CInstrument* strip, int n) = nullptr;
    // Copies pattern from onto pattern to (both 0..15, different).
    void (*copyPattern)(CInstrument* strip, int from, int to) = nullptr;
    // A chain flag changed.
    void (*patternChanged)(CInstrument* strip) = nullptr;
    // setParameter on the strip's plug-in.
    void (*setPluginParameter)(CInstrument* strip, int index, float value) = nullptr;
    // The ball window opens for the strip.
    void (*openBallWindow)(CInstrument* strip) = nullptr;
};

StripActions& GetStripActions();
