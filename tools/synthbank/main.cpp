// synthbank TABLE OUTPUT [LISTING]: reads KovaSynthI's factory program table and writes the bank
// image (the .fxb layout for opaque chunks: big-endian header, then the 37888-byte bank chunk),
// and with LISTING a text file that shows all 68 values of every program as the host shows them.
//
// Table syntax, one statement a line, "#" starts a comment:
//   program N "Name"        starts program N (0..127) from the default program values
//   like N                  copies every value of program N (already defined) into this one
//   <Parameter Name> = V    sets one value; V is a number (the stored form: 0..1, routing 0..2),
//                           a value text of the parameter ("Saw", "on", "LFO1", "Band Pass", "48dB"),
//                           or a number with a unit: "ms" (envelope times, LFO delay),
//                           "s" (LFO rate), "st" (coarse tuning, pitch-bend range),
//                           "ct" (fine tuning, hundredths of a semitone), "dB" (output level)
#include "plugins/synth/SynthParams.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

using namespace synth;

namespace {

// Turns a text table into a bank image, and on request a readable listing. main reads the table
// line by line into an array of Program, where each starts from the default values and the lines
// after its "program" line change it. ParseValue turns the written text into a stored float,
// trying FromText first and ParseNumber after it. Only once all programs are defined does main lay
// them out as fixed-size records through PutBE and PutLE. A mistake in a table line ends the run
// through Fail, before an output file is opened.
struct Program {
    float values[kNumValues];
    float mono = 0.0f;
    std::string name = "-";
    // Set by the "program" line itself; it catches duplicates, "like" lines that point forward,
    // and gaps in the finished table.
    bool defined = false;
    Program()
    {
        for (int k = 0; k < kNumValues; ++k)
            values[k] = ProgramDefault(k);
    }
};

std::string Trim(const std::string& s)
{
    // Carriage return counts as blank, so tables with CRLF line ends parse the same. A blank
    // string has to return early, since substr would throw on npos.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Marked noreturn because callers carry on as if the checked condition holds, with no return of
// their own.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& what)
{
    std::cerr << file << ":" << line << ": " << what << "\n";
    std::exit(1);
}

// Splits "12 ms" into 12 and "ms"; a bare number leaves unit empty. strtod also accepts "inf" and
// "nan" and overflows to infinity, hence the finite check.
bool ParseNumber(const std::string& s, double& v, std::string& unit)
{
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    if (end == s.c_str())
        return false;
    unit = Trim(end);
    return std::isfinite(v);
}

// Looks for a stored value whose value text is word.
bool FromText(int kind, const std::string& word, float& out)
{
    std::vector<float> candidates;
    ControlKind c = ControlOf(kind);
    if (c == kMenu) {
        candidates = {0.0f, 1.0f, 2.0f};
    } else if (c == kSwitch) {
        candidates = {0.0f, 1.0f};
    } else if (c == kSelector) {
        // Selector positions are spread evenly over 0..1: four positions give 0, 1/3, 2/3 and 1.
        int n = SelectorPositions(kind);
        for (int i = 0; i < n; ++i)
            candidates.push_back((float)i / (float)(n - 1));
    }
    for (float v : candidates) {
        char text[64];
        FormatParameterDisplay(kind, v, text, sizeof(text));
        if (strcasecmp(text, word.c_str()) == 0) {
            out = v;
            return true;
        }
    }
    return false;
}

bool ParseValue(int kind, const std::string& text, float& out, std::string& why)
{
    // Value texts must be tried before numbers: "48dB" is a selector text, but ParseNumber would
    // read it as 48 with the unit dB.
    if (FromText(kind, text, out))
        return true;
    double v;
    std::string unit;
    if (!ParseNumber(text, v, unit)) {
        why = "not a value of this parameter";
        return false;
    }
    double x = v;
    if (unit.empty()) {
        // Without a unit the number is stored as written; routing takes exactly 0, 1 or 2, so 1.5
        // is refused.
        if (IsRoutingKind(kind)) {
            if (v != 0 && v != 1 && v != 2) {
                why = "routing is off, LFO1 or LFO2";
                return false;
            }
        } else if (v < 0.0 || v > 1.0) {
            why = "values lie in 0..1";
            return false;
        }
        out = (float)x;
        return true;
    }
    ControlKind c = ControlOf(kind);
    bool attack = kind == kDcoEnvAttack || kind == kFilterEnvAttack || kind == kOutEnvAttack;
    // Times are shown truncated to whole milliseconds: aim a hair above so they read as written.
    constexpr double kAbove = 1e-6;
    // Each branch inverts an exponential or linear scale. Attack runs from 2 to 2000 ms, other
    // envelope times from 10 to 10000 ms: 100 ms of decay gives log(10) / log(1000), about 0.3333.
    if (unit == "ms" && c == kGraph && attack) {
        x = std::log(v / 2.0) / std::log(1000.0) + kAbove;
    } else if (unit == "ms" && c == kGraph) {
        x = std::log(v / 10.0) / std::log(1000.0) + kAbove;
    } else if (unit == "ms" && (kind == kLfo1Delay || kind == kLfo2Delay)) {
        // The scale starts at 10 ms, and zero has no logarithm, so 0 ms is mapped to the bottom of
        // the range by hand.
        x = v <= 0.0 ? 0.0 : std::log(v / 10.0) / std::log(200.0) + kAbove;
    } else if (unit == "s" && (kind == kLfo1Rate || kind == kLfo2Rate)) {
        x = std::log(25.0 / v) / std::log(500.0);
    } else if (unit == "st" && (kind == kDco1Coarse || kind == kDco2Coarse)) {
        // The extra half puts a whole semitone in the middle of its 1/144 step, away from rounding
        // at the edges: 12 st gives 84.5 / 144, about 0.5868.
        x = (v + 72.5) / 144.0;
    } else if (unit == "st" && (kind == kDco1PitchBend || kind == kDco2PitchBend)) {
        x = (v + 24.5) / 48.0;
    } else if (unit == "ct" && (kind == kDco1Fine || kind == kDco2Fine)) {
        x = (v + 100.0) / 200.0;
    } else if (unit == "dB" && kind == kOutLevel) {
        // The level scale is two straight lines that meet at x = 0.5, about -10.93 dB. The upper
        // one is tried first, and a result at or below 0.5 is worked out again on the lower: -20
        // dB gives 0.232, then 13.863136 / 45.863136, about 0.302.
        x = v == 0.0 ? 0.8228162 : (v + 27.863136) / 33.863136;
        if (x <= 0.5)
            x = (v + 33.863136) / 45.863136;
    } else {
        why = "unit " + unit + " does not fit this parameter";
        return false;
    }
    // Written as a negated test so that NaN, from the logarithm of a negative time, fails too. The
    // tolerance lets the longest times through although kAbove lifts them just past 1; the clamp
    // below brings them back.
    if (!(x >= -1e-6 && x <= 1.0 + 1e-6)) {
        why = "out of the parameter's range";
        return false;
    }
    out = (float)std::fmin(1.0, std::fmax(0.0, x));
    return true;
}

void PutBE(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    b[off] = (uint8_t)(v >> 24);
    b[off + 1] = (uint8_t)(v >> 16);
    b[off + 2] = (uint8_t)(v >> 8);
    b[off + 3] = (uint8_t)v;
}

// Floats in the chunk are little-endian, unlike the header. Copying the bits and shifting them out
// gives the same bytes on any host order: 1.0 becomes 00 00 80 3F.
void PutLE(std::vector<uint8_t>& b, size_t off, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i)
        b[off + i] = (uint8_t)(v >> (8 * i));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: synthbank TABLE OUTPUT [LISTING]\n";
        return 2;
    }
    const std::string file = argv[1];
    std::ifstream in(file);
    if (!in) {
        std::cerr << file << ": cannot read\n";
        return 1;
    }
    std::vector<Program> programs(kNumPrograms);
    Program* cur = nullptr;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Comments are cut before quotes are looked at, so a "#" inside a program name loses the
        // closing quote and the line is refused.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.rfind("program ", 0) == 0) {
            std::istringstream s(line.substr(8));
            int index = -1;
            // If no number follows, the stream fails, rest stays empty and the quote check below
            // rejects the line.
            s >> index;
            std::string rest;
            std::getline(s, rest);
            rest = Trim(rest);
            if (index < 0 || index >= kNumPrograms)
                Fail(file, lineNo, "program number outside 0..127");
            if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
                Fail(file, lineNo, "program name in double quotes expected");
            std::string name = rest.substr(1, rest.size() - 2);
            // The limit leaves at least one zero byte after the name in its field.
            if (name.size() > (size_t)kProgramNameSize - 1)
                Fail(file, lineNo, "program name longer than 23 characters");
            if (programs[index].defined)
                Fail(file, lineNo, "program defined twice");
            cur = &programs[index];
            cur->defined = true;
            cur->name = name;
            continue;
        }
        if (!cur)
            Fail(file, lineNo, "a program line must come first");
        if (line.rfind("like ", 0) == 0) {
            int from = std::atoi(line.c_str() + 5);
            if (from < 0 || from >= kNumPrograms || !programs[from].defined || &programs[from] == cur)
                Fail(file, lineNo, "like needs an earlier program");
            // Overwrites everything set so far in this program, so "like" belongs before the
            // program's own settings. The name is not copied.
            std::memcpy(cur->values, programs[from].values, sizeof(cur->values));
            cur->mono = programs[from].mono;
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            Fail(file, lineNo, "expected Parameter Name = value");
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        int kind = KindOfName(key.c_str());
        if (kind < 0)
            Fail(file, lineNo, "unknown parameter \"" + key + "\"");
        float v = 0.0f;
        std::string why;
        if (!ParseValue(kind, value, v, why))
            Fail(file, lineNo, key + " = " + value + ": " + why);
        // Mono has a field of its own, outside values, and is written last in the record.
        if (kind == kMonoMode)
            cur->mono = v;
        else
            cur->values[kind] = v;
    }
    for (int p = 0; p < kNumPrograms; ++p)
        if (!programs[p].defined) {
            std::cerr << file << ": program " << p << " is missing\n";
            return 1;
        }

    // A record is the name field, the values and mono: 24 + 67 * 4 + 4 = 296 bytes, times 128
    // programs.
    constexpr int kRecord = kProgramNameSize + kNumValues * 4 + 4;
    constexpr int kChunk = kNumPrograms * kRecord;
    // The zero fill also supplies the reserved header bytes 28 to 155 and the padding after each
    // name.
    std::vector<uint8_t> image(160 + kChunk, 0);
    PutBE(image, 0, 0x43636E4B);  // CcnK
    // The size field leaves out the magic and itself, 8 bytes in all: 38048 - 8 = 38040.
    PutBE(image, 4, (uint32_t)image.size() - 8);
    PutBE(image, 8, 0x46424368);  // FBCh
    PutBE(image, 12, 1);          // format version
    PutBE(image, 16, 0x34353174); // "451t"
    PutBE(image, 20, 1);          // fxVersion
    PutBE(image, 24, kNumPrograms);
    PutBE(image, 156, kChunk);
    for (int p = 0; p < kNumPrograms; ++p) {
        size_t rec = 160 + (size_t)p * kRecord;
        std::memcpy(&image[rec], programs[p].name.c_str(), programs[p].name.size());
        for (int k = 0; k < kNumValues; ++k)
            PutLE(image, rec + kProgramNameSize + 4 * k, programs[p].values[k]);
        PutLE(image, rec + kProgramNameSize + kNumValues * 4, programs[p].mono);
    }
    if (argc == 4) {
        std::ofstream list(argv[3]);
        for (int p = 0; p < kNumPrograms; ++p) {
            list << "program " << p << " \"" << programs[p].name << "\"\n";
            for (int k = 0; k < kNumKinds; ++k) {
                const float v = k == kMonoMode ? programs[p].mono : programs[p].values[k];
                char text[64];
                FormatParameterDisplay(k, v, text, sizeof(text));
                char line[160];
                std::snprintf(line, sizeof(line), "  %-20s %-10s %.4f\n", ParameterName(k), text, v);
                list << line;
            }
        }
        if (!list) {
            std::cerr << argv[3] << ": cannot write\n";
            return 1;
        }
    }
    const std::string out = argv[2];
    // The image goes to a neighbouring file first, so an existing OUTPUT stays whole until the
    // rename. The inner block closes the stream, and so flushes it, before the rename.
    const std::string tmp = out + ".tmp";
    {
        std::ofstream o(tmp, std::ios::binary);
        o.write(reinterpret_cast<const char*>(image.data()), (std::streamsize)image.size());
        if (!o) {
            std::cerr << tmp << ": cannot write\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::cerr << out << ": cannot write\n";
        return 1;
    }
    return 0;
}
