// Sample file readers shared by the plug-ins: WAV, AIFF and MP3 (through libmad), all into
// 16-bit samples. Every size field of a file is checked against the bytes really there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the sound data of a WAV or AIFF file lies, after every field was checked.
struct PcmLayout {
    uint16_t formatTag = 0; // WAV: 1 PCM, 3 float; AIFF: 1
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0; // 0 when the file does not say
    bool bigEndian = false;
    bool hasData = false; // a data chunk was found
    size_t dataOffset = 0;
    size_t dataBytes = 0; // clamped to the bytes present
};

// Bytes 8..11 read "WAVE".
bool IsWaveData(const uint8_t* bytes, size_t size);

// WAV: the chunk list is walked by the chunks' sizes and pad bytes; the first "fmt " and the
// first "data" chunk count, in either order. The extensible format (0xFFFE) reports the tag of
// its sub-format. A data chunk longer than the file is cut to the bytes there.
// False when there is no format chunk of at least 16 bytes, or when a chunk runs past the end of
// the file before both were found. A file without data chunk gives true and hasData false.
bool ParseWavLayout(const uint8_t* bytes, size_t size, PcmLayout& out);

// The WAV forms the plug-ins play: PCM or (when floatAllowed) 32-bit float, of one or two
// channels. Other float widths and more channels would be read as noise.
bool WavLayoutPlayable(const PcmLayout& layout, bool floatAllowed);

// AIFF: FORM/AIFF with a COMM chunk of size 18 and an SSND chunk whose offset field is 0, its
// chunks in any order and walked as in a WAV; with several COMM chunks before SSND the last
// counts.
bool ParseAiffLayout(const uint8_t* bytes, size_t size, PcmLayout& out);

// Converts the sound data to interleaved 16-bit samples. 8, 24 and 32-bit integer samples are
// converted; any other depth is taken as 16-bit. Float data (format 3) becomes
// v * 32767 + 0.5 truncated, clipped to the 16-bit range (NaN gives 0).
void DecodePcm16(const uint8_t* bytes, const PcmLayout& layout, std::vector<int16_t>& out);

// One stereo frame mixed to mono: (l / 65536 + r / 65536) clamped to -1..1, times 32767.5,
// truncated toward zero.
int16_t MixToMono(int16_t l, int16_t r);

// Interleaved stereo to mono in place; the vector keeps frames = size / 2 samples.
void MixStereoToMono(std::vector<int16_t>& samples);

// The drum machine's readers: the sample is mono; stereo is mixed. False when refused (a WAV
// not playable as above without float, an AIFF of more than two channels).
bool ReadWavMono(const uint8_t* bytes, size_t size, std::vector<int16_t>& out);
bool ReadAiffMono(const uint8_t* bytes, size_t size, std::vector<int16_t>& out);

// ---------------------------------------------------------------- MP3
// Shows the loading progress: dots 0..49.
class Mp3Progress {
  public:
    virtual ~Mp3Progress() = default;
    virtual void Show(int dots) = 0;
};

// The progress text: "LOADING:\r\n<path>\r\n" followed by dots (at most 49) ".".
void FormatMp3Progress(const char* path, int dots, char* out, size_t outSize);

// Largest decoded sample the loader allocates, in bytes of stereo 16-bit frames.
constexpr uint64_t kMp3MaxDecodedBytes = uint64_t(1) << 28;

// Decodes a whole MP3 file into interleaved stereo 16-bit frames. The length is estimated
// from the first frame's bit rate and sample rate; frames the decoder does not fill stay
// silent, and more frames than estimated lengthen the sample. False (and an empty sample)
// when not one frame decodes: the file is no MP3.
bool DecodeMp3Stereo(const uint8_t* bytes, size_t size, std::vector<int16_t>& out, Mp3Progress* progress);

// The drum machine's loader: decoded, then mixed to mono. False when no frame decodes.
bool LoadMp3Mono(const uint8_t* bytes, size_t size, std::vector<int16_t>& out, Mp3Progress* progress);

// Reader choice by the end of a path, without regard to case.
enum class SampleKind { Wav, Aiff, Mp3, Unknown };
SampleKind SampleKindOfPath(const char* path);
