// What every document fuzz target shares: the input as a read-only stream, a quiet shell, fake
// plug-in libraries under "C:\fake\" and a strip with a loaded fake synth.
#pragma once

#include "../../tests/model/DocumentFixture.h"
#include "../ParamPutBack.h"

#include "host/engine/Audio.h"
#include "host/engine/SwapList.h"

#include <cstdio>
#include <string>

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

// Lists a reader filled must be in time order.
inline void CheckNoteOrder(const CPattern* p)
{
    const auto& notes = p->notes.Items();
    for (size_t i = 1; i < notes.size(); ++i)
        if (notes[i - 1]->start > notes[i]->start)
            __builtin_trap();
}
inline void CheckPointOrder(const CSwapList<CEventPoint>& list)
{
    const auto& points = list.Items();
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i - 1]->time > points[i]->time)
            __builtin_trap();
}
inline void CheckParamOrder(const std::vector<CParamEvent*>& params)
{
    for (const CParamEvent* e : params) {
        CheckPointOrder(e->songEvents);
        for (const auto& list : e->patternEvents)
            CheckPointOrder(list);
    }
}

// An input that begins with "KR" is a recipe for a large document instead, so that a reader whose
// time grows faster than its file shows as libFuzzer's timeout: a repeat count (two bytes, times
// 64), an order byte, then the piece: a head, "|", a body, "|", a tail (a piece without two "|" is
// all body). The body is repeated into at most 2 MB, each "#" in it written as a number that rises
// with the repeat (order & 3 == 0), falls (1), wraps every 1 + (order >> 2) * 256 repeats (2) or
// stays 0 (3).
inline std::string Expand(const uint8_t* data, size_t size)
{
    constexpr size_t kLargest = size_t(2) << 20;
    const size_t count = (size_t)((data[2] << 8) | data[3]) * 64;
    const uint8_t order = data[4];
    std::string piece(reinterpret_cast<const char*>(data + 5), size - 5);
    std::string head, body = piece, tail;
    size_t bar = piece.find('|'), bar2 = bar == std::string::npos ? bar : piece.find('|', bar + 1);
    if (bar2 != std::string::npos) {
        head = piece.substr(0, bar);
        body = piece.substr(bar + 1, bar2 - bar - 1);
        tail = piece.substr(bar2 + 1);
    }
    std::string out = head;
    const size_t period = 1 + (size_t)(order >> 2) * 256;
    char number[24];
    for (size_t k = 0; k < count && !body.empty() && out.size() + body.size() <= kLargest; ++k) {
        size_t v = (order & 3) == 0 ? k : (order & 3) == 1 ? count - k : (order & 3) == 2 ? k % period : 0;
        int n = std::snprintf(number, sizeof number, "%zu", v);
        for (char c : body) {
            if (c == '#')
                out.append(number, (size_t)n);
            else
                out += c;
        }
    }
    return out + tail;
}

inline FILE* Open(const uint8_t* data, size_t size)
{
    static const uint8_t empty = 0;
    if (size >= 5 && data[0] == 'K' && data[1] == 'R') {
        // The stream reads the expanded bytes until the next input.
        static std::string expanded;
        expanded = Expand(data, size);
        if (!expanded.empty())
            return fmemopen(expanded.data(), expanded.size(), "rb");
    }
    return fmemopen(const_cast<uint8_t*>(size ? data : &empty), size ? size : 1, "rb");
}

} // namespace docfuzz
