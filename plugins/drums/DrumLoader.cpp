// Factory sounds and the sample load through the pool.
#include <chrono>
#include <cstring>
#include <new>

#include "common/BoundedText.h"
#include "plugins/drums/KovaDrums.h"
#include "plugins/framework/KovaPlatform.h"
#include "plugins/readers/SampleReaders.h"

void KovaDrums::LoadFactorySounds()
{
    // Entry c is channel c's factory sound, also when its resource is missing or unreadable.
    for (int i = 0; i < kDrumFactorySounds; ++i) {
        auto sample = std::make_unique<CSample>();
        CopyText(sample->name, kDrumFactoryNames[i]);
        const void* data = nullptr;
        size_t size = 0;
        if (KovaFindResource("WAVE", kDrumFirstWaveResource + i, &data, &size)) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            if (IsWaveData(bytes, size) && ReadWavMono(bytes, size, sample->data))
                sample->length = (int32_t)sample->data.size();
            else
                sample->data.clear();
        }
        pool.Append(std::move(sample));
    }
}

bool KovaDrums::MayReadFiles()
{
    // Switched off, nothing renders: the host is not asked (nor before the entry point has
    // returned the effect).
    if (!audioThread.IsOn())
        return true;
    if (audioThread.IsCurrent())
        return false;
    audioThread.HostSays(getCurrentProcessLevel());
    return audioThread.MayReadFiles();
}

void KovaDrums::LoadSample(int channel)
{
    if (channel < 0 || channel >= channelsInUse)
        return;
    LoadSampleWith(channel, MayReadFiles());
}

void KovaDrums::LoadSampleWith(int channel, bool mayReadFiles)
{
    DrumVoice& voice = voices[channel];
    const bool editorOpen = editorLink && editorLink->IsOpen();
    // The view's hand-off waits for a draw in progress: not on a thread that may be the audio
    // thread. Pool entries are never freed, so the view may go on drawing the sample it holds.
    const bool began = mayReadFiles && editorOpen && editorLink->SelectedChannel() == channel &&
                       editorLink->BeginSampleChange();
    voice.suspended.store(true, std::memory_order_release);

    char full[2 * kDrumPathSize];
    bool fits;
    {
        std::lock_guard<std::recursive_mutex> hold(stateLock);
        char* path = livePaths[channel];
        if (!path[0])
            CopyText(livePaths[channel], kDrumFactoryNames[channel]);

        // A path under the base folder is kept relative to it.
        const size_t baseLen = strnlen(baseFolder, sizeof baseFolder);
        if (baseLen == 0) {
            CopyText(programs[curProgram].paths[channel], path);
        } else if (std::strncmp(path, baseFolder, baseLen) == 0 &&
                   (path[baseLen] == '\\' || path[baseLen] == '/')) {
            std::memmove(path, path + baseLen, strnlen(path + baseLen, kDrumPathSize - 1 - baseLen) + 1);
            CopyText(programs[curProgram].paths[channel], path);
        }
        fits = FullSamplePath(path, full, sizeof full);
    }

    int found = fits ? pool.Find(full) : -1;
    if (found >= 0) {
        voice.sampleIndex.store(found, std::memory_order_release);
    } else if (fits && !mayReadFiles) {
        deferredLoads.fetch_or(1u << channel, std::memory_order_release);
    } else if (fits) {
        std::lock_guard<std::mutex> hold(pool.LoaderLock());
        found = pool.Find(full); // another loader may have read it meanwhile
        if (found >= 0) {
            voice.sampleIndex.store(found, std::memory_order_release);
        } else {
            std::vector<uint8_t> bytes;
            SampleFileSource::Result r = files->ReadWhole(full, bytes);
            if (r == SampleFileSource::kOpenFailed) {
                std::lock_guard<std::recursive_mutex> hold(stateLock);
                CopyText(livePaths[channel], kDrumFactoryNames[channel]);
                CopyText(programs[curProgram].paths[channel], kDrumFactoryNames[channel]);
                voice.sampleIndex.store(channel, std::memory_order_release);
            } else if (r == SampleFileSource::kOk) {
                if (std::unique_ptr<CSample> sample = DecodeSampleFile(full, bytes)) {
                    int index = pool.Append(std::move(sample));
                    if (index >= 0)
                        voice.sampleIndex.store(index, std::memory_order_release);
                }
            }
        }
    }

    UpdateVoiceWindow(channel);
    voice.position = -1.0f;
    voice.suspended.store(false, std::memory_order_release);
    if (editorOpen)
        editorLink->RefreshChannels();
    if (began)
        editorLink->EndSampleChange();
    if (editorOpen)
        editorLink->RenderWaveform();
}

// Resolved against the base folder; false when the pool's names cannot hold the full path.
bool KovaDrums::FullSamplePath(const char* path, char* full, size_t cap) const
{
    const size_t baseLen = strnlen(baseFolder, sizeof baseFolder);
    if (baseLen && (path[0] == '\\' || path[0] == '/')) {
        CopyText(full, cap, baseFolder);
        AppendText(full, cap, path);
    } else {
        CopyText(full, cap, path);
    }
    return strnlen(full, cap) < kDrumPathSize;
}

std::unique_ptr<CSample> KovaDrums::DecodeSampleFile(const char* full, const std::vector<uint8_t>& bytes)
{
    auto sample = std::make_unique<CSample>();
    bool ok = false;
    switch (SampleKindOfPath(full)) {
    case SampleKind::Mp3: {
        std::unique_ptr<Mp3Progress> progress(mp3ProgressFactory ? mp3ProgressFactory(full) : nullptr);
        ok = LoadMp3Mono(bytes.data(), bytes.size(), sample->data, progress.get());
        break;
    }
    case SampleKind::Aiff:
        ok = ReadAiffMono(bytes.data(), bytes.size(), sample->data);
        break;
    default:
        ok = IsWaveData(bytes.data(), bytes.size()) && ReadWavMono(bytes.data(), bytes.size(), sample->data);
        break;
    }
    if (!ok)
        return nullptr;
    sample->length = (int32_t)sample->data.size();
    CopyText(sample->name, full);
    return sample;
}

KovaDrums::PoolResult KovaDrums::PoolSampleFile(const char* path)
{
    return PoolFile(path, false);
}

bool KovaDrums::RereadSampleFile(const char* path)
{
    return PoolFile(path, true) == PoolResult::Pooled;
}

KovaDrums::PoolResult KovaDrums::PoolFile(const char* path, bool again)
{
    if (!path || !path[0] || strnlen(path, kDrumPathSize) >= kDrumPathSize)
        return PoolResult::Unreadable;
    char full[2 * kDrumPathSize];
    if (!FullSamplePath(path, full, sizeof full))
        return PoolResult::Unreadable;
    try {
        std::lock_guard<std::mutex> hold(pool.LoaderLock());
        const int index = pool.Find(full);
        if (!again && index >= 0)
            return PoolResult::Pooled;
        std::vector<uint8_t> bytes;
        if (files->ReadWhole(full, bytes) != SampleFileSource::kOk)
            return PoolResult::Unreadable;
        std::unique_ptr<CSample> sample = DecodeSampleFile(full, bytes);
        if (!sample || sample->length <= 0)
            return PoolResult::NoSound;
        if (index < 0)
            return pool.Append(std::move(sample)) >= 0 ? PoolResult::Pooled : PoolResult::Unreadable;
        if (!pool.Replace(index, std::move(sample)))
            return PoolResult::Unreadable;
        FollowSample(index);
        return PoolResult::Pooled;
    } catch (const std::bad_alloc&) {
        return PoolResult::Unreadable;
    }
}

// Every channel that plays the entry takes its new sample: its window in frames follows the
// new length, and a sound it was playing stops.
void KovaDrums::FollowSample(int index)
{
    for (int c = 0; c < channelsInUse; ++c) {
        DrumVoice& voice = voices[c];
        if (voice.sampleIndex.load(std::memory_order_acquire) != index)
            continue;
        voice.suspended.store(true, std::memory_order_release);
        UpdateVoiceWindow(c);
        voice.position = -1.0f;
        voice.suspended.store(false, std::memory_order_release);
    }
}

bool KovaDrums::RunDeferredLoads()
{
    if (!MayReadFiles())
        return deferredLoads.load() == 0;
    return LoadDeferred();
}

bool KovaDrums::LoadDeferred()
{
    uint32_t mask = deferredLoads.exchange(0, std::memory_order_acq_rel);
    for (int c = 0; c < channelsInUse; ++c)
        if (mask & (1u << c))
            LoadSampleWith(c, true);
    return deferredLoads.load() == 0;
}

// ---------------------------------------------------------------- loader thread
// Runs while the plug-in is switched on, for the loads the audio thread had to leave.
void KovaDrums::resume()
{
    AudioEffectX::resume();
    audioThread.SwitchedOn();
    StartLoader();
}

void KovaDrums::suspend()
{
    StopLoader();
    audioThread.SwitchedOff(); // no audio thread until it is switched on again
    LoadDeferred();
    AudioEffectX::suspend();
}

void KovaDrums::StartLoader()
{
    if (loader.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(loaderWake);
        loaderStop = false;
    }
    try {
        loader = std::thread([this] { LoaderMain(); });
    } catch (...) {
        // Without a thread the loads wait for the next switch-off.
    }
}

void KovaDrums::StopLoader()
{
    if (!loader.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(loaderWake);
        loaderStop = true;
    }
    loaderCv.notify_all();
    loader.join();
}

void KovaDrums::LoaderMain()
{
    std::unique_lock<std::mutex> lock(loaderWake);
    while (!loaderStop) {
        loaderCv.wait_for(lock, std::chrono::milliseconds(20));
        if (loaderStop)
            break;
        if (deferredLoads.load(std::memory_order_acquire)) {
            lock.unlock();
            LoadDeferred();
            lock.lock();
        }
    }
}
