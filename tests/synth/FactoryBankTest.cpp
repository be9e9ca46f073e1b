// The generated factory bank: names, and every program rendered and measured.
#include "SynthTestUtil.h"

#include "plugins/framework/KovaPlatform.h"
#include "plugins/synth/KovaSynth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace synth;
using namespace synthtest;

namespace {

// The file is read on the first call and kept for the rest of the run, so the pointers
// ServeFactory hands out stay valid. A file that can't be opened gives an empty vector.
const std::vector<uint8_t>& FactoryImage()
{
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in(KOVA_SYNTH_BANK_PATH, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// Answers only type PRESETS with id 104 and treats an empty image as not found. On false the two
// outputs are left unwritten.
bool ServeFactory(const char* type, int id, const void** data, size_t* size)
{
    if (std::strcmp(type, "PRESETS") != 0 || id != 104 || FactoryImage().empty())
        return false;
    *data = FactoryImage().data();
    *size = FactoryImage().size();
    return true;
}

// The index is the program number, and the sound checks below pick strings, drums and bells by
// index, so moving an entry means changing those ranges too.
const char* const kNames[94] = {
    "--- Synth ---", "Synth", "SynthMod", "SynthRand", "BandPass", "Glissando", "FM", "FMWha", "Moog", "Random",
    "SynthPercut", "SynthRepeat", "Electricity", "Organ", "ElectricityII", "SynthII", "SynthBell", "SynthBellII",
    "SynthIII", "ElectricityIII", "Electro", "Tom House", "-", "-", "--- Strings ---", "Strings", "Cello",
    "CelloII", "Nappes", "Violin", "ViolinII", "Violin Vivrato", "Nappes2", "ViolinIII", "Nappes3", "Space", "-",
    "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "----- Bass -----", "Bass", "BassI", "BassII",
    "BassIII", "BassPulse", "BassPulseII", "BassPulseIII", "BassQ", "BassQII", "BassRev", "BassSynth",
    "BassSynthII", "BassSynthIII", "BassIV", "BassVI", "Bass Electro", "-", "-", "-", "-", "-", "-", "-",
    "--- Drums ---", "Snare1", "Snare2", "Kick", "Kick2", "Kick3", "Kick4", "Tom1", "Tom2", "Tom3", "Tom4",
    "Bongo", "Hats Close", "Hats Open", "Crach", "Stick", "Ring", "Xylophone", "Bell", "Bell2", "Bell3", "Carillon",
};

std::string NameOf(int p) { return p < 94 ? kNames[p] : "-"; }

bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// One program played: a held note (or chord) for 1.5 s, then 0.5 s of release.
struct Take {
    std::vector<float> left, right;
    bool finite = true;
};

Take Play(int program, const std::vector<int>& notes, float rate = 44100.0f)
{
    Rig rig(rate, false);
    // The image goes in before the program is chosen, and the notes come last, so that they sound
    // with this program's values.
    EXPECT_TRUE(rig->ApplyFactoryImage(FactoryImage().data(), FactoryImage().size()));
    rig->setProgram(program);
    for (int n : notes)
        rig.NoteOn(n, 100);
    Take t;
    t.left = rig.Render((int)(rate * 1.5f), &t.right);
    rig.clock.now += 1500;
    for (int n : notes)
        rig.NoteOff(n);
    std::vector<float> r;
    auto tail = rig.Render((int)(rate * 0.5f), &r);
    t.left.insert(t.left.end(), tail.begin(), tail.end());
    t.right.insert(t.right.end(), r.begin(), r.end());
    // Looked for here because std::fmax drops a NaN in favour of its other operand, so the peaks
    // taken later could hide one.
    for (size_t i = 0; i < t.left.size(); ++i)
        if (!std::isfinite(t.left[i]) || !std::isfinite(t.right[i]))
            t.finite = false;
    return t;
}

// Measures of one take (mono sum).
struct Measure {
    double peak = 0;        // of both channels
    double attackMs = 0;    // to 90 % of the loudest 10 ms window
    double sustain = 0;     // window at 1.2 s over the loudest window
    double at600 = 0;       // window at 0.6 s over the loudest window
    double brightHz = 0;    // frequency of a sine with the same slope-to-level ratio
    double pitchHz = 0;     // near the expected fundamental, 0 when none
};

// Levels come from 10 ms RMS windows over the 1.5 s hold: at 44100 Hz a window is 441 samples and
// env has 150 entries, so env[60] starts at 0.6 s and env[120] at 1.2 s. A shorter take would be
// read past its end.
Measure Analyse(const Take& t, double rate, double expectHz)
{
    Measure m;
    m.peak = std::fmax(Peak(t.left), Peak(t.right));
    std::vector<float> x(t.left.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * (t.left[i] + t.right[i]) - 0.00001f;
    const size_t win = (size_t)(rate * 0.01);
    std::vector<double> env;
    for (size_t i = 0; i + win <= (size_t)(rate * 1.5); i += win)
        env.push_back(Rms(x, i, i + win));
    double top = 1e-12;
    for (double e : env)
        top = std::fmax(top, e);
    for (size_t i = 0; i < env.size(); ++i)
        if (env[i] >= 0.9 * top) {
            // The end of the first window that is loud enough, so times come in steps of 10 ms:
            // index 7 gives 80 ms.
            m.attackMs = 10.0 * (double)(i + 1);
            break;
        }
    m.sustain = env[120] / top;
    m.at600 = env[60] / top;
    // Brightness over the held part.
    double d = 0, s = 0;
    for (size_t i = 1; i < (size_t)(rate * 1.4); ++i) {
        d += (double)(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        s += (double)x[i] * x[i];
    }
    // For a sine of frequency f, the sample-to-sample difference is 2 sin(pi f / rate) times the
    // level. At 44100 Hz a ratio of 1 is halved to 0.5, asin gives pi / 6, and the result is 7350
    // Hz. The 1e-30 avoids 0 / 0, and the cap at 1 keeps asin in its domain.
    double ratio = std::sqrt(d / (s + 1e-30)) / 2.0;
    m.brightHz = std::asin(std::fmin(1.0, ratio)) * rate / kPi;
    if (expectHz > 0) {
        // Leaves out the start of the note and the release at 1.5 s.
        std::vector<float> held(x.begin() + (size_t)(rate * 0.3), x.begin() + (size_t)(rate * 1.0));
        m.pitchHz = MeasureFrequency(held, rate, expectHz, 8); // short lags: chorus and vibrato smear long ones
    }
    return m;
}

// Equal temperament around 440 Hz at note 69: note 60 gives about 261.63 Hz and note 36 about
// 65.41 Hz.
double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

} // namespace

TEST(SynthFactory, EffectLoadsTheBankWithItsNames)
{
    // A 160-byte header and 128 records of 296 bytes. A wrong size stops the test, since the names
    // below come from this file.
    ASSERT_EQ(FactoryImage().size(), 160u + 37888u) << KOVA_SYNTH_BANK_PATH;
    // The finder is in place only while the effect is constructed, which is when the bank is read;
    // clearing it lets the second effect start without the resource.
    KovaSetResourceFinder(&ServeFactory);
    KovaSynth effect(nullptr);
    KovaSetResourceFinder(nullptr);
    for (int p = 0; p < 128; ++p) {
        char name[256] = {};
        ASSERT_TRUE(effect.getProgramNameIndexed(0, p, name));
        EXPECT_EQ(std::string(name), NameOf(p)) << p;
    }
    EXPECT_EQ(effect.getProgram(), 0);
    // The constructor must also select program 0 after loading, not just fill the programs, or the
    // live value would differ from the stored one.
    EXPECT_EQ(effect.Engine().Live(kFilterFrequency), effect.Engine().Program(0).values[kFilterFrequency]);
    // Without the resource the programs keep their defaults.
    KovaSynth bare(nullptr);
    char name[256] = {};
    bare.getProgramNameIndexed(0, 1, name);
    EXPECT_STREQ(name, "-");
}

// Every program: a chord and a low note, each held 1.5 s and released for 0.5 s, is neither silent
// nor clipped and holds no NaN.
TEST(SynthFactory, EveryProgramSoundsCleanly)
{
    const std::vector<std::vector<int>> plays = {{60, 64, 67, 72}, {36}};
    const bool report = std::getenv("KOVA_SYNTH_REPORT") != nullptr;
    for (int p = 0; p < 128; ++p) {
        double loudest = 0;
        for (const auto& notes : plays) {
            Take t = Play(p, notes);
            ASSERT_TRUE(t.finite) << p << " " << NameOf(p);
            double peak = std::fmax(Peak(t.left), Peak(t.right));
            EXPECT_LT(peak, 0.99) << "clipped: " << p << " " << NameOf(p) << " notes " << notes.size();
            EXPECT_GT(peak, 0.05) << "silent: " << p << " " << NameOf(p) << " notes " << notes.size();
            loudest = std::fmax(loudest, peak);
        }
        if (report) {
            // A fresh rig, because Play keeps its own to itself; the stored output level is
            // printed beside the louder of the two peaks.
            Rig rig(44100.0f, false);
            rig->ApplyFactoryImage(FactoryImage().data(), FactoryImage().size());
            std::printf("LEVEL %d %.6f %.4f\n", p, (double)rig->Program(p).values[kOutLevel], loudest);
        }
    }
}

// A sample of programs against what their names promise.
TEST(SynthFactory, ProgramsSoundLikeTheirNames)
{
    const bool report = std::getenv("KOVA_SYNTH_REPORT") != nullptr;
    for (int p = 0; p < 94; ++p) {
        const std::string name = NameOf(p);
        if (name == "-" && !report)
            continue;
        const bool bass = Starts(name, "Bass");
        const int note = bass ? 36 : 60;
        const Measure m = Analyse(Play(p, {note}), 44100, NoteHz(note));
        if (report)
            std::printf("%3d %-16s peak %.2f attack %5.0f ms  at0.6 %.2f  sustain %.2f  bright %6.0f Hz  pitch %7.2f\n", p,
                        name.c_str(), m.peak, m.attackMs, m.at600, m.sustain, m.brightHz, m.pitchHz);
        // The ranges follow kNames and leave out the headings at 24 and 72: strings are 25 to 35,
        // drums 73 (Snare1) to 86 (Crach), bells 87 (Stick) to 93 (Carillon). The two SynthBell
        // programs sit among the synths, so they are found by name.
        const bool strings = p > 24 && p <= 35;
        const bool drum = p > 72 && p <= 86;
        const bool bell = (p >= 87 && p <= 93) || name == "SynthBell" || name == "SynthBellII";
        if (strings) {
            EXPECT_GT(m.attackMs, 80.0) << name << " swells";
            EXPECT_GT(m.sustain, 0.4) << name << " sustains";
            EXPECT_GT(m.pitchHz, 0.0) << name;
        }
        if (name == "Organ") {
            EXPECT_LT(m.attackMs, 40.0);
            EXPECT_GT(m.sustain, 0.8);
            EXPECT_GT(m.pitchHz, 0.0);
        }
        if (bass && name.find("---") == std::string::npos) {
            EXPECT_GT(m.pitchHz, 0.0) << name << " has a clear low pitch";
            // A pitch of 0 has already failed above and has no meaning in cents. At note 36 the 10
            // cents allowed are about 0.38 Hz.
            if (m.pitchHz > 0) {
                EXPECT_LT(std::fabs(Cents(m.pitchHz, NoteHz(note))), 10.0) << name;
            }
            EXPECT_LT(m.attackMs, 150.0) << name << " speaks at once";
        }
        if (drum) {
            EXPECT_LT(m.attackMs, 30.0) << name << " strikes";
            EXPECT_LT(m.at600, 0.1) << name << " dies away while held";
        }
        // Kicks and hats lie in the drum range too, so they must pass both groups of checks.
        if (Starts(name, "Kick")) {
            EXPECT_LT(m.brightHz, 400.0) << name;
        }
        if (Starts(name, "Hats")) {
            EXPECT_GT(m.brightHz, 3000.0) << name;
        }
        if (bell) {
            EXPECT_LT(m.attackMs, 30.0) << name;
            EXPECT_LT(m.sustain, 0.5) << name << " rings out";
        }
    }
}

TEST(SynthFactory, FmProgramsUseFm)
{
    Rig rig(44100.0f, false);
    ASSERT_TRUE(rig->ApplyFactoryImage(FactoryImage().data(), FactoryImage().size()));
    for (int p : {6, 7}) {
        rig->setProgram(p);
        // Cutting to an integer gives 4 only from 1.0 up: a wave value of 0.99 would give 3 and
        // fail.
        EXPECT_EQ((int)(4 * rig->Live(kDco2Wave)), 4) << NameOf(p);
        EXPECT_GT(rig->Live(kDcoMix), 0.5f) << NameOf(p) << " lets DCO2 be heard";
    }
}
