// The instrument block, the pattern block and the parameter-event block as written.
#include <cmath>

#include "host/engine/Plugin.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"
#include "host/model/RecordIO.h"

namespace {

// Shared by EqFreqToRecord and EqFreqFromRecord. Both must use the same base, or a value would
// change when it is saved and read back.
constexpr float kEqBase = 1.07656729221344f;

// start + length in steps, truncated toward zero (kept inside 32 bits).
int32_t TruncatedEnd(const CNote* n)
{
    float end = n->start + n->length;
    // Written as a negated comparison so that NaN lands here too. INT32_MIN then loses against the
    // running maximum in ComputeStepNumber. The two limits also keep the cast below within range,
    // since converting a float that does not fit is undefined. A start of 46.5 with a length of
    // 4.25 gives 50.
    if (!(end > -2.0e9f))
        return INT32_MIN;
    if (end > 2.0e9f)
        return 2000000000;
    return (int32_t)end;
}

// Adds time and value pairs to a record that the caller has begun and will end.
void AddPoints(CRecordWriter& w, const CSwapList<CEventPoint>& list)
{
    for (const CEventPoint* e : list.Items()) {
        w.AddFloat4(e->time);
        w.AddFloat4(e->value);
    }
}

// No note count is written: after the pattern number, step count and chain flag, the rest of the
// record is groups of four fields, one group per note.
void WriteNotes(CRecordWriter& w, const char* key, int32_t p, const CPattern* pattern, int32_t chain)
{
    w.Begin(key);
    w.AddInt(p);
    w.AddInt(pattern->stepCount);
    w.AddInt(chain);
    for (const CNote* n : pattern->notes.Items()) {
        w.AddFloat4(n->start);
        w.AddInt(n->key);
        w.AddFloat4(n->length);
        w.AddInt(n->velocity);
    }
    w.End();
}

// One record per parameter of list whose pattern-p events are not empty.
template <typename List>
void WritePatternEvents(CRecordWriter& w, const char* key, int32_t p, const List& list)
{
    // j is the parameter's place in the list, not its index field. It also advances past
    // parameters without events: if the first and third have some, the records carry 0 and 2. For
    // plug-in parameters the list of indexes written by WriteIndexList has the same order and
    // tells which parameter a place means.
    int32_t j = 0;
    for (const CParamEvent* e : list) {
        if (!e->patternEvents[p].empty()) {
            w.Begin(key);
            w.AddInt(p);
            w.AddInt(j);
            AddPoints(w, e->patternEvents[p]);
            w.End();
        }
        ++j;
    }
}

// Writes the index of each parameter in list order, which gives the places used in the event
// records their meaning. An empty list leaves no record at all.
template <typename List>
void WriteIndexList(CRecordWriter& w, const char* key, const List& list)
{
    if (list.empty())
        return;
    w.Begin(key);
    for (const CParamEvent* e : list)
        w.AddInt(e->index);
    w.End();
}

void WriteKeys(CRecordWriter& w, const char* key, const int32_t* keys, size_t n)
{
    if (n == 0)
        return;
    w.Begin(key);
    for (size_t i = 0; i < n; ++i)
        w.AddInt(keys[i]);
    w.End();
}

void WriteAssignment(CRecordWriter& w, const char* key, const CParamEvent* e)
{
    w.Begin(key);
    w.AddInt(e->target);
    w.AddInt(e->index);
    w.AddFloat4(e->minimum);
    w.AddFloat4(e->maximum);
    w.AddFloat4(e->value);
    w.End();
}

// A ball and its assignments: rows 51-54, or P31-P34 with the preset keys.
void WriteBall(CRecordWriter& w, const CBall* b, bool preset)
{
    w.Begin(preset ? "PRESET_BALL" : "PRESET_SOUND_BALL");
    w.AddFloat4(b->x);
    w.AddFloat4(b->y);
    // The rate is a float but is stored as a whole number: 12.9 becomes 12. NaN, infinity and
    // values of 2e9 or more are written as 0, because casting them would be undefined.
    w.AddInt(std::isfinite(b->randomRate) && std::fabs(b->randomRate) < 2.0e9f ? (int32_t)b->randomRate : 0);
    w.End();
    w.Begin(preset ? "PRESET_BALL_MIDI" : "PRESET_SOUND_MIDI");
    w.AddInt(b->midiChannel);
    w.AddInt(b->horizontalCc);
    w.AddInt(b->verticalCc);
    w.End();
    // An assignment does not name its ball; it belongs to the ball whose records come just before
    // it. The order of these records must therefore be kept.
    for (const CParamEvent* e : b->horizontalParams.Items())
        WriteAssignment(w, preset ? "PRESET_PARAM_HORZ" : "PRESET_SOUND_PARAM_HORZ", e);
    for (const CParamEvent* e : b->verticalParams.Items())
        WriteAssignment(w, preset ? "PRESET_PARAM_VERT" : "PRESET_SOUND_PARAM_VERT", e);
}

// Every ball, then fresh ones up to the four that a reader tops a block up to: the block read
// back holds the balls written, and writes the same again.
void WriteBalls(CRecordWriter& w, const std::vector<CBall*>& balls, bool preset)
{
    for (const CBall* b : balls)
        WriteBall(w, b, preset);
    // One default ball serves for all the missing ones. A strip with two balls gets two fresh
    // ones; with four or more, nothing is added and none is dropped.
    const CBall fresh;
    for (size_t n = balls.size(); n < kBallsAfterReading; ++n)
        WriteBall(w, &fresh, preset);
}

// The send and EQ values, with or without the "PRESET_" prefix.
void WriteSendsAndEq(CRecordWriter& w, const char* prefix, const float* sendOn, const float* sendLevel, float eqOn,
                     const float* eqFreq, const float* eqQ, const float* eqGain)
{
    std::string key;
    auto put = [&](const char* name, float v) {
        // The same string is reused for each key: an empty prefix gives EFFECT1_ON, and "PRESET_"
        // gives PRESET_EFFECT1_ON.
        key.assign(prefix).append(name);
        w.Float4(key.c_str(), v);
    };
    static const char* const kSendKeys[4][2] = {{"EFFECT1_ON", "EFFECT1_LEVEL"},
                                                {"EFFECT2_ON", "EFFECT2_LEVEL"},
                                                {"EFFECT3_ON", "EFFECT3_LEVEL"},
                                                {"EFFECT4_ON", "EFFECT4_LEVEL"}};
    for (int n = 0; n < 4; ++n) {
        put(kSendKeys[n][0], sendOn[n]);
        put(kSendKeys[n][1], sendLevel[n]);
    }
    put("EQ_ON", eqOn);
    static const char* const kEqKeys[3][3] = {{"EQ1_FREQ", "EQ1_RES", "EQ1_GAIN"},
                                              {"EQ2_FREQ", "EQ2_RES", "EQ2_GAIN"},
                                              {"EQ3_FREQ", "EQ3_RES", "EQ3_GAIN"}};
    for (int b = 0; b < 3; ++b) {
        // Of the EQ values only the frequency is converted on its way out; resonance and gain are
        // written as held in memory.
        put(kEqKeys[b][0], EqFreqToRecord(eqFreq[b]));
        put(kEqKeys[b][1], eqQ[b]);
        put(kEqKeys[b][2], eqGain[b]);
    }
}

void WriteImage(CRecordWriter& w, const char* key, const uint8_t* image, int32_t size)
{
    // An image that is absent or has no bytes leaves no record, not a size of zero.
    if (!image || size <= 0)
        return;
    w.Int(key, size);
    w.Raw(image, (size_t)size);
    // The line break lets the next record start on a line of its own after the binary data. It is
    // not counted in the size written above.
    w.Raw("\r\n", 2);
}

// PRESET_ADD opens a preset, and the records after it carry no preset number, so they belong to
// the one opened last. The whole preset has to be written before the next begins.
void WritePreset(CRecordWriter& w, const CInstrument* strip, const CPreset* p)
{
    w.Begin("PRESET_ADD");
    w.AddEmpty();
    w.End();
    // No reader takes this value; it is the block's computed step number, as in its other two
    // records, so that a block read back writes the same.
    w.Begin("PRESET_STEPNUMBER_MODE");
    w.AddInt(ComputeStepNumber(strip));
    w.AddInt(PatternModeNumber(p->loopMode, p->chainMode, p->randomMode));
    w.AddFloat4(p->swing);
    w.End();
    for (int32_t n = 0; n < kPatternCount; ++n) {
        // A pattern with neither notes nor a positive chain flag leaves no notes record; its
        // parameter events are still written further down.
        if (!p->patterns[n]->notes.empty() || p->chainFlags[n] > 0)
            WriteNotes(w, "PRESET_PATTERN_NOTES", n, p->patterns[n], p->chainFlags[n]);
    }
    w.Float4("PRESET_LEVEL", p->level);
    w.Float4("PRESET_PAN", p->pan);
    w.Float4("PRESET_MUTE", p->mute);
    w.Float4("PRESET_CROSSFADEA", p->crossfadeA);
    w.Float4("PRESET_CROSSFADEB", p->crossfadeB);
    w.Float4("PRESET_SYNCHRO", p->synchro);
    w.Int("PRESET_PATTERNSELECTED", p->selectedPattern);
    w.Float4("PRESET_INSERT1_ON", p->insertOn[0]);
    w.Float4("PRESET_INSERT2_ON", p->insertOn[1]);
    WriteSendsAndEq(w, "PRESET_", p->sendOn, p->sendLevel, p->eqOn, p->eqFreq, p->eqQ, p->eqGain);
    WriteBalls(w, p->balls, true);
    // Comes ahead of the plug-in parameter events below, which name a parameter by its place in
    // this list.
    WriteIndexList(w, "PRESET_EVENT_PLUGIN_PARAM", p->pluginParams);
    for (int32_t n = 0; n < kPatternCount; ++n)
        WritePatternEvents(w, "PRESET_PATTERN_MIDIPARAM_EVENTS", n, p->midiParams);
    for (int32_t n = 0; n < kPatternCount; ++n)
        WritePatternEvents(w, "PRESET_PATTERN_MIXPARAM_EVENTS", n, p->mixParams);
    for (int32_t n = 0; n < kPatternCount; ++n)
        WritePatternEvents(w, "PRESET_PATTERN_PLUGINPARAM_EVENTS", n, p->pluginParams);
    w.Int("PRESET_KEYBOARDON", p->keyboardOn);
    w.Int("PRESET_KEYBOARD_POSITION", p->keyboardPosition);
    WriteKeys(w, "PRESET_KEYBOARD_KEYS", p->keyboardKeys.data(), p->keyboardKeys.size());
    // The preset's arpeggiator (readers that do not know these keys skip them).
    if (p->arpStored) {
        // The nine values are written together or not at all, so a preset without a stored
        // arpeggiator does not gain one by being saved.
        w.Float4("PRESET_ARPEG_ON", p->arpOn);
        w.Float4("PRESET_ARPEG_MODE", p->arpMode);
        w.Float4("PRESET_ARPEG_HOLE", p->arpHole);
        w.Float4("PRESET_ARPEG_EXT", p->arpExt);
        w.Float4("PRESET_ARPEG_EXTMODE", p->arpExtMode);
        w.Float4("PRESET_ARPEG_VELOCITY", p->arpVelocity);
        w.Float4("PRESET_ARPEG_INTERVAL", p->arpInterval);
        w.Float4("PRESET_ARPEG_GATETIME", p->arpGateTime);
        w.Float4("PRESET_ARPEG_TEMPO", p->arpTempo);
    }
    WriteImage(w, "PRESET_PLUGIN_PARAMS", p->pluginImage, p->pluginImageSize);
    WriteImage(w, "PRESET_INSERT1_PARAMS", p->insertImages[0], p->insertImageSizes[0]);
    WriteImage(w, "PRESET_INSERT2_PARAMS", p->insertImages[1], p->insertImageSizes[1]);
}

// The opening key differs between the main plug-in and the inserts, but the closing line is PRESET
// END for both. Between them the plug-in writes its own block straight to the writer's stream.
void WriteBank(CRecordWriter& w, CPlugin* plugin, const char* openKey)
{
    w.Text(openKey, "START");
    plugin->WritePresetBlock(w.Stream());
    w.Text("PRESET", "END");
}

// The closing line reuses the key of the event records themselves; the word END in place of a
// number marks the end of the block.
void WriteEventBlock(CRecordWriter& w, CPlugin* plugin, const char* openKey)
{
    w.Text(openKey, "START");
    WriteParamEvents(plugin, w);
    w.Text("PARAM_EVENTS", "END");
}

} // namespace

// Turns the EQ position into the exponential value kept in the file: 10 times kEqBase to the power
// x, so 0 gives 10 and 100 gives about 16000.
float EqFreqToRecord(float x)
{
    float power = std::pow(kEqBase, x);
    return power * 10.0f;
}

// Inverse of EqFreqToRecord through the ratio of two logarithms: 10 gives ratio 1 and position 0.
// Zero, negative, NaN and infinite input returns false and leaves x as it was; other results are
// clamped to the range of the EQ field.
bool EqFreqFromRecord(float v, float& x)
{
    float ratio = v / 10.0f;
    if (!(ratio > 0.0f))
        return false;
    float num = std::log(ratio);
    float den = std::log(kEqBase);
    float r = num / den;
    if (!std::isfinite(r))
        return false;
    x = FieldRanges::kEqFreq.Clamp(r);
    return true;
}

// The three switches become one number and the later test wins: random over chain, chain over
// loop. Loop and chain together give 2, and none gives 0.
int32_t PatternModeNumber(float loopMode, float chainMode, float randomMode)
{
    int32_t mode = 0;
    if (loopMode != 0.0f)
        mode = 1;
    if (chainMode != 0.0f)
        mode = 2;
    if (randomMode != 0.0f)
        mode = 3;
    return mode;
}

// One more than the longest extent found, with 48 as the floor, so the result is at least 49. A
// pattern counts with its step count and with the end of the last note in its list: a last note
// ending at 50.75 and 64 steps give 65.
int32_t ComputeStepNumber(const CInstrument* strip)
{
    int32_t m = 48;
    for (const CPattern* p : strip->patterns) {
        if (!p)
            continue;
        const auto& notes = p->notes.Items();
        if (!notes.empty()) {
            int32_t end = TruncatedEnd(notes.back());
            if (end > m)
                m = end;
        }
        if (p->stepCount > m)
            m = p->stepCount;
    }
    // Adding one to INT32_MAX would overflow, so that value is returned unchanged.
    return m < INT32_MAX ? m + 1 : m;
}

void WritePattern(CInstrument* strip, CRecordWriter& w)
{
    w.Begin("STEPNUMBER_MODE");
    w.AddInt(ComputeStepNumber(strip));
    w.AddInt(PatternModeNumber(strip->loopMode, strip->chainMode, strip->randomMode));
    w.AddFloat4(strip->swing);
    w.End();
    // Three cases: no plug-in gives an empty name, a plug-in that is present gives its own
    // product, and one that failed to load gives the name kept from reading. Saving a song on a
    // machine without the plug-in thus does not lose the name.
    const char* product = !strip->plugin                           ? ""
                          : strip->plugin->effect || !strip->PluginMissing() ? strip->plugin->product
                                                                            : strip->keptPlugin.product.c_str();
    w.Text("PLUGIN_NAME", product);
    for (int32_t n = 0; n < kPatternCount; ++n) {
        const CPattern* p = strip->patterns[n];
        if (!p->notes.empty() || strip->chainFlags[n] > 0)
            WriteNotes(w, "PATTERN_NOTES", n, p, strip->chainFlags[n]);
        WritePatternEvents(w, "PATTERN_MIDIPARAM_EVENTS", n, strip->midiParams);
        if (strip->plugin)
            WritePatternEvents(w, "PATTERN_PLUGINPARAM_EVENTS", n, strip->plugin->params.Items());
        WritePatternEvents(w, "PATTERN_MIXPARAM_EVENTS", n, strip->mixParams);
    }
}

// Gives the pattern block a writer of its own on the file, while Write passes the writer it
// already has to the other form. The result is false for a null argument or when the writer
// reports a failure.
bool WritePattern(CInstrument* strip, FILE* out)
{
    if (!out || !strip)
        return false;
    CRecordWriter w(out);
    WritePattern(strip, w);
    return w.Ok();
}

void WriteParamEvents(CPlugin* plugin, CRecordWriter& w)
{
    // Counts places as WritePatternEvents does, skipped parameters included, but takes the events
    // of the song instead of those of a pattern.
    int32_t j = 0;
    for (const CParamEvent* e : plugin->params.Items()) {
        if (!e->songEvents.empty()) {
            w.Begin("PARAM_EVENTS");
            w.AddInt(j);
            AddPoints(w, e->songEvents);
            w.End();
        }
        ++j;
    }
}

bool WriteParamEvents(CPlugin* plugin, FILE* out)
{
    if (!out || !plugin)
        return false;
    CRecordWriter w(out);
    WriteParamEvents(plugin, w);
    return w.Ok();
}

// The plug-in object exists and names a file, yet has no effect. Without a path it counts as an
// empty slot, not as a missing plug-in.
bool CInstrument::PluginMissing() const
{
    return plugin && !plugin->effect && plugin->path[0];
}

// Insert k did not load and its records are kept as read, for the next save.
bool CInstrument::InsertKept(int k) const
{
    // A k other than 0 or 1 yields a null insert and so false, while the index below falls back to
    // 0 and stays inside the array.
    const CPlugin* insert = k == 0 || k == 1 ? inserts[k] : nullptr;
    const KeptInsert& kept = keptInserts[k == 1 ? 1 : 0];
    // The paths must match, so that records kept for one insert are not written for another that
    // has since taken its slot.
    return insert && !insert->effect && !kept.path.empty() && kept.path == insert->path;
}

// Writes the strip's whole block through one writer. plugin must not be null, even for an empty
// strip, as its path and parameters are read without a test; an insert may be null. Failures are
// not checked along the way but reported once by the final Ok.
bool CInstrument::Write(FILE* out, bool withPresets)
{
    if (!out)
        return false;
    CRecordWriter w(out);
    w.Text("PLUGIN", plugin->path);
    w.Text("TITLE", title);
    w.Int("ICONE", iconIndex);
    w.Int("MIDIINCHANNEL", midiInChannel);
    w.Int("MIDIKEYFROM", midiKeyFrom);
    w.Int("MIDIKEYTO", midiKeyTo);
    w.Int("MIDIKEYTRANSPOSE", midiTranspose);
    w.Int("MIDIPITCH", midiPitchBend);
    w.Int("MIDIMODWHEEL", midiModWheel);
    w.Int("MIDIAFTERTOUCH", midiAfterTouch);
    w.Int("MIDIPROGRAMCHANGE", midiProgramChange);
    w.Int("KEYBOARDON", std::isfinite(keyboardOn) && std::fabs(keyboardOn) < 2.0e9f ? (int32_t)keyboardOn : 0);
    w.Int("KEYBOARD_POSITION", keyboardPosition);
    int32_t keys[CHeldKeys::kCapacity];
    // Takes a copy of the held keys, which the on-screen keyboard shares, so that count and
    // contents come from one snapshot.
    int32_t keyCount = heldKeys.Snapshot(keys, CHeldKeys::kCapacity);
    WriteKeys(w, "KEYBOARD_KEYS", keys, (size_t)keyCount);
    w.Int("STEPNUMBER", ComputeStepNumber(this));
    w.Float4("LEVEL", level);
    w.Float4("PAN", pan);
    w.Float4("MUTE", mute);
    w.Float4("CROSSFADEA", crossfadeA);
    w.Float4("CROSSFADEB", crossfadeB);
    w.Float4("SYNCHRO_INST", synchro);
    w.Float4("ARPEG_ON", arpOn);
    w.Float4("ARPEG_MODE", arpMode);
    w.Float4("ARPEG_HOLE", arpHole);
    w.Float4("ARPEG_EXT", arpExt);
    w.Float4("ARPEG_EXTMODE", arpExtMode);
    w.Float4("ARPEG_VELOCITY", arpVelocity);
    w.Float4("ARPEG_INTERVAL", arpInterval);
    w.Float4("ARPEG_GATETIME", arpGateTime);
    w.Float4("ARPEG_TEMPO", arpTempo);
    w.Int("PATTERNSELECTED", selectedPattern);
    WriteSendsAndEq(w, "", sendOn, sendLevel, eqOn, eqFreq, eqQ, eqGain);
    // The places used later in PLUGIN_PARAM_EVENTS and PATTERN_PLUGINPARAM_EVENTS refer to this
    // list, so it is written before them and from the same parameters.
    WriteIndexList(w, "EVENT_PLUGIN_PARAM", plugin->params.Items());
    WriteBalls(w, balls.Items(), false);
    if (withPresets) {
        for (const CPreset* p : presets)
            WritePreset(w, this, p);
    }
    // Three fields per block. Unlike the index and key lists, this record is written even when it
    // holds nothing.
    w.Begin("PLAYLIST");
    for (const CPlayListBlock* b : playList.Items()) {
        w.AddInt(b->startStep);
        w.AddInt(b->pattern);
        w.AddInt(b->state);
    }
    w.End();
    for (size_t i = 0; i < mixParams.size(); ++i) {
        if (mixParams[i]->songEvents.empty())
            continue;
        w.Begin("MIX_EVENTS");
        w.AddInt((int32_t)i);
        AddPoints(w, mixParams[i]->songEvents);
        w.End();
    }
    w.Text("PATTERNS", "START");
    WritePattern(this, w);
    w.Text("PATTERNS", "END");
    // A loaded plug-in writes its current events and bank. A missing one writes its events if
    // there were some or parameters exist, then the bank bytes exactly as kept, with nothing added
    // around them. A plug-in with no path writes neither.
    if (plugin->effect) {
        WriteEventBlock(w, plugin, "PLUGIN_PARAM_EVENTS");
        WriteBank(w, plugin, "PLUGIN_PRESET");
    } else if (PluginMissing()) {
        if (keptPlugin.events || !plugin->params.empty())
            WriteEventBlock(w, plugin, "PLUGIN_PARAM_EVENTS");
        w.Raw(keptPlugin.bank.data(), keptPlugin.bank.size());
    }
    static const char* const kInsertKeys[2][5] = {
        {"INSERT1_PLUGIN", "INSERT1_ON", "INSERT_PRESET_1", "INSERT_PARAM_EVENTS_1", "INSERT1_EVENT_PARAM"},
        {"INSERT2_PLUGIN", "INSERT2_ON", "INSERT_PRESET_2", "INSERT_PARAM_EVENTS_2", "INSERT2_EVENT_PARAM"}};
    for (int k = 0; k < 2; ++k) {
        CPlugin* insert = inserts[k];
        bool keep = InsertKept(k);
        // Skips an empty slot, and an insert that has neither a running effect nor kept records.
        if (!insert || (!insert->effect && !keep))
            continue;
        w.Text(kInsertKeys[k][0], insert->path);
        w.Float4(kInsertKeys[k][1], insertOn[k]);
        if (keep) {
            // The kept blocks take the place of the three writes below, which need a running
            // effect to have something to tell. Path and switch are still written fresh above, so
            // turning a missing insert on or off is saved.
            w.Raw(keptInserts[k].blocks.data(), keptInserts[k].blocks.size());
            continue;
        }
        // The insert's automated parameters, so that its event block can name them again.
        WriteIndexList(w, kInsertKeys[k][4], insert->params.Items());
        WriteBank(w, insert, kInsertKeys[k][2]);
        WriteEventBlock(w, insert, kInsertKeys[k][3]);
    }
    return w.Ok();
}
