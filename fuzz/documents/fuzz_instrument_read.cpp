// CInstrument::Read on any bytes: the first byte picks the file version (old or new assignment
// form) and whether the plug-in keeps its state in chunks; then Write must still work. One strip
// serves the whole run: Read resets most of it itself; what it leaves is put back first.
#include "DocumentFuzz.h"

namespace {

void PutBack(docfuzz::World& w, CInstrument* s)
{
    static const int32_t keyboardPosition = s->keyboardPosition;
    // The plug-ins a block loaded or changed: a fresh fake synth and no inserts.
    for (CPlugin* insert : s->inserts)
        insert->Unload();
    s->plugin->Unload();
    w.libs.fakes.clear();
    docfuzz::LoadFakeSynth(s);
    for (CPreset* p : s->presets)
        delete p;
    s->presets.clear();
    for (int k = 0; k < 2; ++k)
        s->presets.push_back(new CPreset);
    for (CParamEvent* p : s->mixParams)
        docfuzz::ClearAutomation(p);
    for (CParamEvent* p : s->midiParams)
        docfuzz::ClearAutomation(p);
    s->heldKeys.Clear();
    s->heldKeys.Publish();
    s->keyboardPosition = keyboardPosition;
    s->editorWindowOn = s->pianoRollWindowOn = s->keyboardOn = s->arpeggiatorWindowOn = 0.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    docfuzz::World& w = docfuzz::TheWorld();
    if (size < 1)
        return 0;
    w.audio.fileVersion = (data[0] & 1) ? 1.5f : 0.0f;
    w.libs.chunks = (data[0] & 2) != 0;
    CInstrument* s = docfuzz::TheStrip();
    PutBack(w, s);
    if (FILE* f = docfuzz::Open(data + 1, size - 1)) {
        s->Read(f);
        std::fclose(f);
    }
    if (FILE* out = std::fopen("/dev/null", "wb")) {
        s->Write(out, true);
        std::fclose(out);
    }
    FreeAllRetired();
    return 0;
}
