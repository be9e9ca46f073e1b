#include "host/model/MidiImport.h"

#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/TextUtil.h"
#include "host/model/DocumentDialogs.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

void ClearPoints(std::vector<CEventPoint*>& points)
{
    for (CEventPoint* p : points)
        delete p;
    points.clear();
}

// The points stay until the next import or the end of the program.
struct TempoMap {
    std::vector<CEventPoint*> points;
    ~TempoMap() { ClearPoints(points); }
};
TempoMap g_tempo;
std::vector<CEventPoint*>& g_tempoMap = g_tempo.points;

void ClearTempoMap()
{
    ClearPoints(g_tempoMap);
}

// The pending note-ons of the track being read: one queue, oldest first, per key and channel,
// linked through a shared pool of entries (an entry freed by its note-off is used again).
class PendingNotes {
  public:
    PendingNotes() { std::fill(std::begin(head_), std::end(head_), -1); }
    // Drops every pending note-on, in time of the queues used.
    void Clear()
    {
        for (int q : used_)
            head_[q] = -1;
        used_.clear();
        entries_.clear();
        free_ = -1;
    }
    void Add(uint64_t tick, uint8_t key, uint8_t velocity, uint8_t channel)
    {
        int32_t e;
        if (free_ >= 0) {
            e = free_;
            free_ = entries_[(size_t)e].next;
        } else {
            e = (int32_t)entries_.size();
            entries_.push_back({});
        }
        entries_[(size_t)e] = {tick, -1, velocity};
        int q = Queue(key, channel);
        if (head_[q] < 0) {
            head_[q] = e;
            used_.push_back(q);
        }
        else
            entries_[(size_t)tail_[q]].next = e;
        tail_[q] = e;
    }
    // Takes the oldest note-on of the key and channel; false when there is none.
    bool Take(uint8_t key, uint8_t channel, uint64_t& tick, uint8_t& velocity)
    {
        int q = Queue(key, channel);
        int32_t e = head_[q];
        if (e < 0)
            return false;
        Entry& entry = entries_[(size_t)e];
        tick = entry.tick;
        velocity = entry.velocity;
        head_[q] = entry.next;
        entry.next = free_;
        free_ = e;
        return true;
    }

  private:
    struct Entry {
        uint64_t tick;
        int32_t next;
        uint8_t velocity;
    };
    static int Queue(uint8_t key, uint8_t channel) { return (channel & 0x0F) * 128 + (key & 0x7F); }
    std::vector<Entry> entries_;
    std::vector<int> used_;
    int32_t head_[16 * 128];
    int32_t tail_[16 * 128];
    int32_t free_ = -1;
};

class CTrackReader {
public:
    CTrackReader(const uint8_t* data, int64_t length) : d(data), n(length) {}

    // A variable-length quantity of at most four bytes; false when the data ends inside it or it
    // runs longer (malformed).
    bool Quantity(uint32_t& value)
    {
        value = 0;
        for (int k = 0; k < 4; ++k) {
            if (i >= n)
                return false;
            uint8_t b = d[i++];
            value = (value << 7) | (b & 0x7Fu);
            if (!(b & 0x80))
                return true;
        }
        malformed = true;
        return false;
    }
    bool AtEnd() const { return i >= n; }
    int64_t Left() const { return n - i; }
    uint8_t Byte() { return d[i++]; }
    const uint8_t* Here() const { return d + i; }
    void Skip(int64_t count) { i += count; }

    bool malformed = false;

private:
    const uint8_t* d;
    int64_t n;
    int64_t i = 0;
};

bool IsTrack(const uint8_t* p, char c2, char c3)
{
    return p[0] == 'M' && p[1] == 'T' && p[2] == (uint8_t)c2 && p[3] == (uint8_t)c3;
}

// Calls chunk(kind, body, length) for each chunk of the file as the scan finds them ('h' header,
// 'k' track, 0 other); the scan steps one byte on where no chunk head fits.
template <typename F>
void ScanChunks(const uint8_t* data, size_t size, F chunk)
{
    uint64_t p = 0, r = size;
    while (r > 7) {
        const uint8_t* at = data + p;
        if (at[0] == 'M' && at[1] == 'T') {
            int32_t len = ReadBigEndian32(at + 4);
            if (len > 0 && r >= (uint64_t)len + 8) {
                char kind = IsTrack(at, 'h', 'd') ? 'h' : IsTrack(at, 'r', 'k') ? 'k' : 0;
                if (!chunk(kind, at + 8, len))
                    return;
                p += (uint64_t)len + 8;
                r -= (uint64_t)len + 8;
                continue;
            }
        }
        ++p;
        --r;
    }
}

// A division the import can use: ticks of a quarter note, at least one tick a step.
bool DivisionUsable(uint32_t division)
{
    return division >= 4 && !(division & 0x8000u);
}

} // namespace

std::vector<CEventPoint*>& MidiTempoMap()
{
    return g_tempoMap;
}

namespace {

bool ReadTrack(PendingNotes& pending, std::vector<MidiNote>& notes, const uint8_t* data, int32_t length,
               int32_t ticksPerStep, int32_t channelFilter)
{
    pending.Clear();
    if (!data || length < 1 || ticksPerStep < 1)
        return true;
    CTrackReader t(data, length);
    // Running time in ticks; turned into steps once for each time that is kept.
    uint64_t tick = 0;
    auto steps = [ticksPerStep](uint64_t ticks) { return (float)((double)ticks / (double)ticksPerStep); };
    uint8_t status = 0;
    for (;;) {
        uint32_t delta;
        if (!t.Quantity(delta))
            return !t.malformed;
        tick += delta;
        if (t.AtEnd())
            return true;
        uint8_t b = t.Byte();
        if (t.AtEnd())
            return false;
        uint8_t data1;
        if (b >= 0x80) {
            status = b;
            data1 = t.Byte();
        } else {
            if (status == 0)
                return false; // running status with no status before it
            data1 = b;
        }
        uint8_t kind = status & 0xF0;
        if (kind == 0xF0) {
            uint32_t len;
            if (status == 0xFF) {
                if (!t.Quantity(len) || (int64_t)len > t.Left())
                    return false;
                if (data1 == 0x51 && len >= 3) {
                    const uint8_t* v = t.Here();
                    uint32_t us = ((uint32_t)v[0] << 16) | ((uint32_t)v[1] << 8) | v[2];
                    if (us > 0)
                        g_tempoMap.push_back(new CEventPoint(steps(tick), 60000000.0f / (float)us));
                }
            } else {
                // data1 is the first byte of the length.
                uint32_t rest = 0;
                len = data1 & 0x7Fu;
                if (data1 & 0x80) {
                    // At most three more bytes (four in all).
                    int k = 0;
                    for (;; ++k) {
                        if (k == 3 || t.AtEnd())
                            return false;
                        uint8_t c = t.Byte();
                        rest = c & 0x7Fu;
                        len = (len << 7) | rest;
                        if (!(c & 0x80))
                            break;
                    }
                }
                if ((int64_t)len > t.Left())
                    return false;
            }
            t.Skip(len);
        } else {
            if (data1 > 127)
                return false;
            uint8_t data2 = 0;
            if (kind != 0xC0 && kind != 0xD0) {
                if (t.AtEnd())
                    return false;
                data2 = t.Byte();
                if (data2 > 127)
                    return false;
            }
            uint8_t channel = status & 0x0F;
            if (kind == 0x80 || (kind == 0x90 && data2 == 0)) {
                uint64_t onTick;
                uint8_t velocity;
                if (pending.Take(data1, channel, onTick, velocity) && (channelFilter < 0 || channel == channelFilter))
                    notes.push_back({steps(onTick), steps(tick - onTick), data1, velocity});
            } else if (kind == 0x90) {
                pending.Add(tick, data1, data2, channel);
            }
        }
        if (t.AtEnd())
            return true;
    }
}

} // namespace

bool ReadMidiTrack(std::vector<MidiNote>& notes, const uint8_t* data, int32_t length, int32_t ticksPerStep,
                   int32_t channelFilter)
{
    std::unique_ptr<PendingNotes> pending(new PendingNotes);
    return ReadTrack(*pending, notes, data, length, ticksPerStep, channelFilter);
}

bool ParseMidiFile(const uint8_t* data, size_t size, int32_t channelFilter, float engineTempo,
                   std::vector<MidiNote>& notes, float& maxEnd)
{
    notes.clear();
    maxEnd = 0.0f;
    if (!data || size > kMidiFileCap)
        return false;
    // A file whose time unit the import cannot use is refused before anything changes.
    bool usable = true;
    uint32_t division = 0;
    ScanChunks(data, size, [&](char kind, const uint8_t* body, int32_t len) {
        if (kind == 'h' && len >= 6)
            division = ReadBigEndian16(body + 4);
        if ((kind == 'h' && len >= 6) || kind == 'k')
            usable = usable && DivisionUsable(division);
        return usable;
    });
    if (!usable)
        return false;
    ClearTempoMap();
    division = 0;
    std::unique_ptr<PendingNotes> pending(new PendingNotes);
    ScanChunks(data, size, [&](char kind, const uint8_t* body, int32_t len) {
        if (kind == 'h' && len >= 6)
            division = ReadBigEndian16(body + 4);
        else if (kind == 'k')
            ReadTrack(*pending, notes, body, len, (int32_t)(division / 4), channelFilter);
        return true;
    });
    // Tempo points by time; among equal times the point read later stands first. Points read in
    // time order (one tempo track) need one pass that turns each group of equal times around.
    auto earlier = [](const CEventPoint* a, const CEventPoint* b) { return a->time < b->time; };
    if (std::is_sorted(g_tempoMap.begin(), g_tempoMap.end(), earlier)) {
        for (auto group = g_tempoMap.begin(); group != g_tempoMap.end();) {
            auto end = std::upper_bound(group, g_tempoMap.end(), *group, earlier);
            std::reverse(group, end);
            group = end;
        }
    } else {
        std::reverse(g_tempoMap.begin(), g_tempoMap.end());
        std::stable_sort(g_tempoMap.begin(), g_tempoMap.end(), earlier);
    }
    // Ordered by start; among equal starts the note read later stands first.
    std::reverse(notes.begin(), notes.end());
    std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) { return a.start < b.start; });
    // Tempo warp: each segment between tempo points plays at the engine tempo, the last one too.
    float scale = 1.0f, segStart = 0.0f, warped = 0.0f;
    size_t next = 0;
    auto warp = [&](MidiNote& note) {
        note.start = (note.start - segStart) * scale + warped;
        note.length = note.length * scale;
    };
    for (const CEventPoint* point : g_tempoMap) {
        for (; next < notes.size() && notes[next].start < point->time; ++next)
            warp(notes[next]);
        warped = (point->time - segStart) * scale + warped;
        scale = engineTempo / point->value;
        segStart = point->time;
    }
    for (; next < notes.size(); ++next)
        warp(notes[next]);
    for (const MidiNote& note : notes)
        maxEnd = std::max(maxEnd, note.start + note.length);
    return true;
}

bool ImportMidiFile(CInstrument* strip, const char* path)
{
    if (!strip || !path || !path[0])
        return false;
    int32_t selected = strip->selectedPattern;
    if (selected < 0 || selected >= kPatternCount || !strip->patterns[selected])
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && (size_t)size <= kMidiFileCap && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize((size_t)size);
        ok = size == 0 || std::fread(bytes.data(), 1, (size_t)size, f) == (size_t)size;
    }
    std::fclose(f);
    if (!ok)
        return false;
    std::vector<MidiNote> notes;
    float maxEnd = 0.0f;
    CAudio* audio = GetAudio();
    float tempo = audio ? audio->tempo : 120.0f;
    if (!ParseMidiFile(bytes.data(), bytes.size(), strip->midiInChannel - 2, tempo, notes, maxEnd))
        return false;
    std::vector<CNote*> list;
    list.reserve(notes.size());
    for (const MidiNote& n : notes)
        list.push_back(new CNote(n.start, n.length, n.key, n.velocity));
    int32_t steps = maxEnd < 16777216.0f ? (int32_t)maxEnd + 16 : 16777216 + 16;
    steps = std::min(steps, 16384);
    {
        // The audio thread may be playing this pattern.
        CRenderHoldOff hold(audio);
        CInstrument::CPatternChange change(strip);
        CPattern* pattern = strip->patterns[selected];
        pattern->notes.Assign(std::move(list));
        pattern->stepCount = steps;
        strip->stepNumber = std::max(64, steps);
    }
    return true;
}

bool ImportMidiFile(const char* path)
{
    CPianoRollFile* window = GetPianoRollFile();
    if (!window || !window->strip)
        return false;
    bool ok = ImportMidiFile(window->strip, path);
    if (ok)
        GetHostShell()->ReopenPianoRoll(window->strip);
    return ok;
}

void OpenMidiFileDialog()
{
    char path[260] = "";
    DocumentFileDialog dialog{false, "Choose the MIDI File", "MIDI File (*.mid)", "*.mid", "mid", "MidiFileDir", false};
    if (ChooseDocumentFile(dialog, path, sizeof path))
        ImportMidiFile(path);
}
