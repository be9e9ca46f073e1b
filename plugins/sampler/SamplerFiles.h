// KovaSampler's file work: reading a sample file whole, decoding it into a slot's data, and
// writing a file safely (a temporary file in the same folder, moved over the target when
// complete).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/sampler/SamplerTypes.h"

namespace sampler {

class SamplerHost;

// Longest full path the loader opens, terminator included.
constexpr size_t kMaxPathLength = 260;
// Largest sample file read into memory.
constexpr uint64_t kMaxSampleFileBytes = uint64_t(1) << 30;

bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes);

// Writes the bytes to a temporary file beside path, then moves it over path. False (and
// path untouched) when any step fails.
bool WriteFileSafely(const char* path, const uint8_t* bytes, size_t size);
// Moves a finished temporary file over the target (platform part).
bool MoveFileOver(const char* from, const char* to);

enum class DecodeStatus {
    Ok,        // the buffer holds the sample (possibly empty: a WAV without data)
    Rejected,  // not a file of this kind: no message
    BadFormat, // a WAV of another format (or float width, or more than two channels):
               // "No Compatible Format !"
};

// Chooses the reader by the end of the path (".mp3", ".aif", ".aiff", else WAV) and fills
// the buffer. host receives the MP3 progress.
DecodeStatus DecodeSampleFile(const char* path, const uint8_t* bytes, size_t size, SampleBuffer& out,
                              SamplerHost* host);

} // namespace sampler
