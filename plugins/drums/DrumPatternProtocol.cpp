/*
 * Translates between the host's index and value messages and the pattern state the editor shows.
 * Decode sorts an incoming index into text, command or step, and the matching method stores the
 * value and marks what changed. In the other direction the gesture methods send the editor's
 * changes out through owner->Report. The two name lines are guarded by the spin flag namesBusy.
 * Random hits live in a layer of their own beside the pattern's steps until CommitRandomLayer
 * moves them over.
 */
#include "plugins/drums/DrumPatternProtocol.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dp = drum_protocol;

namespace {

// While this is null, ReadDrumHostText uses PlatformReadHostText.
std::atomic<DrumHostTextReader> g_textReader{nullptr};

// A float that names an address: a whole, positive number within the user address space.
bool ValueToAddress(float value, uintptr_t& address)
{
    const double d = (double)value;
    if (!std::isfinite(d) || d < 1.0 || d != std::trunc(d) || d >= 140737488355328.0 /* 2^47 */)
        return false;
    const uint64_t a = (uint64_t)d;
    // Where pointers have 32 bits, an address of 2^32 or more would be cut short; the round trip
    // detects that and refuses it.
    if ((uint64_t)(uintptr_t)a != a)
        return false;
    address = (uintptr_t)a;
    return true;
}

} // namespace

void SetDrumHostTextReader(DrumHostTextReader reader)
{
    g_textReader.store(reader);
}

bool ReadDrumHostText(uintptr_t address, char* out, size_t cap)
{
    if (!out || cap == 0)
        return false;
    // The buffer is a valid string on every path from here: emptied first, terminated at its last
    // byte after the read, and emptied again if the read failed.
    out[0] = 0;
    DrumHostTextReader reader = g_textReader.load();
    const bool ok = reader ? reader(address, out, cap) : PlatformReadHostText(address, out, cap);
    out[cap - 1] = 0;
    if (!ok)
        out[0] = 0;
    return ok;
}

// The gesture methods use owner without a null check, so it must stay valid as long as they are
// called. Steps start with gate 0 and velocity 127, so a gate that arrives without a velocity
// plays at full strength.
DrumPatternProtocol::DrumPatternProtocol(DrumProtocolOwner* owner) : owner(owner), random([] { return (int32_t)std::rand(); })
{
    for (Grid& g : grid) {
        for (int32_t s = 0; s < kSteps; ++s) {
            Store(g.gate[s], 0.0f);
            Store(g.velocity[s], 127.0f);
            Store(g.randomGate[s], 0.0f);
            Store(g.randomVelocity[s], 0.0f);
        }
    }
}

void DrumPatternProtocol::SetRandom(std::function<int32_t()> r)
{
    // An empty function is replaced by std::rand, because calling it in RandomFill would throw.
    random = r ? std::move(r) : std::function<int32_t()>([] { return (int32_t)std::rand(); });
}

bool DrumPatternProtocol::IsProtocolIndex(int32_t index)
{
    // The sign test comes first, since a negative number could also have the text bits set.
    return index >= 0 && ((index & dp::kDrumTextBits) == dp::kDrumTextBits || index >= dp::kDrumFromPlugin);
}

// True means the index belongs to the protocol, even when the message is then ignored; false
// leaves it to the caller.
bool DrumPatternProtocol::Decode(int32_t index, float value, bool editorOpen)
{
    if (!IsProtocolIndex(index))
        return false;
    // Our own reports come back through setParameter first.
    if (index & dp::kDrumFromPlugin)
        return true;
    if ((index & dp::kDrumTextBits) == dp::kDrumTextBits) {
        // The lowest bit picks which of the two name lines is set. Names are taken even while the
        // editor is closed, unlike commands and steps.
        DecodeText(index & 1, value);
        return true;
    }
    if (!editorOpen)
        return true;
    const int32_t body = index & ~dp::kDrumFromHost;
    if (body & dp::kDrumCommand)
        DecodeCommand(body | dp::kDrumFromHost, value);
    else
        DecodeStep(body, value);
    return true;
}

void DrumPatternProtocol::DecodeCommand(int32_t command, float value)
{
    // A value outside its command's range is dropped: neither the state nor the change marks are
    // touched.
    int32_t v = 0;
    switch (command) {
    case dp::kHostPlayPosition:
        if (dp::ValueToInt(value, -1, 1 << 24, v)) {
            playStep.store(v);
            Mark(kPlayStepChanged);
        }
        break;
    case dp::kHostPatternNumber:
        if (dp::ValueToInt(value, 0, dp::kPatternCount - 1, v)) {
            currentPattern.store(v);
            // Random hits belong to the pattern they were drawn for, so a change of pattern drops
            // them. 0xFF * kGridChanged sets the bits that kGridChanged << c gives for c from 0 to
            // 7.
            for (int32_t c = 0; c < kChannels; ++c)
                EmptyRandomLayer(c);
            Mark(kPatternChanged | 0xFFu * kGridChanged);
        }
        break;
    case dp::kHostPatternLength:
        // The grid has 64 steps: other lengths would fill and clear outside it.
        if (dp::ValueToInt(value, 1, kSteps, v)) {
            patternLength.store(v);
            Mark(kLengthChanged);
        }
        break;
    case dp::kHostClearSteps:
        // Only the pattern's own steps are reset; the random layer stays.
        for (Grid& g : grid) {
            for (int32_t s = 0; s < kSteps; ++s) {
                Store(g.gate[s], 0.0f);
                Store(g.velocity[s], 127.0f);
            }
        }
        Mark(0xFFu * kGridChanged);
        break;
    case dp::kHostSwing:
        if (std::isfinite(value)) {
            swing.store(std::clamp(value, 0.0f, 1.0f));
            Mark(kSwingChanged);
        }
        break;
    case dp::kHostGroup:
        if (dp::ValueToInt(value, -1, 2, v)) {
            group.store(v);
            Mark(kGroupChanged);
        }
        break;
    case dp::kHostPatternsUsed:
        if (dp::ValueToInt(value, 0, 0xFFFF, v)) {
            usedMask.store((uint32_t)v);
            Mark(kUsedChanged);
        }
        break;
    case dp::kHostPlayingPattern:
        if (dp::ValueToInt(value, 0, dp::kPatternCount - 1, v)) {
            playingPattern.store(v);
            Mark(kPlayingChanged);
        }
        break;
    default:
        break;
    }
}

void DrumPatternProtocol::DecodeStep(int32_t index, float value)
{
    // The low seven bits hold the step, the next seven the note: 4613 is 36 * 128 + 5, so note 36,
    // step 5. Seven bits reach 127, hence the check against kSteps.
    const int32_t step = index & 0x7F, note = (index >> 7) & 0x7F;
    if (step >= kSteps || !std::isfinite(value))
        return;
    const bool isVelocity = (index & dp::kDrumVelocityFlag) != 0;
    // The loop goes on after a match, so channels that share a note all receive the step.
    for (int32_t c = 0; c < kChannels; ++c) {
        if (Note(c) != note)
            continue;
        if (isVelocity)
            Store(grid[c].velocity[step], std::clamp(value, 0.0f, 127.0f));
        else
            Store(grid[c].gate[step], value);
        Mark(kGridChanged << c);
    }
}

void DrumPatternProtocol::DecodeText(int32_t line, float value)
{
    char text[kNameSize] = {};
    uintptr_t address = 0;
    // A value of 0 or one that is no usable address leaves text empty, which clears the line. The
    // read happens before the flag is taken, so SendName spins only for the length of a copy.
    if (value != 0.0f && ValueToAddress(value, address))
        ReadDrumHostText(address, text, sizeof text);
    while (namesBusy.test_and_set(std::memory_order_acquire)) {
    }
    CopyText(names[line], text);
    namesBusy.clear(std::memory_order_release);
    Mark(kNamesChanged);
}

const char* DrumPatternProtocol::SendName(int32_t send)
{
    if (send < 0 || send > 1)
        return "";
    while (namesBusy.test_and_set(std::memory_order_acquire)) {
    }
    // The caller gets a separate copy, which DecodeText does not write to. It stays unchanged
    // until the next call for the same send.
    CopyText(shownNames[send], names[send]);
    namesBusy.clear(std::memory_order_release);
    return shownNames[send];
}

void DrumPatternProtocol::EmptyRandomLayer(int32_t c)
{
    for (int32_t s = 0; s < kSteps; ++s) {
        Store(grid[c].randomGate[s], 0.0f);
        Store(grid[c].randomVelocity[s], 0.0f);
    }
}

// ---------------------------------------------------------------- the editor's gestures
void DrumPatternProtocol::StoreStep(int32_t c, int32_t s, float gate, float velocity, float randomGate)
{
    // This only stores the step; StepEdited is the call that reports it to the host.
    if (c < 0 || c >= kChannels || s < 0 || s >= kSteps || !std::isfinite(gate) || !std::isfinite(velocity))
        return;
    Store(grid[c].gate[s], gate);
    Store(grid[c].velocity[s], std::clamp(velocity, 0.0f, 127.0f));
    Store(grid[c].randomGate[s], randomGate);
}

void DrumPatternProtocol::StepEdited(int32_t c, int32_t s)
{
    // A channel out of range becomes note -1, so the next check covers both cases.
    const int32_t note = c >= 0 && c < kChannels ? Note(c) : -1;
    if (note < 0 || note > 127 || s < 0 || s >= kSteps)
        return;
    const int32_t p = currentPattern.load();
    owner->Report(dp::PatternStepIndex(dp::kStepGatePattern, p, note, s), Gate(c, s));
    owner->Report(dp::PatternStepIndex(dp::kStepVelocityPattern, p, note, s), Velocity(c, s));
    owner->Report(dp::StepIndex(dp::kStepGateRandom, note, s), 0.0f);
}

void DrumPatternProtocol::RandomFill(int32_t c, int32_t entry)
{
    if (c < 0 || c >= kChannels)
        return;
    const int32_t length = patternLength.load();
    EmptyRandomLayer(c);
    // An entry outside 0 to 6 gives no hits, so the call then just empties the layer.
    const int32_t n = entry >= 0 && entry <= 6 ? kDensities[entry] : 0;
    for (int32_t k = 0; k < n; ++k) {
        // The unsigned cast keeps the remainder from going negative. The length must be at least 1
        // here, which DecodeCommand and PatternLength ensure for the values they store.
        const int32_t start = (int32_t)((uint32_t)random() % (uint32_t)length);
        // The search goes on from start and wraps to the first free step: with length 16 and start
        // 14 it tries 14, 15, 0, 1. If both layers together fill the pattern, the hit is dropped.
        for (int32_t i = 0; i < length; ++i) {
            const int32_t s = (start + i) % length;
            if (Gate(c, s) != 0.0f || RandomGate(c, s) != 0.0f)
                continue;
            Store(grid[c].randomGate[s], 1.0f);
            const int32_t v = (int32_t)((uint32_t)random() % 128u);
            // A drawn 0 becomes 1, so a hit has a velocity from 1 to 127.
            Store(grid[c].randomVelocity[s], (float)(v == 0 ? 1 : v));
            break;
        }
    }
    Mark((kGridChanged | kDensityReset) << c);
    const int32_t note = Note(c);
    if (note < 0 || note > 127)
        return;
    // Empty steps are reported too, so the host also forgets hits of an earlier fill. A velocity
    // is sent only where there is a hit.
    for (int32_t s = 0; s < length; ++s) {
        const float g = RandomGate(c, s);
        owner->Report(dp::StepIndex(dp::kStepGateRandom, note, s), g);
        if (g != 0.0f)
            owner->Report(dp::StepIndex(dp::kStepVelocityRandom, note, s), RandomVelocity(c, s));
    }
}

void DrumPatternProtocol::RandomFillAll()
{
    for (int32_t c = 0; c < kChannels; ++c) {
        const float stored = owner->StoredDensity(c);
        if (!std::isfinite(stored) || stored < 0.0f)
            continue;
        // A stored density of 0 to 1 is rounded to one of seven entries: 0.5 gives 3, and 0.4
        // gives 2.4, so 2. A channel with a negative or non-finite density was skipped above and
        // keeps its layer.
        RandomFill(c, (int32_t)std::lround(std::min(stored, 1.0f) * 6.0f));
    }
}

void DrumPatternProtocol::ClearRandomLayer()
{
    const int32_t length = patternLength.load();
    for (int32_t c = 0; c < kChannels; ++c) {
        EmptyRandomLayer(c);
        Mark(kGridChanged << c);
        const int32_t note = Note(c);
        // Without a valid note there is nothing to report, but the channel has already been
        // emptied and marked.
        if (note < 0 || note > 127)
            continue;
        for (int32_t s = 0; s < length; ++s)
            owner->Report(dp::StepIndex(dp::kStepGateRandom, note, s), 0.0f);
    }
}

void DrumPatternProtocol::CommitRandomLayer()
{
    // This report goes out before those of the committed steps.
    owner->Report(dp::kPluginClearRandomLayer, 0.0f);
    const int32_t p = currentPattern.load();
    for (int32_t c = 0; c < kChannels; ++c) {
        const int32_t note = Note(c);
        // All steps are visited, not just those within patternLength, so hits beyond a length
        // shortened since the fill are committed as well.
        for (int32_t s = 0; s < kSteps; ++s) {
            const float g = RandomGate(c, s);
            if (g == 0.0f)
                continue;
            Store(grid[c].velocity[s], RandomVelocity(c, s));
            Store(grid[c].gate[s], g);
            if (note >= 0 && note <= 127) {
                owner->Report(dp::PatternStepIndex(dp::kStepGatePattern, p, note, s), 1.0f);
                owner->Report(dp::PatternStepIndex(dp::kStepVelocityPattern, p, note, s), Velocity(c, s));
            }
            Store(grid[c].randomGate[s], 0.0f);
            Store(grid[c].randomVelocity[s], 0.0f);
        }
        Mark(kGridChanged << c);
    }
}

void DrumPatternProtocol::PatternGesture(int32_t gesture, int32_t entry, int32_t target)
{
    if (entry < 0 || entry >= dp::kPatternCount)
        return;
    switch (gesture) {
    case 0:
        // The mask counts from the top: entry 0 is bit 15 and entry 3 is bit 12, or 0x1000.
        usedMask.fetch_xor(1u << (15 - entry));
        owner->Report(dp::kPluginTogglePattern, (float)entry);
        break;
    case 1:
        // The index carries entry and the value carries target; a copy onto itself is ignored.
        if (target >= 0 && target < dp::kPatternCount && target != entry)
            owner->Report(dp::kPluginCopyPattern + entry, (float)target);
        break;
    case 2:
        playingPattern.store(entry);
        owner->Report(dp::kPluginQueuePattern, (float)entry);
        break;
    default:
        break;
    }
}

void DrumPatternProtocol::PatternLength(int32_t steps)
{
    // Out-of-range lengths are clamped here, where DecodeCommand drops them: 0 becomes 1 and 100
    // becomes 64. Like Swing and Group, this sets no change mark, unlike the same value coming
    // from the host.
    steps = std::clamp(steps, 1, (int32_t)kSteps);
    patternLength.store(steps);
    owner->Report(dp::kPluginPatternLength, (float)steps);
}

void DrumPatternProtocol::Swing(float value)
{
    // NaN would pass through std::clamp unchanged, so it is turned away first.
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    swing.store(value);
    owner->Report(dp::kPluginSwing, value);
}

void DrumPatternProtocol::Group(int32_t g)
{
    if (g < -1 || g > 2)
        return;
    group.store(g);
    owner->Report(dp::kPluginGroup, (float)g);
}
