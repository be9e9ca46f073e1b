// The waveform view's geometry and marker editing, and the hand-off of the sample it shows
// between the loader and the drawing. Platform-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct KovaWaveGeometry {
    static constexpr int32_t kStripHeight = 24;

    int32_t width = 0;
    int32_t height = 0;
    int32_t sampleLength = 0;
    float begin = 0.0f; // markers, fractions of the sample
    float end = 1.0f;
    float zoom = 1.0f;  // the view shows 1 / zoom of the sample
    float scroll = 0.0f;
    double spp = 1.0;   // frames per pixel, after Derive

    int32_t WaveHeight() const { return height - kStripHeight; }
    // Frames per pixel, zoom and scroll brought back within the sample.
    void Derive();
    // Pixels of the whole sample, and the x of a fraction and the fraction at an x.
    double PixelsPerSample() const { return (double)width * zoom; }
    int32_t XOf(float fraction) const;
    float FractionAt(int32_t x) const;
    // The first frame shown and the frames the width shows (never past the sample).
    int32_t FirstFrame() const;
    int32_t FramesShown() const;
    // The scroll bar's thumb.
    int32_t TrackLength() const { return width - 88; }
    int32_t ThumbLength() const;
    int32_t ThumbStart() const;

    // ---- gestures on the strip (x relative to the view)
    void Zoom(bool in);
    void Step(bool forward);  // one 48th of the visible part
    void Page(bool forward);  // an eighth of the visible part
    void ShowBegin();         // the begin marker near the left edge
    void DragThumb(int32_t dx);

    // ---- gestures on the markers
    enum class Grab { None, Begin, End, Whole };
    Grab GrabAt(int32_t x) const;
    void SetBeginAt(int32_t x);
    void SetEndAt(int32_t x);
    // Moves what is grabbed by dx pixels; the whole selection moves only while it stays in 0..1.
    void Move(Grab grab, int32_t dx);
};

// The sample the view shows, handed over between a loader (any thread) and the drawing (the
// GUI thread). The drawing only tries the lock and skips when a change is in progress; the
// loader waits only for a drawing in progress.
class KovaSampleHandOff {
public:
    // Drawing side.
    bool TryBeginDraw();
    void EndDraw();
    // Loader side: lets go of the sample shown; End installs the new one.
    void BeginChange();
    void EndChange(const int16_t* data, int32_t length, bool stereo);
    // GUI side: when no change is in progress, read(data, length, stereo) fills in the sample to
    // show, with the lock held (so what it reads cannot be freed meanwhile). False when it must
    // retry.
    template <class Read>
    bool TryInstall(Read read)
    {
        if (loading.load(std::memory_order_acquire) || !lock.try_lock())
            return false;
        read(data, length, stereo);
        if (!data)
            length = 0;
        lock.unlock();
        return true;
    }

    bool Loading() const { return loading.load(std::memory_order_acquire); }
    bool Drawing() const { return drawing.load(std::memory_order_acquire); }

    // Read between TryBeginDraw and EndDraw only.
    const int16_t* data = nullptr;
    int32_t length = 0;
    bool stereo = false;

private:
    std::mutex lock;
    std::atomic<bool> loading{false};
    std::atomic<bool> drawing{false};
};
