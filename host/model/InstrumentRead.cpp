// Reading the instrument block, pattern blocks, parameter-event blocks and drum-pattern text.
// Every value from a file is checked before it indexes, divides or reaches a plug-in; the readers
// run while the render is held off, so they build their lists in place.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "common/BoundedText.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "host/model/RecordIO.h"

namespace FR = FieldRanges;

namespace {

// Counts the key as field 0, so fields 1 to 4 must be present; ReadAssignment reads field 5 when
// Count() is 6 or more.
constexpr size_t kAssignmentFields = 5; // key and four values; the fifth value is optional

constexpr auto NoteStart = [](const CNote& n) { return n.start; };
constexpr auto PointTime = [](const CEventPoint& e) { return e.time; };

// Appends the (time, value) pairs from field `from` on to list in file order (the reading puts
// the list in time order when it ends: OrderReadLists); pairs with a time or value that is not
// finite, or a time outside the step range, are skipped. Values are kept inside the parameter's
// range.
void ReadPoints(const CRecordReader& r, size_t from, const CParamEvent* param, CSwapList<CEventPoint>& list)
{
    std::vector<CEventPoint*>& v = list.MutableHeldOff();
    // A parameter may have its minimum above its maximum, so the bounds are sorted first: minimum
    // 1 and maximum 0 give lo 0 and hi 1, and the clamp below still works.
    float lo = std::fmin(param->minimum, param->maximum);
    float hi = std::fmax(param->minimum, param->maximum);
    // Needs both fields of a pair, so a time without a value at the end of the record is dropped.
    // With from 2 and seven fields, the pairs are 2/3 and 4/5, and field 6 is ignored.
    for (size_t i = from; i + 1 < r.Count(); i += 2) {
        float t, x;
        if (!r.Float(i, t) || !r.Float(i + 1, x) || !FR::kTime.Holds(t))
            continue;
        // Equal bounds describe no usable range, so in that case the value is stored as the file
        // gives it instead of being forced to one number.
        if (lo < hi)
            x = x < lo ? lo : (x > hi ? hi : x);
        v.push_back(new CEventPoint(t, x));
    }
}

void OrderPoints(CSwapList<CEventPoint>& list)
{
    OrderByTime(list.MutableHeldOff(), PointTime);
}

void OrderNotes(CPattern* p)
{
    if (p)
        OrderByTime(p->notes.MutableHeldOff(), NoteStart);
}

void OrderParam(CParamEvent* p)
{
    OrderPoints(p->songEvents);
    for (auto& list : p->patternEvents)
        OrderPoints(list);
}

void OrderParams(const std::vector<CParamEvent*>& params)
{
    for (CParamEvent* p : params)
        OrderParam(p);
}

// Every list a reading of the strip's patterns appends to.
void OrderPatternLists(CInstrument* s)
{
    // Needs the strip's plug-in wrapper to exist, though no effect has to be loaded in it:
    // placeholders in its parameter list carry points that need ordering as well.
    for (CPattern* p : s->patterns)
        OrderNotes(p);
    OrderParams(s->mixParams);
    OrderParams(s->midiParams);
    OrderParams(s->plugin->params.Items());
}

// Every list a reading of the strip's block appends to, its presets' included.
void OrderReadLists(CInstrument* s)
{
    OrderPatternLists(s);
    for (CPlugin* insert : s->inserts)
        if (insert)
            OrderParams(insert->params.Items());
    // A preset holds patterns and parameter lists of its own, which PresetRecord fills by
    // appending, so they need the same ordering as those of the strip.
    for (CPreset* p : s->presets) {
        for (CPattern* pattern : p->patterns)
            OrderNotes(pattern);
        OrderParams(p->mixParams);
        OrderParams(p->midiParams);
        OrderParams(p->pluginParams);
    }
}

void ClearPoints(CSwapList<CEventPoint>& list)
{
    if (!list.empty())
        list.Clear();
}

// Notes from groups of (start, key, length, velocity), appended in file order like points; notes
// outside the ranges are skipped.
void ReadNotes(const CRecordReader& r, size_t from, CPattern* pattern)
{
    std::vector<CNote*>& v = pattern->notes.MutableHeldOff();
    // Takes complete groups of four. With from 4 and eleven fields, the group at 4 to 7 is read,
    // while the next would need field 11, so fields 8 to 10 are dropped. A group outside the
    // ranges is skipped without ending the loop.
    for (size_t i = from; i + 3 < r.Count(); i += 4) {
        float start, length;
        int32_t key = r.Int(i + 1);
        int32_t velocity = r.Int(i + 3);
        if (!r.Float(i, start) || !r.Float(i + 2, length) || !FR::kTime.Holds(start) || !FR::kTime.Holds(length) ||
            !FR::kKey.Holds((float)key) || !FR::kVelocity.Holds((float)velocity))
            continue;
        v.push_back(new CNote(start, length, key, velocity));
    }
}

// Texts of a plug-in parameter, asked only for an index the plug-in has.
bool ParamIndexValid(const CPlugin* plugin, int32_t index)
{
    return plugin && plugin->effect && index >= 0 && index < plugin->effect->numParams;
}

void AskParamText(CPlugin* plugin, VstInt32 opcode, int32_t index, char (&out)[256])
{
    // The plug-in writes its text without being told a size, so it gets a zeroed local buffer and
    // not the parameter's own field. The last byte is then set to zero, so that the copy finds an
    // end even when the plug-in filled the whole buffer.
    char buf[256] = {};
    plugin->Dispatch(opcode, index, 0, buf, 0.0f);
    buf[sizeof buf - 1] = 0;
    CopyText(out, buf);
}

void FillParamTexts(CPlugin* plugin, CParamEvent* e)
{
    // For a placeholder, or while no effect is loaded, the texts stay as they are.
    // SelectStripPlugin calls this again for the kept parameters once a plug-in has taken the
    // slot.
    if (!ParamIndexValid(plugin, e->index))
        return;
    AskParamText(plugin, effGetParamName, e->index, e->name);
    AskParamText(plugin, effGetParamLabel, e->index, e->label);
    AskParamText(plugin, effGetParamDisplay, e->index, e->display);
}

// The parameter list of an EVENT_PLUGIN_PARAM record: an index the plug-in does not have stays
// as a placeholder that is never sent (positions in the event blocks refer to this list).
std::vector<CParamEvent*> ReadParamIndexList(const CRecordReader& r, CPlugin* plugin)
{
    std::vector<CParamEvent*> list;
    // Each field gives exactly one entry, because event records name parameters by position in
    // this list. With ten parameters, the fields 5, 900 and 7 give three entries with a
    // placeholder in the middle, so position 2 still means parameter 7. Dropping bad indexes would
    // shift the automation onto other parameters.
    for (size_t i = 1; i < r.Count(); ++i) {
        CParamEvent* e = new CParamEvent;
        e->index = r.Int(i);
        e->target = CParamEvent::kTargetPlugin;
        if (ParamIndexValid(plugin, e->index)) {
            FillParamTexts(plugin, e);
            // The value comes from the plug-in, so it is tested like a value from the file: NaN or
            // infinity is stored as 0.
            float v = plugin->effect->getParameter(plugin->effect, e->index);
            e->value = std::isfinite(v) ? v : 0.0f;
        }
        list.push_back(e);
    }
    return list;
}

// Old-form target of a strip assignment key; -1 for keys that are not assignments.
int32_t OldFormTarget(std::string_view key)
{
    // Both directions of a key give the same target. The direction is taken later from the end of
    // the key, in AppendAssignment.
    if (key == "PRESET_SOUND_PARAM_HORZ" || key == "PRESET_SOUND_PARAM_VERT")
        return CParamEvent::kTargetPlugin;
    if (key == "PRESET_SOUND_MIX_PARAM_HORZ" || key == "PRESET_SOUND_MIX_PARAM_VERT")
        return CParamEvent::kTargetMix;
    if (key == "PRESET_SOUND_INSERT1_PARAM_HORZ" || key == "PRESET_SOUND_INSERT1_PARAM_VERT")
        return CParamEvent::kTargetInsert1;
    if (key == "PRESET_SOUND_INSERT2_PARAM_HORZ" || key == "PRESET_SOUND_INSERT2_PARAM_VERT")
        return CParamEvent::kTargetInsert2;
    return -1;
}

bool EndsWith(std::string_view s, std::string_view tail)
{
    // The length test comes first because the subtraction is unsigned: with a key shorter than the
    // tail it would wrap round to a huge position.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A ball assignment record; null when it is malformed or names no parameter.
CParamEvent* ReadAssignment(const CRecordReader& r, CInstrument* strip, bool newForm, int32_t oldTarget)
{
    if (r.Count() < kAssignmentFields)
        return nullptr;
    // The new form stores the target in field 1 and the index in field 2. The old form has its
    // target in the key and its index in field 1, and its field 2 is not read. Both keep the range
    // in fields 3 and 4.
    int32_t target = newForm ? r.Int(1) : oldTarget;
    int32_t index = newForm ? r.Int(2) : r.Int(1);
    float minimum, maximum;
    // In the new form the target is a free number from the file, so it is limited to the known
    // targets here, before anything is allocated.
    if (target < CParamEvent::kTargetPlugin || target > CParamEvent::kTargetInsert2 || !r.Float(3, minimum) ||
        !r.Float(4, maximum))
        return nullptr;
    // A mix index must be in range before InitMixParam gets it. Indexes for the plug-in and the
    // inserts pass unchecked here; for the strip's plug-in, FillParamTexts tests the index before
    // asking.
    if (target == CParamEvent::kTargetMix && !FR::kMixParam.Holds((float)index))
        return nullptr;
    CParamEvent* e = new CParamEvent;
    if (target == CParamEvent::kTargetMix) {
        e->InitMixParam(index, false);
        AppendText(e->name, " (MIX)");
    } else {
        e->index = index;
    }
    // Set after InitMixParam, so that the target and range from the record are the ones that stay
    // for a mix parameter.
    e->target = target;
    e->minimum = minimum;
    e->maximum = maximum;
    float value;
    // Without a readable sixth field the parameter keeps the value it was set up with; the
    // assignment is still accepted.
    if (r.Count() > kAssignmentFields && r.Float(5, value))
        e->value = value;
    if (target == CParamEvent::kTargetPlugin)
        FillParamTexts(strip->plugin, e);
    return e;
}

void AppendAssignment(CBall* ball, CParamEvent* e, std::string_view key)
{
    if (!e)
        return;
    // The callers pass keys that end in "_HORZ" or "_VERT", so whatever is not horizontal goes to
    // the vertical list. A new key with another ending would land there too.
    if (EndsWith(key, "_HORZ"))
        ball->horizontalParams.MutableHeldOff().push_back(e);
    else
        ball->verticalParams.MutableHeldOff().push_back(e);
}

CBall* ReadBall(const CRecordReader& r)
{
    float x, y;
    // A missing or unreadable coordinate refuses the whole ball, whereas readable values outside
    // the range are pulled to its edge below.
    if (r.Count() < 4 || !r.Float(1, x) || !r.Float(2, y))
        return nullptr;
    CBall* b = new CBall;
    b->x = FR::kBallXY.Clamp(x);
    b->y = FR::kBallXY.Clamp(y);
    b->randomRate = (float)FR::kBallRate.Clamp(r.Int(3));
    return b;
}

void ReadBallMidi(const CRecordReader& r, CBall* b)
{
    // The ball is null when a MIDI record comes before any ball of its strip or preset; the record
    // is then ignored.
    if (!b || r.Count() < 4)
        return;
    b->midiChannel = FR::kMidiChannel.Clamp(r.Int(1));
    b->horizontalCc = FR::kController.Clamp(r.Int(2));
    b->verticalCc = FR::kController.Clamp(r.Int(3));
}

void TopUpBalls(std::vector<CBall*>& balls)
{
    // Fills up to the fixed count with default balls and leaves a longer list as it is. Read calls
    // it for the strip and for each preset, so a block without ball records still ends with a full
    // set.
    while (balls.size() < kBallsAfterReading)
        balls.push_back(new CBall);
}

// The values that one record stores into the strip or (with the "PRESET_" key) into a preset.
struct SingleFloat {
    // One row serves two records: the strip's key and the preset's key share a range and differ in
    // the object written. The accessors return the address of the field, so the readers need no
    // branch per field. A null presetKey means that the preset has no record of this kind in the
    // table.
    const char* stripKey;
    const char* presetKey;
    CFieldRange range;
    float* (*strip)(CInstrument&);
    float* (*preset)(CPreset&);
};

// The lambdas capture nothing, so they convert to the plain function pointers of SingleFloat. The
// argument is pasted after the dot, which lets it name an array element such as insertOn[0].
#define KOVA_S(field) [](CInstrument& s) -> float* { return &s.field; }
#define KOVA_P(field) [](CPreset& p) -> float* { return &p.field; }
// To add a float setting, add a row here: Single and PresetRecord both search this table.
// KEYBOARDON has no preset side because PresetRecord reads that switch as an integer under its own
// key.
const SingleFloat kSingleFloats[] = {
    {"LEVEL", "PRESET_LEVEL", FR::kLevel, KOVA_S(level), KOVA_P(level)},
    {"PAN", "PRESET_PAN", FR::kPan, KOVA_S(pan), KOVA_P(pan)},
    {"MUTE", "PRESET_MUTE", FR::kSwitch, KOVA_S(mute), KOVA_P(mute)},
    {"CROSSFADEA", "PRESET_CROSSFADEA", FR::kSwitch, KOVA_S(crossfadeA), KOVA_P(crossfadeA)},
    {"CROSSFADEB", "PRESET_CROSSFADEB", FR::kSwitch, KOVA_S(crossfadeB), KOVA_P(crossfadeB)},
    {"SYNCHRO_INST", "PRESET_SYNCHRO", FR::kSwitch, KOVA_S(synchro), KOVA_P(synchro)},
    {"KEYBOARDON", nullptr, FR::kSwitch, KOVA_S(keyboardOn), nullptr},
    {"ARPEG_ON", "PRESET_ARPEG_ON", FR::kSwitch, KOVA_S(arpOn), KOVA_P(arpOn)},
    {"ARPEG_MODE", "PRESET_ARPEG_MODE", FR::kArpMode, KOVA_S(arpMode), KOVA_P(arpMode)},
    {"ARPEG_HOLE", "PRESET_ARPEG_HOLE", FR::kArpHole, KOVA_S(arpHole), KOVA_P(arpHole)},
    {"ARPEG_EXT", "PRESET_ARPEG_EXT", FR::kArpExt, KOVA_S(arpExt), KOVA_P(arpExt)},
    {"ARPEG_EXTMODE", "PRESET_ARPEG_EXTMODE", FR::kArpExtMode, KOVA_S(arpExtMode), KOVA_P(arpExtMode)},
    {"ARPEG_VELOCITY", "PRESET_ARPEG_VELOCITY", FR::kArpVelocity, KOVA_S(arpVelocity), KOVA_P(arpVelocity)},
    {"ARPEG_INTERVAL", "PRESET_ARPEG_INTERVAL", FR::kArpInterval, KOVA_S(arpInterval), KOVA_P(arpInterval)},
    {"ARPEG_GATETIME", "PRESET_ARPEG_GATETIME", FR::kArpGateTime, KOVA_S(arpGateTime), KOVA_P(arpGateTime)},
    {"ARPEG_TEMPO", "PRESET_ARPEG_TEMPO", FR::kArpTempo, KOVA_S(arpTempo), KOVA_P(arpTempo)},
    {"INSERT1_ON", "PRESET_INSERT1_ON", FR::kSwitch, KOVA_S(insertOn[0]), KOVA_P(insertOn[0])},
    {"INSERT2_ON", "PRESET_INSERT2_ON", FR::kSwitch, KOVA_S(insertOn[1]), KOVA_P(insertOn[1])},
    {"EFFECT1_ON", "PRESET_EFFECT1_ON", FR::kSwitch, KOVA_S(sendOn[0]), KOVA_P(sendOn[0])},
    {"EFFECT2_ON", "PRESET_EFFECT2_ON", FR::kSwitch, KOVA_S(sendOn[1]), KOVA_P(sendOn[1])},
    {"EFFECT3_ON", "PRESET_EFFECT3_ON", FR::kSwitch, KOVA_S(sendOn[2]), KOVA_P(sendOn[2])},
    {"EFFECT4_ON", "PRESET_EFFECT4_ON", FR::kSwitch, KOVA_S(sendOn[3]), KOVA_P(sendOn[3])},
    {"EFFECT1_LEVEL", "PRESET_EFFECT1_LEVEL", FR::kLevel, KOVA_S(sendLevel[0]), KOVA_P(sendLevel[0])},
    {"EFFECT2_LEVEL", "PRESET_EFFECT2_LEVEL", FR::kLevel, KOVA_S(sendLevel[1]), KOVA_P(sendLevel[1])},
    {"EFFECT3_LEVEL", "PRESET_EFFECT3_LEVEL", FR::kLevel, KOVA_S(sendLevel[2]), KOVA_P(sendLevel[2])},
    {"EFFECT4_LEVEL", "PRESET_EFFECT4_LEVEL", FR::kLevel, KOVA_S(sendLevel[3]), KOVA_P(sendLevel[3])},
    {"EQ_ON", "PRESET_EQ_ON", FR::kSwitch, KOVA_S(eqOn), KOVA_P(eqOn)},
    {"EQ1_RES", "PRESET_EQ1_RES", FR::kEqQ, KOVA_S(eqQ[0]), KOVA_P(eqQ[0])},
    {"EQ2_RES", "PRESET_EQ2_RES", FR::kEqQ, KOVA_S(eqQ[1]), KOVA_P(eqQ[1])},
    {"EQ3_RES", "PRESET_EQ3_RES", FR::kEqQ, KOVA_S(eqQ[2]), KOVA_P(eqQ[2])},
    {"EQ1_GAIN", "PRESET_EQ1_GAIN", FR::kEqGain, KOVA_S(eqGain[0]), KOVA_P(eqGain[0])},
    {"EQ2_GAIN", "PRESET_EQ2_GAIN", FR::kEqGain, KOVA_S(eqGain[1]), KOVA_P(eqGain[1])},
    {"EQ3_GAIN", "PRESET_EQ3_GAIN", FR::kEqGain, KOVA_S(eqGain[2]), KOVA_P(eqGain[2])},
};
// Kept apart from the other floats because the value from the file goes through EqFreqFromRecord,
// which can refuse it. Neither reader uses the range column of these rows.
const SingleFloat kEqFreqs[] = {
    {"EQ1_FREQ", "PRESET_EQ1_FREQ", FR::kEqFreq, KOVA_S(eqFreq[0]), KOVA_P(eqFreq[0])},
    {"EQ2_FREQ", "PRESET_EQ2_FREQ", FR::kEqFreq, KOVA_S(eqFreq[1]), KOVA_P(eqFreq[1])},
    {"EQ3_FREQ", "PRESET_EQ3_FREQ", FR::kEqFreq, KOVA_S(eqFreq[2]), KOVA_P(eqFreq[2])},
};
#undef KOVA_S
#undef KOVA_P

// Integer settings of the strip alone. The presets' integer records, such as the keyboard
// position, are handled one by one in PresetRecord.
struct SingleInt {
    const char* key;
    CFieldRange range;
    int32_t* (*field)(CInstrument&);
};
#define KOVA_I(field) [](CInstrument& s) -> int32_t* { return &s.field; }
const SingleInt kSingleInts[] = {
    {"ICONE", FR::kIcon, KOVA_I(iconIndex)},
    {"MIDIINCHANNEL", FR::kMidiChannel, KOVA_I(midiInChannel)},
    {"MIDIKEYFROM", FR::kKey, KOVA_I(midiKeyFrom)},
    {"MIDIKEYTO", FR::kKey, KOVA_I(midiKeyTo)},
    {"MIDIKEYTRANSPOSE", FR::kTranspose, KOVA_I(midiTranspose)},
    {"MIDIPITCH", FR::kSwitch, KOVA_I(midiPitchBend)},
    {"MIDIMODWHEEL", FR::kSwitch, KOVA_I(midiModWheel)},
    {"MIDIAFTERTOUCH", FR::kSwitch, KOVA_I(midiAfterTouch)},
    {"MIDIPROGRAMCHANGE", FR::kSwitch, KOVA_I(midiProgramChange)},
    {"KEYBOARD_POSITION", FR::kKeyboardPosition, KOVA_I(keyboardPosition)},
    {"STEPNUMBER", FR::kStepNumber, KOVA_I(stepNumber)},
};
#undef KOVA_I

// The plug-in parameter positions and patterns whose automation a block read filled.
using FilledPatternLists = std::vector<std::pair<size_t, int32_t>>;
void ReadPatternBlock(CInstrument* strip, CRecordReader& r, FilledPatternLists* filled);

// The reading state of one block.
class CBlockReader {
public:
    // Keeps references to the strip and the record reader, so both must outlive it. It is made for
    // one block: the current preset, the mix-event mask and the filled-list record all start empty
    // with it.
    CBlockReader(CInstrument* strip, CRecordReader& r, bool newForm, CPlugin* loaded)
        : s(strip), r(r), newForm(newForm), loaded(loaded)
    {
    }

    void Run()
    {
        // Reads until "PLUGIN END" or the end of the file. A PLUGIN record with any other text
        // names the instrument to load and does not end the block.
        while (r.Next()) {
            if (r.Count() < 2)
                continue;
            if (r.KeyIs("PLUGIN")) {
                if (r.Field(1) == "END")
                    return;
                LoadInstrument();
                continue;
            }
            // The order matters. PresetRecord accepts nearly every key that starts with "PRESET_",
            // so Special must first take PRESET_ADD and the PRESET_SOUND_ records. A record that
            // none of the three accepts may be followed by raw bytes, which must be stepped over
            // so that they are not split into lines as records.
            if (!Single() && !Special() && !PresetRecord())
                r.SkipRawOfCurrent();
        }
    }

private:
    // A plug-in that does not load leaves the strip's records to read as usual; its own records
    // are kept for it (PluginMissing).
    void LoadInstrument()
    {
        // Data kept for an earlier plug-in is dropped before the new one is loaded, so that its
        // bank or product name cannot be mixed with what this block brings.
        s->keptPlugin = CInstrument::KeptPlugin();
        // The exchange leaves loaded null, so the preloaded plug-in is used once. A second PLUGIN
        // record in the same block loads by the path it names.
        if (loaded)
            s->plugin->TakePlugin(*std::exchange(loaded, nullptr));
        else
            LoadDocumentPlugin(s->plugin, r.TextFrom(1).c_str(), kPluginKindInstrument);
    }

    // The automated parameters of the strip's plug-in; while it is missing they stay as
    // placeholders, so that the event blocks that name them by position are read and kept.
    bool PluginParamsReadable() const { return s->plugin->effect || s->PluginMissing(); }

    // Returns true as soon as the key is known, even when its value cannot be read. The field then
    // keeps what Reset gave it, and the record is not offered to the other handlers.
    bool Single()
    {
        std::string_view key = r.Key();
        for (const SingleInt& e : kSingleInts) {
            if (key == e.key) {
                *e.field(*s) = e.range.Clamp(r.Int(1));
                return true;
            }
        }
        for (const SingleFloat& e : kSingleFloats) {
            if (key == e.stripKey) {
                float v;
                if (r.Float(1, v))
                    *e.strip(*s) = e.range.Clamp(v);
                return true;
            }
        }
        for (const SingleFloat& e : kEqFreqs) {
            if (key == e.stripKey) {
                float v, x;
                // The result x is stored without a clamp, so EqFreqFromRecord decides alone
                // whether the record counts and what value it gives.
                if (r.Float(1, v) && EqFreqFromRecord(v, x))
                    *e.strip(*s) = x;
                return true;
            }
        }
        if (key == "PATTERNSELECTED") {
            // A pattern number out of range is ignored and not clamped, since the nearest pattern
            // would be an arbitrary choice. The earlier selection stays.
            int32_t p = r.Int(1);
            if (FR::kPattern.Holds((float)p))
                s->selectedPattern = p;
            return true;
        }
        return false;
    }

    bool Special()
    {
        std::string_view key = r.Key();
        if (key == "TITLE") {
            CopyText(s->title, r.TextFrom(1).c_str());
            s->UpdateTitleButton();
        } else if (key == "KEYBOARD_KEYS") {
            CHeldKeys& held = s->heldKeys;
            // Sends a note-off for each key held so far before the list is emptied, because
            // afterwards nothing would know which notes to end. The matching note-ons for the new
            // keys are queued at the end of Read, when the arpeggiator is on.
            for (int32_t i = 0; i < held.Count(); ++i)
                QueueMidiEvent(s->plugin, 0x80, (uint8_t)held.Keys()[i], 0, 0, true);
            held.Clear();
            for (size_t i = 1; i < r.Count(); ++i)
                held.Add(r.Int(i)); // keys outside 0..127 are refused
            held.Publish();
        } else if (key == "INSERT1_PLUGIN" || key == "INSERT2_PLUGIN") {
            int k = key == "INSERT1_PLUGIN" ? 0 : 1;
            CPlugin* insert = s->inserts[k];
            CInstrument::KeptInsert& kept = s->keptInserts[k];
            // Emptied before the load, so that blocks gathered for an earlier insert are not
            // joined to this one. The path is stored here only when the load fails.
            kept = CInstrument::KeptInsert();
            if (!LoadDocumentPlugin(insert, r.TextFrom(1).c_str(), kPluginKindEffect))
                kept.path = insert->path;
        } else if (key == "EVENT_PLUGIN_PARAM") {
            // When the parameters are not readable the record still counts as handled, and the
            // existing list stays.
            if (PluginParamsReadable())
                s->plugin->params.Assign(ReadParamIndexList(r, s->plugin));
        } else if (key == "INSERT1_EVENT_PARAM" || key == "INSERT2_EVENT_PARAM") {
            int k = key == "INSERT1_EVENT_PARAM" ? 0 : 1;
            CPlugin* insert = s->inserts[k];
            // A loaded insert gets a real parameter list. For a kept insert the record is stored
            // as text, in file order with the event and preset blocks captured further down.
            if (insert->effect)
                insert->params.Assign(ReadParamIndexList(r, insert));
            else if (s->InsertKept(k))
                s->keptInserts[k].blocks += r.Line() + "\n";
        } else if (key == "PRESET_SOUND_BALL") {
            auto& balls = s->balls.MutableHeldOff();
            if (balls.size() < kBallsAfterReading) {
                if (CBall* b = ReadBall(r))
                    balls.push_back(b);
            }
        } else if (key == "PRESET_SOUND_MIDI") {
            // The record carries no ball number, so it goes to the ball at the end of the list.
            // The assignment records below find their ball the same way.
            ReadBallMidi(r, LastBall());
        } else if (int32_t oldTarget = OldFormTarget(key); oldTarget >= 0) {
            if (CBall* b = LastBall())
                AppendAssignment(b, ReadAssignment(r, s, newForm, oldTarget), key);
        } else if (key == "PRESET_ADD") {
            // From here on PRESET_ records go to this preset until the next PRESET_ADD. The
            // strip's list holds the preset; current just points to it.
            current = new CPreset;
            s->presets.push_back(current);
        } else if (key == "PLAYLIST") {
            auto& list = s->playList.MutableHeldOff();
            // Takes triples of start, pattern and state. With eight fields the triples are 1 to 3
            // and 4 to 6, and field 7 is ignored. A negative start or an unknown pattern drops
            // that triple alone.
            for (size_t i = 1; i + 2 < r.Count(); i += 3) {
                int32_t start = r.Int(i), pattern = r.Int(i + 1), state = r.Int(i + 2);
                if (start >= 0 && FR::kPattern.Holds((float)pattern))
                    list.push_back(new CPlayListBlock(pattern, start, state));
            }
        } else if (key == "MIX_EVENTS") {
            int32_t i = r.Int(1);
            // The limit of 32 comes from mixEventsSeen, which has one bit per parameter: shifting
            // by 32 or more would be undefined. The record is then consumed without effect.
            if (i < 0 || i >= (int32_t)s->mixParams.size() || i >= 32)
                return true;
            CParamEvent* p = s->mixParams[(size_t)i];
            // The first record of a parameter in a block replaces its song events.
            if (!(mixEventsSeen & (1u << i))) {
                // For parameter 3 the mask gets the value 8. The first record finds that bit clear
                // and empties the list; later records for parameter 3 find it set and append, so
                // long automation can be spread over several records.
                mixEventsSeen |= 1u << i;
                ClearPoints(p->songEvents);
            }
            ReadPoints(r, 2, p, p->songEvents);
        } else if (r.Is("PATTERNS", "START")) {
            ReadPatternBlock(s, r, &filledPatternLists);
        } else if (r.Is("PLUGIN_PARAM_EVENTS", "START")) {
            // Notes that the file had song events for the missing plug-in. They are still read,
            // into the placeholders that EVENT_PLUGIN_PARAM made.
            if (s->PluginMissing())
                s->keptPlugin.events = true;
            ReadParamEvents(s->plugin, r);
        } else if (r.Is("INSERT_PARAM_EVENTS_1", "START") || r.Is("INSERT_PARAM_EVENTS_2", "START")) {
            int k = key == "INSERT_PARAM_EVENTS_1" ? 0 : 1;
            if (s->InsertKept(k))
                s->keptInserts[k].blocks += r.CaptureBlock("PARAM_EVENTS");
            else
                ReadParamEvents(s->inserts[k], r);
        } else if (key == "PLUGIN_PRESET" && s->PluginMissing()) {
            if (r.Field(1) == "START") {
                // This branch comes before the plain PLUGIN_PRESET branch and takes the record
                // while the plug-in is missing. The block is kept as text for OfferKeptBank.
                s->keptPlugin.bank = r.CaptureBlock("PRESET");
            } else {
                std::vector<uint8_t> bytes;
                std::string line = r.Line() + "\n";
                // Kept in the layout that OfferKeptBank takes apart: the header line, a newline,
                // then the raw bytes. The header holds the byte count, so the line end added after
                // the bytes is not taken for data. If the file ends too early nothing is stored.
                if (r.ReadRaw(r.Int(1), &bytes)) {
                    line.append(bytes.begin(), bytes.end());
                    s->keptPlugin.bank = line + "\r\n";
                }
            }
        } else if (key == "PLUGIN_PRESET") {
            if (r.Field(1) == "START")
                ReadBank(s->plugin);
            else
                ReadOldChunk();
            // Gives an open editor a turn to show the settings it has just received.
            if (s->plugin->EditorOpen())
                s->plugin->Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
        } else if (r.Is("INSERT_PRESET_1", "START") || r.Is("INSERT_PRESET_2", "START")) {
            int k = key == "INSERT_PRESET_1" ? 0 : 1;
            if (s->InsertKept(k))
                s->keptInserts[k].blocks += r.CaptureBlock("PRESET");
            else
                ReadBank(s->inserts[k]);
        } else {
            return false;
        }
        return true;
    }

    // A bank block: to the plug-in when it is loaded, else consumed unread.
    void ReadBank(CPlugin* plugin)
    {
        // Without an effect the block must still be consumed, or its contents would be read as
        // records of the strip.
        if (plugin->effect)
            plugin->ReadPresetBlock(r.Stream());
        else
            r.SkipBlock("PRESET");
    }

    // The older PLUGIN_PRESET form: n raw bytes of one program chunk.
    void ReadOldChunk()
    {
        std::vector<uint8_t> bytes;
        // The bytes are read before any test of the plug-in, because the file position has to move
        // past them even when no effect can take them.
        bool whole = r.ReadRaw(r.Int(1), &bytes);
        CPlugin* p = s->plugin;
        if (!whole || !p->effect || !(p->effect->flags & effFlagsProgramChunks))
            return;
        p->Dispatch(effBeginSetProgram, 0, 0, nullptr, 0.0f);
        // Index 1 marks the chunk as a single program and not a whole bank. The begin and end
        // calls around it tell the plug-in that a program change is in progress.
        p->Dispatch(effSetChunk, 1, (VstIntPtr)bytes.size(), bytes.data(), 0.0f);
        p->Dispatch(effEndSetProgram, 0, 0, nullptr, 0.0f);
    }

    CBall* LastBall() const
    {
        const auto& balls = s->balls.Items();
        return balls.empty() ? nullptr : balls.back();
    }

    bool PresetRecord()
    {
        std::string_view key = r.Key();
        // PRESET_SIZE is refused although it has the prefix, so that Run passes it to
        // SkipRawOfCurrent.
        if (key.substr(0, 7) != "PRESET_" || key == "PRESET_SIZE")
            return false;
        // The image records go to the last preset; their bytes are consumed in any case.
        if (key == "PRESET_PLUGIN_PARAMS" || key == "PRESET_INSERT1_PARAMS" || key == "PRESET_INSERT2_PARAMS") {
            std::vector<uint8_t> bytes;
            bool whole = r.ReadRaw(r.Int(1), &bytes);
            if (!whole || s->presets.empty())
                return true;
            CPreset* p = s->presets.back();
            uint8_t** image = key == "PRESET_PLUGIN_PARAMS" ? &p->pluginImage
                                                            : &p->insertImages[key == "PRESET_INSERT1_PARAMS" ? 0 : 1];
            int32_t* size = key == "PRESET_PLUGIN_PARAMS" ? &p->pluginImageSize
                                                          : &p->insertImageSizes[key == "PRESET_INSERT1_PARAMS" ? 0 : 1];
            // The preset owns its images, so the old one is freed before it is replaced and a
            // repeated record does not leak. Pointer and size change together: an empty record
            // leaves null and 0.
            delete[] *image;
            *image = nullptr;
            *size = 0;
            if (!bytes.empty()) {
                *image = new uint8_t[bytes.size()];
                std::memcpy(*image, bytes.data(), bytes.size());
                *size = (int32_t)bytes.size();
            }
            return true;
        }
        // Preset values that come before the first PRESET_ADD have nowhere to go and are consumed.
        // The image records above do not depend on current.
        if (!current)
            return true;
        CPreset* p = current;
        for (const SingleFloat& e : kSingleFloats) {
            // The null test guards rows without a preset key, as comparing the key with a null
            // pointer is undefined.
            if (e.presetKey && key == e.presetKey) {
                float v;
                if (r.Float(1, v))
                    *e.preset(*p) = e.range.Clamp(v);
                // The prefix has 13 characters. The mark is set by any PRESET_ARPEG_ record found
                // in the table, even when its value could not be read.
                if (key.substr(0, 13) == "PRESET_ARPEG_")
                    p->arpStored = 1;
                return true;
            }
        }
        for (const SingleFloat& e : kEqFreqs) {
            if (key == e.presetKey) {
                float v, x;
                if (r.Float(1, v) && EqFreqFromRecord(v, x))
                    *e.preset(*p) = x;
                return true;
            }
        }
        if (key == "PRESET_STEPNUMBER_MODE") {
            float swing;
            if (r.Count() < 4 || !r.Float(3, swing))
                return true;
            // Mode 1 sets loopMode and any other mode clears it, while the chain and random flags
            // are just raised by 2 and 3 and otherwise keep their value. A record without a
            // readable swing changes nothing at all.
            int32_t mode = r.Int(2);
            p->loopMode = mode == 1 ? 1.0f : 0.0f;
            p->chainMode = mode == 2 ? 1.0f : p->chainMode;
            p->randomMode = mode == 3 ? 1.0f : p->randomMode;
            p->swing = FR::kSwing.Clamp(swing);
        } else if (key == "PRESET_PATTERN_NOTES") {
            int32_t n = r.Int(1);
            // The number indexes patterns and chainFlags below, so it is checked before either is
            // touched. Four fields are enough: a pattern without notes still brings its step count
            // and chain flag.
            if (r.Count() < 4 || !FR::kPattern.Holds((float)n))
                return true;
            p->patterns[n]->stepCount = FR::kStepCount.Clamp(r.Int(2));
            p->chainFlags[n] = FR::kSwitch.Clamp(r.Int(3));
            ReadNotes(r, 4, p->patterns[n]);
        } else if (key == "PRESET_PATTERNSELECTED") {
            int32_t n = r.Int(1);
            if (FR::kPattern.Holds((float)n))
                p->selectedPattern = n;
        } else if (key == "PRESET_BALL") {
            if (CBall* b = ReadBall(r))
                p->balls.push_back(b);
        } else if (key == "PRESET_BALL_MIDI") {
            ReadBallMidi(r, p->balls.empty() ? nullptr : p->balls.back());
        } else if (key == "PRESET_PARAM_HORZ" || key == "PRESET_PARAM_VERT") {
            // Assignments inside a preset use the new form whatever the file version, so the
            // old-form target of 0 passed here is not used.
            if (!p->balls.empty())
                AppendAssignment(p->balls.back(), ReadAssignment(r, s, true, 0), key);
        } else if (key == "PRESET_EVENT_PLUGIN_PARAM") {
            if (PluginParamsReadable()) {
                // The preset's list is a plain vector of owned pointers, so the old entries are
                // deleted before a second record replaces them.
                for (CParamEvent* e : p->pluginParams)
                    delete e;
                p->pluginParams = ReadParamIndexList(r, s->plugin);
            }
        } else if (key == "PRESET_PATTERN_MIDIPARAM_EVENTS" || key == "PRESET_PATTERN_MIXPARAM_EVENTS" ||
                   key == "PRESET_PATTERN_PLUGINPARAM_EVENTS") {
            const std::vector<CParamEvent*>& list = key == "PRESET_PATTERN_MIDIPARAM_EVENTS" ? p->midiParams
                                                    : key == "PRESET_PATTERN_MIXPARAM_EVENTS" ? p->mixParams
                                                                                              : p->pluginParams;
            int32_t n = r.Int(1), j = r.Int(2);
            // Five fields are the key, pattern, parameter and one time-value pair. A shorter
            // record returns before the list is cleared, so it cannot wipe points read earlier.
            if (r.Count() < 5 || !FR::kPattern.Holds((float)n) || j < 0 || j >= (int32_t)list.size())
                return true;
            CParamEvent* e = list[(size_t)j];
            // Each record replaces the points of its parameter and pattern. The strip's PATTERN_
            // records differ: they append, because ReadPatternBlock clears the lists at its start.
            ClearPoints(e->patternEvents[n]);
            ReadPoints(r, 3, e, e->patternEvents[n]);
        } else if (key == "PRESET_KEYBOARDON") {
            p->keyboardOn = FR::kSwitch.Clamp(r.Int(1));
        } else if (key == "PRESET_KEYBOARD_POSITION") {
            p->keyboardPosition = FR::kKeyboardPosition.Clamp(r.Int(1));
        } else if (key == "PRESET_KEYBOARD_KEYS") {
            for (size_t i = 1; i < r.Count(); ++i) {
                int32_t k = r.Int(i);
                if (FR::kKey.Holds((float)k))
                    p->keyboardKeys.push_back(k);
            }
        }
        return true;
    }

    CInstrument* s;
    CRecordReader& r;
    // True for files of version 1.5 and later. It affects the strip's own ball assignments, not
    // those of the presets.
    bool newForm;
    // The plug-in the block's first PLUGIN record names, loaded already: the strip's wrapper takes it.
    CPlugin* loaded;
    CPreset* current = nullptr;
    // Bit i is set once a MIX_EVENTS record for mix parameter i was read in this block.
    uint32_t mixEventsSeen = 0;
    FilledPatternLists filledPatternLists;
};

void ClearPatternEvents(CParamEvent* p)
{
    for (auto& list : p->patternEvents)
        ClearPoints(list);
}

} // namespace

namespace {

// A pattern block. With `filled`, the strip's block reader reads it: every plug-in parameter's
// pattern automation was emptied when the reading began, so only what earlier blocks filled is
// emptied again (a block costs what it holds, not the number of automated parameters).
void ReadPatternBlock(CInstrument* strip, CRecordReader& r, FilledPatternLists* filled)
{
    strip->ResetPatterns(filled == nullptr);
    if (filled) {
        const auto& params = strip->plugin->params.Items();
        for (auto [j, n] : *filled) {
            // An EVENT_PLUGIN_PARAM record between two pattern blocks may have replaced the list
            // with a shorter one, so the stored position is checked again. A pair noted twice does
            // no harm, as the second clearing finds an empty list.
            if (j < params.size()) {
                ClearPoints(params[j]->patternEvents[n]);
                params[j]->DropPatternHistory(n);
            }
        }
        filled->clear();
    }
    // A block replaces the per-pattern automation of the mix parameters too.
    for (CParamEvent* p : strip->mixParams)
        ClearPatternEvents(p);
    // Starts false, so plug-in automation that comes before a matching PLUGIN_NAME record is
    // skipped. Positions in another plug-in's list would point at unrelated parameters.
    bool pluginMatches = false;
    while (r.Next()) {
        if (r.Count() < 2)
            continue;
        if (r.Is("PATTERNS", "END"))
            return;
        std::string_view key = r.Key();
        if (key == "STEPNUMBER_MODE") {
            float swing;
            if (r.Count() < 4 || !r.Float(3, swing))
                continue;
            strip->stepNumber = FR::kStepNumber.Clamp(r.Int(1));
            // At most one flag ends up set: mode 2 gives loop 0, chain 1 and random 0, and a
            // number other than 1 to 3 clears all three.
            int32_t mode = r.Int(2);
            strip->loopMode = mode == 1 ? 1.0f : 0.0f;
            strip->chainMode = mode == 2 ? 1.0f : 0.0f;
            strip->randomMode = mode == 3 ? 1.0f : 0.0f;
            strip->swing = FR::kSwing.Clamp(swing);
        } else if (key == "PLUGIN_NAME") {
            std::string name = r.TextFrom(1);
            // A missing plug-in takes the name of the first block read for it.
            if (strip->PluginMissing() && strip->keptPlugin.product.empty())
                strip->keptPlugin.product = name;
            // For a missing plug-in, the first name read becomes its product name just above and
            // so matches at once. A later block with a different name does not match, and its
            // plug-in automation is skipped.
            pluginMatches = strip->plugin && name == (strip->PluginMissing() ? strip->keptPlugin.product.c_str()
                                                                              : strip->plugin->product);
        } else if (key == "PATTERN_NOTES") {
            int32_t n = r.Int(1);
            if (r.Count() < 4 || !FR::kPattern.Holds((float)n))
                continue;
            strip->patterns[n]->stepCount = FR::kStepCount.Clamp(r.Int(2));
            strip->chainFlags[n] = FR::kSwitch.Clamp(r.Int(3));
            ReadNotes(r, 4, strip->patterns[n]);
        } else if (key == "PATTERN_MIDIPARAM_EVENTS" || key == "PATTERN_MIXPARAM_EVENTS" ||
                   (key == "PATTERN_PLUGINPARAM_EVENTS" && pluginMatches)) {
            const std::vector<CParamEvent*>& list = key == "PATTERN_MIDIPARAM_EVENTS" ? strip->midiParams
                                                    : key == "PATTERN_MIXPARAM_EVENTS" ? strip->mixParams
                                                                                       : strip->plugin->params.Items();
            int32_t n = r.Int(1), j = r.Int(2);
            // Three fields are enough, since a record without points simply appends nothing.
            // Pattern and position are both checked before they index.
            if (r.Count() < 3 || !FR::kPattern.Holds((float)n) || j < 0 || j >= (int32_t)list.size())
                continue;
            CParamEvent* e = list[(size_t)j];
            ReadPoints(r, 3, e, e->patternEvents[n]);
            // Noted so that the next pattern block in the same strip block can empty this list
            // again without visiting every parameter.
            if (filled && key == "PATTERN_PLUGINPARAM_EVENTS")
                filled->push_back({(size_t)j, n});
        }
    }
}

} // namespace

// Leaves the lists in file order. A caller that passes its own record reader must order them when
// its reading ends; the version that takes a file does this itself.
void ReadPatterns(CInstrument* strip, CRecordReader& r)
{
    ReadPatternBlock(strip, r, nullptr);
}

void ReadPatterns(CInstrument* strip, FILE* in)
{
    if (!strip || !in)
        return;
    CRecordReader r(in);
    ReadPatterns(strip, r);
    OrderPatternLists(strip);
}

void ReadParamEvents(CPlugin* plugin, CRecordReader& r)
{
    while (r.Next()) {
        if (r.Count() < 2)
            continue;
        // The end mark shares its key with the data records, so it is tested first. Otherwise
        // "END" would be read as a parameter number.
        if (r.Is("PARAM_EVENTS", "END"))
            return;
        // A null plug-in still reads on to the end mark, so the records after the block are found
        // where they are expected.
        if (!r.KeyIs("PARAM_EVENTS") || !plugin)
            continue;
        const auto& params = plugin->params.Items();
        int32_t j = r.Int(1);
        if (j < 0 || j >= (int32_t)params.size())
            continue;
        CParamEvent* e = params[(size_t)j];
        // Appends without clearing, so a parameter may have several records. Whoever starts a
        // fresh reading must have emptied the song events before.
        ReadPoints(r, 2, e, e->songEvents);
    }
}

void ReadParamEvents(CPlugin* plugin, FILE* in)
{
    if (!in)
        return;
    CRecordReader r(in);
    ReadParamEvents(plugin, r);
    OrderParamEventLists(plugin);
}

void OrderParamEventLists(const std::vector<CParamEvent*>& params)
{
    OrderParams(params);
}

void OrderParamEventLists(CPlugin* plugin)
{
    if (plugin)
        OrderParams(plugin->params.Items());
}

void ReadMtpgPatterns(CInstrument* strip, FILE* in)
{
    if (!strip || !in)
        return;
    // Works like a small scanner: Pattern[ and Channel[ set the current position, Triggers= stores
    // a row of steps, and Accents= turns that row into notes. These values last from line to line,
    // so Triggers= must come before the Accents= it belongs to.
    strip->ResetPatterns();
    for (int32_t& f : strip->chainFlags)
        f = 0;
    // The notes of each pattern in the order they are added; a note goes in front of the notes
    // that start with it, so they are ordered once at the end, the latest first at equal starts.
    std::vector<CNote*> added[kPatternCount];
    CRecordReader r(in);
    // -1 means that no number has been read yet; the range tests below then refuse to make notes
    // or set a length.
    int32_t pattern = -1, channel = -1;
    char triggers[16] = {};
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string text;
    while (r.Next()) {
        text.clear();
        for (char c : r.Line()) {
            // Blanks are dropped so that "Triggers = X" matches "Triggers=". Text beyond 511
            // characters is ignored.
            if (c != ' ' && text.size() < 511)
                text.push_back(c);
        }
        const int32_t C = (int32_t)text.size();
        if (C < 11)
            continue;
        const char* t = text.data();
        // Reads past the end give a zero character, so a step row shorter than 16 counts as having
        // no trigger or accent in the rest.
        auto at = [&](int32_t i) { return i < C ? t[i] : '\0'; };
        auto number = [&](int32_t i, int32_t& out, int32_t& next) {
            // One digit and "]", or two digits.
            if (!isDigit(at(i)))
                return;
            // Here i is the first digit, 8 after the start of the key. "Pattern[3]" at 0 has it at
            // 8 and continues at 1, while "Pattern[12]" gives 12 and continues at 11, behind the
            // bracket. Without a usable number, out keeps its old value and the scan moves on one
            // character. In all cases next lies beyond the start of the key, so the loop advances.
            if (at(i + 1) == ']') {
                out = at(i) - '0';
                next = i - 7;
            } else if (isDigit(at(i + 1))) {
                out = 10 * (at(i) - '0') + (at(i + 1) - '0');
                next = i + 3;
            }
        };
        for (int32_t i = 0; i < C;) {
            int32_t next = i + 1;
            // At least eleven characters are left here, so the comparisons of up to nine bytes
            // stay inside the text. In the Length= branch exactly ten are left.
            if (i < C - 10) {
                if (std::memcmp(t + i, "Pattern[", 8) == 0) {
                    number(i + 8, pattern, next);
                } else if (std::memcmp(t + i, "Channel[", 8) == 0) {
                    number(i + 8, channel, next);
                } else if (std::memcmp(t + i, "Triggers=", 9) == 0) {
                    for (int32_t s = 0; s < 16; ++s)
                        triggers[s] = at(i + 9 + s);
                } else if (std::memcmp(t + i, "Accents=", 8) == 0) {
                    if (FR::kPattern.Holds((float)pattern) && channel >= 0 && channel <= 7) {
                        for (int32_t s = 0; s < 16; ++s) {
                            // A trigger in step 4 on channel 2 becomes a note at time 4 with
                            // length 1 and key 38. Its velocity is 127 when the accent row also
                            // has an X there, else 64.
                            if (triggers[s] == 'X')
                                added[pattern].push_back(
                                    new CNote((float)s, 1.0f, 36 + channel, at(i + 8 + s) == 'X' ? 127 : 64));
                        }
                        strip->chainFlags[pattern] = 1;
                    }
                }
            } else if (i == C - 10 && std::memcmp(t + i, "Length=", 7) == 0) {
                // Length= is recognised exactly ten characters before the end of the line: seven
                // for the key, two digits and one more character. The digits 00 are refused, so
                // the step count stays at least 1.
                if (FR::kPattern.Holds((float)pattern) && channel >= 0 && channel <= 7 && isDigit(at(i + 7)) &&
                    isDigit(at(i + 8))) {
                    int32_t steps = 10 * (at(i + 7) - '0') + (at(i + 8) - '0');
                    if (steps >= 1)
                        strip->patterns[pattern]->stepCount = steps;
                }
            }
            i = next;
        }
    }
    for (int32_t n = 0; n < kPatternCount; ++n) {
        if (added[n].empty())
            continue;
        // The notes were added oldest first. With A then B both at time 0, the reversed list has B
        // before A, and ordering by start keeps them so.
        std::reverse(added[n].begin(), added[n].end());
        OrderByTime(added[n], NoteStart);
        strip->patterns[n]->notes.Assign(std::move(added[n]));
    }
}

void CInstrument::Read(FILE* in, CPlugin* loaded)
{
    // Stays in scope to the end of the method, so it covers the reset, the reading and the
    // finishing steps.
    CPatternChange change(this);
    // Comes before the file test, so a null file gives a strip with default values that still goes
    // through all the finishing steps.
    Reset();
    if (in) {
        CAudio* audio = GetAudio();
        bool newForm = audio && audio->fileVersion >= 1.5f;
        CRecordReader r(in);
        CBlockReader(this, r, newForm, loaded).Run();
    }
    // The readers append in file order, so ordering must follow the whole reading and come before
    // anything that expects lists in time order, such as selecting a pattern below.
    OrderReadLists(this);
    // Finishing steps, however the block ended.
    TopUpBalls(balls.MutableHeldOff());
    BuildParamNames(balls.Items());
    for (CPreset* p : presets) {
        TopUpBalls(p->balls);
        BuildParamNames(p->balls);
    }
    if (keyboard) {
        keyboard->rangeLow = midiKeyFrom;
        keyboard->rangeHigh = midiKeyTo;
    }
    // Done after the whole block because ARPEG_ON may come later in the file than KEYBOARD_KEYS.
    // Each held key is started with full velocity.
    if (arpOn != 0.0f) {
        for (int32_t i = 0; i < heldKeys.Count(); ++i)
            QueueMidiEvent(plugin, 0x90, (uint8_t)heldKeys.Keys()[i], 127, 0, true);
    }
    // Playback begins with the pattern the file selected, and -1 leaves none waiting to follow it.
    playingPattern = selectedPattern.load();
    queuedPattern = -1;
    if (HasPatternMode())
        SelectPattern(selectedPattern);
    if (keyboardScroll)
        keyboardScroll->SetPos(keyboardPosition);
    UpdateIcon();
    // The reader stores the level directly, without passing through OnLevelChange, so the fader's
    // text has to be formatted here.
    if (levelFader) {
        FormatGainDb(level, levelFader->valueText, 1);
    }
}

namespace {

// The bank block kept for a missing plug-in, offered to the plug-in that now takes the slot as a
// load of the song would: its bank image and program (a "START" block) or one program chunk
// (the older form).
void OfferKeptBank(CPlugin* p, const std::string& block)
{
    size_t at = block.find('\n');
    // Everything after the first newline is data. Without an effect or that newline there is
    // nothing to offer.
    if (!p->effect || at == std::string::npos)
        return;
    std::vector<std::string> fields;
    SplitLine(block.substr(0, at), fields);
    if (fields.size() < 2)
        return;
    if (fields[1] != "START") {
        // A negative count becomes 0, and a count larger than the bytes behind the header refuses
        // the chunk. With the newline at 20 and a block of 123 bytes, 102 are left: a count of 100
        // is accepted and the two line-end bytes remain unused.
        size_t n = (size_t)std::max(0, FieldInt(fields[1]));
        if (n > block.size() - at - 1 || !(p->effect->flags & effFlagsProgramChunks))
            return;
        std::vector<uint8_t> bytes(block.begin() + (ptrdiff_t)at + 1, block.begin() + (ptrdiff_t)(at + 1 + n));
        p->Dispatch(effBeginSetProgram, 0, 0, nullptr, 0.0f);
        p->Dispatch(effSetChunk, 1, (VstIntPtr)bytes.size(), bytes.data(), 0.0f);
        p->Dispatch(effEndSetProgram, 0, 0, nullptr, 0.0f);
        return;
    }
    for (size_t pos = at + 1; pos < block.size();) {
        size_t end = block.find('\n', pos);
        std::string line = block.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Moves to the next line before the record is handled, because the raw bytes of
        // PRESET_SIZE start there and are measured from pos.
        pos = end == std::string::npos ? block.size() : end + 1;
        SplitLine(line, fields);
        if (fields.size() < 2)
            continue;
        if (fields[0] == "PRESET" && fields[1] == "END")
            return;
        if (fields[0] == "PRESET_INDEX") {
            p->SetProgram(FieldInt(fields[1]));
        } else if (fields[0] == "PRESET_SIZE") {
            long long n = FieldInt(fields[1]);
            // A size that is negative or goes past the end of the block stops the offer, as no
            // later record could be located.
            if (n < 0 || (size_t)n > block.size() - pos)
                return;
            p->ApplyFxb(reinterpret_cast<const uint8_t*>(block.data() + pos), (size_t)n);
            // Steps over the image; otherwise its bytes would be split at any newline they contain
            // and read as records.
            pos += (size_t)n;
        }
    }
}

void RefreshAssignments(CPlugin* plugin, const std::vector<CBall*>& balls)
{
    // Assignments to mix parameters and inserts do not depend on the strip's plug-in, so their
    // texts are left alone.
    for (CBall* b : balls)
        for (CSwapList<CParamEvent>* list : {&b->horizontalParams, &b->verticalParams})
            for (CParamEvent* e : list->Items())
                if (e->target == CParamEvent::kTargetPlugin)
                    FillParamTexts(plugin, e);
}

} // namespace

bool CInstrument::SelectStripPlugin(const char* path)
{
    if (!plugin)
        return false;
    // A load empties the plug-in's automated parameters, which the editors may show.
    CPatternChange change(this);
    // With nothing kept for a missing plug-in, this is an ordinary selection. The rest of the
    // method serves the case where a plug-in takes the place of a missing one and should inherit
    // its data.
    if (!PluginMissing())
        return CPlugin::SelectPlugin(plugin, false, path, this, -1);
    // The automated parameters wait outside the wrapper while it loads (a load empties its list).
    std::vector<CParamEvent*> held;
    {
        // The pointers are copied before the list is cleared, and clearing a vector of pointers
        // does not delete what they point to. The hold-off ends with this scope, so the render is
        // not held by it while the plug-in loads.
        CRenderHoldOff hold(GetAudio());
        held = plugin->params.Items();
        plugin->params.Edit([](std::vector<CParamEvent*>& v) { v.clear(); });
    }
    bool ok = CPlugin::SelectPlugin(plugin, false, path, nullptr, -1);
    CRenderHoldOff hold(GetAudio());
    if (ok) {
        // The placeholders now get the texts and current values of the real plug-in. An index the
        // new plug-in does not have stays a placeholder, so the positions in the list do not
        // change.
        for (CParamEvent* e : held) {
            FillParamTexts(plugin, e);
            if (ParamIndexValid(plugin, e->index)) {
                float v = plugin->effect->getParameter(plugin->effect, e->index);
                e->value = std::isfinite(v) ? v : 0.0f;
            }
        }
        // Per-pattern automation of the plug-in is read only for the plug-in it was made for.
        if (!keptPlugin.product.empty() && keptPlugin.product != plugin->product)
            for (CParamEvent* e : held)
                ClearPatternEvents(e);
    }
    // Runs after a failed load too: the placeholders go back into the wrapper and keptPlugin is
    // untouched, so nothing is lost and another plug-in can be tried.
    plugin->params.Assign(held);
    if (!ok)
        return false;
    // The kept data is dropped only after its bank has been offered, and from then on the strip no
    // longer has it to give to another plug-in.
    OfferKeptBank(plugin, keptPlugin.bank);
    keptPlugin = KeptPlugin();
    RefreshAssignments(plugin, balls.Items());
    // Presets hold their own parameter lists and balls, whose texts could not be asked for while
    // the plug-in was missing.
    for (CPreset* p : presets) {
        for (CParamEvent* e : p->pluginParams)
            FillParamTexts(plugin, e);
        RefreshAssignments(plugin, p->balls);
    }
    return true;
}
