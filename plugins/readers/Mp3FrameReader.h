// The frame-by-frame MP3 decoder over libmad that the plug-ins' and the host's MP3 readers share:
// it asks for input, keeps the bytes of an unfinished frame, and hands out 16-bit stereo PCM
// with the program's own linear dither, two frames at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mad.h>

constexpr size_t kMp3InputSize = 46080; // plus MAD_BUFFER_GUARD bytes behind it
constexpr size_t kMp3OutputSize = 9216; // two frames of 1152 stereo samples
constexpr uint32_t kMp3DitherSeed = 2830761854u;

// What the caller and the decoder tell each other.
struct Mp3DecodeStatus {
    uint32_t writeSize = 0;       // PCM bytes in the output buffer after the last decoded frame
    uint32_t atEnd = 0;           // the caller has delivered the last input bytes
    uint32_t readSize = 0;        // bytes to deliver next (after delivery: bytes delivered)
    uint32_t remaining = 0;       // bytes of an unfinished frame kept at the input buffer's start
    uint8_t* bufferEnd = nullptr; // where new input goes; null: at the input buffer's start
};

class CMp3Reader {
  public:
    enum Result {
        kError = 0,       // unrecoverable: stop
        kNeedInput = 1,   // deliver readSize bytes at bufferEnd (or the buffer start)
        kOutputReady = 2, // writeSize bytes of PCM in the output buffer
        kEnd = 3,         // the stream is over; take what was decoded since the last delivery
        kAgain = 4,       // call again
    };

    // The output buffer of kMp3OutputSize bytes that every DecodeFrame call then gets.
    void Init(uint8_t* out);
    // in: kMp3InputSize + MAD_BUFFER_GUARD bytes, the same buffer on every call.
    int DecodeFrame(uint8_t* in, uint8_t* out, Mp3DecodeStatus& status);
    void Finish();

    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_timer_t timer;
    uint32_t frameCount = 0;
    uint8_t* outPos = nullptr;
    // The first decoded frame's header, for callers that estimate a length from it.
    unsigned long firstBitrate = 0;
    unsigned firstSampleRate = 0;
};

// A whole MP3 image through the decoder: every delivery of PCM (interleaved stereo 16-bit,
// little-endian) goes to the sink. Returns the number of frames decoded.
class Mp3PcmSink {
  public:
    virtual ~Mp3PcmSink() = default;
    // The decoder has been handed `handed` of the image's bytes.
    virtual void OnInput(size_t /*handed*/, size_t /*size*/) {}
    virtual void OnPcm(const uint8_t* pcm, size_t bytes, const CMp3Reader& reader) = 0;
};
// The image is decoded from behind its leading ID3v2 tags.
uint32_t RunMp3Decoder(const uint8_t* bytes, size_t size, Mp3PcmSink& sink);
// Bytes of the well-formed ID3v2 tags at the start of an image (0 when there is none).
size_t Mp3LeadingTagsLength(const uint8_t* bytes, size_t size);
