/*
 * Turns the engine's detector sound into drawable lines and points and into step pitches, and
 * turns mouse actions into notes, offset shifts and tempo changes. EngineDetectorSound gathers the
 * engine's values into one struct, and the picture and pitch functions work from that struct
 * alone. Both start step s of the waveform at sample s * SamplesPerStep() + offset, which keeps
 * the readout in line with what is drawn. A press with button 1 sets dragMode, moves act on it,
 * and the release returns it to -1, after which moves show the readout again.
 */
#include "host/controls/DetectorCtrl.h"

#include "host/controls/ControlPlatform.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <cmath>
#include <cstdio>

namespace {

const COLORREF kValueLine = 0x404040;
const COLORREF kBeatLine = 0x206020;
const COLORREF kBarLine = 0x4040A0;
const COLORREF kThresholdLine = 0x8080FF;

// A coordinate from a float, truncated toward zero; values from outside (NaN, huge) stay drawable.
int Coord(double v)
{
    // The negated comparison is also true for NaN, which then becomes 0. Converting a NaN or an
    // out-of-range double straight to int is undefined in C++.
    if (!(v > -1e6))
        return v != v ? 0 : -1000000;
    if (v > 1e6)
        return 1000000;
    return (int)v;
}

} // namespace

int32_t DetectorSound::SamplesPerStep() const
{
    // At 44100 Hz, 4 steps per beat and tempo 120 this is 44100 * 60 / 4 / 120 = 5512.5, cut to
    // 5512.
    double s = (double)sampleRate * 60.0 / (double)stepsPerBeat / (double)tempo;
    // A zero tempo or step count gives infinity or NaN, and both fail this test. Callers must take
    // the resulting 0 as no usable step length before dividing by it.
    if (!(s >= 1.0 && s < 2147483647.0))
        return 0;
    return (int32_t)s;
}

DetectorSound EngineDetectorSound()
{
    DetectorSound s;
    CAudio* audio = GetAudio();
    if (!audio)
        return s;
    s.wave = audio->detectorWave;
    s.curve = audio->detectorCurve;
    s.length = audio->detectorWaveLength;
    s.offset = audio->detectorOffset.load(std::memory_order_relaxed);
    s.threshold = audio->detectorThreshold;
    s.sampleRate = (float)audio->sampleRate;
    s.tempo = audio->tempo;
    s.stepsPerBeat = audio->stepsPerBeat;
    s.beatsPerBar = audio->beatsPerBar;
    return s;
}

void BuildDetectorPicture(const DetectorSound& sound, int first, int width, int height, int leftMargin,
                          int topMargin, int bottomMargin, int pixelsPerStep, DetectorPicture& out)
{
    out = DetectorPicture();
    const int pps = pixelsPerStep > 0 ? pixelsPerStep : 1;
    const int L = leftMargin, R = width + leftMargin, B = height - topMargin - bottomMargin;
    out.left = L;
    out.right = R;
    out.bottom = B;
    const float half = (float)B * 0.5f;
    const int C = (int)half;
    const int stepsPerBeat = sound.stepsPerBeat > 0 ? sound.stepsPerBeat : 1;
    const int stepsPerBar = stepsPerBeat * (sound.beatsPerBar > 0 ? sound.beatsPerBar : 1);

    float y = (float)B;
    for (int i = 0; i <= 16; ++i, y -= (float)B / 16.0f)
        out.grid.push_back({L, Coord(y), R, Coord(y), kValueLine});
    // Step and beat lines, then bar lines: one walk over the steps shown (the line at L always).
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0 && pps <= 3)
            continue;
        long long s = first;
        for (long long x = L;; x += pps, ++s) {
            // The s != first part lets the first round through even when the width is zero, so the
            // line at L is not lost.
            if (x >= R && s != first)
                break;
            if (pass == 0)
                out.grid.push_back({(int)x, 0, (int)x, B, s % stepsPerBeat == 0 ? kBeatLine : kValueLine});
            else if (s % stepsPerBar == 0)
                out.grid.push_back({(int)x, 0, (int)x, B, kBarLine});
        }
    }
    const int labelEvery = pps <= 3 ? 4 * stepsPerBar : stepsPerBar;
    for (long long s = first; s <= (long long)first + width / pps; ++s) {
        if (s % labelEvery != 0)
            continue;
        DetectorLabel label;
        label.x = (int)(L + (s - first) * pps);
        // With 16 steps per bar, step 20 gives bar 20 / 16 + 1 = 2 and step 20 % 16 + 1 = 5, shown
        // as "2:05".
        std::snprintf(label.text, sizeof label.text, "%i:%.2i", (int)(s / stepsPerBar + 1),
                      (int)(s % stepsPerBar + 1));
        out.labels.push_back(label);
    }

    const int32_t S = sound.SamplesPerStep();
    const long long N = sound.length;
    if (sound.wave && sound.curve && N > 0 && S > 0) {
        // The share of a pixel column that one sample fills: 24 pixels over 5512 samples is about
        // 0.00435, so a column closes after roughly 230 samples.
        const float advance = (float)pps / (float)S;
        // Reads outside the sound count as silence, so a start before sample 0 draws a flat line
        // at the centre.
        auto at = [N](const float* v, long long i) { return i >= 0 && i < N ? v[i] : 0.0f; };
        // Waveform: each column from its lowest to its highest sample.
        long long i0 = (long long)S * first + sound.offset;
        out.wave.push_back({L, i0 < N ? C + Coord(at(sound.wave, i0) * half) : C});
        float sum = 0.0f, high = -1.0f, low = 1.0f;
        int column = 0;
        for (long long i = i0; i < N; ++i) {
            float v = at(sound.wave, i);
            if (v > high)
                high = v;
            if (v < low)
                low = v;
            sum += advance;
            if ((int)sum != column) {
                int x = L + column;
                if (x >= R)
                    break;
                // Two points at the same x make the polyline draw a vertical stroke between the
                // column's extremes.
                out.wave.push_back({x, C + Coord(high * half)});
                out.wave.push_back({x, C + Coord(low * half)});
                ++column;
                high = -1.0f;
                low = 1.0f;
            }
        }
        // The curve, without the offset: each column's highest value above the centre. Its first
        // value is read only when the sound reaches that far.
        long long j0 = (long long)S * first;
        if (j0 >= 0 && j0 < N) {
            out.curve.push_back({L, C - Coord(sound.curve[j0] * half)});
            sum = 0.0f;
            high = 0.0f;
            column = 0;
            for (long long j = j0; j < N; ++j) {
                if (sound.curve[j] > high)
                    high = sound.curve[j];
                sum += advance;
                if ((int)sum != column) {
                    int x = L + column;
                    if (x >= R)
                        break;
                    out.curve.push_back({x, C - Coord(high * half)});
                    ++column;
                    high = 0.0f;
                }
            }
        }
        out.marks.push_back({L, C, R, C, kValueLine});
        // The threshold is on a scale of octaves: 1.0 gives 2^0, the full half height, 0.8 gives
        // 2^-1, half of it, and 0 gives 2^-5.
        int t = C - Coord(std::pow(2.0, 5.0 * (double)sound.threshold - 5.0) * half);
        out.marks.push_back({L, t, R, t, kThresholdLine});
    }
}

int DetectorPitch(const DetectorSound& sound, int step)
{
    const int32_t S = sound.SamplesPerStep();
    if (!sound.wave || S <= 0)
        return -1;
    long long i0 = (long long)step * S + sound.offset;
    // The loop below reads S samples without a further bound check, so the whole step must fit. A
    // step that ends exactly with the sound is refused too.
    if (i0 < 0 || i0 >= (long long)sound.length - S)
        return -1;
    int rises = 0;
    bool above = false;
    for (long long i = i0; i < i0 + S; ++i) {
        float m = std::fabs(sound.wave[i]);
        // Two levels are used so that jitter around one of them cannot count as several rises.
        // Taking the magnitude makes each half wave rise once, hence two rises per period.
        if (m > 0.01f && !above) {
            ++rises;
            above = true;
        } else if (m < 0.005f) {
            above = false;
        }
    }
    int periods = rises / 2;
    if (periods == 0)
        return -1;
    // At tempo 120 with 4 steps per beat a step lasts 0.125 s, so 55 periods are 440 Hz. That
    // comes out just under 45 semitones and is cut to 44.
    double seconds = 60.0 / (double)sound.stepsPerBeat / (double)sound.tempo;
    double f = (double)periods / seconds;
    // ln 2 as a float is a little too large: a tone exactly on a semitone gives the one below.
    return Coord(12.0 * std::log(f / 32.70319566) / (double)0.6931472f);
}

CDetectorCtrl::CDetectorCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
    CreatePicture();
}

CDetectorCtrl::~CDetectorCtrl()
{
    FreePicture();
}

void CDetectorCtrl::OnSize(int cx, int cy)
{
    width = cx;
    height = cy;
    Draw();
}

int CDetectorCtrl::HitTest(int x, int y, int* step, int* velocity, int* length)
{
    (void)y;
    if (velocity)
        *velocity = 127;
    if (length)
        *length = 1;
    DetectorSound sound = EngineDetectorSound();
    // Without a wave *step keeps what the caller put there, so callers must give it a value first.
    if (!sound.wave)
        return -1;
    // At 24 pixels per step with firstStep 16, a point 50 pixels into the grid is step 50 / 24 +
    // 16 = 18.
    int s = (x - absX - leftMargin) / Zoom() + firstStep;
    if (step)
        *step = s;
    return DetectorPitch(sound, s);
}

void CDetectorCtrl::ShowReadout(int x, int y)
{
    if (!onReadout)
        return;
    int step = 0;
    int r = HitTest(x, y, &step);
    char line[128];
    if (r >= 0) {
        char key[16];
        if (!FormatNoteName(r + 24, key))
            std::snprintf(key, sizeof key, "-");
        std::snprintf(line, sizeof line, "STEP: %i    Note: %i  Key: %s", step + 1, r, key);
    } else {
        std::snprintf(line, sizeof line, "STEP: %i", step + 1);
    }
    // The vector points into the local buffer, so the text is valid only until this method
    // returns.
    std::vector<const char*> lines{line};
    onReadout(lines, 80, -1);
}

void CDetectorCtrl::OnMouseDown(int x, int, std::uint8_t button)
{
    lastX = x;
    if (button == 1) {
        int rel = x - absX - leftMargin;
        int g = width - rightMargin - leftMargin;
        // A drag that starts in the first quarter of the grid, or outside it, slides the sound;
        // one that starts further right changes the tempo. For g = 400, 100 still slides and 101
        // is tempo.
        dragMode = rel >= 0 && rel <= g && rel > g / 4 ? 1 : 0;
        return;
    }
    int step = 0, velocity = 127, length = 1;
    int r = HitTest(x, 0, &step, &velocity, &length);
    if (r < 0 || r > 127 || !instrument)
        return;
    CPattern* pattern = instrument->PatternAt(instrument->selectedPattern);
    if (!pattern)
        return;
    pattern->AddNote((float)step, (float)length, r, velocity);
    GetHostShell()->RequestPianoRollRedraw(instrument);
}

void CDetectorCtrl::OnMouseMove(int x, int y)
{
    if (dragMode == -1) {
        ShowReadout(x, y);
        return;
    }
    int dx = x - lastX;
    // lastX follows each drag move, so dx is the distance since the previous one and the changes
    // below add up.
    lastX = x;
    CAudio* audio = GetAudio();
    if (!audio)
        return;
    if (dragMode == 0) {
        // The long long factor keeps the product from overflowing. At zoom 24 a move of 12 pixels
        // to the right gives -120000 / 24 = -5000 samples, and the smaller offset makes the
        // waveform follow the mouse.
        long long offset =
            (long long)audio->detectorOffset.load(std::memory_order_relaxed) + (-10000LL * dx) / Zoom();
        if (offset < 0)
            offset = 0;
        if (offset > INT32_MAX)
            offset = INT32_MAX;
        audio->detectorOffset.store((int32_t)offset, std::memory_order_relaxed);
        Redraw(true);
    } else {
        // One step's width of movement changes the tempo by 3, so at zoom 24 a move of 8 pixels
        // adds 1.
        float t = (float)((double)audio->tempo + (double)dx / (double)Zoom() * 3.0);
        // Written as a negation so that NaN also ends at the minimum.
        if (!(t >= kMinTempo))
            t = kMinTempo;
        if (t > kMaxTempo)
            t = kMaxTempo;
        GetHostShell()->SetTempoControl(t);
    }
}

void CDetectorCtrl::OnMouseUp(int, int, std::uint8_t)
{
    dragMode = -1;
}
