/*
 * Turns the host's values into text or bytes and back: mixer levels, note names, record lines,
 * paths, colours and big-endian numbers, with a search by time and a folder tree node beside them.
 * The functions keep no state between calls and work on what the caller passes in. FormatGainDb
 * and ParseGainDb share one scale of two slopes, so a change to one needs its inverse in the
 * other. ReadRecordLine delivers lines in the form that SplitLine cuts into fields.
 */
#include "host/engine/TextUtil.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

void FormatGainDb(float level, char* out, size_t outSize, int mode)
{
    if (level < 1.0f) {
        CopyText(out, outSize, "oo");
        return;
    }
    float db;
    // The lower slope runs from -47.4 dB at level 1 to -12.0 dB at 64. Above that a finer slope
    // counts from 63: level 127 gives 64 * 0.1875 - 12 = 0.0 dB, or 64 * 0.28125 - 12 = +6.0 dB in
    // mode 1.
    if (!(level > 64.0f)) // a NaN takes this branch: not below 1, not above 64
        db = level * 0.5625f - 48.0f;
    else if (mode == 1)
        db = (level - 63.0f) * 0.28125f - 12.0f;
    else
        db = (level - 63.0f) * 0.1875f - 12.0f;
    FormatText(out, outSize, "%.1fdB", (double)db);
}

bool ParseGainDb(const char* text, int mode, float* level)
{
    if (!text || !level)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    // Only the first two characters are compared, so whatever follows "oo" is ignored. The blanks
    // had to be skipped before this test.
    if (std::strncmp(text, "oo", 2) == 0) {
        *level = 0.0f;
        return true;
    }
    char* end = nullptr;
    double db = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan"; neither has a level, so both are refused like text
    // without a number.
    if (end == text || !std::isfinite(db))
        return false;
    while (*end == ' ')
        ++end;
    if ((end[0] == 'd' || end[0] == 'D') && (end[1] == 'b' || end[1] == 'B'))
        end += 2;
    while (*end == ' ')
        ++end;
    if (*end)
        return false;
    double v;
    // Inverse of FormatGainDb: -12 gives 36 / 0.5625 = 64, and 0 in a mode other than 1 gives 63 +
    // 12 / 0.1875 = 127. Louder input is cut to 127 below.
    if (db <= -12.0)
        v = (db + 48.0) / 0.5625;
    else
        v = 63.0 + (db + 12.0) / (mode == 1 ? 0.28125 : 0.1875);
    if (v < 1.0)
        v = 0.0; // below the scale's first step the text is "oo"
    *level = (float)std::min(v, 127.0);
    return true;
}

bool FormatNoteName(int key, char* out, size_t outSize)
{
    static const char letters[12] = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
    static const bool sharp[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    if (key < 0 || key > 127) {
        CopyText(out, outSize, "");
        return false;
    }
    // Key 61 gives 61 / 12 - 1 = 4 and 61 % 12 = 1, so "C#4"; key 0 is "C-1" and key 127 is "G9".
    int octave = key / 12 - 1;
    int n = key % 12;
    if (sharp[n])
        FormatText(out, outSize, "%c%c%i", letters[n], '#', octave);
    else
        FormatText(out, outSize, "%c%i", letters[n], octave);
    return true;
}

bool ReadRecordLine(std::FILE* in, std::string& line, size_t cap)
{
#if defined(_WIN32)
    auto next = [in] { return std::getc(in); };
#else
    // Reads without locking the stream for each character, so no other thread may use this stream
    // meanwhile.
    auto next = [in] { return getc_unlocked(in); };
#endif
    line.clear();
    if (!in)
        return false;
    int c = next();
    if (c == EOF)
        return false;
    bool tooLong = false;
    // Reading goes on past cap without storing, so that the next call starts at the next line and
    // not in the rest of this one.
    while (c != EOF && c != '\n') {
        if (line.size() < cap)
            line.push_back((char)c);
        else
            tooLong = true;
        if (c == '\r') {
            // One character of look-ahead tells CR LF from a lone CR: an LF is swallowed, anything
            // else goes back as the start of the next line.
            int after = next();
            if (after != '\n' && after != EOF)
                std::ungetc(after, in);
            break;
        }
        c = next();
    }
    if (tooLong)
        line.clear();
    return true;
}

void SplitLine(std::string line, std::vector<std::string>& fields)
{
    fields.clear();
    std::string current;
    // A zero byte ends the line early. "a;b;c" gives "a" and "b"; a CR kept by ReadRecordLine
    // after the last ";" is dropped in the same way.
    for (size_t i = 0; i < line.size() && line[i] != 0; ++i) {
        char c = line[i];
        if (c == ';') {
            fields.push_back(current);
            current.clear();
        } else if (current.size() < 512) {
            current.push_back(c);
        }
    }
}

bool StringDiffers(const std::string& s, const char* c)
{
    // A null text differs from every string, even an empty one.
    if (!c)
        return true;
    size_t n = std::strlen(c);
    return n != s.size() || std::memcmp(s.data(), c, n) != 0;
}

uint32_t ScaleColor(uint32_t colour, double factor)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        double v = (double)((colour >> shift) & 0xFF) * factor;
        // The product is limited before the cast because converting an out-of-range double to long
        // is undefined. 200 * 2 becomes 256 here and 255 below; a NaN or infinite product gives 0.
        long scaled = std::isfinite(v) ? (long)std::trunc(std::fmax(-1.0, std::fmin(v, 256.0))) : 0;
        if (scaled < 0)
            scaled = 0;
        if (scaled > 255)
            scaled = 255;
        result |= (uint32_t)scaled << shift;
    }
    return result;
}

static bool IsSeparator(char c)
{
    return c == ':' || c == '\\' || c == '/';
}

void GetFileTitleNoExt(const char* path, char* out, size_t outSize)
{
    if (!path) {
        CopyText(out, outSize, "");
        return;
    }
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (IsSeparator(*p))
            start = p + 1;
    size_t len = 0;
    // Stops at the first dot of the name, so a name that begins with a dot gives an empty title.
    while (start[len] && start[len] != '.')
        ++len;
    if (outSize == 0)
        return;
    if (len >= outSize)
        len = outSize - 1;
    std::memcpy(out, start, len);
    out[len] = 0;
}

void GetDirectoryPart(const char* path, char* out, size_t outSize)
{
    if (!path) {
        CopyText(out, outSize, "");
        return;
    }
    size_t n = std::strlen(path);
    size_t len = 0;
    // Searches from the end for the last separator. A slash is left out of the result but a colon
    // is kept, since "C" without it would no longer name a drive.
    for (size_t i = n; i-- > 0;) {
        if (path[i] == '\\' || path[i] == '/') {
            len = i;
            break;
        }
        if (path[i] == ':') {
            len = i + 1;
            break;
        }
    }
    if (outSize == 0)
        return;
    if (len >= outSize)
        len = outSize - 1;
    std::memcpy(out, path, len);
    out[len] = 0;
}

std::string GetDirectoryOfPath(const std::string& path)
{
    size_t pos = path.find_last_of(":\\/");
    // A separator at position 0 also gives an empty text, so "/a" has no folder here.
    if (pos == std::string::npos || pos == 0)
        return std::string();
    return path.substr(0, pos);
}

int32_t ReadBigEndian32(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // Built byte by byte, so p needs no alignment; the unsigned casts keep the top byte from being
    // shifted into the sign of an int.
    return (int32_t)(((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | (uint32_t)b[3]);
}

uint32_t ReadBigEndian16(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return ((uint32_t)b[0] << 8) | (uint32_t)b[1];
}

uint32_t ByteSwap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void WriteBigEndian32(void* p, int32_t v)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    uint32_t u = (uint32_t)v;
    b[0] = (uint8_t)(u >> 24);
    b[1] = (uint8_t)(u >> 16);
    b[2] = (uint8_t)(u >> 8);
    b[3] = (uint8_t)u;
}

int FindIndexByTimeRaw(const void* const* list, int n, float t, bool before)
{
    if (n <= 0)
        return before ? -1 : 0;
    // A true lower bound: the first of several equal times.
    const void* const* at = std::lower_bound(list, list + n, t, [](const void* item, float value) {
        return *static_cast<const float*>(item) < value;
    });
    // For times 1, 2, 2, 3 and t = 2 the search gives index 1, and 0 with before. When t precedes
    // them all, before would give -1 and is raised to 0.
    int i = (int)(at - list);
    if (before)
        --i;
    return i < 0 ? 0 : i;
}

CFolderNode::CFolderNode(const char* n, const char* p)
{
    CopyText(name, n);
    CopyText(path, p);
}

CFolderNode::~CFolderNode()
{
    // Deletes the whole tree below this node by recursion, so a child that is to live on must
    // first be taken out of subfolders.
    for (CFolderNode* child : subfolders)
        delete child;
}
