/*
 * Loads sample files whole, decodes them to 16-bit samples and writes files through a temporary.
 * Bytes from ReadFileBytes can go to DecodeSampleFile, which picks a reader by the path, collects
 * the samples in a local vector and lets Fill swap them into the caller's buffer. WriteFileSafely
 * is separate and leaves the last step to MoveFileOver.
 */
#include "plugins/sampler/SamplerFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/BoundedText.h"
#include "plugins/readers/SampleReaders.h"
#include "plugins/sampler/SamplerEngine.h"

namespace sampler {

// True only when the whole file was read; on false the vector is empty. An empty file succeeds
// with no bytes, and one above kMaxSampleFileBytes fails before memory is claimed for it.
bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!path || !path[0])
        return false;
    // Closed on every way out, also when the memory for the bytes cannot be had (bad_alloc
    // goes on to the caller).
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path, "rb"), &std::fclose);
    if (!f)
        return false;
    bool ok = false;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        long size = std::ftell(f.get());
        if (size >= 0 && (uint64_t)size <= kMaxSampleFileBytes && std::fseek(f.get(), 0, SEEK_SET) == 0) {
            bytes.resize((size_t)size);
            ok = size == 0 || std::fread(bytes.data(), 1, (size_t)size, f.get()) == (size_t)size;
        }
    }
    if (!ok)
        bytes.clear();
    return ok;
}

bool WriteFileSafely(const char* path, const uint8_t* bytes, size_t size)
{
    if (!path || !path[0])
        return false;
    char temp[kMaxPathLength + 16];
    // The suffix has 8 characters and the terminator makes 9, so the longest path accepted has 266
    // characters.
    if (std::strlen(path) + 9 >= sizeof temp)
        return false;
    FormatText(temp, sizeof temp, "%s.kovatmp", path);
    std::FILE* f = std::fopen(temp, "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    // The call stands before "&& ok" so that it runs even after a failed write; fclose below must
    // run to free the handle. Buffered data may fail to reach the disk only here or at the close.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    // The move waits for the close, so the target is replaced only by a complete file.
    if (ok)
        ok = MoveFileOver(temp, path);
    if (!ok)
        std::remove(temp);
    return ok;
}

namespace {

class ProgressToHost : public Mp3Progress {
  public:
    explicit ProgressToHost(SamplerHost* host) : host_(host) {}
    void Show(int dots) override
    {
        if (host_)
            host_->Mp3ProgressShow(dots);
    }

  private:
    SamplerHost* host_;
};

bool Fill(SampleBuffer& out, std::vector<int16_t>& samples, bool stereo)
{
    out.stereo = stereo;
    size_t frames = stereo ? samples.size() / 2 : samples.size();
    // Drops a stray last sample so that stereo data holds whole frames: 7 samples give 3 frames
    // and keep 6.
    samples.resize(stereo ? frames * 2 : frames);
    out.data.swap(samples);
    out.length = (int32_t)frames;
    return true;
}

} // namespace

DecodeStatus DecodeSampleFile(const char* path, const uint8_t* bytes, size_t size, SampleBuffer& out,
                              SamplerHost* host)
{
    // Emptied first, so a rejected file leaves an empty buffer and not the previous sample.
    out = SampleBuffer();
    std::vector<int16_t> samples;
    PcmLayout layout;
    switch (SampleKindOfPath(path)) {
    case SampleKind::Mp3: {
        if (host)
            host->Mp3ProgressOpen(path);
        ProgressToHost progress(host);
        DecodeMp3Stereo(bytes, size, samples, &progress);
        if (host)
            host->Mp3ProgressClose();
        Fill(out, samples, true);
        return DecodeStatus::Ok;
    }
    case SampleKind::Aiff:
        if (!ParseAiffLayout(bytes, size, layout) || layout.channels > 2)
            return DecodeStatus::Rejected;
        DecodePcm16(bytes, layout, samples);
        Fill(out, samples, layout.channels == 2);
        return DecodeStatus::Ok;
    default:
        if (!IsWaveData(bytes, size))
            return DecodeStatus::Rejected;
        if (!ParseWavLayout(bytes, size, layout) || !WavLayoutPlayable(layout, true))
            return DecodeStatus::BadFormat;
        DecodePcm16(bytes, layout, samples);
        Fill(out, samples, layout.channels != 1);
        return DecodeStatus::Ok;
    }
}

} // namespace sampler
