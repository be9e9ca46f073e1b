// Offline renders on the GUI thread: the song's first strip into a file, and the loop creator's
// loop files with their bank. The device threads play silence meanwhile; a live recording is
// ended through the recorder panel's STOP first, so its file is complete.
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/AudioDevice.h"
#include "host/engine/Lame.h"
#include "host/engine/LoopBank.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"

namespace {

#if defined(_WIN32)
const char kSep = '\\';
#else
const char kSep = '/';
#endif

constexpr int kPrerollBlocks = 20;

// The engine in offline mode for the life of the object.
class COfflineMode {
public:
    explicit COfflineMode(CAudio* a) : audio(a)
    {
        GetRecorderPanel()->StopLiveRecording(audio);
        savedPlaying = audio->playing;
        audio->offlineRender = 1;
        // The device threads test the flag inside their busy span: once they are out, none of
        // them renders again until the flag clears.
        WaitForDeviceThreads();
        while (audio->renderBusy.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        audio->playing = 0.0f;
    }
    ~COfflineMode()
    {
        audio->offlineRender = 0;
        audio->playing = savedPlaying;
    }
    COfflineMode(const COfflineMode&) = delete;
    COfflineMode& operator=(const COfflineMode&) = delete;

private:
    CAudio* audio;
    float savedPlaying;
};

void RenderBlocks(CAudio* audio, int n)
{
    for (int i = 0; i < n; ++i)
        audio->Render();
}

// The transport plays and the strip starts pattern n at step 0: selected while the transport
// stands (so that it is not only queued), then started.
void StartPattern(CAudio* audio, CInstrument* strip, int32_t n)
{
    audio->playing = 0.0f;
    strip->SelectPattern(n);
    strip->restartStep = 0;
    audio->playing = 1.0f;
}

// Renders the frames the engine plays the pattern (or the chain) in, from its first step to the
// step after its last, pumping every full buffer and showing the progress; the file then ends
// with exactly those frames, so that it loops without a seam. False when the file failed.
bool RenderFramesIntoRecorder(CAudio* audio, CLame* rec, int64_t frames)
{
    rec->LimitFrames((uint64_t)frames);
    char text[64];
    for (int64_t rendered = 0; rendered < frames; rendered += audio->blockSize) {
        audio->Render();
        if (!rec->HasFullBuffer())
            continue;
        int r = rec->Pump();
        if (r == CLame::kPumpError)
            return false;
        FormatRecorderProgress(text, sizeof text, *rec);
        GetRecorderPanel()->ShowStatus(text);
        if (r == CLame::kPumpLimit || !rec->IsRecording())
            return true;
    }
    bool ok = rec->Finish();
    FormatRecorderProgress(text, sizeof text, *rec);
    GetRecorderPanel()->ShowStatus(text);
    return ok;
}

void ResetPositions(CAudio* audio, CInstrument* strip)
{
    strip->currentStep = 0;
    strip->restartStep = 0;
    strip->playListCursor = -1;
    audio->samplesToNextStep = 0;
    audio->samplePosition = 0;
}

int32_t Steps(const CPattern* p)
{
    return p ? ClampStepCount(p->stepCount) : 0;
}

} // namespace

int CAudio::RenderToFilePath(const char* path)
{
    if (instruments.empty() || !instruments[0] || !path || !*path || blockSize <= 0)
        return 0;
    CInstrument* strip = instruments[0];
    COfflineMode offline(this);
    // Every plug-in switched off and on: none carries sound from before into the render, which
    // then starts the same every time.
    NotifyPluginsOfDevice(this);
    RenderBlocks(this, kPrerollBlocks);
    ResetPositions(this, strip);
    CLame* rec = EnsureRecorder(this);
    int opened = rec->Open(path, sampleRate);
    if (opened != 0) {
        rec->Close();
        GetRecorderPanel()->ShowStatus("Error !");
        return opened == -2 ? -2 : -1;
    }
    float modes[3] = {strip->loopMode, strip->chainMode, strip->randomMode};
    int32_t start = IsPatternIndex(strip->selectedPattern) ? strip->selectedPattern.load() : 0;
    int64_t steps = 0;
    int32_t firstFlagged = -1;
    if (strip->chainMode != 0.0f || strip->randomMode != 0.0f) {
        for (int32_t k = 0; k < kPatternCount; ++k) {
            if (strip->chainFlags[k]) {
                if (firstFlagged < 0)
                    firstFlagged = k;
                steps += Steps(strip->PatternAt(k));
            }
        }
    }
    if (firstFlagged >= 0) {
        // The flagged set plays once in index order.
        strip->loopMode = 0.0f;
        strip->chainMode = 1.0f;
        strip->randomMode = 0.0f;
        start = firstFlagged;
    } else {
        // LOOP, or CHAIN and RAND without a flagged pattern: the selected pattern once.
        steps = Steps(strip->PatternAt(start));
        strip->loopMode = strip->chainMode = strip->randomMode = 0.0f;
    }
    StartPattern(this, strip, start);
    bool ok = RenderFramesIntoRecorder(this, rec, steps * SamplesPerStep());
    ok = rec->Close() && ok;
    strip->loopMode = modes[0];
    strip->chainMode = modes[1];
    strip->randomMode = modes[2];
    if (!ok) {
        GetRecorderPanel()->ShowStatus("Error !");
        return -1;
    }
    return 0;
}

int CAudio::ReadLoopBank(const char* path, CLoopSlot* slots)
{
    for (int i = 0; i < kLoopPrograms; ++i)
        slots[i].SetDefault();
    FILE* f = path && *path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return 0;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (64u << 20))
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return ParseLoopBank(bytes.data(), bytes.size(), slots) == LoopBankRead::Read ? 1 : -1;
}

bool CAudio::WriteLoopBank(const char* path, const CLoopSlot* slots)
{
    std::vector<uint8_t> bytes = BuildLoopBank(slots);
    IRecordFile* file = CreateRawRecordFile(path);
    if (!file)
        return false;
    bool ok = file->Write(bytes.data(), (uint32_t)bytes.size());
    ok = ok ? file->Commit() : (file->Discard(), false);
    delete file;
    return ok;
}

int CAudio::CreateLoops(CInstrument* strip, int32_t loop, int32_t program, const char* bankPath, bool mp3,
                        int32_t mp3Offset, int32_t mp3Correction)
{
    if (!strip || loop < 0 || loop > kLoopEntries || program < 0 || program >= kLoopPrograms || blockSize <= 0)
        return kLoopsBadArguments;
    if (!bankPath || !*bankPath)
        return kLoopsBadPath;
    char title[260], dir[260], folder[260];
    GetFileTitleNoExt(bankPath, title);
    GetDirectoryPart(bankPath, dir);
    if (!*title)
        return kLoopsBadPath;
    // The longest loop file ("_8_16") must fit its absolute and its relative field.
    const char* ext = mp3 ? "mp3" : "wav";
    char probe[300];
    int absLen = FormatText(probe, sizeof probe, "%s%c%s%c%s_%i_%i.%s", dir, kSep, title, kSep, title, 8, 16, ext);
    int relLen = FormatText(probe, sizeof probe, "\\%s\\%s_%i_%i.%s", title, title, 8, 16, ext);
    if (absLen > 259 || relLen > 255)
        return kLoopsBadPath;
    FormatText(folder, "%s%c%s", dir, kSep, title);

    CLame* rec = EnsureRecorder(this);
    if (mp3 && !rec->encoderAvailable)
        return kLoopsNoEncoder;
    std::vector<CLoopSlot> slots(kLoopPrograms);
    if (ReadLoopBank(bankPath, slots.data()) < 0)
        return kLoopsNotABank;
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);

    CLoopSlot& slot = slots[(size_t)program];
    int result = 0;
    {
        COfflineMode offline(this);
        int first = loop == 0 ? 1 : loop;
        int last = loop == 0 ? kLoopEntries : loop;
        for (int l = first; l <= last && result == 0; ++l) {
            int32_t patternIndex = loop == 0 ? l - 1 : strip->selectedPattern.load();
            CPattern* pattern = strip->PatternAt(patternIndex);
            const int e = l - 1;
            if (!pattern || pattern->notes.empty()) {
                slot.SetDefaultEntry(e);
                continue;
            }
            playing = 0.0f;
            NotifyPluginsOfDevice(this);
            RenderBlocks(this, kPrerollBlocks);
            strip->currentStep = 0;
            strip->restartStep = 0;
            strip->playListCursor = -1;
            samplesToNextStep = 0;
            samplePosition = 0;
            char file[260];
            FormatText(file, "%s%c%s_%i_%i.%s", folder, kSep, title, program + 1, l, ext);
            if (rec->Open(file, sampleRate) != 0) {
                rec->Close();
                result = kLoopsFileFailed;
                break;
            }
            const int32_t steps = Steps(pattern);
            // The frames the engine plays the pattern in: the loop file holds exactly these.
            const int64_t loopFrames = (int64_t)steps * SamplesPerStep();
            StartPattern(this, strip, patternIndex);
            bool ok = RenderFramesIntoRecorder(this, rec, loopFrames);
            ok = rec->Close() && ok;
            if (!ok) {
                result = kLoopsFileFailed;
                break;
            }
            // The entry: its file, start and end inside it, tempo and onsets.
            FormatText(slot.paths[e], kLoopPath, "\\%s\\%s_%i_%i.%s", title, title, program + 1, l, ext);
            double frames = (double)(rec->samplesWritten / 2);
            double offset = mp3 ? (double)mp3Offset : 0.0;
            double total = mp3 ? frames + mp3Correction : frames;
            float startF = total > 0.0 ? (float)(offset / total) : 0.0f;
            float endF = total > 0.0 ? (float)((double)loopFrames / total) : 0.0f;
            if (endF < startF)
                endF = startF;
            slot.params[9][e] = startF;
            slot.params[10][e] = endF;
            slot.tempos[e] = ClampTempo(tempo);
            slot.kinds[e] = 2.0f;
            std::vector<float>& onsets = slot.onsets[e];
            onsets.clear();
            float step = (endF - startF) / (float)steps;
            for (const CNote* note : pattern->notes) {
                if (!(note->start < (float)steps))
                    break;
                float position = note->start * step;
                if (position == 0.0f)
                    continue;
                float at = startF + position;
                bool seen = false;
                for (float f : onsets)
                    seen = seen || f == at;
                if (!seen)
                    onsets.push_back(at);
            }
        }
    }
    if (result != 0)
        return result;
    FormatText(slot.name, kLoopProgramName, "%i", program + 1);
    return WriteLoopBank(bankPath, slots.data()) ? 0 : kLoopsBankFailed;
}
