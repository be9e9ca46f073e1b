// What every document fuzz target shares: the input as a read-only stream, a quiet shell, fake
// plug-in libraries under "C:\fake\" and a strip with a loaded fake synth.
#pragma once

#include "../../tests/model/DocumentFixture.h"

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
};

inline World& TheWorld()
{
    static World* world = new World;
    return *world;
}

// A strip whose instrument (and, when asked, first insert) is a fake, with three automated
// plug-in parameters so that positions in event blocks name something.
inline CInstrument* NewStrip(bool withInsert)
{
    CInstrument* s = new CInstrument(2);
    CopyText(s->plugin->path, "C:\\fake\\synth.dll");
    s->plugin->Load(s->plugin->path, kPluginKindInstrument);
    if (withInsert) {
        CopyText(s->inserts[0]->path, "C:\\fake\\fx.dll");
        s->inserts[0]->Load(s->inserts[0]->path, kPluginKindEffect);
    }
    std::vector<CParamEvent*> params;
    for (int index : {0, 2, 4}) {
        CParamEvent* e = new CParamEvent;
        e->index = index;
        params.push_back(e);
    }
    s->plugin->params.Assign(params);
    return s;
}

inline FILE* Open(const uint8_t* data, size_t size)
{
    static const uint8_t empty = 0;
    return fmemopen(const_cast<uint8_t*>(size ? data : &empty), size ? size : 1, "rb");
}

inline void Done(CInstrument* s)
{
    docfix::FreeStrip(s);
    TheWorld().libs.fakes.clear();
    FreeAllRetired();
}

} // namespace docfuzz
