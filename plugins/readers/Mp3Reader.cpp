// MP3 through libmad: the frame decoder that asks for input and hands out 16-bit stereo output,
// the loop that drives it over a file held in memory, and the plug-ins' loader on top.
#include "plugins/readers/Mp3FrameReader.h"

#include <cstring>
#include <new>

#include "plugins/readers/SampleReaders.h"

namespace {

uint32_t NextRandom(uint32_t r)
{
    return r * 1664525u + 1013904223u;
}

} // namespace

void CMp3Reader::Init(uint8_t* out)
{
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    timer = mad_timer_zero;
    frameCount = 0;
    outPos = out;
    firstBitrate = 0;
    firstSampleRate = 0;
}

void CMp3Reader::Finish()
{
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
}

int CMp3Reader::DecodeFrame(uint8_t* in, uint8_t* out, Mp3DecodeStatus& st)
{
    st.bufferEnd = nullptr;
    if (st.atEnd && st.readSize == 0)
        return kEnd;
    bool buffered = stream.buffer != nullptr;
    if (st.readSize == 0 && st.remaining == 0 && !buffered) {
        st.readSize = (uint32_t)kMp3InputSize;
        return kNeedInput;
    }
    if (!buffered || stream.error == MAD_ERROR_BUFLEN) {
        size_t n = (size_t)st.remaining + st.readSize;
        if (n > kMp3InputSize)
            return kError; // more than the caller's buffer holds
        if (st.atEnd) {
            std::memset(in + n, 0, MAD_BUFFER_GUARD);
            n += MAD_BUFFER_GUARD;
            st.readSize += MAD_BUFFER_GUARD;
        }
        mad_stream_buffer(&stream, in, n);
        stream.error = MAD_ERROR_NONE;
    }
    if (mad_frame_decode(&frame, &stream) != 0) {
        if (MAD_RECOVERABLE(stream.error))
            return kAgain;
        if (stream.error == MAD_ERROR_BUFLEN) {
            size_t rest = 0;
            if (stream.next_frame && stream.bufend > stream.next_frame)
                rest = (size_t)(stream.bufend - stream.next_frame);
            if (rest >= kMp3InputSize)
                return kError; // a frame larger than the buffer: no progress is possible
            if (rest)
                std::memmove(in, stream.next_frame, rest);
            st.remaining = (uint32_t)rest;
            st.bufferEnd = in + rest;
            st.readSize = (uint32_t)(kMp3InputSize - rest);
            return kNeedInput;
        }
        return kError;
    }
    if (++frameCount == 1) {
        firstBitrate = frame.header.bitrate;
        firstSampleRate = frame.header.samplerate;
    }
    mad_timer_add(&timer, frame.header.duration);
    mad_synth_frame(&synth, &frame);

    const mad_pcm& pcm = synth.pcm;
    size_t length = pcm.length;
    if (length > 1152)
        length = 1152;
    size_t written = outPos >= out && outPos <= out + kMp3OutputSize ? (size_t)(outPos - out) : 0;
    if (written + length * 4 > kMp3OutputSize)
        written = 0; // never past the buffer
    uint32_t r = kMp3DitherSeed;
    auto dither = [&r](mad_fixed_t sample) {
        uint32_t old = r;
        r = NextRandom(r);
        int64_t v = (int64_t)sample - (int64_t)(old & 0x1FFF) + (int64_t)(r & 0x1FFF) + 0x1000;
        if (v < -0x10000000LL)
            v = -0x10000000LL;
        if (v > 0x0FFFFFFFLL)
            v = 0x0FFFFFFFLL;
        return (int16_t)(v >> 13);
    };
    auto put = [&](int16_t v) {
        out[written] = (uint8_t)((uint16_t)v & 0xFF);
        out[written + 1] = (uint8_t)((uint16_t)v >> 8);
        written += 2;
    };
    bool stereo = frame.header.mode != MAD_MODE_SINGLE_CHANNEL && pcm.channels >= 2;
    for (size_t i = 0; i < length; ++i) {
        int16_t l = dither(pcm.samples[0][i]);
        put(l);
        put(stereo ? dither(pcm.samples[1][i]) : l);
    }
    st.writeSize = (uint32_t)written;
    if (length >= 1152 && kMp3OutputSize - written >= 1152) {
        outPos = out + written;
        return kAgain;
    }
    outPos = out;
    return kOutputReady;
}

size_t Mp3LeadingTagsLength(const uint8_t* bytes, size_t size)
{
    size_t pos = 0;
    // "ID3", version, flags, then the tag's size in four 7-bit bytes; a footer adds 10 bytes.
    while (bytes && size - pos >= 10 && std::memcmp(bytes + pos, "ID3", 3) == 0) {
        const uint8_t* h = bytes + pos;
        if (h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80))
            break;
        size_t length = 10 + (((size_t)h[6] << 21) | ((size_t)h[7] << 14) | ((size_t)h[8] << 7) | h[9]);
        if (h[5] & 0x10)
            length += 10;
        if (length > size - pos)
            break;
        pos += length;
    }
    return pos;
}

uint32_t RunMp3Decoder(const uint8_t* bytes, size_t size, Mp3PcmSink& sink)
{
    if (!bytes)
        size = 0;
    static_assert(sizeof(mad_fixed_t) == 4);
    std::vector<uint8_t> input(kMp3InputSize + MAD_BUFFER_GUARD);
    std::vector<uint8_t> output(kMp3OutputSize);
    CMp3Reader reader;
    reader.Init(output.data());
    Mp3DecodeStatus st;
    // A tag in front (often with a picture) is no sound; inside it the decoder would find false
    // frame headers and lose the real first frames.
    size_t handed = Mp3LeadingTagsLength(bytes, size); // file bytes given to the decoder
    // Each step either consumes input or hands out a frame; this bounds a decoder that does neither.
    for (uint64_t budget = (uint64_t)size * 4 + 100000; budget; --budget) {
        sink.OnInput(handed, size);
        int result = reader.DecodeFrame(input.data(), output.data(), st);
        if (result == CMp3Reader::kNeedInput) {
            uint8_t* dst = st.bufferEnd ? st.bufferEnd : input.data();
            size_t room = input.data() + kMp3InputSize - dst;
            size_t want = st.readSize < room ? st.readSize : room;
            size_t left = size - handed;
            // The last bytes are marked as such when they fill the request exactly too: the
            // guard behind them lets the decoder finish the file's last frame.
            if (left <= want) {
                want = left;
                st.atEnd = 1;
            }
            st.readSize = (uint32_t)want;
            if (want)
                std::memcpy(dst, bytes + handed, want);
            handed += want;
        } else if (result == CMp3Reader::kOutputReady || result == CMp3Reader::kEnd) {
            if (st.writeSize)
                sink.OnPcm(output.data(), st.writeSize, reader);
            st.writeSize = 0;
            if (result == CMp3Reader::kEnd)
                break;
        } else if (result == CMp3Reader::kError) {
            // What was decoded since the last delivery still counts.
            if (st.writeSize)
                sink.OnPcm(output.data(), st.writeSize, reader);
            break;
        }
    }
    reader.Finish();
    return reader.frameCount;
}

namespace {

// The plug-ins' sample: sized from the first frame's estimate, grown when more frames come.
class EstimatedSample : public Mp3PcmSink {
  public:
    EstimatedSample(std::vector<int16_t>& out, Mp3Progress* progress) : out_(out), progress_(progress) {}

    void OnInput(size_t handed, size_t size) override
    {
        if (!progress_ || !size)
            return;
        int n = (int)((double)handed / (double)size * 50.0);
        if (n <= 49 && n != shown_) {
            shown_ = n;
            progress_->Show(n);
        }
    }

    void OnPcm(const uint8_t* pcm, size_t n, const CMp3Reader& reader) override
    {
        if (!sized_) {
            sized_ = true;
            double b = reader.firstBitrate ? (double)reader.firstBitrate : 256000.0;
            double r = reader.firstSampleRate ? (double)reader.firstSampleRate : 44100.0;
            double frames = (double)size_ / b * 8.0 * r;
            uint64_t total = frames > 0 ? (uint64_t)frames * 4 : 0;
            if (total > kMp3MaxDecodedBytes)
                total = kMp3MaxDecodedBytes;
            try {
                out_.assign((size_t)(total / 2), 0);
            } catch (const std::bad_alloc&) {
                out_.clear();
            }
            capacity_ = out_.size() * 2;
        }
        if (n > capacity_ - copied_) {
            // More frames than the first header promised (a variable bit rate): grow, within the cap.
            size_t want = copied_ + n;
            if (want > kMp3MaxDecodedBytes)
                want = (size_t)kMp3MaxDecodedBytes;
            want &= ~(size_t)3;
            if (want > capacity_) {
                try {
                    out_.resize(want / 2, 0);
                } catch (const std::bad_alloc&) {
                }
                capacity_ = out_.size() * 2;
            }
        }
        if (copied_ < capacity_) {
            if (n > capacity_ - copied_)
                n = capacity_ - copied_;
            std::memcpy(reinterpret_cast<uint8_t*>(out_.data()) + copied_, pcm, n);
            copied_ += n;
        }
    }

    size_t size_ = 0;

  private:
    std::vector<int16_t>& out_;
    Mp3Progress* progress_;
    size_t copied_ = 0;   // output bytes copied into the sample
    size_t capacity_ = 0; // output bytes the sample holds
    bool sized_ = false;
    int shown_ = -1;
};

} // namespace

bool DecodeMp3Stereo(const uint8_t* bytes, size_t size, std::vector<int16_t>& out, Mp3Progress* progress)
{
    out.clear();
    EstimatedSample sample(out, progress);
    sample.size_ = bytes ? size : 0;
    uint32_t frames = RunMp3Decoder(bytes, size, sample);
    // Output bytes are little-endian; on a big-endian machine they would need a swap here.
    if (frames == 0)
        out.clear();
    return frames > 0;
}

bool LoadMp3Mono(const uint8_t* bytes, size_t size, std::vector<int16_t>& out, Mp3Progress* progress)
{
    if (!DecodeMp3Stereo(bytes, size, out, progress))
        return false;
    MixStereoToMono(out);
    return true;
}
