/*
 * Splits paths into folder and file name, steps through a list of sample files, converts between
 * note numbers and note names, and builds WAV images in memory. Path splitting rests on one scan
 * for the last separator, and callers recognise "no folder" by getting their own pointer back.
 * GetSampleFolder resolves the path against the base folder before cutting it, and ends its result
 * in a backslash, so that BrowseSampleIndex can put a listed name straight behind it. No state is
 * kept between calls.
 */
#include "plugins/framework/editor/KovaSampleFiles.h"

#include "common/BoundedText.h"

#include <cmath>
#include <cstring>

// The colon counts as well, so "C:kick.wav" splits into the folder "C" and the name "kick.wav".
bool IsKovaPathSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

namespace {

// Returns path itself when there is no separator; a path that ends in one gives the empty text at
// its terminator.
const char* AfterLastSeparator(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (IsKovaPathSeparator(*p))
            name = p + 1;
    return name;
}

// "\" and "/" match each other, while letter case and ":" must agree exactly.
bool SameSeparatedText(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const bool sa = *a == '\\' || *a == '/', sb = *b == '\\' || *b == '/';
        if (sa != sb || (!sa && *a != *b))
            return false;
    }
    // At least one text has ended here, so they are equal only if both have.
    return *a == *b;
}

// Low byte first, as WAV fields need; out must already be large enough, since nothing is appended.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = (uint8_t)v;
    out[at + 1] = (uint8_t)(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

} // namespace

std::string FolderOfPath(const char* path)
{
    if (!path)
        return {};
    const char* name = AfterLastSeparator(path);
    if (name == path)
        return {};
    // The 1 taken off is the separator, so "\kick.wav" also gives an empty folder.
    return std::string(path, (size_t)(name - path - 1));
}

void GetFileName(const char* path, char* out, size_t cap)
{
    CopyText(out, cap, path ? AfterLastSeparator(path) : "");
}

void GetFileBaseName(const char* path, char* out, size_t cap)
{
    GetFileName(path, out, cap);
    if (char* dot = out ? std::strchr(out, '.') : nullptr)
        *dot = 0;
}

bool ResolveSamplePath(const char* path, const char* baseFolder, char* out, size_t cap)
{
    if (!out || cap == 0)
        return false;
    out[0] = 0;
    if (!path)
        return false;
    const bool relative = baseFolder && baseFolder[0] && (path[0] == '\\' || path[0] == '/');
    // Measured before copying, so a path that is too long is refused instead of cut. The
    // terminator needs room too: 19 characters need a cap of 20.
    const size_t need = (relative ? std::strlen(baseFolder) : 0) + std::strlen(path);
    if (need >= cap)
        return false;
    if (relative)
        CopyText(out, cap, baseFolder);
    AppendText(out, cap, path);
    return true;
}

bool GetSampleFolder(const char* path, const char* baseFolder, char* out, size_t cap)
{
    // Has room for base and path together, even when each fills a dialog buffer.
    char full[2 * kKovaDialogPathSize];
    if (!out || cap == 0)
        return false;
    out[0] = 0;
    if (!ResolveSamplePath(path, baseFolder, full, sizeof full))
        return false;
    const char* name = AfterLastSeparator(full);
    // A path without a folder is still a success, with out left empty.
    if (name == full)
        return true;
    // For "C:\kit\kick.wav" n is 7: six bytes are copied, the backslash goes to index 6 and the
    // terminator to index 7, so cap must be at least 8.
    const size_t n = (size_t)(name - full); // the separator included
    if (n >= cap)
        return false;
    std::memcpy(out, full, n - 1);
    out[n - 1] = '\\';
    out[n] = 0;
    return true;
}

bool IsSampleFileName(const char* name)
{
    if (!name)
        return false;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    static const char* const kExtensions[] = {"wav", "WAV", "mp3", "MP3", "aif", "AIF", "aiff", "AIFF"};
    for (const char* e : kExtensions)
        if (std::strcmp(dot + 1, e) == 0)
            return true;
    return false;
}

int BrowseSampleIndex(const std::vector<std::string>& names, const char* folder, const char* current, bool next)
{
    const int count = (int)names.size();
    if (count == 0)
        return -1;
    // The value count means "not found" until the loop sets a real index.
    int i = count;
    for (int k = 0; k < count; ++k) {
        // Folder and name are joined as they are, so folder must bring its trailing separator.
        std::string candidate = std::string(folder ? folder : "") + names[(size_t)k];
        if (current && SameSeparatedText(candidate.c_str(), current)) {
            i = k;
            break;
        }
    }
    if (next)
        return i == count ? 0 : (i < count - 1 ? i + 1 : i);
    return i == count ? count - 1 : (i > 0 ? i - 1 : 0);
}

void FormatNoteName(int note, char* out, size_t cap)
{
    static const char kLetters[12] = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
    static const bool kSharp[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    // Notes outside the range are shown as the nearest valid one: 200 becomes 127, which is "G9".
    note = note < 0 ? 0 : (note > 127 ? 127 : note);
    const int k = note % 12, octave = note / 12 - 1;
    if (kSharp[k])
        FormatText(out, cap, "%c%c%i", kLetters[k], '#', octave);
    else
        FormatText(out, cap, "%c%i", kLetters[k], octave);
}

int ParseNoteName(const char* text)
{
    if (!text)
        return -1;
    static const int kScale[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    char c = text[0];
    int note;
    if (c >= 'A' && c <= 'G')
        note = kScale[c - 'A'];
    else if (c >= 'a' && c <= 'g')
        note = kScale[c - 'a'];
    else
        return -1;
    const char* p = text + 1;
    if (*p == '#') {
        note += 1;
        ++p;
    }
    // Octave -1 starts at note 0, hence the + 1: "C#4" is 0 + 1 + (4 + 1) * 12 = 61. A "-" adds
    // nothing.
    if (*p >= '0' && *p <= '9')
        note += (*p - '0' + 1) * 12;
    else if (*p != '-')
        return -1;
    // "G9" gives 127 and passes; "A9" gives 129 and is refused.
    return note >= 0 && note <= 127 ? note : -1;
}

bool BuildWaveFile(const int16_t* data, int32_t length, float begin, float end, int32_t sampleRate,
                   std::vector<uint8_t>& out)
{
    out.clear();
    // NaN has to be stopped here, because its comparisons are false and it would pass through the
    // clamps below.
    if (!data || length <= 0 || !std::isfinite(begin) || !std::isfinite(end))
        return false;
    begin = begin < 0.0f ? 0.0f : (begin > 1.0f ? 1.0f : begin);
    end = end < 0.0f ? 0.0f : (end > 1.0f ? 1.0f : end);
    // With length 1000, begin 0.25 and end 0.75, first is 250 and n is 500, which makes 1000 data
    // bytes and a file of 1046.
    int64_t n = (int64_t)((double)(end - begin) * (double)length);
    const int64_t first = (int64_t)((double)begin * (double)length);
    // Rounding must not carry the window past the last frame.
    if (first + n > length)
        n = length - first;
    // Markers in reverse order end here too, as n is then negative or zero.
    if (n <= 0)
        return false;
    const uint32_t bytes = (uint32_t)(2 * n);
    out.assign(kKovaWaveHeaderSize + bytes, 0);
    std::memcpy(&out[0], "RIFF", 4);
    // The RIFF size leaves out the first eight bytes of the file.
    Put32(out, 4, (uint32_t)out.size() - 8);
    std::memcpy(&out[8], "WAVEfmt ", 8);
    Put32(out, 16, 18);
    Put16(out, 20, 1);
    Put16(out, 22, 1);
    Put32(out, 24, (uint32_t)sampleRate);
    Put32(out, 28, (uint32_t)sampleRate * 2);
    Put16(out, 32, 2);
    Put16(out, 34, 16);
    Put16(out, 36, 0);
    std::memcpy(&out[38], "data", 4);
    Put32(out, 42, bytes);
    for (int64_t i = 0; i < n; ++i)
        Put16(out, kKovaWaveHeaderSize + 2 * (size_t)i, (uint16_t)data[first + i]);
    return true;
}
