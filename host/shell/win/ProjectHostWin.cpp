// The main window's side of projects: its preset settings, and where the plug-in allow-list and
// the project reader and writer are installed.
#include "host/shell/win/Shell.h"

#include "host/engine/Audio.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Globals.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "host/model/Project.h"
#include "host/shell/ProjectFiles.h"

namespace {

// Connects project loading and saving with the main window. Each call looks the window up again,
// so the same object works before the window exists. Preset values travel through the presets
// member in both directions: Presets() copies them out of the window, and ProjectLoaded() copies
// them back in once a project has been read.
class CShellProjectHost : public IProjectHost {
public:
    // Before the main window exists, strips and clearing work as without windows.
    CProjectHostDefaults fallback;
    CInstrument* NewStrip(int32_t presetSlots) override
    {
        CWinControlMain* main = GetWinControlMain();
        if (!main)
            return fallback.NewStrip(presetSlots);
        return new CInstrument(main->hwnd, nullptr, main->backDC, presetSlots);
    }
    // Without a main window the strip is listed nowhere here; the caller still holds the pointer.
    void StripAdded(CInstrument* strip) override
    {
        if (CWinControlMain* main = GetWinControlMain())
            main->children.push_back(strip);
    }
    ProjectPresets& Presets() override
    {
        // The window holds the values; the reader and writer see them here.
        if (CWinControlMain* main = GetWinControlMain()) {
            // Each call overwrites these six fields from the window, so values a reader has put
            // here survive only until the next call. The maximum is not refreshed: it keeps what
            // was last set.
            presets.selected = main->presets.selected;
            presets.previous = (int32_t)main->presets.previous;
            presets.slots = main->presets.count;
            presets.midiChannel = main->presets.midiChannel;
            presets.midiNote = main->presets.triggerNote;
            presets.midiTrigger = main->presets.byProgramChange;
        }
        return presets;
    }
    void SetMasterLevel(float level) override { SetMasterLevelControl(level); }
    void SetCrossfade(float value) override { SetCrossfadeControl(value); }
    void ClearSong(bool unloadEffects) override
    {
        if (CWinControlMain* main = GetWinControlMain())
            main->ClearSong(unloadEffects);
        else
            fallback.ClearSong(unloadEffects);
        // Runs on both paths, with or without a window.
        ForgetKeptProjectBlocks();
    }
    void Relayout() override
    {
        if (CWinControlMain* main = GetWinControlMain())
            main->OnSize();
    }
    bool LevelOffWhenLoadingInstrument() override
    {
        // Only a stored 1 turns this on; a missing entry reads as 0 and gives false.
        return Shell().settings.ReadInt("Settings", "LevelOffWhenLoadingInst", 0) == 1;
    }
    void ProjectLoaded() override
    {
        CWinControlMain* main = GetWinControlMain();
        if (!main)
            return;
        // The window must have the new preset values before ApplyPresetTrigger() runs, and the
        // engine's values follow after that.
        main->presets.selected = presets.selected;
        main->presets.previous = (float)presets.previous;
        main->presets.count = presets.slots;
        if (main->presetSelector)
            main->presetSelector->maxValue = (float)presets.maximum;
        main->presets.midiChannel = presets.midiChannel;
        main->presets.triggerNote = presets.midiNote;
        main->presets.byProgramChange = presets.midiTrigger;
        main->ApplyPresetTrigger();
        CAudio* audio = main->engine;
        // The window can exist without an engine; then the switches, level and song length are
        // left alone and only the layout is renewed.
        if (audio) {
            for (CSwitchCtrl* sw : {main->songModeSwitch, main->syncSwitch, main->loopSwitch})
                if (sw)
                    sw->Update(false, true);
            SetMasterLevelControl(audio->masterLevel);
            main->SetPlaylistLength(audio->songLength);
        }
        main->OnSize();
    }

private:
    ProjectPresets presets;
};

// The caller has emptied the song (File Open clears it; at the start it is empty).
bool ReadSong(std::FILE* file, const char*)
{
    return ReadProject(file);
}

bool WriteSong(std::FILE* file)
{
    return WriteProject(file);
}

void StoreAllowList(const std::vector<std::string>& folders)
{
    Shell().settings.WriteString("Settings", "PluginFolders", JoinPluginFolders(folders));
}

} // namespace

void InstallShellProjects()
{
    // Static because SetProjectHost() is given its address, so the object has to outlive this
    // function.
    static CShellProjectHost host;
    SetProjectHost(&host);
    SetPluginAllowedFolders(SplitPluginFolders(Shell().settings.ReadString("Settings", "PluginFolders")));
    SetPluginAllowListStore(StoreAllowList);
    // Handlers put in place before the start (tests) stay.
    if (GetProjectFileHandlers().read)
        return;
    // Reached only when no read handler was set earlier. The host and the plug-in folder list
    // above are installed in either case.
    ProjectFileHandlers handlers;
    handlers.read = ReadSong;
    handlers.write = WriteSong;
    handlers.recognise = LooksLikeProject;
    SetProjectFileHandlers(handlers);
}
