/*
 * Holds the arithmetic, texts and value checks behind the main window, and the engine steps for
 * transport and for clearing a song. The layout and parsing functions work on their arguments
 * alone, and PlaceLogo reads the free space that ComputeMainLayout worked out. The transport
 * functions change CAudio and its strips directly, each under a CRenderHoldOff taken first and
 * kept to the end of the function. Bad typed input is answered with false or an invalid field
 * number, and a non-finite fader value with a fallback.
 */
#include "host/shell/MainLayout.h"

#include "host/engine/Audio.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A client 800 high with the master section on top has room for (800 - 32 - 95 - 100) / 117 = 4
// rows; with the section at the bottom, top is 0 and 5 rows fit.
MainLayout ComputeMainLayout(const MainLayoutInput& in)
{
    MainLayout l;
    l.infoY = in.height - 37;
    l.infoWidth = in.width - 10;
    l.top = 95;
    l.masterY = 0;
    if (in.masterDown) {
        l.masterY = l.infoY - 95;
        l.top = 0;
    }
    l.presetShown = in.presetOn;
    // While a window is being resized below its minimum no row fits: none is shown.
    l.rows = std::max(0, (in.height - kInfoPanelHeight - l.top - 100) / kStripHeight);
    int n = std::max(0, in.strips);
    l.scrollX = in.width - 22;
    l.scrollTotal = std::max(1, n);
    l.scrollHeight = l.rows * kStripHeight;
    l.first = std::max(0, in.scrollPosition);
    l.scrollPosition = l.first;
    // Keeps the last row filled: 10 strips, 4 rows and position 8 give first = 6. With fewer
    // strips than rows the result is negative, which the next test turns into 0.
    if (l.first + l.rows > n)
        l.first = n - l.rows;
    if (n <= l.rows) {
        l.scrollPosition = 0;
        l.first = 0;
    }
    l.stripWidth = in.width - 30;
    l.strips.resize((size_t)n);
    for (int i = 0; i < n; ++i) {
        StripPlace& s = l.strips[(size_t)i];
        s.colour = (i % 2 == 0) ? kStripColourEven : kStripColourOdd;
        s.shown = i >= l.first && i < l.first + l.rows;
        // A hidden strip is parked at -200; being 117 high it ends at -83, wholly above the
        // client.
        s.y = s.shown ? l.top + (i - l.first) * kStripHeight : -200;
    }
    l.masterLevelX = in.width - 200 - 35;
    l.vuRightX = l.masterLevelX + 100;
    l.scopeX = l.masterLevelX - 127;
    l.slotX[0] = l.masterLevelX + 200 - 191;
    l.slotX[1] = l.slotX[0] + 65;
    l.slotY = l.masterY + master_place::kMasterLevelY + 30;
    // Counts only rows in use, so the free space starts right under the last strip shown: two
    // strips from top 95 give 329.
    l.freeTop = l.top + std::min(n, l.rows) * kStripHeight;
    l.freeBottom = in.masterDown ? l.masterY : l.infoY;
    return l;
}

bool PlaceLogo(const MainLayout& l, int width, int height, int logoWidth, int logoHeight, int* x, int* y)
{
    if (logoWidth <= 0 || logoHeight <= 0)
        return false;
    *x = (width - logoWidth) / 2;
    if (l.strips.empty()) {
        *y = (height - logoHeight) / 2;
        return true;
    }
    // The margin is needed on both sides, so a logo 100 high takes a room of at least 132. A
    // negative room, from a very small window, fails the same test.
    int room = l.freeBottom - l.freeTop;
    if (room < logoHeight + 2 * kLogoMargin || width < logoWidth + 2 * kLogoMargin)
        return false;
    *y = l.freeTop + (room - logoHeight) / 2;
    return true;
}

std::string FormatTimeCode(int32_t position, int32_t beatsPerBar, int32_t stepsPerBeat)
{
    int64_t bar = beatsPerBar < 1 ? 1 : beatsPerBar;
    int64_t beat = stepsPerBeat < 1 ? 1 : stepsPerBeat;
    // Bars count from 0 here and from 1 in the text. Position 37 with 4 beats of 4 steps gives b =
    // 2 and a rest of 5, shown as "3:06". The 64-bit values keep the product and the + 1 from
    // overflowing.
    int64_t b = (int64_t)position / bar / beat;
    char text[48];
    std::snprintf(text, sizeof(text), "%lld:%.2lld", (long long)(b + 1), (long long)(position - beat * bar * b + 1));
    return text;
}

std::string FormatCrossfade(float v)
{
    char text[32];
    // Must come before the casts below, since turning an infinity into an int is undefined. The
    // percentage is cut, not rounded: 31.5 gives "A-50", and 62.9 gives "A-0".
    if (!std::isfinite(v))
        v = 63.0f;
    if (v < 63.0f)
        std::snprintf(text, sizeof(text), "A-%i", (int)((63.0f - v) / 63.0f * 100.0f));
    else if (v > 63.0f)
        std::snprintf(text, sizeof(text), "B-%i", (int)((v - 63.0f) / 63.0f * 100.0f));
    else
        std::snprintf(text, sizeof(text), "A + B");
    return text;
}

float TempoForControl(float requested, float current)
{
    // Tested before the clamp, which would otherwise turn a NaN into 10 and an infinity into one
    // of the limits.
    if (!std::isfinite(requested))
        return current;
    return std::min(240.0f, std::max(10.0f, requested));
}

float MasterLevelForControl(float requested, float current)
{
    if (!std::isfinite(requested))
        return current;
    return std::min(127.0f, std::max(0.0f, requested));
}

namespace {
// The text without the blanks around it; false when nothing is left.
bool Trimmed(const char* text, std::string& out)
{
    if (!text)
        return false;
    const char* b = text;
    // The cast matters: isspace is undefined for a negative char, which letters beyond ASCII can
    // be.
    while (*b && std::isspace((unsigned char)*b))
        ++b;
    const char* e = b + std::strlen(b);
    while (e > b && std::isspace((unsigned char)e[-1]))
        --e;
    out.assign(b, e);
    return !out.empty();
}
} // namespace

bool ParseIntInRange(const char* text, int lo, int hi, int* out)
{
    std::string t;
    if (!Trimmed(text, t))
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    // The end pointer must reach the end of the trimmed text, so "12x" fails, and errno catches
    // numbers too long for a long long. The range is checked before the narrowing to int, and *out
    // is left alone on failure.
    if (errno != 0 || end != t.c_str() + t.size() || v < lo || v > hi)
        return false;
    *out = (int)v;
    return true;
}

// Stops at the first bad field. The result then holds only the settings read so far and both
// reopen flags stay false, so callers must look at valid before using the rest.
AudioSettingsResult AudioSettingsOk(const AudioSettingsTexts& texts, const AudioSettings& stored)
{
    AudioSettingsResult r;
    AudioSettings& s = r.settings;
    s.outputDevice = texts.outputDevice;
    s.midiInDevice = texts.midiInDevice;
    if (!ParseIntInRange(texts.sampleRate.c_str(), limits::kSampleRateMin, limits::kSampleRateMax, &s.sampleRate)) {
        r.invalidField = 1;
        return r;
    }
    if (!ParseIntInRange(texts.bufferSize.c_str(), limits::kBufferMin, limits::kBufferMax, &s.bufferSize)) {
        r.invalidField = 2;
        return r;
    }
    if (!ParseIntInRange(texts.timebase.c_str(), limits::kTimebaseMin, limits::kTimebaseMax, &s.timebase)) {
        r.invalidField = 4;
        return r;
    }
    r.valid = true;
    bool changed = s.outputDevice != stored.outputDevice || s.sampleRate != stored.sampleRate;
    // Compared with the stored settings, so pressing OK without a change reopens nothing. A new
    // timebase alone sets neither flag.
    r.reopenAudio = changed || s.bufferSize != stored.bufferSize;
    r.reopenMidi = s.midiInDevice != stored.midiInDevice;
    return r;
}

bool StepNumberLoopOk(int mode, const char* text, int32_t* stepLimit, int32_t* patternSteps, int patternCount,
                      int selected)
{
    int n = 0;
    if (!ParseIntInRange(text, limits::kStepsMin, limits::kStepsMax, &n))
        return false;
    // Loop mode sets the selected pattern only and can raise the strip's limit but not lower it:
    // 128 typed against a limit of 64 makes both 128.
    if (mode == 1) {
        if (selected < 0 || selected >= patternCount)
            return false;
        patternSteps[selected] = n;
        if (n > *stepLimit)
            *stepLimit = n;
        return true;
    }
    *stepLimit = n;
    // A lower limit shortens the patterns beyond it and leaves shorter ones alone: with 32 typed,
    // lengths 16 and 64 become 16 and 32.
    for (int p = 0; p < patternCount; ++p)
        if (patternSteps[p] > n)
            patternSteps[p] = n;
    return true;
}

void CopyPresetName(char* out, size_t outSize, const char* name)
{
    if (!out || outSize == 0)
        return;
    // One byte is kept for the terminator, so a 40-character name in a buffer of 32 is cut to 31.
    // A null name gives an empty text.
    size_t n = name ? strnlen(name, outSize - 1) : 0;
    if (n)
        std::memcpy(out, name, n);
    out[n] = '\0';
}

void TransportStopped(CAudio& audio)
{
    // The sequenced lists belong to the render: held off, it cannot be appending to them.
    CRenderHoldOff hold(&audio);
    for (CInstrument* s : audio.instruments)
        if (s->plugin && s->plugin->effect && s->plugin->loaded.load())
            QueueMidiEvent(s->plugin, 0xB0, 123, 0, 0, false);
    audio.PrepareEvents();
    audio.RequestClearDelayedNotes();
}

void TransportStarted(CAudio& audio, float positionSteps)
{
    CRenderHoldOff hold(&audio);
    for (CInstrument* s : audio.instruments)
        if (s->HasPatternMode()) {
            s->playingPattern = s->selectedPattern.load();
            s->queuedPattern = -1;
        }
    audio.SeekAllEvents(positionSteps);
}

void TransportRewind(CAudio& audio)
{
    CRenderHoldOff hold(&audio);
    for (CInstrument* s : audio.instruments) {
        // At -1 no step counts as current, and BlinkPhase then answers 1, so a rewound strip does
        // not blink.
        s->currentStep = -1;
        s->restartStep = -1;
        s->playListCursor = -1;
    }
    audio.songStep = audio.loopOn != 0.0f ? audio.loopStart : 0;
    audio.syncStep = 0;
    audio.samplesToNextStep = 0;
}

void ClearSongEngine(CAudio& audio, bool unloadEffects, void (*removed)(CInstrument*))
{
    // Held to the end of the function, so the removed callback also runs under it.
    CRenderHoldOff hold(&audio);
    auto clearEvents = [](CPlugin* p) {
        if (p)
            for (CParamEvent* e : p->params)
                e->ClearEvents();
    };
    for (CPlugin* p : audio.masterInserts)
        clearEvents(p);
    for (CPlugin* p : audio.sendEffects)
        clearEvents(p);
    if (unloadEffects) {
        for (CPlugin* p : audio.sendEffects)
            if (p) {
                p->Unload();
                p->path[0] = '\0';
            }
        for (CPlugin* p : audio.masterInserts)
            if (p) {
                p->Unload();
                p->path[0] = '\0';
            }
    }
    // Takes the front strip anew on each pass, because Remove changes the list and would
    // invalidate a kept iterator. The erase below makes the loop end even when Remove leaves the
    // strip in place.
    while (!audio.instruments.empty()) {
        CInstrument* s = audio.instruments.front();
        s->Remove();
        // Remove takes it out of the list; a strip that stayed is taken out here.
        if (!audio.instruments.empty() && audio.instruments.front() == s)
            audio.instruments.erase(audio.instruments.begin());
        if (removed)
            removed(s);
    }
    for (CParamEvent* e : audio.masterParams)
        e->ClearEvents();
    audio.loopStart = 0;
    audio.loopEnd = 4;
    audio.loopOn = 0.0f;
    audio.synchroAll = 1.0f;
    audio.songLength = 256;
}

CInstrument* CurrentInstrument(const CAudio& audio, CInstrument* override)
{
    if (override)
        return override;
    return audio.instruments.empty() ? nullptr : audio.instruments.front();
}
