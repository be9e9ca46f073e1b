// What the sample editors do with paths, folder listings, note names and the WAV files they
// write. Platform-free: the registry, the folder search and the dialogs live in win/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A channel's or slot's path field and a file dialog's buffer, terminator included.
constexpr size_t kKovaPathFieldSize = 256;
constexpr size_t kKovaDialogPathSize = 260;

bool IsKovaPathSeparator(char c); // "\", "/" and ":"

// The text before the last separator (without it); empty when there is none.
std::string FolderOfPath(const char* path);
// The text after the last separator.
void GetFileName(const char* path, char* out, size_t cap);
// The file name up to the first "." in it.
void GetFileBaseName(const char* path, char* out, size_t cap);
// base + path when base is not empty and path begins with "\" or "/", else path, into out.
// False (out empty) when the result does not fit into cap.
bool ResolveSamplePath(const char* path, const char* baseFolder, char* out, size_t cap);
// The folder of the resolved path, up to its last separator, which is written as "\"; empty
// when there is none. The path itself is not changed.
bool GetSampleFolder(const char* path, const char* baseFolder, char* out, size_t cap);
// A name the sample folder lists: extension wav, WAV, mp3, MP3, aif, AIF, aiff or AIFF.
bool IsSampleFileName(const char* name);

// The entry of names that browsing goes to from the file current (a full path) in folder:
// next or previous, staying on the last or first; not found gives the first (next) or the
// last (previous). -1 for an empty list.
int BrowseSampleIndex(const std::vector<std::string>& names, const char* folder, const char* current, bool next);

// Note names: 60 is "C4", 61 "C#4", 0 "C-1".
void FormatNoteName(int note, char* out, size_t cap);
// A letter A-G (either case), an optional "#", then "-" (octave -1) or an octave digit. The
// note 0..127, or -1 for a text that is no note or lies outside.
int ParseNoteName(const char* text);

// The 16-bit mono PCM WAV file of frames begin x length .. + (end - begin) x length of data:
// a 46-byte header ("fmt " of 18 bytes) and the frames. False when the window is empty.
bool BuildWaveFile(const int16_t* data, int32_t length, float begin, float end, int32_t sampleRate,
                   std::vector<uint8_t>& out);
constexpr size_t kKovaWaveHeaderSize = 46;
