#include "plugins/readers/SampleReaders.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/BoundedText.h"

namespace {

uint32_t Le16(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}
uint32_t Le32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint32_t Be16(const uint8_t* p)
{
    return ((uint32_t)p[0] << 8) | (uint32_t)p[1];
}
uint32_t Be32(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

bool Tag(const uint8_t* p, const char* t)
{
    return std::memcmp(p, t, 4) == 0;
}

// Frames are counted in 32 bits by the plug-ins.
constexpr size_t kMaxSamples = (size_t)std::numeric_limits<int32_t>::max();

} // namespace

bool IsWaveData(const uint8_t* bytes, size_t size)
{
    return bytes && size >= 12 && Tag(bytes + 8, "WAVE");
}

namespace {

// One chunk of a RIFF or IFF file: its tag, where its body starts and the size it declares.
struct ChunkRef {
    const uint8_t* tag = nullptr;
    uint64_t body = 0;
    uint64_t size = 0;
    bool cut = false; // the declared body runs past the end of the file
};

// Walks the chunk list of a RIFF (little-endian sizes) or IFF (big-endian sizes) file by the
// chunks' sizes; a chunk of odd size is followed by a pad byte.
class ChunkWalk {
  public:
    ChunkWalk(const uint8_t* bytes, size_t size, bool bigEndian)
        : bytes_(bytes), size_(size), bigEndian_(bigEndian)
    {
    }

    // False at the end of the list: no room is left for another chunk header.
    bool Next(ChunkRef& c)
    {
        if (pos_ + 8 > size_)
            return false;
        const uint8_t* p = bytes_ + pos_;
        c.tag = p;
        c.size = bigEndian_ ? Be32(p + 4) : Le32(p + 4);
        c.body = pos_ + 8;
        c.cut = c.body + c.size > size_;
        uint64_t next = c.body + c.size;
        // Some writers leave out the pad byte: the next chunk then starts right behind the body.
        if (c.size % 2 && (LooksLikeChunk(next + 1) || !LooksLikeChunk(next)))
            ++next;
        pos_ = next;
        return true;
    }

  private:
    bool LooksLikeChunk(uint64_t at) const
    {
        if (at + 8 > size_)
            return false;
        for (int i = 0; i < 4; ++i)
            if (bytes_[at + i] < 0x20 || bytes_[at + i] > 0x7E)
                return false;
        return true;
    }

    const uint8_t* bytes_;
    uint64_t size_;
    bool bigEndian_;
    uint64_t pos_ = 12; // behind the form header
};

// The sound data of a chunk, cut to the bytes present.
void TakeData(const ChunkRef& c, uint64_t skip, size_t size, PcmLayout& out)
{
    const uint64_t want = c.size >= skip ? c.size - skip : 0;
    const uint64_t have = size - (c.body + skip);
    out.hasData = true;
    out.dataOffset = (size_t)(c.body + skip);
    out.dataBytes = (size_t)(want < have ? want : have);
}

} // namespace

bool ParseWavLayout(const uint8_t* bytes, size_t size, PcmLayout& out)
{
    out = PcmLayout();
    if (!bytes || size < 12)
        return false;
    ChunkWalk walk(bytes, size, false);
    ChunkRef c;
    bool format = false;
    while (walk.Next(c)) {
        if (Tag(c.tag, "data") && !out.hasData) {
            TakeData(c, 0, size, out);
            if (format)
                return true;
        } else if (Tag(c.tag, "fmt ") && !format && !c.cut) {
            if (c.size < 16)
                return false;
            const uint8_t* f = bytes + c.body;
            out.formatTag = (uint16_t)Le16(f);
            out.channels = (uint16_t)Le16(f + 2);
            out.bitsPerSample = (uint16_t)Le16(f + 14);
            // The extensible format names its real format in the first bytes of its sub-format.
            if (out.formatTag == 0xFFFE && c.size >= 40)
                out.formatTag = (uint16_t)Le16(f + 24);
            format = true;
            if (out.hasData)
                return true;
            continue;
        }
        // Past a chunk that runs beyond the file the list cannot be followed: the file is damaged.
        if (c.cut)
            return false;
    }
    return format;
}

bool WavLayoutPlayable(const PcmLayout& layout, bool floatAllowed)
{
    bool format = layout.formatTag == 1 || (floatAllowed && layout.formatTag == 3 && layout.bitsPerSample == 32);
    return format && (layout.channels == 1 || layout.channels == 2);
}

bool ParseAiffLayout(const uint8_t* bytes, size_t size, PcmLayout& out)
{
    out = PcmLayout();
    out.bigEndian = true;
    out.formatTag = 1;
    if (!bytes || size < 12 || !Tag(bytes, "FORM") || (int32_t)Be32(bytes + 4) <= 0 ||
        !Tag(bytes + 8, "AIFF"))
        return false;
    ChunkWalk walk(bytes, size, true);
    ChunkRef c;
    bool comm = false;
    while (walk.Next(c)) {
        if (Tag(c.tag, "COMM")) {
            if (c.size != 18 || c.cut)
                return false;
            out.channels = (uint16_t)Be16(bytes + c.body);
            out.bitsPerSample = (uint16_t)Be16(bytes + c.body + 6);
            comm = true;
            if (out.hasData)
                return true;
            continue;
        }
        if (Tag(c.tag, "SSND") && !out.hasData) {
            // The offset and block-size fields; the samples start right behind them.
            if (c.body + 8 > size || Be32(bytes + c.body) != 0)
                return false;
            TakeData(c, 8, size, out);
            if (comm)
                return true;
        }
        if (c.cut)
            return false;
    }
    return false;
}

void DecodePcm16(const uint8_t* bytes, const PcmLayout& layout, std::vector<int16_t>& out)
{
    out.clear();
    if (!layout.hasData || !bytes)
        return;
    const uint8_t* p = bytes + layout.dataOffset;
    size_t n = layout.dataBytes;
    if (layout.formatTag == 3 && !layout.bigEndian) {
        size_t count = n / 4;
        if (count > kMaxSamples)
            count = kMaxSamples;
        out.resize(count);
        for (size_t i = 0; i < count; ++i) {
            uint32_t u = Le32(p + 4 * i);
            float f;
            std::memcpy(&f, &u, 4);
            double v = (double)f * 32767.0 + 0.5;
            // Beyond full scale the value clips: wrapping would turn it into a loud click.
            int32_t t = 0;
            if (v >= 32767.0)
                t = 32767;
            else if (v <= -32768.0)
                t = -32768;
            else if (v == v) // NaN stays 0
                t = (int32_t)v;
            out[i] = (int16_t)t;
        }
        return;
    }
    int width = (layout.bitsPerSample + 7) / 8;
    if (width < 1 || width > 4)
        width = 2;
    size_t count = n / (size_t)width;
    if (count > kMaxSamples)
        count = kMaxSamples;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = p + (size_t)width * i;
        int32_t v;
        if (width == 1) {
            // WAV 8-bit is unsigned, AIFF 8-bit is signed.
            v = layout.bigEndian ? (int32_t)(int8_t)s[0] * 256 : ((int32_t)s[0] - 128) * 256;
        } else if (layout.bigEndian) {
            v = (int16_t)Be16(s); // the two most significant bytes come first
        } else {
            v = (int16_t)Le16(s + width - 2); // the two most significant bytes come last
        }
        out[i] = (int16_t)v;
    }
}

int16_t MixToMono(int16_t l, int16_t r)
{
    double v = l / 65536.0 + r / 65536.0;
    if (v > 1.0)
        v = 1.0;
    if (v < -1.0)
        v = -1.0;
    return (int16_t)(int32_t)(v * 32767.5);
}

void MixStereoToMono(std::vector<int16_t>& samples)
{
    size_t frames = samples.size() / 2;
    for (size_t i = 0; i < frames; ++i)
        samples[i] = MixToMono(samples[2 * i], samples[2 * i + 1]);
    samples.resize(frames);
}

static bool ReadMono(const uint8_t* bytes, const PcmLayout& layout, std::vector<int16_t>& out)
{
    DecodePcm16(bytes, layout, out);
    if (layout.channels == 2)
        MixStereoToMono(out);
    return true;
}

bool ReadWavMono(const uint8_t* bytes, size_t size, std::vector<int16_t>& out)
{
    out.clear();
    PcmLayout layout;
    if (!ParseWavLayout(bytes, size, layout) || !WavLayoutPlayable(layout, false))
        return false;
    return ReadMono(bytes, layout, out);
}

bool ReadAiffMono(const uint8_t* bytes, size_t size, std::vector<int16_t>& out)
{
    out.clear();
    PcmLayout layout;
    if (!ParseAiffLayout(bytes, size, layout) || layout.channels > 2)
        return false;
    return ReadMono(bytes, layout, out);
}

static bool EndsWithNoCase(const char* s, size_t len, const char* tail)
{
    size_t n = std::strlen(tail);
    if (len < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[len - n + i], b = tail[i];
        if (a >= 'A' && a <= 'Z')
            a = (char)(a - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

SampleKind SampleKindOfPath(const char* path)
{
    if (!path)
        return SampleKind::Unknown;
    size_t len = std::strlen(path);
    if (len <= 4)
        return SampleKind::Unknown;
    if (EndsWithNoCase(path, len, ".mp3"))
        return SampleKind::Mp3;
    if (EndsWithNoCase(path, len, ".aif") || EndsWithNoCase(path, len, ".aiff"))
        return SampleKind::Aiff;
    if (EndsWithNoCase(path, len, ".wav"))
        return SampleKind::Wav;
    return SampleKind::Unknown;
}

void FormatMp3Progress(const char* path, int dots, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    FormatText(out, outSize, "LOADING:\r\n%s\r\n", path ? path : "");
    if (dots < 0)
        dots = 0;
    if (dots > 49)
        dots = 49;
    char row[50];
    std::memset(row, '.', (size_t)dots);
    row[dots] = 0;
    AppendText(out, outSize, row);
}
