// MP3 bytes decoded back with libmad, and the pitch of a tone, for the recorder's wine tests.
#pragma once

#include <cstdint>
#include <vector>

#include <mad.h>

// The decoded left channel; rate receives the stream's sample rate.
inline std::vector<float> DecodeMp3(const std::vector<uint8_t>& bytes, int* rate = nullptr)
{
    std::vector<float> out;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, bytes.data(), bytes.size());
    if (rate)
        *rate = 0;
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        if (rate)
            *rate = (int)synth.pcm.samplerate;
        for (unsigned i = 0; i < synth.pcm.length; ++i)
            out.push_back((float)((double)synth.pcm.samples[0][i] / (double)(1L << MAD_F_FRACBITS)));
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return out;
}

// Frequency from the rising zero crossings between two frames.
inline double Pitch(const std::vector<float>& x, size_t from, size_t to, int rate = 44100)
{
    size_t first = 0, last = 0;
    int count = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            if (count == 0)
                first = i;
            last = i;
            ++count;
        }
    }
    return count > 1 ? (double)(count - 1) * rate / (double)(last - first) : 0.0;
}
