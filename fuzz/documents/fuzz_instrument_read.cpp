// CInstrument::Read on any bytes: the first byte picks the file version (old or new assignment
// form) and whether the plug-in keeps its state in chunks; then Write must still work. One strip
// serves the whole run. Read resets most of it itself; the rest is put back after each input, in
// the same call, with what the input allocated freed, so that libFuzzer's leak check (run after
// any input that keeps more blocks than it frees) stays rare.
//
// KOVA_FUZZ_CHECK_PUTBACK=1 checks the put-back: after each input the strip, reset as Read resets
// it, must write the same bytes as the strip the run started with.
#include "DocumentFuzz.h"
#include "../ParamPutBack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What a fresh load of the fake synth gives. A strip plug-in whose wrapper holds this (the input
// did not touch it, loaded the same library afresh, or only changed the fake's programs) is kept
// and its fake's state put back; any other is reloaded.
struct FreshSynth {
    int current = 0;
    std::vector<std::vector<float>> values;
    std::vector<std::string> names;
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> setChunk;
    int setChunkIndex = -1;
    std::string path, vendor, product, version, effectName, programName, shortName, fxpPath, fxbPath;
    int inputs = 0, outputs = 0;

    void Take(const CPlugin* p, const FakeEffect* fake)
    {
        current = fake->current;
        values = fake->values;
        names = fake->names;
        chunk = fake->chunk;
        setChunk = fake->setChunk;
        setChunkIndex = fake->setChunkIndex;
        path = p->path;
        vendor = p->vendor;
        product = p->product;
        version = p->vendorVersionText;
        effectName = p->effectName;
        programName = p->programName;
        shortName = p->shortName;
        fxpPath = p->fxpPath;
        fxbPath = p->fxbPath;
        inputs = p->inputCount;
        outputs = p->outputCount;
    }
    // The wrapper holds what a fresh load of a fake synth gives it.
    bool Matches(const CPlugin* p, const FakeEffect* fake) const
    {
        return p->loaded && fake->category == kPlugCategSynth && path == p->path && vendor == p->vendor &&
               product == p->product && version == p->vendorVersionText && effectName == p->effectName &&
               programName == p->programName && shortName == p->shortName && fxpPath == p->fxpPath &&
               fxbPath == p->fxbPath && inputs == p->inputCount && outputs == p->outputCount && !p->isDrums &&
               !p->isLoops && !p->keptState && !p->editorWindow && p->midiEvents.empty() && p->liveEvents.empty();
    }
    // The fake's own state (what a plug-in keeps inside) as a fresh load finds it.
    void Restore(FakeEffect* fake) const
    {
        fake->current = current;
        fake->values = values;
        fake->names = names;
        fake->chunk = chunk;
        fake->setChunk = setChunk;
        fake->setChunkIndex = setChunkIndex;
        fake->calls.clear();
        fake->sets.clear();
    }
};

FreshSynth& Fresh()
{
    static FreshSynth* fresh = new FreshSynth;
    return *fresh;
}

// The fake behind the strip's plug-in, when it is one of the run's fakes.
FakeEffect* FakeOf(const CPlugin* p, docfix::FakeLibraries& libs)
{
    if (p->effect)
        for (const auto& f : libs.fakes)
            if (&f->effect == p->effect)
                return f.get();
    return nullptr;
}

// The three automated parameters AutomateThree gives, without automation.
bool ThreeBare(const std::vector<CParamEvent*>& params)
{
    static const CParamEvent bare;
    if (params.size() != 3)
        return false;
    for (size_t k = 0; k < 3; ++k) {
        const CParamEvent* e = params[k];
        if (e->index != (int32_t)(2 * k) || e->target != bare.target || std::strcmp(e->name, bare.name) ||
            std::strcmp(e->label, bare.label) || std::strcmp(e->display, bare.display) || e->value != bare.value ||
            e->minimum != bare.minimum || e->maximum != bare.maximum || e->steps != bare.steps || e->kind != bare.kind)
            return false;
    }
    return true;
}

// What the input allocated in the parts Read resets, freed now rather than by the next Read.
void FreeReadParts(CInstrument* s)
{
    for (CPattern* p : s->patterns)
        if (!p->notes.empty())
            p->ClearNotes();
    if (s->previewPattern && !s->previewPattern->notes.empty())
        s->previewPattern->ClearNotes();
    if (!s->playList.empty())
        s->playList.Clear();
    if (!s->balls.empty())
        s->balls.Clear();
    // An unloaded wrapper keeps its buffers until it loads again or goes, as Reset lets it go.
    for (CPlugin*& insert : s->inserts) {
        if (insert->effect || insert->module || insert->inputs || insert->outputs || !insert->params.empty()) {
            insert->Unload();
            delete insert;
            insert = new CPlugin;
        }
    }
    for (CInstrument::KeptInsert& k : s->keptInserts)
        k = CInstrument::KeptInsert();
    s->keptPlugin = CInstrument::KeptPlugin();
}

void PutBackPlugin(docfuzz::World& w, CInstrument* s, bool first)
{
    CPlugin* p = s->plugin;
    FakeEffect* fake = FakeOf(p, w.libs);
    if (first || !fake || !Fresh().Matches(p, fake)) {
        p->Unload();
        w.libs.fakes.clear();
        docfuzz::LoadFakeSynth(s);
        if (first)
            Fresh().Take(p, w.libs.Last());
        return;
    }
    // The fakes the input loaded elsewhere are unloaded by now.
    std::unique_ptr<FakeEffect> kept;
    for (auto& f : w.libs.fakes)
        if (f.get() == fake)
            kept = std::move(f);
    w.libs.fakes.clear();
    w.libs.fakes.push_back(std::move(kept));
    Fresh().Restore(fake);
    if (ThreeBare(p->params.Items()))
        fuzzput::ClearAutomation(p->params.Items());
    else
        docfuzz::AutomateThree(p);
}

void PutBack(docfuzz::World& w, CInstrument* s, bool first)
{
    static const int32_t keyboardPosition = s->keyboardPosition;
    FreeReadParts(s);
    PutBackPlugin(w, s, first);
    // Read adds presets after the strip's two and writes images into the last one; its finishing
    // steps give every preset its balls.
    while (s->presets.size() > 2) {
        delete s->presets.back();
        s->presets.pop_back();
    }
    while (s->presets.size() < 2)
        s->presets.push_back(new CPreset);
    for (CPreset* p : s->presets) {
        docfix::DropImages(p);
        for (CBall* b : p->balls)
            delete b;
        p->balls.clear();
    }
    fuzzput::ClearAutomation(s->mixParams);
    fuzzput::ClearAutomation(s->midiParams);
    s->heldKeys.Clear();
    s->heldKeys.Publish();
    s->keyboardPosition = keyboardPosition;
    s->editorWindowOn = s->pianoRollWindowOn = s->keyboardOn = s->arpeggiatorWindowOn = 0.0f;
    w.ForgetShellLogs();
    FreeAllRetired();
}

// What the strip writes once Read has reset it.
std::string Written(CInstrument* s)
{
    s->Reset();
    return docfix::WrittenBytes([&](FILE* f) { s->Write(f, true); });
}

CInstrument* Strip(docfuzz::World& w)
{
    static CInstrument* strip = [&] {
        CInstrument* s = docfuzz::TheStrip();
        PutBack(w, s, true);
        return s;
    }();
    return strip;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    docfuzz::World& w = docfuzz::TheWorld();
    static const bool check = std::getenv("KOVA_FUZZ_CHECK_PUTBACK") != nullptr;
    CInstrument* s = Strip(w);
    static const std::string initial = check ? Written(s) : std::string();
    if (size < 1)
        return 0;
    w.audio.fileVersion = (data[0] & 1) ? 1.5f : 0.0f;
    w.libs.chunks = (data[0] & 2) != 0;
    // The host reads this flag at each use, never at the load: the strip's synth takes it as a
    // fresh load would.
    AEffect& e = *s->plugin->effect;
    e.flags = (e.flags & ~effFlagsProgramChunks) | (w.libs.chunks ? effFlagsProgramChunks : 0);
    if (FILE* f = docfuzz::Open(data + 1, size - 1)) {
        s->Read(f);
        std::fclose(f);
    }
    for (const CPattern* p : s->patterns)
        docfuzz::CheckNoteOrder(p);
    docfuzz::CheckParamOrder(s->mixParams);
    docfuzz::CheckParamOrder(s->plugin->params.Items());
    if (FILE* out = std::fopen("/dev/null", "wb")) {
        s->Write(out, true);
        std::fclose(out);
    }
    PutBack(w, s, false);
    if (check) {
        s->plugin->effect->flags &= ~effFlagsProgramChunks; // as the run started
        std::string now = Written(s);
        if (now != initial) {
            size_t at = (size_t)(std::mismatch(now.begin(), now.end(), initial.begin(), initial.end()).first - now.begin());
            std::fprintf(stderr, "the put-back strip writes %zu bytes, the first wrote %zu; they differ from byte %zu:\n%.200s\n",
                         now.size(), initial.size(), at, now.c_str() + at);
            __builtin_trap();
        }
    }
    return 0;
}
