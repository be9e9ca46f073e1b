/*
 * Saves the song as keyed records and rebuilds it from them, using the engine returned by
 * GetAudio() and the host behind g_host. On reading, CProjectReader offers each record to its
 * song, master, strip and send handlers in turn; ReadProject then orders the event lists and
 * settles the preset selection. A send or master insert whose plug-in does not load leaves its raw
 * records in the kept slots, and WriteProject puts them back. Reading adds to the song that is
 * there, so the song must be emptied first, by ClearSong in the default host.
 */
#include "host/model/Project.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "host/model/RecordIO.h"

#include <cmath>
#include <cstring>
#include <string>

namespace FR = FieldRanges;

namespace {

constexpr const char* kVersion = "1.5";
// A song has at least one step: a stored length of 0 becomes 1, while the loop ends below may be
// 0.
constexpr CFieldRange kSongSteps{1, 65536};
constexpr CFieldRange kLoopStep{0, 65536};
constexpr CFieldRange kPresetTrigger{0, 1};

CProjectHostDefaults g_defaultHost;
// Not owned: SetProjectHost only swaps the pointer, so an installed host must stay alive until
// another replaces it.
IProjectHost* g_host = &g_defaultHost;
ProjectPresets g_presets;
char g_currentPath[260] = "";

// What a send or master insert that did not load keeps: its path as read and its blocks, raw.
struct KeptSlot {
    // Compared with the wrapper's present path by KeptFor; once they differ, the blocks no longer
    // belong to what is in the slot.
    std::string path;
    // The slot's index list, preset and event records in file order, with the slot number still in
    // their keys. They must therefore go back to the same slot.
    std::string blocks;
};
// Entry n - 1 belongs to EFFECT_n. The size of four is why the loops over the sends stop at four,
// however many the engine has.
KeptSlot g_keptSends[4];
KeptSlot g_keptMasterInserts[2];

void ClearKept()
{
    for (KeptSlot& k : g_keptSends)
        k = KeptSlot();
    for (KeptSlot& k : g_keptMasterInserts)
        k = KeptSlot();
}

// A wrapper whose plug-in did not load, with blocks kept for the same path.
const KeptSlot* KeptFor(const CPlugin* p, const KeptSlot& kept)
{
    // The test for an empty path matters: a cleared KeptSlot has an empty path too and would
    // otherwise match an emptied wrapper. Null means that nothing is kept for this wrapper.
    return p && !p->effect && p->path[0] && kept.path == p->path ? &kept : nullptr;
}

// Fixed notation with six decimals, so 120 is written as 120.000000.
void TextFloat(CRecordWriter& w, const char* key, float v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", (double)v);
    w.Text(key, text);
}

// The automated parameters of a send or master insert, so that its event block can name them.
void WriteWrapperBlocks(CRecordWriter& w, CPlugin* p, const char* listKey, const char* presetKey, const char* eventsKey)
{
    // The index list goes before the events because reading builds the wrapper's parameters from
    // it, and the event block then refers to those. Without parameters there is no list record.
    if (!p->params.empty()) {
        w.Begin(listKey);
        for (const CParamEvent* e : p->params)
            w.AddInt(e->index);
        w.End();
    }
    // The opening key carries the slot number, but the closing record is the bare PRESET, the name
    // ReadPresetBlock gives when it captures or skips a block.
    w.Text(presetKey, "START");
    p->WritePresetBlock(w.Stream());
    w.Text("PRESET", "END");
    w.Text(eventsKey, "START");
    WriteParamEvents(p, w);
    w.Text("PARAM_EVENTS", "END");
}

// The number after a key's prefix (1..count), or 0.
int SlotOf(std::string_view key, std::string_view prefix, int count)
{
    // The exact length keeps prefixes apart: with "EFFECT_", the key EFFECT_3 gives 3, while
    // EFFECT_PRESET_3 is too long and gives 0. Only one digit is read, so count must not exceed 9.
    if (key.size() != prefix.size() + 1 || key.substr(0, prefix.size()) != prefix)
        return 0;
    int n = key.back() - '0';
    return n >= 1 && n <= count ? n : 0;
}

// Applies the records of one project to the engine. A handler returns true when the key is its
// own, even if the value was unusable, and false to pass the record on. Run needs the render held
// off for its whole length, which ReadProject sees to.
class CProjectReader {
public:
    // presets: the host's record, asked for once (a host may fill it afresh at each asking).
    CProjectReader(CAudio* audio, CRecordReader& r, ProjectPresets& presets) : a(audio), r(r), presets(presets) {}

    void Run()
    {
        while (r.Next()) {
            // A key without a value has nothing to apply, and the handlers may count on field 1
            // being there.
            if (r.Count() < 2)
                continue;
            // The first handler to return true ends the chain, so only records that none of them
            // knows get here.
            if (!Song() && !Master() && !Strip() && !Send())
                r.SkipRawOfCurrent();
        }
    }

private:
    bool Song()
    {
        std::string_view key = r.Key();
        float v = 0.0f;
        // Parsed once for all the float settings below. Text that is not a number leaves the
        // setting as it was.
        bool number = r.Float(1, v);
        if (key == "VERSION") {
            if (number)
                a->fileVersion = v;
        } else if (key == "TEMPO") {
            // Goes through the shell and not straight into the engine's tempo, so that the tempo
            // control is set as well.
            if (number)
                GetHostShell()->SetTempoControl(ClampTempo(v));
        } else if (key == "MASTER_LEVEL") {
            if (number)
                g_host->SetMasterLevel(FR::kLevel.Clamp(v));
        } else if (key == "CROSSFADE") {
            if (number)
                g_host->SetCrossfade(FR::kLevel.Clamp(v));
        } else if (key == "SONG_MODE" || key == "SYNCHRO_ON" || key == "LOOP_ON") {
            float* field = key == "SONG_MODE" ? &a->songMode : key == "SYNCHRO_ON" ? &a->synchroAll : &a->loopOn;
            if (number)
                *field = FR::kSwitch.Clamp(v);
        } else if (key == "LOOP_START") {
            a->loopStart = kLoopStep.Clamp(r.Int(1));
        } else if (key == "LOOP_END") {
            a->loopEnd = kLoopStep.Clamp(r.Int(1));
        } else if (key == "PLAYLIST_STEP_NUMBER") {
            a->songLength = kSongSteps.Clamp(r.Int(1));
        } else if (key == "PRESET_SELECTED") {
            // Not limited here, since the number of preset slots is known only once the strips are
            // read; ReadProject brings it into range at the end.
            presets.selected = (float)r.Int(1);
        } else if (key == "PRESET_MIDI") {
            // Four fields are the key and its three values. A shorter record changes none of them.
            if (r.Count() >= 4) {
                presets.midiChannel = FR::kMidiChannel.Clamp(r.Int(1));
                presets.midiNote = FR::kKey.Clamp(r.Int(2));
                presets.midiTrigger = kPresetTrigger.Clamp(r.Int(3));
            }
        } else if (float* detector = DetectorField(key)) {
            if (number)
                *detector = v;
        } else {
            return false;
        }
        return true;
    }

    float* DetectorField(std::string_view key)
    {
        if (key == "DETECTOR_EQFREQ")
            return &a->detectorEqFreq;
        if (key == "DETECTOR_EQRES")
            return &a->detectorEqRes;
        if (key == "DETECTOR_ATTACK")
            return &a->detectorAttack;
        if (key == "DETECTOR_RELEASE")
            return &a->detectorRelease;
        if (key == "DETECTOR_THRESHOLD")
            return &a->detectorThreshold;
        if (key == "DETECTOR_LEVEL")
            return &a->detectorLevel;
        if (key == "DETECTOR_GAIN")
            return &a->detectorGain;
        return nullptr;
    }

    bool Master()
    {
        std::string_view key = r.Key();
        if (key == "MASTER_MIX_EVENTS") {
            int32_t i = r.Int(1);
            // An index without a master parameter drops the record, yet returns true because the
            // key is known.
            if (i < 0 || (size_t)i >= a->masterParams.size())
                return true;
            CParamEvent* p = a->masterParams[(size_t)i];
            std::vector<CEventPoint*>& list = p->songEvents.MutableHeldOff();
            // A parameter may have its minimum above its maximum, so the bounds are sorted before
            // they are used.
            float lo = std::fmin(p->minimum, p->maximum), hi = std::fmax(p->minimum, p->maximum);
            // Field 1 is the index and the time and value pairs start at field 2. With 7 fields
            // the pairs at 2 and 4 are read and the lone field 6 is dropped.
            for (size_t f = 2; f + 1 < r.Count(); f += 2) {
                float t, x;
                // A bad pair is skipped alone; the pairs after it are still read.
                if (!r.Float(f, t) || !r.Float(f + 1, x) || !FR::kTime.Holds(t))
                    continue;
                // With equal bounds there is no range to hold to, and clamping would turn each
                // value into the same number.
                if (lo < hi)
                    x = x < lo ? lo : (x > hi ? hi : x);
                list.push_back(new CEventPoint(t, x)); // put in time order when the song is read
            }
            return true;
        }
        // Slot numbers count from 1 in the file and from 0 in the arrays; 0 here means that the
        // key is not this one.
        if (int n = key == "MASTER_INSERT1_PLUGIN" ? 1 : key == "MASTER_INSERT2_PLUGIN" ? 2 : 0) {
            LoadSlot(a->masterInserts[n - 1], g_keptMasterInserts[n - 1]);
            return true;
        }
        if (int n = key == "MASTER_INSERT1_ON" ? 1 : key == "MASTER_INSERT2_ON" ? 2 : 0) {
            float v;
            if (r.Float(1, v))
                a->masterInsertOn[n - 1] = FR::kSwitch.Clamp(v);
            return true;
        }
        if (int n = SlotOf(key, "MASTER_INSERT_EVENT_PARAM_", 2)) {
            ReadIndexList(a->masterInserts[n - 1], g_keptMasterInserts[n - 1]);
            return true;
        }
        // Only a START record opens a block. With anything else in field 1 the record stays
        // unclaimed.
        if (int n = SlotOf(key, "MASTER_INSERT_PRESET_", 2); n && r.Field(1) == "START") {
            ReadPresetBlock(a->masterInserts[n - 1], g_keptMasterInserts[n - 1]);
            return true;
        }
        if (int n = SlotOf(key, "MASTER_INSERT_PARAM_EVENTS_", 2); n && r.Field(1) == "START") {
            ReadEventBlock(a->masterInserts[n - 1], g_keptMasterInserts[n - 1]);
            return true;
        }
        return false;
    }

    bool Send()
    {
        std::string_view key = r.Key();
        // Limited by the kept slots as well as by the engine's sends. With two sends, EFFECT_3
        // yields slot 0 and is not taken.
        int count = (int)std::min<size_t>(4, a->sendEffects.size());
        if (int n = SlotOf(key, "EFFECT_", count)) {
            LoadSlot(a->sendEffects[(size_t)n - 1], g_keptSends[n - 1]);
            return true;
        }
        if (int n = SlotOf(key, "EFFECT_EVENT_PARAM_", count)) {
            ReadIndexList(a->sendEffects[(size_t)n - 1], g_keptSends[n - 1]);
            return true;
        }
        if (int n = SlotOf(key, "EFFECT_PRESET_", count); n && r.Field(1) == "START") {
            ReadPresetBlock(a->sendEffects[(size_t)n - 1], g_keptSends[n - 1]);
            return true;
        }
        if (int n = SlotOf(key, "EFFECT_PARAM_EVENTS_", count); n && r.Field(1) == "START") {
            ReadEventBlock(a->sendEffects[(size_t)n - 1], g_keptSends[n - 1]);
            return true;
        }
        return false;
    }

    // Must come before the slot's other records, which go to the plug-in or to the kept blocks
    // depending on whether this load succeeded. What an earlier record left for the slot is
    // forgotten first.
    void LoadSlot(CPlugin* p, KeptSlot& kept)
    {
        if (!p)
            return;
        kept = KeptSlot();
        if (!LoadDocumentPlugin(p, r.TextFrom(1).c_str(), kPluginKindEffect))
            kept.path = p->path;
    }

    // Parameters the plug-in does not have stay as placeholders that are never sent.
    void ReadIndexList(CPlugin* p, KeptSlot& kept)
    {
        // The line is stored as read, with its line end put back, so that the next save can write
        // it out unchanged.
        if (p && !p->effect && KeptFor(p, kept)) {
            kept.blocks += r.Line() + "\n";
            return;
        }
        if (!p || !p->effect)
            return;
        std::vector<CParamEvent*> list;
        for (size_t i = 1; i < r.Count(); ++i) {
            CParamEvent* e = new CParamEvent;
            e->index = r.Int(i);
            e->target = CParamEvent::kTargetPlugin;
            // The plug-in is asked only about indices it has; the others keep their index and the
            // defaults of a new CParamEvent.
            if (e->index >= 0 && e->index < p->effect->numParams) {
                // Far larger than the few characters the VST interface grants a parameter name,
                // because plug-ins are known to write more. The last byte is then set to zero in
                // case the name came back without an end.
                char text[256] = {};
                p->Dispatch(effGetParamName, e->index, 0, text, 0.0f);
                text[sizeof text - 1] = 0;
                CopyText(e->name, text);
                float v = p->effect->getParameter(p->effect, e->index);
                // A plug-in may return NaN or infinity; 0 takes its place so that it does not
                // enter the song.
                e->value = std::isfinite(v) ? v : 0.0f;
            }
            list.push_back(e);
        }
        p->params.Assign(list);
    }

    // A wrapper without its plug-in keeps the block as read.
    void ReadPresetBlock(CPlugin* p, KeptSlot& kept)
    {
        // Each of the three branches has to consume the block, or its contents would be taken for
        // song records.
        if (p && p->effect)
            p->ReadPresetBlock(r.Stream());
        else if (p && KeptFor(p, kept))
            kept.blocks += r.CaptureBlock("PRESET");
        else
            r.SkipBlock("PRESET");
    }

    void ReadEventBlock(CPlugin* p, KeptSlot& kept)
    {
        // A loaded plug-in needs its index list read before this, as the events refer to the
        // parameters that list created.
        if (p && p->effect)
            ReadParamEvents(p, r);
        else if (p && KeptFor(p, kept))
            kept.blocks += r.CaptureBlock("PARAM_EVENTS");
        else
            r.SkipBlock("PARAM_EVENTS");
    }

    bool Strip()
    {
        if (!r.KeyIs("PLUGIN"))
            return false;
        if (r.Field(1) == "END")
            return true; // a stray end: nothing open
        // The whole block is skipped, since its inner records would otherwise be offered to the
        // handlers as song records. The count feeds the message at the end of ReadProject.
        if (a->instruments.size() >= (size_t)kMaxStrips) {
            r.SkipBlock("PLUGIN");
            ++leftOut;
            return true;
        }
        // The file's presets are the strip's presets.
        CInstrument* s = g_host->NewStrip(0);
        if (!s) {
            r.SkipBlock("PLUGIN");
            return true;
        }
        // A strip whose plug-in does not load is read whole all the same (PluginMissing).
        LoadDocumentPlugin(s->plugin, r.TextFrom(1).c_str(), kPluginKindInstrument);
        // The strip is in the engine's list before the host hears of it, as StripAdded expects,
        // and its own records are read last.
        a->instruments.push_back(s);
        g_host->StripAdded(s);
        s->Read(r.Stream());
        return true;
    }

  public:
    // Strips beyond the console's capacity, not read.
    int leftOut = 0;

  private:
    CAudio* a;
    CRecordReader& r;
    ProjectPresets& presets;
};

} // namespace

// The caller takes the strip over: once in the engine's list, it is deleted by ClearSong.
CInstrument* CProjectHostDefaults::NewStrip(int32_t presetSlots)
{
    return new CInstrument(presetSlots);
}

ProjectPresets& CProjectHostDefaults::Presets()
{
    return g_presets;
}

void CProjectHostDefaults::SetMasterLevel(float level)
{
    if (CAudio* a = GetAudio())
        a->masterLevel = level;
}

void CProjectHostDefaults::SetCrossfade(float value)
{
    if (CAudio* a = GetAudio())
        a->crossfade = value;
}

// Takes the strips out and empties the master events. With unloadEffects false the sends, the
// master inserts and their kept blocks stay as they are.
void CProjectHostDefaults::ClearSong(bool unloadEffects)
{
    CAudio* a = GetAudio();
    if (!a)
        return;
    CRenderHoldOff hold(a);
    std::vector<CInstrument*> strips;
    // The engine's list is empty before the first strip is taken down, so nothing called from the
    // loop finds a half-removed strip in it.
    strips.swap(a->instruments);
    for (CInstrument* s : strips) {
        // The shell is told while the strip is still whole; its plug-ins are unloaded next and the
        // strip is deleted last.
        GetHostShell()->StripRemoved(s);
        s->plugin->Unload();
        for (CPlugin* p : s->inserts)
            if (p)
                p->Unload();
        delete s;
    }
    // The parameters themselves stay, because project files refer to them by position; only their
    // song events go.
    for (CParamEvent* p : a->masterParams)
        if (!p->songEvents.empty())
            p->songEvents.Clear();
    if (unloadEffects) {
        for (CPlugin* p : a->sendEffects) {
            p->Unload();
            p->path[0] = 0;
        }
        for (CPlugin* p : a->masterInserts) {
            p->Unload();
            p->path[0] = 0;
        }
        // The paths were just emptied, so no kept block could match its wrapper any more.
        ClearKept();
    }
}

IProjectHost* SetProjectHost(IProjectHost* host)
{
    IProjectHost* previous = g_host;
    g_host = host ? host : &g_defaultHost;
    return previous;
}

IProjectHost* GetProjectHost()
{
    return g_host;
}

// After this, a wrapper still lacking its plug-in is left out of the next save, path included.
void ForgetKeptProjectBlocks()
{
    ClearKept();
}

// Finds the slot by the wrapper's address, so a strip's own plug-in or insert gives false.
bool IsKeptProjectSlot(const CPlugin* p)
{
    CAudio* a = GetAudio();
    if (!a || !p)
        return false;
    for (size_t n = 0; n < 4 && n < a->sendEffects.size(); ++n)
        if (a->sendEffects[n] == p)
            return KeptFor(p, g_keptSends[n]) != nullptr;
    for (int n = 0; n < 2; ++n)
        if (a->masterInserts[n] == p)
            return KeptFor(p, g_keptMasterInserts[n]) != nullptr;
    return false;
}

// Without an engine, or for a send the engine does not have, the kept slot is dropped too.
void ForgetUnusedKeptSlots()
{
    CAudio* a = GetAudio();
    for (size_t n = 0; n < 4; ++n)
        if (!a || n >= a->sendEffects.size() || !KeptFor(a->sendEffects[n], g_keptSends[n]))
            g_keptSends[n] = KeptSlot();
    for (int n = 0; n < 2; ++n)
        if (!a || !KeptFor(a->masterInserts[n], g_keptMasterInserts[n]))
            g_keptMasterInserts[n] = KeptSlot();
}

const char* CurrentProjectPath()
{
    return g_currentPath;
}

void SetCurrentProjectPath(const char* path)
{
    // Null empties the path.
    CopyText(g_currentPath, path ? path : "");
}

// Sends and master inserts are written only if their plug-in is loaded or their blocks are kept.
// The song settings come first, then the master section, the strips, the sends and the closing
// record.
bool WriteProject(FILE* out)
{
    CAudio* a = GetAudio();
    if (!out || !a)
        return false;
    // No render hold-off: the lists walked here belong to this (the GUI) thread, the audio thread
    // only logs recorded moves apart from them, and a plug-in hands its chunk while it plays.
    const ProjectPresets& presets = g_host->Presets();
    CRecordWriter w(out);
    // The version, and the announcement of the closing record.
    w.Text("VERSION", (std::string(kVersion) + ";" + kFileKey).c_str());
    TextFloat(w, "TEMPO", a->tempo);
    TextFloat(w, "MASTER_LEVEL", a->masterLevel);
    w.Int("PLAYLIST_STEP_NUMBER", a->songLength);
    TextFloat(w, "SONG_MODE", a->songMode);
    TextFloat(w, "SYNCHRO_ON", a->synchroAll);
    TextFloat(w, "LOOP_ON", a->loopOn);
    w.Int("LOOP_START", a->loopStart);
    w.Int("LOOP_END", a->loopEnd);
    TextFloat(w, "CROSSFADE", a->crossfade);
    TextFloat(w, "PRESET_SELECTED", presets.selected);
    w.Begin("PRESET_MIDI");
    w.AddInt(presets.midiChannel);
    w.AddInt(presets.midiNote);
    w.AddInt(presets.midiTrigger);
    w.End();
    TextFloat(w, "DETECTOR_EQFREQ", a->detectorEqFreq);
    TextFloat(w, "DETECTOR_EQRES", a->detectorEqRes);
    TextFloat(w, "DETECTOR_ATTACK", a->detectorAttack);
    TextFloat(w, "DETECTOR_RELEASE", a->detectorRelease);
    TextFloat(w, "DETECTOR_THRESHOLD", a->detectorThreshold);
    TextFloat(w, "DETECTOR_LEVEL", a->detectorLevel);
    TextFloat(w, "DETECTOR_GAIN", a->detectorGain);
    for (int n = 1; n <= 2; ++n) {
        CPlugin* p = a->masterInserts[n - 1];
        const KeptSlot* kept = KeptFor(p, g_keptMasterInserts[n - 1]);
        if (!p || (!p->effect && !kept))
            continue;
        char key[64];
        std::snprintf(key, sizeof key, "MASTER_INSERT%d_PLUGIN", n);
        w.Text(key, p->path);
        std::snprintf(key, sizeof key, "MASTER_INSERT%d_ON", n);
        w.Float4(key, a->masterInsertOn[n - 1]);
        // Path and switch come from the present state, the rest goes back as it was read. Nothing
        // can be asked of a plug-in that is not there.
        if (kept) {
            w.Raw(kept->blocks.data(), kept->blocks.size());
            continue;
        }
        char presetKey[64], eventsKey[64];
        std::snprintf(presetKey, sizeof presetKey, "MASTER_INSERT_PRESET_%d", n);
        std::snprintf(eventsKey, sizeof eventsKey, "MASTER_INSERT_PARAM_EVENTS_%d", n);
        char listKey[64];
        std::snprintf(listKey, sizeof listKey, "MASTER_INSERT_EVENT_PARAM_%d", n);
        WriteWrapperBlocks(w, p, listKey, presetKey, eventsKey);
    }
    for (size_t i = 0; i < a->masterParams.size(); ++i) {
        const CParamEvent* p = a->masterParams[i];
        if (p->songEvents.empty())
            continue;
        w.Begin("MASTER_MIX_EVENTS");
        // The position in masterParams is the parameter's only name in the file, so reordering
        // that list would send stored events to other parameters.
        w.AddInt((int32_t)i);
        for (const CEventPoint* e : p->songEvents) {
            w.AddFloat4(e->time);
            w.AddFloat4(e->value);
        }
        w.End();
    }
    for (CInstrument* s : a->instruments) {
        s->Write(out, true);
        // Closes the strip's block; SkipBlock relies on this record when a strip cannot be taken
        // in.
        w.Text("PLUGIN", "END");
    }
    for (size_t n = 1; n <= 4 && n <= a->sendEffects.size(); ++n) {
        CPlugin* p = a->sendEffects[n - 1];
        const KeptSlot* kept = KeptFor(p, g_keptSends[n - 1]);
        if (!p || (!p->effect && !kept))
            continue;
        char key[64], presetKey[64], eventsKey[64];
        std::snprintf(key, sizeof key, "EFFECT_%d", (int)n);
        w.Text(key, p->path);
        if (kept) {
            w.Raw(kept->blocks.data(), kept->blocks.size());
            continue;
        }
        std::snprintf(presetKey, sizeof presetKey, "EFFECT_PRESET_%d", (int)n);
        std::snprintf(eventsKey, sizeof eventsKey, "EFFECT_PARAM_EVENTS_%d", (int)n);
        char listKey[64];
        std::snprintf(listKey, sizeof listKey, "EFFECT_EVENT_PARAM_%d", (int)n);
        WriteWrapperBlocks(w, p, listKey, presetKey, eventsKey);
    }
    WriteFileEnd(w);
    return w.Ok();
}

bool LooksLikeProject(FILE* in)
{
    // One of the first eight records names the version or the tempo with a number.
    bool found = false;
    int records = 0;
    PeekRecords(in, [&](CRecordReader& r) {
        // Returning false asks for the next record. One without a value is passed over and does
        // not count towards the eight.
        if (r.Count() < 2)
            return false;
        std::string_view value = r.Field(1);
        // The value must start with a digit: 1.5 passes, while a word or an empty field does not.
        found = (r.KeyIs("VERSION") || r.KeyIs("TEMPO")) && !value.empty() && value[0] >= '0' && value[0] <= '9';
        return found || ++records >= 8;
    });
    return found;
}

bool ReadProject(FILE* in)
{
    CAudio* a = GetAudio();
    if (!in || !a)
        return false;
    int leftOut = 0;
    {
        // The hold ends with this block, before the host is told and before a message box that may
        // wait for the user.
        CRenderHoldOff hold(a);
        // A file without a VERSION record thus reads as version 0 and not as that of the song
        // before.
        a->fileVersion = 0.0f;
        ClearKept();
        CRecordReader r(in);
        ProjectPresets& presets = g_host->Presets();
        CProjectReader reader(a, r, presets);
        reader.Run();
        leftOut = reader.leftOut;
        // The lists read in file order, in time order now; the strips did theirs.
        OrderParamEventLists(a->masterParams);
        for (CPlugin* p : a->sendEffects)
            OrderParamEventLists(p);
        for (CPlugin* p : a->masterInserts)
            OrderParamEventLists(p);
        for (CInstrument* s : a->instruments)
            for (int32_t b = 0; b < 3; ++b)
                s->UpdateEqBand(b);
        a->followPlaying = 1.0f;
        a->autoScroll = 1.0f;
        // Stays 0 when the song has no strips.
        presets.maximum = 0;
        // The slots of the first strip.
        const CInstrument* first = a->instruments.empty() ? nullptr : a->instruments.front();
        if (first) {
            int32_t count = (int32_t)first->presets.size();
            presets.slots = count;
            presets.maximum = count;
            // With 8 slots a stored 12 becomes 7 and a stored -3 becomes 0. With no slots both
            // steps give -1, meaning no preset.
            if (presets.selected >= (float)(count - 1))
                presets.selected = (float)(count - 1);
            if (presets.selected < 0.0f)
                presets.selected = count > 0 ? 0.0f : (float)(count - 1);
        }
        // Previous and selected agree after a load, so the strips count as already showing the
        // selected preset.
        presets.previous = (int32_t)presets.selected;
        a->songStep = 0;
    }
    g_host->ProjectLoaded();
    if (leftOut > 0) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "This song holds more strips than the %d a console can hold: %d strip%s after the %dth %s left "
                      "out.\n\nSaving the song now would lose %s.",
                      kMaxStrips, leftOut, leftOut == 1 ? "" : "s", kMaxStrips, leftOut == 1 ? "was" : "were",
                      leftOut == 1 ? "it" : "them");
        GetHostShell()->ShowMessage(text, "KovaStudio");
    }
    // Only a stream error counts as failure. Strips left out, plug-ins that did not load and
    // unknown records still give true.
    return !std::ferror(in);
}
