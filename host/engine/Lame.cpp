/*
 * Open resets the counters, allocates the ring and starts a file; during a take PushBlock advances
 * writeIndex and Pump advances readIndex, which is how the two threads share the ring without a
 * lock. WriteBuffer turns samples into file bytes and applies the limits. Close, Finish and a
 * failing Pump end the file through EndFile, which decides whether the temporary file replaces the
 * target, is removed or is kept under another name. The free functions tie a recorder to the
 * engine, tell the user where a take went and hold the replaceable panel.
 */
#include "host/engine/Lame.h"

#include "common/SafeFile.h"

#include <cmath>
#include <cstring>
#include <string>

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"

namespace {

constexpr uint32_t kMp3Kbps = 192;
// Largest ring buffer an encoder may ask for (16-bit samples).
constexpr uint32_t kMaxSamplesPerBuffer = 1u << 20;

inline int16_t ToSample(float x)
{
    // As RecorderSample: clamped to -1..1, trunc(x * 32767.505859375 - 0.5); NaN gives 0.
    x = x != x ? 0.0f : x;
    x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    // Clamping keeps the cast in range: 1 gives about 32767.006 and -1 about -32768.006, which
    // truncate to 32767 and -32768; 0 gives -0.5 and so 0.
    return (int16_t)(int32_t)((double)x * 32767.505859375 - 0.5);
}

bool EndsWithMp3(const char* path)
{
    size_t n = std::strlen(path);
    // A bare ".mp3" does not count, since a character must precede the suffix; the comparison is
    // case-sensitive.
    return n > 4 && std::strcmp(path + n - 4, ".mp3") == 0;
}

} // namespace

void BuildLameConfig(uint8_t (&config)[kLameConfigSize], uint32_t sampleRate, uint16_t kbps)
{
    std::memset(config, 0, sizeof config);
    // dwConfig 0 (MP3) at 0, mode 0 (stereo).
    for (size_t i = 0; i < 4; ++i)
        config[kLameRateOffset + i] = (uint8_t)(sampleRate >> (8 * i));
    config[kLameModeOffset] = 0;
    // Both numbers are stored low byte first: 44100 (0xAC44) becomes 44 AC 00 00 and 192 becomes
    // C0 00.
    config[kLameBitrateOffset] = (uint8_t)(kbps & 0xFF);
    config[kLameBitrateOffset + 1] = (uint8_t)(kbps >> 8);
}

bool RecordTempPath(const char* path, char* out, size_t outSize)
{
    if (!path || !*path)
        return false;
    std::string temp = TemporaryPathFor(path);
    // The extra 1 is the terminator. A name that does not fit is refused, not cut, because a cut
    // name would be a different file.
    if (temp.size() + 1 > outSize || temp.size() + 1 > 260)
        return false;
    FormatText(out, outSize, "%s", temp.c_str());
    return true;
}

bool IRecordFile::Commit()
{
    // The short circuit keeps an incomplete file from replacing the target. Discard must therefore
    // cope with a file that Complete has already closed.
    if (Complete() && ReplaceFileWith(TempPath(), TargetPath()))
        return true;
    Discard();
    return false;
}

CLame::CLame()
{
    LoadEncoder();
}

CLame::~CLame()
{
    recording.store(false);
    // Ending with false never replaces the target: an ordinary take is removed, a live one is
    // completed and moved aside.
    if (fileOpen)
        EndFile(false);
}

int CLame::LoadEncoder()
{
    // Cleared first and set only after every entry point was found, so each early return leaves
    // Open refusing MP3 with -2.
    encoderAvailable = false;
    api = LameEncoderApi();
    char path[260];
    const char* dir = GetAppDir();
    if (!dir || std::strlen(dir) + std::strlen("lame_enc.dll") + 1 > sizeof path)
        return -1;
    FormatText(path, "%s%s", dir, "lame_enc.dll");
    library = LoadLameLibrary(path, &api);
    if (!library)
        return -1;
    if (!api.Complete())
        return -1;
    encoderAvailable = true;
    return 0;
}

void CLame::SetEncoder(const LameEncoderApi* table)
{
    // The table is copied, so the caller's need not outlive the call; an incomplete one leaves the
    // encoder unavailable.
    api = table ? *table : LameEncoderApi();
    encoderAvailable = api.Complete();
}

void CLame::QuiesceRender()
{
    // Callers clear recording beforehand. The hold-off lasts only for this block, so afterwards it
    // is the cleared flag that keeps the render off the ring.
    if (engine && !engine->OnRenderThread()) {
        CRenderHoldOff wait(engine);
    }
}

bool CLame::AllocateRing(uint32_t samples)
{
    // Nothing renders into the ring now (recording is off and the render has let go of it).
    ring.reset();
    // The pointers go together with the block they pointed into, so a failed allocation leaves
    // none dangling.
    for (auto& b : buffers)
        b = nullptr;
    ring.reset(new (std::nothrow) int16_t[(size_t)samples * kRecorderBuffers]());
    if (!ring)
        return false;
    // All buffers are slices of one block: with 8192 samples each, buffer 3 starts at sample 24576
    // and the ring holds 131072.
    for (int i = 0; i < kRecorderBuffers; ++i)
        buffers[i] = ring.get() + (size_t)i * samples;
    samplesPerBuffer = samples;
    return true;
}

int CLame::Open(const char* path, int32_t sampleRate)
{
    if (fileOpen)
        Close();
    // The flag goes down and the render is waited for before the indexes and the ring are reset,
    // as the render may still be using them.
    recording.store(false);
    QuiesceRender();
    seconds = 0.0f;
    isMp3 = false;
    bytesWritten = 0;
    writeIndex.store(0);
    readIndex.store(0);
    writePos = 0;
    samplesWritten = 0;
    fileBytes = 0;
    sampleLimit = 0;
    overruns.store(0);
    liveTake = false;
    takeCut = false;
    keptPath[0] = 0;
    takePath[0] = 0;
    if (!path || !*path || sampleRate <= 0)
        return -1;
    rate = sampleRate;
    CopyText(takePath, path);
    if (EndsWithMp3(path)) {
        isMp3 = true;
        if (!encoderAvailable)
            return -2;
        // These are the MPEG-1 Layer III sample rates; 22050, for example, is refused before the
        // encoder is asked.
        if (rate != 32000 && rate != 44100 && rate != 48000)
            return -1;
        uint8_t config[kLameConfigSize];
        BuildLameConfig(config, (uint32_t)rate, kMp3Kbps);
        uint32_t samples = 0, outSize = 0;
        void* s = nullptr;
        if (api.beInitStream(config, &samples, &outSize, &s) != 0)
            return -1;
        // The encoder's chunk size becomes the ring's buffer size, so it must be even and not
        // zero. An odd size would leave PushBlock one sample short of full with a run of 0,
        // looping for ever.
        if (samples == 0 || (samples & 1) || samples > kMaxSamplesPerBuffer || outSize == 0 ||
            outSize > (1u << 24)) {
            api.beCloseStream(s);
            return -1;
        }
        stream = s;
        mp3File.reset(CreateRawRecordFile(path));
        mp3Buffer.reset(new (std::nothrow) uint8_t[outSize]);
        if (!mp3File || !mp3Buffer || !AllocateRing(samples)) {
            // A failure here undoes whatever succeeded: the stream is closed and its handle
            // cleared, and the temporary file, if there is one, is removed.
            api.beCloseStream(stream);
            stream = nullptr;
            if (mp3File)
                mp3File->Discard();
            mp3File.reset();
            return -1;
        }
        mp3BufferSize = outSize;
        // Halved because a frame is two samples: 8192 samples at 44100 Hz last about 0.093 s.
        secondsPerBuffer = (float)samplesPerBuffer / (float)rate * 0.5f;
        fileOpen = true;
        // Raised last, so a thread that sees it true finds the ring, the sizes and the file ready.
        recording.store(true);
        return 0;
    }
    if (!AllocateRing(kWaveSamplesPerBuffer))
        return -1;
    secondsPerBuffer = (float)samplesPerBuffer / (float)rate * 0.5f;
    return OpenWave(path, rate);
}

int CLame::OpenLive(const char* path, int32_t sampleRate)
{
    int r = Open(path, sampleRate);
    // Open clears liveTake, so it is set afterwards, and only for a take that really started.
    liveTake = r == 0;
    return r;
}

int CLame::OpenWave(const char* path, int32_t sampleRate)
{
    waveFile.reset(CreateWaveRecordFile(path, sampleRate));
    if (!waveFile)
        return -1;
    // The header counts against maxFileBytes but not in bytesWritten, which the progress text
    // shows.
    fileBytes = kWaveHeaderBytes;
    fileOpen = true;
    recording.store(true);
    return 0;
}

// Splits the block into runs that fit the current buffer. With 8192 samples per buffer and
// position 8000, 500 frames first give a run of 96 that fills it, then 404 that leave the next
// buffer at position 808. It neither waits nor allocates.
void CLame::PushBlock(const float* left, const float* right, int32_t frames)
{
    const uint32_t spb = samplesPerBuffer;
    int32_t wi = writeIndex.load(std::memory_order_relaxed);
    int16_t* buf = buffers[wi];
    uint32_t pos = (uint32_t)writePos;
    int32_t i = 0;
    while (i < frames) {
        // A run of frames that fits in the buffer being filled (its size is even).
        int32_t run = (int32_t)((spb - pos) / 2);
        if (run > frames - i)
            run = frames - i;
        int16_t* out = buf + pos;
        for (int32_t k = 0; k < run; ++k) {
            out[2 * k] = ToSample(left[i + k]);
            out[2 * k + 1] = ToSample(right[i + k]);
        }
        i += run;
        pos += 2 * (uint32_t)run;
        if (pos >= spb) {
            pos = 0;
            int32_t next = (wi + 1) % kRecorderBuffers;
            // Equal indexes mean an empty ring, so at most 15 of the 16 buffers can be queued.
            // When the ring is full the index stays put and the same buffer is filled again from
            // its start.
            if (next != readIndex.load(std::memory_order_acquire)) {
                // The release pairs with the acquire in Pump, so the samples are visible before
                // the index that announces them.
                writeIndex.store(next, std::memory_order_release);
                wi = next;
                buf = buffers[wi];
            } else {
                overruns.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    writePos = (int32_t)pos;
}

int CLame::WriteBuffer(const int16_t* samples, uint32_t count)
{
    // With a limit of 10000 samples and 8192 written, the next buffer is cut to 1808. Later ones
    // come out as 0 and return idle, and Pump still releases them.
    if (sampleLimit != 0 && samplesWritten + (uint64_t)count > sampleLimit)
        count = sampleLimit > samplesWritten ? (uint32_t)(sampleLimit - samplesWritten) : 0;
    if (count == 0)
        return kPumpIdle;
    float share = (float)count / (float)samplesPerBuffer;
    if (isMp3) {
        uint32_t produced = 0;
        // The encoder may hold samples back and produce no bytes for a chunk; the samples and the
        // time still advance.
        if (api.beEncodeChunk(stream, count, samples, mp3Buffer.get(), &produced) == 0 && produced > 0) {
            if (produced > mp3BufferSize)
                return kPumpError;
            if (fileBytes + produced > maxFileBytes)
                return kPumpLimit;
            if (!mp3File->Write(mp3Buffer.get(), produced))
                return kPumpError;
            fileBytes += produced;
            bytesWritten += produced;
        }
    } else {
        uint32_t bytes = count * 2;
        // Tested before the write, so a buffer that would cross the limit is left out whole and
        // the file can still be finished.
        if (fileBytes + bytes > maxFileBytes)
            return kPumpLimit;
        if (!waveFile->Write(samples, bytes))
            return kPumpError;
        fileBytes += bytes;
        bytesWritten += bytes;
    }
    samplesWritten += count;
    // A partly filled buffer adds only its share: 2048 of 8192 samples add a quarter of
    // secondsPerBuffer.
    seconds += secondsPerBuffer * share;
    return kPumpWritten;
}

int CLame::Pump()
{
    if (!fileOpen)
        return kPumpIdle;
    int result = kPumpIdle;
    while (readIndex.load(std::memory_order_acquire) != writeIndex.load(std::memory_order_acquire)) {
        int32_t ri = readIndex.load(std::memory_order_relaxed);
        int r = WriteBuffer(buffers[ri], samplesPerBuffer);
        if (r == kPumpError) {
            recording.store(false);
            takeCut = true;
            EndFile(false);
            return kPumpError;
        }
        if (r == kPumpLimit) {
            recording.store(false);
            // Reaching the limit is an ordinary end, so the file is kept; an error is reported
            // only if it could not be put in place.
            return EndFile(true) ? kPumpLimit : kPumpError;
        }
        // The buffer is handed back only after its samples were written; earlier, the render could
        // overwrite them while they are being read.
        readIndex.store((ri + 1) % kRecorderBuffers, std::memory_order_release);
        result = kPumpWritten;
    }
    return result;
}

bool CLame::EndFile(bool keep)
{
    // ok starts as keep and can only fall, so after any failed step the target is not replaced.
    bool ok = keep;
    IRecordFile* file = isMp3 ? mp3File.get() : waveFile.get();
    if (isMp3 && stream) {
        if (keep && mp3Buffer) {
            uint32_t produced = 0;
            // This fetches what the encoder still holds, and it must reach the file before
            // Complete closes it.
            if (api.beDeinitStream(stream, mp3Buffer.get(), &produced) == 0 && produced > 0) {
                if (produced > mp3BufferSize || !mp3File || !mp3File->Write(mp3Buffer.get(), produced))
                    ok = false;
                else
                    bytesWritten += produced;
            }
        }
        api.beCloseStream(stream);
        stream = nullptr;
    }
    if (file) {
        if (!ok && !liveTake) {
            file->Discard();
        } else {
            // A live take is completed even when ok is already false, so that it is closed, with a
            // WAV's sizes filled in, before it is moved aside.
            bool complete = file->Complete();
            if (!(ok && complete && ReplaceFileWith(file->TempPath(), file->TargetPath()))) {
                ok = false;
                if (liveTake) {
                    // Never thrown away: beside its path, or where it was written.
                    std::string kept = MoveBesideUnderFreeName(file->TempPath(), file->TargetPath());
                    CopyText(keptPath, kept.empty() ? file->TempPath() : kept.c_str());
                } else {
                    file->Discard();
                }
            }
        }
    }
    mp3File.reset();
    waveFile.reset();
    fileOpen = false;
    return ok;
}

bool CLame::Close()
{
    recording.store(false);
    if (!fileOpen)
        return true;
    return EndFile(true);
}

bool CLame::Finish()
{
    recording.store(false);
    if (!fileOpen)
        return true;
    // writePos is not atomic and belongs to the render until it lets go, so this wait must come
    // before the drain and the read of writePos.
    QuiesceRender();
    if (Pump() == kPumpError)
        return false;
    if (!fileOpen) // the size limit ended it
        return true;
    int32_t wi = writeIndex.load();
    // Pump has emptied the queue, so wi is the buffer that was being filled; 300 frames in it mean
    // writePos is 600 and just those samples are written.
    if (writePos > 0) {
        int r = WriteBuffer(buffers[wi], (uint32_t)writePos);
        writePos = 0;
        if (r == kPumpError) {
            takeCut = true;
            EndFile(false);
            return false;
        }
    }
    return EndFile(true);
}

CLame* EnsureRecorder(CAudio* audio)
{
    if (!audio)
        return nullptr;
    if (CLame* rec = audio->recorder.load(std::memory_order_acquire))
        return rec;
    CLame* rec = new CLame;
    rec->engine = audio;
    audio->recorder.store(rec, std::memory_order_release); // the audio thread sees it complete
    return rec;
}

void FormatRecorderProgress(char* out, size_t outSize, const CLame& recorder)
{
    // The factor is 1 / 1048576, so 5242880 bytes show as 5.00Mo.
    FormatText(out, outSize, "Time: %.2fs    Size: %.2fMo", (double)recorder.seconds,
               (double)recorder.bytesWritten * 9.5367431640625e-07);
}

namespace {
CRecorderPanelDefaults g_defaultPanel;
// Holds the defaults from the start and SetRecorderPanel swaps null for them, so GetRecorderPanel
// never returns null.
std::atomic<IRecorderPanel*> g_panel{&g_defaultPanel};
} // namespace

void CRecorderPanelDefaults::StopLiveRecording(CAudio* audio)
{
    EndLiveTake(audio);
}

std::string TakeEndMessage(const CLame& rec)
{
    if (!rec.keptPath[0])
        return std::string();
    // Large enough for two paths of up to 259 characters and the words around them.
    char text[700];
    if (rec.takeCut)
        FormatText(text, sizeof text,
                   "The recording stopped: its file could not be written any further (is the disk full?). "
                   "What was recorded until then is kept in \"%s\".",
                   rec.keptPath);
    else
        FormatText(text, sizeof text, "The recording could not be saved as \"%s\". It is kept in \"%s\".",
                   rec.takePath, rec.keptPath);
    return text;
}

void ReportTakeEnd(const CLame& rec)
{
    std::string text = TakeEndMessage(rec);
    if (!text.empty())
        GetHostShell()->ShowMessage(text.c_str(), "KovaStudio");
}

void EndLiveTake(CAudio* audio)
{
    CLame* rec = audio ? audio->recorder.load(std::memory_order_acquire) : nullptr;
    if (!rec || !rec->IsRecording())
        return;
    rec->Finish();
    ReportTakeEnd(*rec);
}

bool EndTakeAtOtherRate(CAudio* audio)
{
    CLame* rec = audio ? audio->recorder.load(std::memory_order_acquire) : nullptr;
    // rate stays what the file was opened with: a 44100 take ends when the engine is at 48000,
    // while equal rates let it run on.
    if (!rec || !rec->IsRecording() || rec->rate == audio->sampleRate)
        return false;
    GetRecorderPanel()->StopLiveRecording(audio);
    return true;
}

void TellTakeEndedByRate(CAudio* audio)
{
    CLame* rec = audio ? audio->recorder.load(std::memory_order_acquire) : nullptr;
    if (!rec)
        return;
    char text[600];
    FormatText(text, sizeof text,
               "The sample rate changed, so the recording was stopped. It is in \"%s\"; press START for a new file.",
               rec->keptPath[0] ? rec->keptPath : rec->takePath);
    GetHostShell()->ShowMessage(text, "KovaStudio");
}

IRecorderPanel* GetRecorderPanel()
{
    return g_panel.load();
}

IRecorderPanel* SetRecorderPanel(IRecorderPanel* panel)
{
    // The pointer is only borrowed and nothing here deletes it, so a panel must be replaced before
    // it is destroyed.
    return g_panel.exchange(panel ? panel : &g_defaultPanel);
}

const char* const kDefaultEncoderPage = "https://lame.sourceforge.io/";

bool IsHttpAddress(const char* address)
{
    return address && (std::strncmp(address, "http://", 7) == 0 || std::strncmp(address, "https://", 8) == 0) &&
           address[std::strncmp(address, "https://", 8) == 0 ? 8 : 7] != 0;
}
