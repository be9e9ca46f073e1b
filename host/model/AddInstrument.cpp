#include "host/model/AddInstrument.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"
#include "host/model/Project.h"

#include <cstring>

namespace {

std::vector<std::string> Scanned(bool effects)
{
    const std::vector<std::string>* names = GetHostShell()->ScannedPlugins(effects);
    return names ? *names : std::vector<std::string>();
}

} // namespace

std::vector<std::string> GetPluginInstrumentList()
{
    return Scanned(false);
}

std::vector<std::string> GetPluginEffectList()
{
    return Scanned(true);
}

CInstrument* AddInstrumentFromPlugin(const char* path, const char* dllName)
{
    CAudio* audio = GetAudio();
    if (!audio || audio->instruments.size() >= (size_t)kMaxStrips)
        return nullptr;
    IProjectHost* host = GetProjectHost();
    CInstrument* s = host->NewStrip(host->Presets().slots);
    s->stepNumber = audio->songLength;
    // The constructor's wrapper is new and empty: it is the strip's plug-in slot.
    s->title[0] = 0;
    s->UpdateTitleButton();
    if (dllName)
        s->iconIndex = std::strcmp(dllName, "KovaSampler") == 0 ? 7 : std::strcmp(dllName, "KovaDrums") == 0 ? 1 : 3;
    {
        CRenderHoldOff hold(audio);
        audio->instruments.push_back(s);
        host->StripAdded(s);
    }
    if (path && path[0] && CPlugin::SelectPlugin(s->plugin, false, path, nullptr, -1)) {
        CopyText(s->title, s->plugin->product);
        s->UpdateTitleButton();
    }
    host->Relayout();
    return s;
}

CInstrument* AddInstrumentFromFile(const char* path)
{
    CAudio* audio = GetAudio();
    if (!audio || audio->instruments.size() >= (size_t)kMaxStrips)
        return nullptr;
    // The file and its plug-in are checked before the strip is made; the strip's wrapper takes
    // the plug-in loaded for the check. A plug-in that will not load leaves the strip empty,
    // named after the file.
    CInstrumentFileCheck file;
    const bool opened = file.Open(path, true, true);
    if (!opened && !file.PluginRefused())
        return nullptr;
    CInstrument* s = AddInstrumentFromPlugin(nullptr, nullptr);
    if (!s)
        return nullptr;
    if (opened)
        s->LoadFile(file);
    GetFileTitleNoExt(path, s->title);
    s->UpdateTitleButton();
    IProjectHost* host = GetProjectHost();
    {
        CRenderHoldOff hold(audio);
        for (CPreset* p : s->presets)
            delete p;
        s->presets.clear();
        for (int32_t i = 0; i < host->Presets().slots; ++i)
            s->presets.push_back(new CPreset);
        // Joins the running song.
        int32_t step = audio->FindLongestPattern();
        s->currentStep = step;
        s->restartStep = step;
        if (host->LevelOffWhenLoadingInstrument())
            s->level = 0.0f;
    }
    host->Relayout();
    return s;
}
