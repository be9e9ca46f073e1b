// What every document fuzz target shares: the input as a read-only stream, a quiet shell, fake
// plug-in libraries under "C:\fake\" and a strip with a loaded fake synth.
#pragma once

#include "../../tests/model/DocumentFixture.h"
#include "../ParamPutBack.h"

#include "host/engine/Audio.h"
#include "host/engine/SwapList.h"

#include <cstdio>

namespace docfuzz {

struct World {
    docfix::QuietShell shell;
    docfix::FakeLibraries libs;
    CAudio audio;
    World()
    {
        SetHostGuiThread();
        SetAudio(&audio);
    }
    // The shell keeps every message and question: forgotten after each input, they neither grow
    // through a run nor count as blocks the input kept.
    void ForgetShellLogs()
    {
        shell.messages.clear();
        shell.questions.clear();
    }
};

inline World& TheWorld()
{
    static World* world = new World;
    return *world;
}

// Three automated plug-in parameters, so that positions in event blocks name something.
inline void AutomateThree(CPlugin* plugin)
{
    std::vector<CParamEvent*> params;
    for (int index : {0, 2, 4}) {
        CParamEvent* e = new CParamEvent;
        e->index = index;
        params.push_back(e);
    }
    plugin->params.Assign(params);
}

// The fake synth loaded afresh into the strip's plug-in slot, with three automated parameters.
inline void LoadFakeSynth(CInstrument* s)
{
    CopyText(s->plugin->path, "C:\\fake\\synth.dll");
    s->plugin->Load(s->plugin->path, kPluginKindInstrument);
    AutomateThree(s->plugin);
}

// A strip whose instrument (and, when asked, first insert) is a fake.
inline CInstrument* NewStrip(bool withInsert)
{
    CInstrument* s = new CInstrument(2);
    LoadFakeSynth(s);
    if (withInsert) {
        CopyText(s->inserts[0]->path, "C:\\fake\\fx.dll");
        s->inserts[0]->Load(s->inserts[0]->path, kPluginKindEffect);
    }
    return s;
}

// The strip of a whole run: built once, as NewStrip(false) builds it; each target puts back
// before an input what its reader may leave changed.
inline CInstrument* TheStrip()
{
    static CInstrument* strip = NewStrip(false);
    return strip;
}

using fuzzput::ClearAutomation;

inline FILE* Open(const uint8_t* data, size_t size)
{
    static const uint8_t empty = 0;
    return fmemopen(const_cast<uint8_t*>(size ? data : &empty), size ? size : 1, "rb");
}

} // namespace docfuzz
