// Texts, paths, bytes and time searches shared by every host subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

// Decibel text of a mixer level (0..127): "oo" below 1, else "%.1fdB". Mode 1 is the master scale.
void FormatGainDb(float level, char* out, size_t outSize, int mode);
template <size_t N>
inline void FormatGainDb(float level, char (&out)[N], int mode)
{
    FormatGainDb(level, out, N, mode);
}

// The level (0..127) whose decibel text, in the same mode, is what the user typed: "oo" (or any
// level below the scale's end) is 0, "-3.8", "-3.8dB" and "-3.8 dB" the same. False for other text.
bool ParseGainDb(const char* text, int mode, float* level);

// Note name of a MIDI key (60 is C4, 61 C#4). Keys outside 0..127 give an empty text and false.
bool FormatNoteName(int key, char* out, size_t outSize);
template <size_t N>
inline bool FormatNoteName(int key, char (&out)[N])
{
    return FormatNoteName(key, out, N);
}

// Reads one line of a text record file: up to its CR LF, its LF or a CR alone (files whose line
// ends were turned into CRs); the CR stays in the line, the LF does not. At most cap characters are
// kept: a longer line is consumed whole and comes back empty. False at the end of the stream with
// nothing read.
bool ReadRecordLine(std::FILE* in, std::string& line, size_t cap);

// Splits a record line at ";": each ";" ends a field (at most 512 characters are kept of a
// field); what follows the last ";" is dropped.
void SplitLine(std::string line, std::vector<std::string>& fields);

// True when the two texts differ in length or content.
bool StringDiffers(const std::string& s, const char* c);

// Each colour byte of 0x00BBGGRR times factor, truncated and clamped to 0..255.
uint32_t ScaleColor(uint32_t colour, double factor);

// The file name of a path without folder and extension ("C:\a\song.old.prg" gives "song").
void GetFileTitleNoExt(const char* path, char* out, size_t outSize);
template <size_t N>
inline void GetFileTitleNoExt(const char* path, char (&out)[N])
{
    GetFileTitleNoExt(path, out, N);
}

// The folder part of a path without its last separator ("C:\a\b.ist" gives "C:\a", "C:b.ist" gives "C:").
void GetDirectoryPart(const char* path, char* out, size_t outSize);
template <size_t N>
inline void GetDirectoryPart(const char* path, char (&out)[N])
{
    GetDirectoryPart(path, out, N);
}

// The part before the last ":", "\" or "/" ("C:b.ist" gives "C").
std::string GetDirectoryOfPath(const std::string& path);

int32_t ReadBigEndian32(const void* p);
uint32_t ReadBigEndian16(const void* p);
uint32_t ByteSwap32(uint32_t v);
void WriteBigEndian32(void* p, int32_t v);

// Binary search over a time-sorted list of records whose first field is a float time.
// Without before: the first element not earlier than t (n when all are earlier).
// With before: the element before that, at least 0 (-1 for an empty list).
int FindIndexByTimeRaw(const void* const* list, int n, float t, bool before);
template <typename T>
inline int FindIndexByTime(const std::vector<T*>& list, float t, bool before)
{
    static_assert(std::is_standard_layout_v<T>, "the time must be the record's first field");
    return FindIndexByTimeRaw(reinterpret_cast<const void* const*>(list.data()), (int)list.size(), t, before);
}

// One folder of a scanned tree. A node owns its subfolders.
class CFolderNode {
public:
    CFolderNode(const char* name, const char* path);
    ~CFolderNode();
    CFolderNode(const CFolderNode&) = delete;
    CFolderNode& operator=(const CFolderNode&) = delete;

    char name[260];
    char path[260];
    std::vector<CFolderNode*> subfolders;
    std::vector<std::string> files;
};
