/*
 * Turns a WAV or MP3 file into one capped block of 16-bit samples. The loader reads the whole file
 * into memory and hands that image to one of two readers, which can also be called directly. The
 * MP3 reader gets its PCM piece by piece through a sink, while the WAV reader works out the layout
 * first and decodes once. The three entry points reset the result before anything else, so a
 * failure leaves an empty block and no stale samples.
 */
#include "host/engine/AudioFile.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/readers/Mp3FrameReader.h"
#include "plugins/readers/SampleReaders.h"

namespace {

bool EndsWithMp3(const char* path)
{
    size_t n = std::strlen(path);
    // The comparison is case-sensitive, and a path of just ".mp3" has four characters, so it
    // counts as WAV.
    return n > 4 && std::strcmp(path + n - 4, ".mp3") == 0;
}

// The decoded PCM appended as it comes, within the readers' limit.
class GrowingBlock : public Mp3PcmSink {
  public:
    explicit GrowingBlock(std::vector<int16_t>& out) : out_(out) {}
    void OnPcm(const uint8_t* pcm, size_t bytes, const CMp3Reader&) override
    {
        size_t have = out_.size() * 2;
        if (have >= kAudioFileMaxBytes)
            return;
        if (bytes > kAudioFileMaxBytes - have)
            bytes = (size_t)(kAudioFileMaxBytes - have);
        // Keeps whole stereo frames of four bytes, so 4610 bytes become 4608 and the next piece
        // starts on a left sample.
        bytes &= ~(size_t)3;
        try {
            out_.resize((have + bytes) / 2);
        } catch (const std::bad_alloc&) {
            // A failed resize leaves the vector as it was, so the earlier pieces stay and just
            // this one is lost.
            return;
        }
        std::memcpy(reinterpret_cast<uint8_t*>(out_.data()) + have, pcm, bytes);
    }

  private:
    std::vector<int16_t>& out_;
};

} // namespace

int LoadAudioFile(const char* path, AudioFileData& out)
{
    out = AudioFileData();
    if (!path)
        return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    std::vector<uint8_t> image;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    // Larger images cannot give a block within the limit (and a folder reports a huge size).
    if (size < 0 || (uint64_t)size > kAudioFileMaxImage || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    try {
        image.resize((size_t)size);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return 0;
    }
    // An empty file skips the read, since the vector's data may be null; 0 then equals the image
    // size and the reader gets an empty image.
    size_t got = size ? std::fread(image.data(), 1, image.size(), f) : 0;
    std::fclose(f);
    if (got != image.size())
        return 0;
    if (EndsWithMp3(path))
        return DecodeMp3File(image.data(), image.size(), out);
    return ParseWaveFile(image.data(), image.size(), out);
}

int ParseWaveFile(const uint8_t* image, size_t size, AudioFileData& out)
{
    out = AudioFileData();
    PcmLayout layout;
    if (!IsWaveData(image, size) || !ParseWavLayout(image, size, layout))
        return 0;
    // Other depths, float samples and more channels would be read as noise.
    if (layout.formatTag != 1 || layout.bitsPerSample != 16 || layout.channels < 1 || layout.channels > 2)
        return 0;
    out.stereo = layout.channels == 2;
    if (!layout.hasData)
        return 1;
    size_t frameBytes = out.stereo ? 4 : 2;
    size_t bytes = layout.dataBytes;
    if (bytes > kAudioFileMaxBytes)
        bytes = (size_t)kAudioFileMaxBytes;
    // Cuts a partial last frame: 10 bytes of stereo become 8, or two frames.
    layout.dataBytes = bytes - bytes % frameBytes;
    try {
        DecodePcm16(image, layout, out.samples);
    } catch (const std::bad_alloc&) {
        // Running out of memory still returns 1, with an empty block and 0 frames.
        out.samples.clear();
    }
    out.frames = (uint32_t)(out.samples.size() / (out.stereo ? 2 : 1));
    return 1;
}

int DecodeMp3File(const uint8_t* image, size_t size, AudioFileData& out)
{
    out = AudioFileData();
    out.stereo = true;
    GrowingBlock block(out.samples);
    if (RunMp3Decoder(image, size, block) == 0)
        out.samples.clear();
    out.frames = (uint32_t)(out.samples.size() / 2);
    return 1;
}
