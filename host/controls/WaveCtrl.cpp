/*
 * Works out from the plug-in's loop arrays how many steps a loop spans, which step is playing and
 * where the grid lines fall. Compute collects the plug-in's pointers and the transport settings,
 * ComputeWaveView does the arithmetic without touching the strip, and Compute then writes the
 * results into the pattern and the strip. Draw runs Compute before Paint, so painting also updates
 * the model.
 */
#include "host/controls/WaveCtrl.h"

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/StripActions.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

#include <cmath>
#include <cstring>

namespace {

bool Usable(double v)
{
    return std::isfinite(v);
}

} // namespace

WaveView ComputeWaveView(const WaveData& d, int p, const WaveTiming& timing, int w)
{
    WaveView v;
    if (p < 0 || p >= kPatternCount || !d.number)
        return v;
    int index = d.number[p];
    if (index < 0) {
        v.state = WaveView::kBackgroundOnly;
        return v;
    }
    if (!d.infos || !d.begin)
        return v;
    const unsigned char* const* range = static_cast<const unsigned char* const*>(d.infos);
    const unsigned char* first = range[0];
    const unsigned char* last = range[1];
    if (!first || !last || last <= first)
        return v;
    // The division drops an incomplete record at the end: 600 bytes hold two records, so only
    // indices 0 and 1 pass.
    size_t count = (size_t)(last - first) / CWaveCtrl::kRecordSize;
    v.state = WaveView::kBackgroundOnly;
    if (count == 0 || (size_t)index >= count)
        return v;
    std::int32_t length = 0;
    // Copied bytewise because a record is reached through a byte pointer that need not be aligned
    // for an int32.
    std::memcpy(&length, first + (size_t)index * CWaveCtrl::kRecordSize + CWaveCtrl::kLengthOffset, sizeof(length));
    if (length <= 0 || timing.stepsPerBeat <= 0 || timing.sampleRate <= 0)
        return v;
    // The six arrays lie end to end, 16 floats each, so for pattern 3 b is begin[19] and t is
    // begin[35].
    double a = d.begin[p], b = d.begin[16 + p], t = d.begin[32 + p], c = d.begin[48 + p], f = d.begin[64 + p],
           m = d.begin[80 + p];
    double divisor = m == 32.0 ? t : timing.tempo;
    // Written as !(divisor > 0.0) so that NaN is refused along with zero and negative numbers.
    if (!Usable(a) || !Usable(b) || !Usable(c) || !Usable(f) || !(divisor > 0.0) || !Usable(divisor))
        return v;
    // Sample frames per step: 44100 * 60 / 4 / 120 = 5512.5 at the default timing.
    double s = (double)timing.sampleRate * 60.0 / timing.stepsPerBeat / divisor;
    // The share of the sample that one step covers. With a length of 88200 and c and f both 0.5,
    // the two powers are 1 and the result is 5512.5 / 88200 = 0.0625. Raising c to 1 multiplies it
    // by 4, raising f to 1 by a twelfth of an octave.
    double fraction = s / (double)length * std::pow(2.0, (-24.0 - std::trunc(c * -48.0)) / 12.0) *
                      std::pow(2.0, (f - 0.5) / 6.0);
    // The tempo that s was divided by cancels out here, so the step length follows t alone.
    if (m == 1.0) {
        if (!(t > 0.0) || !Usable(t))
            return v;
        fraction *= timing.tempo / t;
    }
    // A tiny positive double can become 0 as a float, which would leave stepFraction at zero.
    if (!Usable(fraction) || !(fraction > 0.0) || (float)fraction <= 0.0f)
        return v;
    v.state = WaveView::kLoop;
    v.stepFraction = (float)fraction;
    v.begin = (float)a;
    v.end = (float)b;
    // A region from 0 to 1 at 0.0625 per step gives 16 steps. A count outside 1 to kMaxSteps
    // leaves stepCount at -1.
    double steps = std::trunc((b - a) / fraction);
    if (steps >= 1.0 && steps <= CWaveCtrl::kMaxSteps)
        v.stepCount = (int)steps;
    if (d.counter) {
        // Play position 44100 of 88200 is 0.5 of the sample; with a = 0 and 0.0625 per step that
        // is step 8, counted from 0.
        double cur = std::trunc((d.counter[p] / (double)length - a) / fraction);
        if (Usable(cur) && cur >= 0.0 && cur < CWaveCtrl::kMaxSteps)
            v.currentStep = (int)cur;
    }
    // Steps narrower than a pixel get no grid, but the loop results set above still stand.
    double pps = fraction * w;
    if (!Usable(pps) || pps < 1.0 || !(steps >= 0.0))
        return v;
    // The label spacing is a power of two that widens as steps narrow: at 10 pixels per step,
    // log2(40 / 10 + 1) truncates to 2, so every fourth step may carry a label.
    int labelEvery = 1 << (int)std::max(0.0, std::min(20.0, std::trunc(std::log(40.0 / pps + 1.0) / std::log(2.0))));
    int perBar = timing.stepsPerBeat * (timing.beatsPerBar > 0 ? timing.beatsPerBar : 1);
    // Only the steps inside the view: from the first at x >= 0, at most one per pixel.
    double firstStep = a * w < 0.0 ? std::ceil(-a * w / pps) : 0.0;
    if (!(firstStep <= steps) || !(firstStep < 1e15))
        return v;
    long long lastStep = (long long)std::min(steps, firstStep + w + 1.0);
    for (long long n = (long long)firstStep; n <= lastStep; ++n) {
        double x = a * w + (double)n * pps;
        if (x >= w)
            break;
        if (!(x >= 0.0))
            continue;
        bool bar = n % perBar == 0, beat = n % timing.stepsPerBeat == 0;
        if (!bar && !beat)
            continue;
        WaveView::Line line{(int)x, bar, std::string()};
        if (n % labelEvery == 0) {
            char text[32];
            // Bar and step both count from 1: with 16 steps per bar, n = 20 reads "2:05".
            FormatText(text, "%i:%.2i", (int)(n / perBar) + 1, (int)(n % perBar) + 1);
            line.label = text;
        }
        v.lines.push_back(line);
    }
    return v;
}

CWaveCtrl::CWaveCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                     int backgroundId)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr),
      picture(backDC_, width_, height_, backgroundId, 8)
{
    // One entry per pixel column; a negative width would turn into a huge size_t, so it counts as
    // 0.
    upperEnvelope.assign((size_t)(width > 0 ? width : 0), 0.0f);
    lowerEnvelope.assign((size_t)(width > 0 ? width : 0), 0.0f);
}

CWaveCtrl::~CWaveCtrl() = default;

int CWaveCtrl::ShownPattern() const
{
    if (!instrument)
        return -1;
    CAudio* audio = GetAudio();
    return audio && audio->playing != 0.0f ? instrument->playingPattern.load() : instrument->selectedPattern.load();
}

WaveView CWaveCtrl::Compute()
{
    WaveView v;
    if (!instrument || !instrument->plugin)
        return v;
    const CPlugin* plug = instrument->plugin;
    WaveData data{plug->waveBegin, plug->waveInfos, plug->waveCounter, plug->waveNumber};
    WaveTiming timing;
    if (CAudio* audio = GetAudio()) {
        timing.sampleRate = audio->sampleRate;
        timing.stepsPerBeat = audio->stepsPerBeat;
        timing.beatsPerBar = audio->beatsPerBar;
        timing.tempo = audio->tempo;
    }
    int p = ShownPattern();
    v = ComputeWaveView(data, p, timing, width);
    // Only a full loop result is written back, so when a check fails the strip keeps its last step
    // count and position.
    if (v.state == WaveView::kLoop) {
        stepFraction = v.stepFraction;
        CPattern* pattern = instrument->PatternAt(p);
        if (pattern && v.stepCount > 0)
            pattern->stepCount = v.stepCount;
        if (v.currentStep >= 0)
            instrument->currentStep = v.currentStep;
    }
    return v;
}

void CWaveCtrl::Draw()
{
    if (!instrument)
        return;
    Paint(Compute());
}

void CWaveCtrl::OnMouseDown(int x, int, std::uint8_t button)
{
    if (!instrument)
        return;
    if (button == 0) {
        instrument->editorWindowOn = instrument->editorWindowOn == 0.0f ? 1.0f : 0.0f;
        if (onChange)
            onChange(this);
    } else if (button == 1) {
        // ShownPattern reads playingPattern while the transport runs, so this also moves the view
        // to the selected pattern.
        instrument->playingPattern = instrument->selectedPattern.load();
        StripActions& a = GetStripActions();
        // The width test guards the division; a click 100 pixels into a 400 pixel view sends 0.25.
        if (a.setPluginParameter && width > 0)
            a.setPluginParameter(instrument, 0x20110 + instrument->selectedPattern, (float)(x - absX) / (float)width);
        Redraw(true);
    }
}

void CWaveCtrl::OnMouseMove(int, int)
{
    ControlSetCursor(ControlCursor::Hand);
}
