// A small Standard MIDI File writer for tests and benchmarks: tracks of events with delta times,
// running status when asked, and the header and track chunks around them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midiwriter {

using Bytes = std::vector<uint8_t>;

// Builds one track's body by appending: each call writes a delta time and then its event, and
// returns the track so calls can be chained. File later wraps the finished body in its chunk; End
// must be called by hand, as nothing adds it.
struct Track {
    Bytes body;
    bool runningStatus = false;
    uint8_t last = 0;
    Track& Delta(uint32_t ticks)
    {
        uint8_t buf[5];
        int n = 0;
        // Seven-bit groups are gathered lowest first and then pushed in reverse, so 200 becomes
        // 0x81 0x48; only the final byte lacks the high bit.
        buf[n++] = ticks & 0x7F;
        while (ticks >>= 7)
            buf[n++] = 0x80 | (ticks & 0x7F);
        while (n)
            body.push_back(buf[--n]);
        return *this;
    }
    Track& Event(uint32_t delta, std::initializer_list<uint8_t> bytes)
    {
        Delta(delta);
        auto it = bytes.begin();
        // The list must not be empty, since its first byte is read here. A 0xFF event is written
        // whole and replaces last, so the next channel event carries its status again.
        if (runningStatus && *it == last && *it < 0xF0)
            ++it; // running status: the status byte is left out
        else
            last = *it;
        body.insert(body.end(), it, bytes.end());
        return *this;
    }
    Track& On(uint32_t delta, int ch, int key, int vel = 100) { return Event(delta, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)}); }
    Track& Off(uint32_t delta, int ch, int key) { return Event(delta, {uint8_t(0x80 | ch), uint8_t(key), 64}); }
    Track& Tempo(uint32_t delta, uint32_t us)
    {
        // Only the low 24 bits fit: 500000 gives 07 A1 20.
        return Event(delta, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    }
    Track& Meta(uint32_t delta, uint8_t type, const std::string& text)
    {
        Delta(delta);
        // The length takes a single byte, so text must stay within 127 bytes.
        body.insert(body.end(), {0xFF, type, uint8_t(text.size())});
        body.insert(body.end(), text.begin(), text.end());
        return *this;
    }
    Track& End() { return Event(0, {0xFF, 0x2F, 0x00}); }
};

inline void Put32(Bytes& b, uint32_t v)
{
    // Highest byte first, as chunk lengths require.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division)
{
    Bytes b{'M', 'T', 'h', 'd'};
    Put32(b, 6);
    b.insert(b.end(), {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks), uint8_t(division >> 8),
                       uint8_t(division)});
    return b;
}

inline Bytes File(uint16_t division, const std::vector<Track>& tracks, const Bytes& before = {})
{
    Bytes b = before;
    // Zero or one track gives format 0.
    Bytes h = Header(tracks.size() > 1 ? 1 : 0, (uint16_t)tracks.size(), division);
    b.insert(b.end(), h.begin(), h.end());
    for (const Track& t : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        Put32(b, (uint32_t)t.body.size());
        b.insert(b.end(), t.body.begin(), t.body.end());
    }
    return b;
}

} // namespace midiwriter
