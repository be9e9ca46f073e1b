// Fake plug-in libraries for document tests, fuzz targets and benchmarks: every path under
// "C:\fake\" loads a new fake (a synth for "synth*", an effect otherwise; with "null-entry" in
// the name the entry returns null, with "bad-magic" an AEffect of the wrong magic), and a rich
// strip that uses every kind of record of the instrument block.
#pragma once

#include "../plugin-host/FakeEffect.h"

#include "common/BoundedText.h"
#include "host/engine/HostShell.h"
#include "host/engine/PluginLibrary.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace docfix {

// Installs itself as the plug-in library loader for its lifetime. Open notes the path and Main
// builds a fake from it, which stays in the list after the host closes it, so tests can count
// calls on a closed plug-in. Keep one object at a time: Current holds a single pointer, and the
// destructor sets it to null.
struct FakeLibraries {
    std::deque<std::unique_ptr<FakeEffect>> fakes;
    std::string lastPath;
    bool chunks = false;
    // New fakes get this many parameters, so with six the valid indices are 0 to 5. Like chunks,
    // it is read when a fake is made and changes nothing in those already loaded.
    int params = 6;
    static FakeLibraries*& Current()
    {
        static FakeLibraries* current = nullptr;
        return current;
    }
    // The entry takes no path, so it uses the one that Open noted last. The name parts are looked
    // for anywhere in that path. A null entry returns before a fake is made, while a fake of the
    // wrong magic is still added to the list.
    static AEffect* VSTCALLBACK Main(audioMasterCallback)
    {
        FakeLibraries* libs = Current();
        if (!libs)
            return nullptr;
        auto named = [libs](const char* part) { return libs->lastPath.find(part) != std::string::npos; };
        if (named("null-entry"))
            return nullptr;
        bool synth = named("synth");
        auto fake = std::make_unique<FakeEffect>(2, libs->params, libs->chunks);
        if (named("bad-magic"))
            fake->effect.magic = 0;
        fake->category = synth ? kPlugCategSynth : kPlugCategEffect;
        fake->productString = synth ? "Fake Synth" : "Fake Effect";
        fake->chunk = {1, 2, 3, 4, 5, 6, 7, 8};
        libs->fakes.push_back(std::move(fake));
        return &libs->fakes.back()->effect;
    }
    // The returned object serves only as a non-null handle; Symbol and Close ignore it. The match
    // is on the exact prefix, so C:\gone\synth.dll gets null as a missing library would.
    static void* Open(const char* path)
    {
        FakeLibraries* libs = Current();
        if (!libs || std::string(path).find("C:\\fake\\") != 0)
            return nullptr;
        libs->lastPath = path;
        return libs;
    }
    static void* Symbol(void*, const char* name) { return std::string(name) == "main" ? reinterpret_cast<void*>(&Main) : nullptr; }
    static void Close(void*) {}

    const PluginLibraryLoader loader{Open, Symbol, Close};
    const PluginLibraryLoader* previous = nullptr;
    FakeLibraries()
    {
        Current() = this;
        previous = SetPluginLibraryLoader(&loader);
        // Documents may name the fakes' folder without a question.
        SetPluginAllowedFolders({"C:\\fake\\"});
    }
    ~FakeLibraries()
    {
        SetPluginAllowedFolders({});
        SetPluginLibraryLoader(previous);
        Current() = nullptr;
    }
    FakeEffect* Last() { return fakes.empty() ? nullptr : fakes.back().get(); }
};

// Records messages instead of showing them. The constructor takes over as the host shell and the
// destructor puts the previous one back, so shells created one inside the other must go in reverse
// order.
struct QuietShell : CHostShellDefaults {
    std::vector<std::string> messages;
    IHostShell* previous;
    QuietShell() { previous = SetHostShell(this); }
    ~QuietShell() override { SetHostShell(previous); }
    void ShowMessage(const char* text, const char*) override { messages.push_back(text); }
    // Yes/No questions are kept and answered with `yes` (No, as the platform-free default does).
    std::vector<std::string> questions;
    bool yes = false;
    bool AskYesNo(const char* text, const char*) override
    {
        questions.push_back(text);
        return yes;
    }
};

inline void SetPoints(CSwapList<CEventPoint>& list, std::initializer_list<std::pair<float, float>> points)
{
    std::vector<CEventPoint*> v;
    for (auto [t, x] : points)
        v.push_back(new CEventPoint(t, x));
    list.Assign(v);
}

// For a mix target InitMixParam runs first; the fields set after it replace whatever it put there,
// so the range and value passed in hold for each target.
inline CParamEvent* Assignment(int target, int index, float lo, float hi, float value)
{
    CParamEvent* e = new CParamEvent;
    if (target == CParamEvent::kTargetMix)
        e->InitMixParam(index, false);
    e->target = target;
    e->index = index;
    e->minimum = lo;
    e->maximum = hi;
    e->value = value;
    return e;
}

// Each ball's position, channel and controllers depend on n, so balls that change places show up
// in a comparison. With n = 1 the ball stands at 11, 99 on channel 2 with controllers 21 and 31.
// The horizontal list gets targets 0 and 1, the vertical one 2 and 3.
inline void FillBall(CBall* b, int n)
{
    b->x = 10.0f + n;
    b->y = 100.0f - n;
    b->randomRate = (float)(n % 6);
    b->midiChannel = n + 1;
    b->horizontalCc = 20 + n;
    b->verticalCc = 30 + n;
    b->horizontalParams.MutableHeldOff().push_back(Assignment(0, 2, 0.1f, 0.9f, 0.5f));
    b->horizontalParams.MutableHeldOff().push_back(Assignment(1, 4, 0.0f, 1.0f, 0.25f));
    b->verticalParams.MutableHeldOff().push_back(Assignment(2, 1, 0.2f, 0.8f, 0.0f));
    b->verticalParams.MutableHeldOff().push_back(Assignment(3, 3, 0.0f, 0.5f, 0.125f));
}

// Notes and points per pattern and automated points; the plug-in must be loaded.
inline void FillRichStrip(CInstrument& s, int notesPerPattern = 5, int songPoints = 6)
{
    // The title holds a semicolon, the separator of record fields, and quotes, so a round trip
    // shows whether the writer and reader keep them in one field.
    CopyText(s.title, "Bass; the \"deep\" one");
    s.iconIndex = 3;
    s.midiInChannel = 4;
    s.midiKeyFrom = 24;
    s.midiKeyTo = 96;
    s.midiTranspose = -12;
    s.midiModWheel = 0;
    s.keyboardOn = 1.0f;
    s.keyboardPosition = 280;
    s.heldKeys.Add(60);
    s.heldKeys.Add(64);
    s.heldKeys.Publish();
    s.level = 100.5f;
    s.pan = -0.25f;
    s.crossfadeB = 1.0f;
    s.arpMode = 2.0f;
    s.arpGateTime = 3.0f;
    s.arpTempo = 1.0f;
    s.selectedPattern = 5;
    s.sendOn[1] = 1.0f;
    s.sendLevel[1] = 90.0f;
    s.eqOn = 1.0f;
    s.eqFreq[0] = 0.5f;
    s.eqQ[1] = 0.25f;
    s.eqGain[2] = -0.5f;
    s.insertOn[0] = 1.0f;
    s.loopMode = 0.0f;
    s.chainMode = 1.0f;
    s.swing = 0.125f;
    for (int n = 0; n < kPatternCount; ++n) {
        CPattern* p = s.patterns[n];
        p->stepCount = 16 + n;
        auto& notes = p->notes.MutableHeldOff();
        // Keys stay within 36 to 95 and velocities within 1 to 127 for any count. Note 3 of
        // pattern 8 starts at 1.5, lasts 0.625, has key 36 + 11 = 47 and velocity 1 + 21 = 22.
        for (int k = 0; k < notesPerPattern; ++k)
            notes.push_back(new CNote(0.5f * (float)k, 0.25f + 0.125f * (float)(k % 4), 36 + (k + n) % 60, 1 + (k * 7) % 127));
        s.chainFlags[n] = n % 3 == 0 ? 1 : 0;
    }
    // Automated plug-in parameters 1, 3 and 5.
    std::vector<CParamEvent*> params;
    // Positions in the list differ from parameter indices: params[1] below is the plug-in's
    // parameter 3.
    for (int index : {1, 3, 5}) {
        CParamEvent* e = new CParamEvent;
        e->index = index;
        params.push_back(e);
    }
    s.plugin->params.Assign(params);
    auto points = [&](CSwapList<CEventPoint>& list, int count, float scale) {
        std::vector<CEventPoint*> v;
        for (int k = 0; k < count; ++k)
            v.push_back(new CEventPoint(0.25f * (float)k, scale * (float)(k % 8) / 8.0f));
        list.Assign(v);
    };
    points(s.plugin->params[1]->songEvents, songPoints, 1.0f);
    points(s.plugin->params[0]->patternEvents[2], 4, 1.0f);
    points(s.mixParams[0]->songEvents, songPoints, 127.0f);
    points(s.mixParams[1]->patternEvents[7], 3, 1.0f);
    points(s.midiParams[2]->patternEvents[0], 3, 127.0f);
    if (s.inserts[0]->effect) {
        CParamEvent* e = new CParamEvent;
        e->index = 2;
        s.inserts[0]->params.Assign({e});
        points(e->songEvents, 5, 1.0f);
    }
    // Four balls with assignments of every target.
    std::vector<CBall*> balls;
    for (int n = 0; n < 4; ++n) {
        CBall* b = new CBall;
        FillBall(b, n);
        balls.push_back(b);
    }
    s.balls.Assign(balls);
    // Playlist lane.
    std::vector<CPlayListBlock*> lane{new CPlayListBlock(0, 0, 1), new CPlayListBlock(5, 16, 0), new CPlayListBlock(15, 64, 1)};
    s.playList.Assign(lane);
    // Two presets with images, balls, automation and keys.
    for (int k = 0; k < 2; ++k) {
        CPreset* p = new CPreset;
        p->level = 50.0f + k;
        p->pan = 0.5f;
        p->selectedPattern = 3 + k;
        p->loopMode = k == 0 ? 1.0f : 0.0f;
        p->randomMode = k == 1 ? 1.0f : 0.0f;
        p->swing = 0.25f;
        p->eqFreq[1] = 0.75f;
        p->sendLevel[3] = 12.0f;
        p->arpStored = 1;
        p->arpOn = 1.0f;
        p->arpInterval = 7.0f;
        p->chainFlags[5] = 1;
        p->patterns[2]->stepCount = 32;
        p->patterns[2]->notes.MutableHeldOff().push_back(new CNote(1.0f, 2.0f, 48, 100));
        p->patterns[2]->notes.MutableHeldOff().push_back(new CNote(3.0f, 0.5f, 50, 90));
        for (int n = 0; n < 4; ++n) {
            CBall* b = new CBall;
            FillBall(b, n + k);
            p->balls.push_back(b);
        }
        for (int index : {1, 3}) {
            CParamEvent* e = new CParamEvent;
            e->index = index;
            p->pluginParams.push_back(e);
        }
        points(p->pluginParams[1]->patternEvents[4], 3, 1.0f);
        points(p->midiParams[0]->patternEvents[1], 2, 127.0f);
        points(p->mixParams[6]->patternEvents[9], 2, 1.0f);
        p->keyboardOn = 1;
        p->keyboardPosition = 140;
        p->keyboardKeys = {48, 55};
        // Images holding every byte value, CR and LF included.
        p->pluginImageSize = 300;
        p->pluginImage = new uint8_t[300];
        // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats, and 300 bytes
        // are enough to hold each of them.
        for (int i = 0; i < 300; ++i)
            p->pluginImage[i] = (uint8_t)(i * 7 + k);
        // Only the second preset has an insert image, and only for the first insert. Its bytes
        // cycle through 10, 11, 12 and 13, that is LF to CR.
        if (k == 1) {
            p->insertImageSizes[0] = 10;
            p->insertImages[0] = new uint8_t[10];
            for (int i = 0; i < 10; ++i)
                p->insertImages[0][i] = (uint8_t)('\n' + i % 4);
        }
        s.presets.push_back(p);
    }
    // The strip's step number as a read strip holds it.
    s.stepNumber = ComputeStepNumber(&s);
}

// The bytes a writer puts into a temporary file.
template <typename Writer>
inline std::string WrittenBytes(Writer write)
{
    // The position after writing gives the length, so write must leave the stream at its end. An
    // empty result also stands for a failed temporary file or a short read.
    FILE* f = std::tmpfile();
    if (!f)
        return "";
    write(f);
    std::string out;
    long n = std::ftell(f);
    out.resize(n > 0 ? (size_t)n : 0);
    std::rewind(f);
    if (n > 0 && std::fread(out.data(), 1, (size_t)n, f) != (size_t)n)
        out.clear();
    std::fclose(f);
    return out;
}

// The bytes Write produces.
inline std::string WriteToString(CInstrument& s, bool withPresets)
{
    return WrittenBytes([&](FILE* f) { s.Write(f, withPresets); });
}

// A read-only stream over the bytes (a temporary file, so that it seeks like a file).
inline FILE* StreamOf(const std::string& bytes)
{
    // The caller closes the stream, which starts at the first byte; null means that no temporary
    // file could be made.
    FILE* f = std::tmpfile();
    if (!f)
        return nullptr;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Frees the preset's program images.
inline void DropImages(CPreset* p)
{
    delete[] p->pluginImage;
    p->pluginImage = nullptr;
    p->pluginImageSize = 0;
    for (int k = 0; k < 2; ++k) {
        delete[] p->insertImages[k];
        p->insertImages[k] = nullptr;
        p->insertImageSizes[k] = 0;
    }
}

// Unloads the instrument and each insert present before the strip is deleted; null is accepted.
inline void FreeStrip(CInstrument* s)
{
    if (!s)
        return;
    s->plugin->Unload();
    for (CPlugin* p : s->inserts)
        if (p)
            p->Unload();
    delete s;
}

} // namespace docfix
