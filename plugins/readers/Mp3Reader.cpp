// MP3 through libmad: a decode step that asks for input and hands out 16-bit stereo output,
// and the loader that drives it over a file held in memory.
#include <cstring>
#include <mad.h>

#include "plugins/readers/SampleReaders.h"

namespace {

constexpr size_t kInputSize = 46080;
constexpr size_t kOutputSize = 9216;

enum StepResult { kFatal = 0, kInputWanted = 1, kOutputReady = 2, kInputFinished = 3, kNothingYet = 4 };

struct Mp3Control {
    size_t outputBytes = 0; // bytes written since the last result 2
    bool inputFinished = false;
    size_t wanted = 0;
    size_t kept = 0;
    uint8_t* feed = nullptr; // where the next input goes (null: the buffer start)
};

struct Mp3State {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_timer_t timer;
    unsigned long frames = 0;
    unsigned long firstBitrate = 0; // of the first decoded frame
    unsigned firstRate = 0;
    bool buffered = false;
    size_t written = 0; // write position in the output buffer
};

uint32_t NextRandom(uint32_t r)
{
    return r * 1664525u + 1013904223u;
}

int Mp3Step(Mp3State& st, uint8_t* input, uint8_t* output, Mp3Control& ctl)
{
    ctl.feed = nullptr;
    if (ctl.inputFinished && ctl.wanted == 0)
        return kInputFinished;
    if (ctl.wanted == 0 && ctl.kept == 0 && !st.buffered) {
        ctl.wanted = kInputSize;
        return kInputWanted;
    }
    if (!st.buffered || st.stream.error == MAD_ERROR_BUFLEN) {
        size_t n = ctl.kept + ctl.wanted;
        if (ctl.inputFinished) {
            std::memset(input + n, 0, MAD_BUFFER_GUARD);
            n += MAD_BUFFER_GUARD;
        }
        mad_stream_buffer(&st.stream, input, n);
        st.stream.error = MAD_ERROR_NONE;
        st.buffered = true;
    }
    if (mad_frame_decode(&st.frame, &st.stream) != 0) {
        if (MAD_RECOVERABLE(st.stream.error))
            return kNothingYet;
        if (st.stream.error == MAD_ERROR_BUFLEN) {
            size_t rest = 0;
            if (st.stream.next_frame && st.stream.bufend > st.stream.next_frame)
                rest = (size_t)(st.stream.bufend - st.stream.next_frame);
            if (rest >= kInputSize)
                return kFatal; // a frame larger than the buffer: no progress is possible
            if (rest)
                std::memmove(input, st.stream.next_frame, rest);
            ctl.kept = rest;
            ctl.feed = input + rest;
            ctl.wanted = kInputSize - rest;
            return kInputWanted;
        }
        return kFatal;
    }
    if (++st.frames == 1) {
        st.firstBitrate = st.frame.header.bitrate;
        st.firstRate = st.frame.header.samplerate;
    }
    mad_timer_add(&st.timer, st.frame.header.duration);
    mad_synth_frame(&st.synth, &st.frame);

    const mad_pcm& pcm = st.synth.pcm;
    unsigned length = pcm.length;
    if (length > 1152)
        length = 1152;
    if (st.written + (size_t)length * 4 > kOutputSize)
        st.written = 0; // never past the buffer
    uint32_t r = 0xA8B9FF7Eu;
    auto dither = [&r](mad_fixed_t sample) {
        uint32_t old = r;
        r = NextRandom(r);
        int64_t v = (int64_t)sample + (int64_t)(r & 0x1FFF) - (int64_t)(old & 0x1FFF) + 0x1000;
        if (v < -0x10000000LL)
            v = -0x10000000LL;
        if (v > 0x0FFFFFFFLL)
            v = 0x0FFFFFFFLL;
        return (int16_t)(v >> 13);
    };
    auto put = [&](int16_t v) {
        output[st.written] = (uint8_t)((uint16_t)v & 0xFF);
        output[st.written + 1] = (uint8_t)((uint16_t)v >> 8);
        st.written += 2;
    };
    bool stereo = pcm.channels >= 2;
    for (unsigned i = 0; i < length; ++i) {
        int16_t l = dither(pcm.samples[0][i]);
        put(l);
        put(stereo ? dither(pcm.samples[1][i]) : l);
    }
    ctl.outputBytes = st.written;
    if (length < 1152 || kOutputSize - st.written < 1152) {
        st.written = 0;
        return kOutputReady;
    }
    return kNothingYet;
}

} // namespace

bool DecodeMp3Stereo(const uint8_t* bytes, size_t size, std::vector<int16_t>& out, Mp3Progress* progress)
{
    out.clear();
    if (!bytes)
        size = 0;
    static_assert(sizeof(mad_fixed_t) == 4);
    std::vector<uint8_t> input(kInputSize + MAD_BUFFER_GUARD);
    std::vector<uint8_t> output(kOutputSize);

    Mp3State st;
    mad_stream_init(&st.stream);
    mad_frame_init(&st.frame);
    mad_synth_init(&st.synth);
    st.timer = mad_timer_zero;
    Mp3Control ctl;

    size_t handed = 0;   // file bytes given to the decoder
    size_t copied = 0;   // output bytes copied into the sample
    size_t capacity = 0; // output bytes the sample holds
    bool sized = false;
    int shown = -1;
    // Each step either consumes input or hands out a frame; this bounds a decoder that does neither.
    uint64_t budget = (uint64_t)size * 4 + 100000;
    for (; budget; --budget) {
        if (progress && size) {
            int n = (int)((double)handed / (double)size * 50.0);
            if (n <= 49 && n != shown) {
                shown = n;
                progress->Show(n);
            }
        }
        int result = Mp3Step(st, input.data(), output.data(), ctl);
        if (result == kInputWanted) {
            uint8_t* dst = ctl.feed ? ctl.feed : input.data();
            size_t room = input.data() + kInputSize - dst;
            size_t want = ctl.wanted < room ? ctl.wanted : room;
            size_t left = size - handed;
            if (left < want) {
                want = left;
                ctl.inputFinished = true;
                ctl.wanted = want;
            }
            if (want)
                std::memcpy(dst, bytes + handed, want);
            handed += want;
        } else if (result == kOutputReady || result == kInputFinished) {
            if (!sized && ctl.outputBytes) {
                sized = true;
                double b = st.firstBitrate ? (double)st.firstBitrate : 256000.0;
                double r = st.firstRate ? (double)st.firstRate : 44100.0;
                double frames = (double)size / b * 8.0 * r;
                uint64_t total = frames > 0 ? (uint64_t)frames * 4 : 0;
                if (total > kMp3MaxDecodedBytes)
                    total = kMp3MaxDecodedBytes;
                try {
                    out.assign((size_t)(total / 2), 0);
                } catch (const std::bad_alloc&) {
                    out.clear();
                }
                capacity = out.size() * 2;
            }
            size_t n = ctl.outputBytes;
            if (sized && n > capacity - copied) {
                // More frames than the first header promised (a variable bit rate): grow, within the cap.
                size_t want = copied + n;
                if (want > kMp3MaxDecodedBytes)
                    want = (size_t)kMp3MaxDecodedBytes;
                want &= ~(size_t)3;
                if (want > capacity) {
                    try {
                        out.resize(want / 2, 0);
                    } catch (const std::bad_alloc&) {
                    }
                    capacity = out.size() * 2;
                }
            }
            if (copied < capacity) {
                if (n > capacity - copied)
                    n = capacity - copied;
                std::memcpy(reinterpret_cast<uint8_t*>(out.data()) + copied, output.data(), n);
                copied += n;
            }
            ctl.outputBytes = 0;
            if (result == kInputFinished)
                break;
        } else if (result == kFatal) {
            break;
        }
    }
    mad_synth_finish(&st.synth);
    mad_frame_finish(&st.frame);
    mad_stream_finish(&st.stream);
    // Output bytes are little-endian; on a big-endian machine they would need a swap here.
    if (st.frames == 0)
        out.clear();
    return st.frames > 0;
}

bool LoadMp3Mono(const uint8_t* bytes, size_t size, std::vector<int16_t>& out, Mp3Progress* progress)
{
    if (!DecodeMp3Stereo(bytes, size, out, progress))
        return false;
    MixStereoToMono(out);
    return true;
}
