// Pattern blocks, parameter-event blocks, drum-pattern text import, pattern files and the
// piano roll's File commands. The instrument block itself is CInstrument::Write and Read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CControl;
class CInstrument;
class CParamEvent;
class CPlugin;
class CRecordReader;
class CRecordWriter;

// ---- blocks (readers: the caller holds the render off)
bool WritePattern(CInstrument* strip, FILE* out);
void ReadPatterns(CInstrument* strip, FILE* in);
void ReadMtpgPatterns(CInstrument* strip, FILE* in);
bool WriteParamEvents(CPlugin* plugin, FILE* out);
void ReadParamEvents(CPlugin* plugin, FILE* in);

// The same on a reader or writer already open on the stream. These readers append in file order;
// the reading that calls them puts the lists in time order when it ends (CInstrument::Read does
// for a block, OrderParamEventLists for a plug-in's event block read by a song).
void WritePattern(CInstrument* strip, CRecordWriter& w);
void ReadPatterns(CInstrument* strip, CRecordReader& r);
void WriteParamEvents(CPlugin* plugin, CRecordWriter& w);
void ReadParamEvents(CPlugin* plugin, CRecordReader& r);
// Puts the song and pattern events of the parameters in time order (equal times keep the order
// they were read in); of a plug-in, those of its automated parameters.
void OrderParamEventLists(const std::vector<CParamEvent*>& params);
void OrderParamEventLists(CPlugin* plugin);

// The balls a strip and each of its presets hold once a block is read (topped up to this many).
constexpr size_t kBallsAfterReading = 4;

// The step number a strip's pattern block and instrument block carry: 1 + the largest of 48,
// every pattern's step count and the end of every pattern's last note.
int32_t ComputeStepNumber(const CInstrument* strip);
// The pattern-mode number of the mode switches: 0 none, 1 loop, 2 chain, 3 random (later wins).
int32_t PatternModeNumber(float loopMode, float chainMode, float randomMode);
// The EQ frequency as documents hold it (10 * 1.0766^x) and back (non-finite or out of range
// gives false).
float EqFreqToRecord(float x);
bool EqFreqFromRecord(float v, float& x);

// The plug-in path an instrument block names: the text of its first PLUGIN record, as the block's
// reader loads it (empty for a strip saved with an empty slot). False when the block has no such
// record (it ends first); the stream is rewound.
bool BlockPluginPath(FILE* in, std::string& stored);

// An instrument file checked before any strip changes: it names a plug-in, the user agreed to load
// it when it is cut short, and that plug-in loaded as a strip's instrument into a wrapper of its
// own (the document rules of PluginTrust.h), which the strip takes as it reads the file
// (CInstrument::LoadFile). Open false: nothing loaded, and the user was told why (not after a
// question he answered No). The check closes the file and unloads a plug-in no strip took.
class CInstrumentFileCheck {
public:
    CInstrumentFileCheck();
    ~CInstrumentFileCheck();
    CInstrumentFileCheck(const CInstrumentFileCheck&) = delete;
    CInstrumentFileCheck& operator=(const CInstrumentFileCheck&) = delete;
    // newStrip: the file is to make a new strip, so it must name a library (a strip saved with an
    // empty plug-in slot names none, and reads into a strip as such).
    bool Open(const char* path, bool askWhenIncomplete, bool newStrip);
    FILE* Stream() const { return in; }
    // The loaded plug-in; null for a file that names an empty slot.
    CPlugin* Plugin() const { return namesPlugin ? plugin.get() : nullptr; }
    // After a failed Open: the file's plug-in would not load (the user was told).
    bool PluginRefused() const { return pluginRefused; }

private:
    bool Refuse(const std::string& text, bool newStrip);
    // Unloads a plug-in the wrapper still holds (one refused, or one no strip took).
    void ReleaseTried();
    FILE* in = nullptr;
    bool namesPlugin = false;
    bool pluginRefused = false;
    std::unique_ptr<CPlugin> plugin;
};

// ---- the piano roll's pattern files
// The File state of the piano-roll window: the strip it edits and its pattern file name. The
// window owns one and registers it with SetPianoRollFile; window calls go through IHostShell.
class CPianoRollFile {
public:
    CInstrument* strip = nullptr;
    char patternFileName[260] = "";

    void OnOpenPattern();
    void OnSavePattern();
    void OnSavePatternFileAs();
    void OnSaveToPatterns();
};
void SetPianoRollFile(CPianoRollFile* file);
CPianoRollFile* GetPianoRollFile();

// True when the file holds a pattern block's records (drumText: drum-pattern text with a
// "Pattern["); the stream is rewound. A file without them loads nothing.
bool HoldsPatterns(FILE* in, bool drumText);
// Loads a pattern file (or an "mtpg" drum-pattern file) into the window's strip under the render
// hold-off; false when nothing was loaded (the file could not be opened or holds no pattern).
bool LoadPatternFile(CPianoRollFile* window, const char* path);
// Writes the window's strip to a pattern file (through a temporary file); false on failure.
bool SavePatternFile(CPianoRollFile* window, const char* path);
// The strip menu's "Save Pattern As ...": the strip's patterns written through a temporary file;
// a failure is told to the user.
bool SaveStripPatternFile(CInstrument* strip, const char* path);
// The name typed for "Save To Patterns": saved as Patterns\<name>.ptn. Names holding a path
// character, or too long for the folder, are refused with a message.
void OnPatternNameEntered(CControl* c, const char* name);
// True when name may become a file name in the Patterns folder.
bool IsPlainPatternName(const char* name);
