// Whole WAV and MP3 files read into one block of interleaved 16-bit samples, for the pattern
// detector. Every reader returns the block (empty when nothing was read), the frames it holds
// and whether a frame is two samples (stereo) or one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AudioFileData {
    std::vector<int16_t> samples;
    uint32_t frames = 0;
    bool stereo = false;
};

// Reads the file and chooses the reader by its name: one that ends exactly in ".mp3" is decoded
// as MP3, anything else parsed as WAV. 0 when the file cannot be opened or read, else the
// reader's result. Files above kAudioFileMaxImage bytes are not read.
int LoadAudioFile(const char* path, AudioFileData& out);

// A WAV image: 1 with the samples of its first "data" chunk (none when there is no such chunk);
// 0 for anything but 16-bit PCM with one or two channels, or an image too short for its header.
int ParseWaveFile(const uint8_t* image, size_t size, AudioFileData& out);

// An MP3 image, always decoded to stereo: the block holds exactly the frames decoded (none when
// no frame decodes). Always 1.
int DecodeMp3File(const uint8_t* image, size_t size, AudioFileData& out);

// Largest block the readers return, and largest file LoadAudioFile reads, in bytes.
constexpr uint64_t kAudioFileMaxBytes = uint64_t(1) << 28;
constexpr uint64_t kAudioFileMaxImage = uint64_t(1) << 29;
