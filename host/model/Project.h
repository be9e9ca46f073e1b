// Projects (.prg): the whole song in one record file. The song settings, the master section, every
// strip's block and the four send effects. The reader runs with the render held off; the writer
// holds it off too, since recording appends to the lists it walks.
#pragma once

#include <cstdint>
#include <cstdio>

class CInstrument;
class CPlugin;

// The main window's preset settings a project carries.
struct ProjectPresets {
    float selected = 0.0f; // selected preset slot
    int32_t previous = 0;
    int32_t slots = 0;     // number of preset slots
    int32_t maximum = 0;   // the preset selector's maximum
    int32_t midiChannel = 0; // 0 off, 1 omni, 2..17 channels 1..16
    int32_t midiNote = 0;
    int32_t midiTrigger = 1; // 1 program change, 0 note-on
};

// What the reader needs of the main window.
class IProjectHost {
public:
    virtual ~IProjectHost() = default;
    // A new strip for the song (the main window's strips draw in it).
    virtual CInstrument* NewStrip(int32_t presetSlots) = 0;
    // The strip was appended to the engine's list: it joins the window's children.
    virtual void StripAdded(CInstrument*) = 0;
    virtual ProjectPresets& Presets() = 0;
    // Master level and crossfade with their controls.
    virtual void SetMasterLevel(float level) = 0;
    virtual void SetCrossfade(float value) = 0;
    // After a load: switches, master fader text, the master-events indicator, layout and redraw.
    virtual void ProjectLoaded() = 0;
    // Empties the song before a load: strips out, sends and master inserts unloaded.
    virtual void ClearSong(bool unloadEffects) = 0;
    // The console lays its strips out again (a strip was added).
    virtual void Relayout() = 0;
    // The setting "LevelOffWhenLoadingInst": a strip loaded from a file starts at level 0.
    virtual bool LevelOffWhenLoadingInstrument() = 0;
};
// The host without windows (before the main window installs its own; tests derive from it).
class CProjectHostDefaults : public IProjectHost {
public:
    CInstrument* NewStrip(int32_t presetSlots) override;
    void StripAdded(CInstrument*) override {}
    ProjectPresets& Presets() override;
    void SetMasterLevel(float level) override;
    void SetCrossfade(float value) override;
    void ProjectLoaded() override {}
    void ClearSong(bool unloadEffects) override;
    void Relayout() override {}
    bool LevelOffWhenLoadingInstrument() override { return false; }
};
// The host in force (never null); null restores the default. Returns the previous one.
IProjectHost* SetProjectHost(IProjectHost* host);
IProjectHost* GetProjectHost();

// Writes the song to out; false when a write failed.
bool WriteProject(FILE* out);
// Reads a project into the song (emptied by the caller) under the render hold-off; false when the
// stream could not be read.
bool ReadProject(FILE* in);
// True when the stream's first records hold the song's version or tempo, as every project does:
// a file that is not a project is refused before the open song is emptied. Leaves the stream at
// its start.
bool LooksLikeProject(FILE* in);

// Forgets the blocks kept for sends and master inserts whose plug-in did not load (a new song).
void ForgetKeptProjectBlocks();
// A send or master insert whose plug-in did not load, with its records kept for the next save.
bool IsKeptProjectSlot(const CPlugin* p);
// Forgets what is kept for sends and master inserts that no longer name their missing plug-in
// (it was removed, or another took the slot).
void ForgetUnusedKeptSlots();

// The path of the open project (empty until one is opened or saved under a name).
const char* CurrentProjectPath();
void SetCurrentProjectPath(const char* path);
