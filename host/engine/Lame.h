// The recorder: the engine's stereo output written to a 16-bit PCM WAV file or, through LAME's
// encoder library lame_enc.dll, to an MP3 file at 192 kbit/s. The render fills a ring of 16
// buffers on the audio thread (PushBlock); the GUI thread drains whole buffers (Pump) and writes
// or encodes them. Files are written to a temporary file beside the target and moved over it
// only when complete.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CAudio;

// LAME's encoder interface (cdecl; 32-bit DWORD fields).
#if defined(__i386__)
#define KOVA_CDECL __attribute__((cdecl))
#else
#define KOVA_CDECL
#endif
typedef uint32_t(KOVA_CDECL * BeInitStreamFn)(void* config, uint32_t* samples, uint32_t* bufferSize,
                                                           void** stream);
typedef uint32_t(KOVA_CDECL * BeEncodeChunkFn)(void* stream, uint32_t samples, const int16_t* pcm,
                                                            uint8_t* out, uint32_t* outBytes);
typedef uint32_t(KOVA_CDECL * BeDeinitStreamFn)(void* stream, uint8_t* out, uint32_t* outBytes);
typedef uint32_t(KOVA_CDECL * BeCloseStreamFn)(void* stream);
typedef void(KOVA_CDECL * BeVersionFn)(void* version);
typedef uint32_t(KOVA_CDECL * BeWriteVbrHeaderFn)(const char* path);

struct LameEncoderApi {
    BeInitStreamFn beInitStream = nullptr;
    BeEncodeChunkFn beEncodeChunk = nullptr;
    BeDeinitStreamFn beDeinitStream = nullptr;
    BeCloseStreamFn beCloseStream = nullptr;
    BeVersionFn beVersion = nullptr;
    BeWriteVbrHeaderFn beWriteVBRHeader = nullptr;
    bool Complete() const
    {
        return beInitStream && beEncodeChunk && beDeinitStream && beCloseStream && beVersion && beWriteVBRHeader;
    }
};

// The encoder configuration beInitStream takes (LAME's BE_CONFIG as the MinGW build of the
// library lays it out: the "mp3" member with natural alignment, the bit rate at offset 10):
// kind MP3, the sample rate, stereo, the bit rate; every other byte zero. The Windows build
// checks these offsets against LAME's own header.
constexpr size_t kLameConfigSize = 512;
constexpr size_t kLameRateOffset = 4;
constexpr size_t kLameModeOffset = 8;
constexpr size_t kLameBitrateOffset = 10;
void BuildLameConfig(uint8_t (&config)[kLameConfigSize], uint32_t sampleRate, uint16_t kbps);

// A file being written: bytes go to a temporary file beside the target. Complete finishes and
// closes it (WAV: the chunk sizes, from the whole frames that reached the disk); the recorder
// then moves it over the target. Discard closes and removes it.
class IRecordFile {
public:
    virtual ~IRecordFile() = default;
    virtual bool Write(const void* data, uint32_t bytes) = 0;
    virtual bool Complete() = 0;
    virtual void Discard() = 0;
    virtual const char* TempPath() const = 0;
    virtual const char* TargetPath() const = 0;
    // Complete, then moved over the target; false (the temporary file removed) when either failed.
    bool Commit();
};
// A WAV file (RIFF "WAVE", "fmt " of 18 bytes: PCM, 2 channels, 16 bits, then "data"); null on
// failure. Windows writes it through the multimedia file functions.
IRecordFile* CreateWaveRecordFile(const char* path, int32_t sampleRate);
// A plain byte stream (MP3).
IRecordFile* CreateRawRecordFile(const char* path);
// Loads lame_enc.dll by its full path: the library handle (null when it did not load); api
// holds what it exports.
void* LoadLameLibrary(const char* path, LameEncoderApi* api);

// The temporary name beside a target (TemporaryPathFor); false when it does not fit.
bool RecordTempPath(const char* path, char* out, size_t outSize);

constexpr int kRecorderBuffers = 16;
constexpr uint32_t kWaveSamplesPerBuffer = 8192;
constexpr uint32_t kWaveHeaderBytes = 46;
// The largest WAV the recorder writes: its RIFF size must fit in 32 bits.
constexpr uint64_t kMaxRecordFileBytes = 0xFFFFFFFFull - 8;

class CLame {
public:
    CLame();
    virtual ~CLame();
    CLame(const CLame&) = delete;
    CLame& operator=(const CLame&) = delete;

    int LoadEncoder();
    // Binds an encoder table instead of the library (null: no encoder).
    void SetEncoder(const LameEncoderApi* api);
    // 0 recording, -2 MP3 asked for without encoder, -1 any other failure.
    int Open(const char* path, int32_t sampleRate);
    // A live take (the recorder panel): as Open, but a take that cannot be finished as asked is
    // never thrown away. When a write fails (a full disk) the file ends with what was written;
    // when it cannot replace its target it stays beside it under a free name (keptPath).
    int OpenLive(const char* path, int32_t sampleRate);
    int OpenWave(const char* path, int32_t sampleRate);
    // Audio thread (or the GUI thread while rendering offline).
    void PushBlock(const float* left, const float* right, int32_t frames);
    // GUI thread: writes every full buffer. kPumpWritten/kPumpIdle, kPumpLimit when the file
    // reached its largest size and was finished, kPumpError when a write failed (the file is
    // closed and discarded).
    enum { kPumpError = -1, kPumpIdle = 0, kPumpWritten = 1, kPumpLimit = 2 };
    int Pump();
    bool HasFullBuffer() const { return readIndex.load() != writeIndex.load(); }
    // Ends the file with the whole buffers drained so far. False when the file could not be
    // finished (nothing replaced the target).
    bool Close();
    // Live STOP, and the end of an offline render: the render lets go of the ring, then every
    // queued buffer and the partly filled one reach the file (up to the frame limit) before it
    // is finished.
    bool Finish();
    // After Open: the file takes no more than this many frames (an offline render's exact length).
    void LimitFrames(uint64_t frames) { sampleLimit = frames * 2; }
    bool IsRecording() const { return recording.load(); }

    // The engine whose render feeds the ring (its hold-off guards the ring's replacement).
    CAudio* engine = nullptr;

    LameEncoderApi api;
    void* library = nullptr;
    std::unique_ptr<IRecordFile> waveFile;
    std::unique_ptr<IRecordFile> mp3File;
    uint32_t samplesPerBuffer = 0;
    void* stream = nullptr;
    std::unique_ptr<uint8_t[]> mp3Buffer;
    uint32_t mp3BufferSize = 0;
    int16_t* buffers[kRecorderBuffers] = {};
    std::atomic<int32_t> writeIndex{0};
    std::atomic<int32_t> readIndex{0};
    std::atomic<bool> recording{false};
    int32_t writePos = 0;
    uint32_t bytesWritten = 0;
    float seconds = 0.0f;
    float secondsPerBuffer = 0.0f;
    uint32_t samplesWritten = 0;
    bool isMp3 = false;
    bool encoderAvailable = false;
    // The largest file this recorder writes (a WAV's sizes must fit in 32 bits).
    uint64_t maxFileBytes = kMaxRecordFileBytes;
    // Buffers the audio thread wrote over because the ring was full.
    std::atomic<uint32_t> overruns{0};
    // The open (or last) file's sample rate and chosen path.
    int32_t rate = 0;
    char takePath[260] = {};
    // Where the last live take is when it is not at its path (empty when it is), and whether a
    // failed write cut it short.
    char keptPath[260] = {};
    bool takeCut = false;

private:
    std::unique_ptr<int16_t[]> ring;
    uint64_t fileBytes = 0;
    // Samples the file may still take in all (0: no limit).
    uint64_t sampleLimit = 0;
    bool fileOpen = false;
    bool liveTake = false;

    void QuiesceRender();
    bool AllocateRing(uint32_t samples);
    int WriteBuffer(const int16_t* samples, uint32_t count);
    bool EndFile(bool keep);
};

// The engine's recorder, created on first use and kept for the life of the process.
CLame* EnsureRecorder(CAudio* audio);

// What the user is told after a live take that did not end at its path (where it is); empty when
// it did.
std::string TakeEndMessage(const CLame& recorder);
// That message in a box under "KovaStudio" (nothing when it is empty).
void ReportTakeEnd(const CLame& recorder);
// Ends a running live take as STOP does, without the panel (the program is closing) and says
// where it is when it is not at its path.
void EndLiveTake(CAudio* audio);
// The output device reopened at another sample rate than the running take's: the take ends as
// the panel's STOP ends it, before the render resumes. True when it did; TellTakeEndedByRate
// then says so (once the render runs again).
bool EndTakeAtOtherRate(CAudio* audio);
void TellTakeEndedByRate(CAudio* audio);

// The recorder panel's progress text: "Time: %.2fs    Size: %.2fMo".
void FormatRecorderProgress(char* out, size_t outSize, const CLame& recorder);

// What the engine's offline renders need of the recorder panel; the panel installs its own
// (SetRecorderPanel), the defaults stop a live recording without any panel and show nothing.
class IRecorderPanel {
public:
    virtual ~IRecorderPanel() = default;
    // Ends a live recording as the panel's STOP does (the file finished, the panel back to START).
    virtual void StopLiveRecording(CAudio* audio) = 0;
    // The panel's status line ("Time: ...", "Error !").
    virtual void ShowStatus(const char*) = 0;
};
class CRecorderPanelDefaults : public IRecorderPanel {
public:
    void StopLiveRecording(CAudio* audio) override;
    void ShowStatus(const char*) override {}
};
IRecorderPanel* GetRecorderPanel();
// Null restores the defaults; returns the previous one.
IRecorderPanel* SetRecorderPanel(IRecorderPanel* panel);

// True for an http:// or https:// address (the only web pages the program opens).
bool IsHttpAddress(const char* address);
// The encoder's download page when the setting holds none or something other than a web address.
extern const char* const kDefaultEncoderPage;
// Windows: the encoder message (string 139) under "KovaStudio", Yes/No; Yes opens the download
// page of the setting "Settings"/"Mp3EncoderPage" (http or https only).
void ShowEncoderMessage();
