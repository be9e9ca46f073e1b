// The main window's arithmetic and texts, apart from the window system: where the strips and
// the master section go for a client size, the time code, the fader texts, and the checks of
// every value typed into the settings and entry dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CAudio;
class CInstrument;

constexpr int kStripHeight = 117;
constexpr int kInfoPanelHeight = 32;
constexpr uint32_t kStripColourEven = 0x463c32;
constexpr uint32_t kStripColourOdd = 0x303030;

struct MainLayoutInput {
    int width = 0;
    int height = 0;
    int strips = 0;
    int scrollPosition = 0; // the strip scroll bar's position before the layout
    bool presetOn = false;  // "Settings" "PresetOn"
    bool masterDown = false; // "Settings" "MasterControlDownPosition"
};

struct StripPlace {
    int y;
    bool shown;
    uint32_t colour;
};

struct MainLayout {
    int infoY = 0;
    int infoWidth = 0;
    int top = 0;     // top of the strip area
    int masterY = 0; // top of the master section
    int rows = 0;    // strip rows that fit (0 when none)
    int first = 0;   // first strip shown
    int scrollPosition = 0;
    int scrollTotal = 1; // the scroll bar's range: never 0
    int scrollX = 0;
    int scrollHeight = 0;
    int stripWidth = 0;
    bool presetShown = false;
    std::vector<StripPlace> strips;
    // Master section, window coordinates.
    int masterLevelX = 0;
    int vuRightX = 0;
    int scopeX = 0;
    int slotX[2] = {0, 0};
    int slotY = 0;
    // The console left free below the strips shown, above the master section or the info line.
    int freeTop = 0;
    int freeBottom = 0;
};

MainLayout ComputeMainLayout(const MainLayoutInput& in);

// Where the logo goes in a client width wide: centred in the client on the empty console (height
// high); with strips, centred in the free space below them, and nowhere (false) when it does not
// fit there with a margin, so that it never lies under a strip.
constexpr int kLogoMargin = 16;
bool PlaceLogo(const MainLayout& l, int width, int height, int logoWidth, int logoHeight, int* x, int* y);

// Relative places of the master section's controls (the layout adds masterY to each y).
struct MasterPlace {
    int x;
    int y;
};
namespace master_place {
constexpr MasterPlace kPresetSelector{12, 0};
constexpr MasterPlace kPlay{13, 50};
constexpr MasterPlace kPrograms{25, 10};
constexpr MasterPlace kStop{58, 63};
constexpr MasterPlace kSync{103, 63};
constexpr MasterPlace kPosition{150, 63};
constexpr MasterPlace kRecorder{238, 5};
constexpr MasterPlace kTempo{251, 58};
constexpr MasterPlace kLoadInstrument{483, 60};
constexpr int kScopeY = 4;
constexpr int kMasterLevelY = 30;
constexpr int kVuY = 19;
} // namespace master_place

// "bar:step" of a song position, for beats per bar and steps per beat (below 1 count as 1).
std::string FormatTimeCode(int32_t position, int32_t beatsPerBar, int32_t stepsPerBeat);
// The crossfade fader's text: "A-%i", "B-%i" or "A + B".
std::string FormatCrossfade(float value);
// The tempo the engine takes for a requested one: clamped to 10..240; not finite keeps current.
float TempoForControl(float requested, float current);
// Master level 0..127; not finite keeps current.
float MasterLevelForControl(float requested, float current);

// ---- typed values
// A whole number in lo..hi, with blanks around it allowed and nothing else.
bool ParseIntInRange(const char* text, int lo, int hi, int* out);

namespace limits {
constexpr int kSampleRateMin = 8000, kSampleRateMax = 192000;
constexpr int kBufferMin = 16, kBufferMax = 16384;
constexpr int kTimebaseMin = 1, kTimebaseMax = 960;
constexpr int kBarBeatMin = 1, kBarBeatMax = 64;
constexpr int kBackupMin = 0, kBackupMax = 1440;
constexpr int kTransposeMin = -127, kTransposeMax = 127;
constexpr int kStepsMin = 1, kStepsMax = 16384;
} // namespace limits

// The audio settings dialog's OK: what the texts become and what is reopened.
struct AudioSettings {
    std::string outputDevice;
    int sampleRate = 44100;
    int bufferSize = 2048;
    std::string midiInDevice;
    int timebase = 96;
};
struct AudioSettingsTexts {
    std::string outputDevice;
    std::string sampleRate;
    std::string bufferSize;
    std::string midiInDevice;
    std::string timebase;
};
struct AudioSettingsResult {
    bool valid = false;
    int invalidField = -1; // 1 rate, 2 buffer, 4 timebase
    AudioSettings settings;
    bool reopenAudio = false;
    bool reopenMidi = false;
};
AudioSettingsResult AudioSettingsOk(const AudioSettingsTexts& texts, const AudioSettings& stored);

// The step-number (mode 0) and loop (mode 1) dialog's OK on a strip: the new step limit and
// pattern lengths; false (nothing changed) when n is not a valid step count.
bool StepNumberLoopOk(int mode, const char* text, int32_t* stepLimit, int32_t* patternSteps, int patternCount,
                      int selected);

// The bounded copy of a preset name into a caller's buffer (always terminated).
void CopyPresetName(char* out, size_t outSize, const char* name);

// ---- transport (GUI thread)
// The stop transition: All Notes Off to every loaded strip plug-in; automation lists rebuilt and
// the delayed notes emptied under the render hold-off.
void TransportStopped(CAudio& audio);
// The start transition: each strip with a pattern mode plays its selected pattern and drops the
// queued one; the automation cursors move to the play position.
void TransportStarted(CAudio& audio, float positionSteps);
// The engine's side of clearing a song, under one render hold-off: the automation of the master
// inserts, the send effects and the master parameters cleared; with unloadEffects the send
// effects and master inserts unloaded (their paths emptied); every strip removed (`removed` gets
// each after its Remove); the loop 0..4 off, SYNC on, 256 steps.
void ClearSongEngine(CAudio& audio, bool unloadEffects, void (*removed)(CInstrument*));
// The strip the strip commands act on: the override when set, else the first strip, else null.
CInstrument* CurrentInstrument(const CAudio& audio, CInstrument* override);
// STOP: every strip back to its first step, the song position to the loop start (loop on) or 0.
void TransportRewind(CAudio& audio);
