// An in-process AEffect for the plug-in host tests: programs of plain values or chunks, a log of
// every dispatcher call, and a library loader that hands it to CPlugin::Load.
#pragma once

#include "host/engine/Plugin.h"
#include "host/engine/PluginLibrary.h"
#include "sdk/vst/vst2.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The dispatcher arguments without ptr; what was passed through ptr shows only where Dispatch
// stores it, as in setChunk or names.
struct FakeCall {
    int opcode;
    int index;
    VstIntPtr value;
    float opt;
};

// The embedded AEffect points back at this object, and the static callbacks find their state
// through that pointer. Do not copy or move a fake: the copy's effect would still lead to the
// original. It must also outlive any wrapper attached to it.
struct FakeEffect {
    AEffect effect{};
    int category = kPlugCategSynth;
    std::string productString = "Fake";
    std::string effectNameString = "Fake Effect";
    // Selects the row of values and names that the callbacks work on; effSetProgram leaves it
    // alone when the program is out of range.
    int current = 0;
    // Indexed by program first, then by parameter.
    std::vector<std::vector<float>> values;
    std::vector<std::string> names;
    std::vector<FakeCall> calls;
    // Every setParameter call in order as index and value, including indices the fake does not
    // have.
    std::vector<std::pair<int, float>> sets;
    std::vector<uint8_t> chunk;        // what effGetChunk returns
    std::vector<uint8_t> setChunk;     // what effSetChunk received last
    // Stays -1 until effSetChunk arrives, then holds its index argument: in VST 2, 0 means the
    // whole bank and 1 a single program.
    int setChunkIndex = -1;
    const char* longProgramName = nullptr; // written in full by effGetProgramName when set
    // Makes effGetChunk return 0 and leave the host's pointer unwritten; onGetChunk still runs
    // first.
    bool nullChunk = false;
    std::function<void()> onGetChunk; // runs when the host asks for the chunk

    FakeEffect(int programs, int params, bool chunks = false)
    {
        effect.magic = kEffectMagic;
        effect.dispatcher = &Dispatch;
        effect.process = &ProcessAdd;
        effect.processReplacing = &ProcessReplace;
        effect.setParameter = &SetParam;
        effect.getParameter = &GetParam;
        effect.numPrograms = programs;
        effect.numParams = params;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.flags = effFlagsCanReplacing | (chunks ? effFlagsProgramChunks : 0);
        effect.object = this;
        effect.uniqueID = VstFourCC('F', 'a', 'k', 'e');
        effect.version = 3;
        for (int p = 0; p < programs; ++p) {
            std::vector<float> v((size_t)params);
            // Each program starts 0.1 above the one before, so program 1, parameter 2 holds 0.12.
            // With more than ten parameters, values repeat between neighbouring programs.
            for (int i = 0; i < params; ++i)
                v[(size_t)i] = 0.01f * (float)(p * 10 + i);
            values.push_back(v);
            names.push_back("Prog " + std::to_string(p));
        }
    }

    static FakeEffect* Of(AEffect* e) { return static_cast<FakeEffect*>(e->object); }

    std::vector<int> Opcodes() const
    {
        std::vector<int> out;
        for (const FakeCall& c : calls)
            out.push_back(c.opcode);
        return out;
    }
    int Count(int opcode) const
    {
        int n = 0;
        for (const FakeCall& c : calls)
            n += c.opcode == opcode;
        return n;
    }

    static VstIntPtr VSTCALLBACK Dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                          float opt)
    {
        FakeEffect* f = Of(e);
        // Logged before the switch, so opcodes that no case handles are counted as well; those
        // return 0.
        f->calls.push_back({opcode, index, value, opt});
        // Copies the whole string with its terminator and knows no buffer size, so the caller's
        // buffer must be large enough. A null pointer is skipped.
        auto put = [](void* p, const std::string& s) {
            if (p)
                std::memcpy(p, s.c_str(), s.size() + 1);
        };
        switch (opcode) {
        case effGetPlugCategory:
            return f->category;
        case effSetProgram:
            if (value >= 0 && value < (VstIntPtr)f->values.size())
                f->current = (int)value;
            return 0;
        case effGetProgram:
            return f->current;
        case effSetProgramName:
            if (ptr && f->current < (int)f->names.size())
                f->names[(size_t)f->current] = static_cast<const char*>(ptr);
            return 0;
        case effGetProgramName:
            if (f->longProgramName)
                put(ptr, f->longProgramName);
            else if (f->current < (int)f->names.size())
                put(ptr, f->names[(size_t)f->current]);
            return 0;
        case effGetProgramNameIndexed:
            if (index >= 0 && index < (int)f->names.size())
                put(ptr, f->names[(size_t)index]);
            return 1;
        // The name and display carry the index, so a test can tell which parameter was asked
        // about: 5 gives "P5" and "d5".
        case effGetParamName:
            put(ptr, "P" + std::to_string(index));
            return 0;
        case effGetParamLabel:
            put(ptr, "u");
            return 0;
        case effGetParamDisplay:
            put(ptr, "d" + std::to_string(index));
            return 0;
        case effGetProductString:
            put(ptr, f->productString);
            return 1;
        case effGetEffectName:
            put(ptr, f->effectNameString);
            return 1;
        case effGetVendorString:
            put(ptr, "Vendor");
            return 1;
        case effGetChunk:
            // Runs before the chunk's address and size are read, so a hook that changes the chunk
            // has its new data returned. The address handed out points into the vector and holds
            // only until the vector is next changed.
            if (f->onGetChunk)
                f->onGetChunk();
            if (f->nullChunk)
                return 0;
            *static_cast<void**>(ptr) = f->chunk.data();
            return (VstIntPtr)f->chunk.size();
        case effSetChunk:
            f->setChunkIndex = index;
            // value is the size in bytes. The data is copied, so a test can inspect it after the
            // host has released its buffer.
            f->setChunk.assign(static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + value);
            return 1;
        }
        return 0;
    }
    static void VSTCALLBACK SetParam(AEffect* e, VstInt32 index, float v)
    {
        FakeEffect* f = Of(e);
        // Logged before the range check, so a test that expects no calls also notices an index
        // that would not be stored.
        f->sets.push_back({index, v});
        if (index >= 0 && index < e->numParams && f->current < (int)f->values.size())
            f->values[(size_t)f->current][(size_t)index] = v;
    }
    static float VSTCALLBACK GetParam(AEffect* e, VstInt32 index)
    {
        FakeEffect* f = Of(e);
        if (index >= 0 && index < e->numParams && f->current < (int)f->values.size())
            return f->values[(size_t)f->current][(size_t)index];
        return 0.0f;
    }
    // Output = input + 1 on every sample: adding into its outputs shows accumulation.
    static void VSTCALLBACK ProcessAdd(AEffect* e, float** in, float** out, VstInt32 frames)
    {
        // Outputs beyond the second reuse the two inputs in turn, so output 2 reads input 0 again
        // and numOutputs can be raised without more input buffers.
        for (int c = 0; c < e->numOutputs; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] += in[c % 2][i] + 1.0f;
    }
    static void VSTCALLBACK ProcessReplace(AEffect* e, float** in, float** out, VstInt32 frames)
    {
        // Overwrites what the output held, so old buffer content never shows in the result, unlike
        // the adding version.
        for (int c = 0; c < e->numOutputs; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = in[c % 2][i] + 1.0f;
    }
};

// Attaches a fake to a wrapper as if it were loaded (no library).
inline void Attach(CPlugin& p, FakeEffect& f)
{
    // The wrapper only borrows the effect; f has to stay alive until Detach.
    p.effect = &f.effect;
    p.loaded = 1;
}
// Call this before the wrapper is destroyed, so that it no longer holds the fake as a loaded
// plug-in.
inline void Detach(CPlugin& p)
{
    p.effect = nullptr;
    p.loaded = 0;
}
