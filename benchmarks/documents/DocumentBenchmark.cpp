// Writing and reading an instrument block with 16 patterns of 1,000 notes and 10,000 automation
// points (plug-in and mix song automation), in bytes per second of the block; reading blocks and
// drum-pattern text of a million notes or points in an order made to stall a reader.
#include <benchmark/benchmark.h>

#include "../../tests/model/DocumentFixture.h"

#include "host/engine/Audio.h"

#include <charconv>

namespace {

struct Setup {
    docfix::QuietShell shell;
    docfix::FakeLibraries libs;
    CAudio audio;
    CInstrument* strip = nullptr;
    Setup()
    {
        SetAudio(&audio);
        audio.fileVersion = 1.5f;
        strip = new CInstrument;
        CopyText(strip->plugin->path, "C:\\fake\\synth.dll");
        strip->plugin->Load(strip->plugin->path, kPluginKindInstrument);
        // 1,000 notes a pattern; 5,000 points on a plug-in parameter and 5,000 on the level.
        docfix::FillRichStrip(*strip, 1000, 5000);
    }
    ~Setup()
    {
        docfix::FreeStrip(strip);
        FreeAllRetired();
        SetAudio(nullptr);
    }
};

void BM_WriteInstrumentBlock(benchmark::State& state)
{
    Setup s;
    FILE* f = std::tmpfile();
    long bytes = 0;
    for (auto _ : state) {
        std::rewind(f);
        s.strip->Write(f, true);
        bytes = std::ftell(f);
    }
    std::fclose(f);
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
    state.counters["block_bytes"] = (double)bytes;
}
BENCHMARK(BM_WriteInstrumentBlock)->Unit(benchmark::kMillisecond);

void BM_ReadInstrumentBlock(benchmark::State& state)
{
    Setup s;
    std::string block = docfix::WriteToString(*s.strip, true);
    FILE* f = docfix::StreamOf(block);
    CInstrument* target = new CInstrument;
    for (auto _ : state) {
        std::rewind(f);
        target->Read(f);
        state.PauseTiming();
        FreeAllRetired();
        state.ResumeTiming();
    }
    std::fclose(f);
    docfix::FreeStrip(target);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)block.size());
    state.counters["block_bytes"] = (double)block.size();
}
BENCHMARK(BM_ReadInstrumentBlock)->Unit(benchmark::kMillisecond);

constexpr int kCrowd = 1000000;

void AddNumber(std::string& s, long long v)
{
    char buf[24];
    s.append(buf, (size_t)(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    s += ';';
}

// The time of item k of n: ascending (0), descending (1), or wrapping every 16,000 steps (2).
long long CrowdTime(int order, int k)
{
    return order == 0 ? k : order == 1 ? kCrowd - k : k % 16000;
}

// An instrument block of a million items: plug-in parameter events in one record (kinds 0-2 by
// CrowdTime's order), notes in one record (3-5), notes one record each (6-8), mix events one
// record each (9-11).
std::string CrowdedBlock(int kind)
{
    const int order = kind % 3, form = kind / 3;
    std::string s = "PLUGIN;C:\\fake\\synth.dll;\r\nEVENT_PLUGIN_PARAM;0;\r\n";
    s.reserve(40u * kCrowd);
    if (form == 0) {
        s += "PLUGIN_PARAM_EVENTS;START;\r\nPARAM_EVENTS;0;";
        for (int k = 0; k < kCrowd; ++k) {
            AddNumber(s, CrowdTime(order, k));
            s += "0.5;";
        }
        s += "\r\nPARAM_EVENTS;END;\r\n";
    } else if (form == 3) {
        for (int k = 0; k < kCrowd; ++k) {
            s += "MIX_EVENTS;0;";
            AddNumber(s, CrowdTime(order, k));
            s += "64;\r\n";
        }
    } else {
        s += "PATTERNS;START;\r\n";
        if (form == 1)
            s += "PATTERN_NOTES;0;16;0;";
        for (int k = 0; k < kCrowd; ++k) {
            if (form == 2)
                s += "PATTERN_NOTES;0;16;0;";
            AddNumber(s, CrowdTime(order, k));
            s += "60;1;100;";
            if (form == 2)
                s += "\r\n";
        }
        s += form == 1 ? "\r\nPATTERNS;END;\r\n" : "PATTERNS;END;\r\n";
    }
    return s;
}

// Reads the block into one strip at each iteration, a million items; what counted gives of the
// strip read shows as the counter named.
template <typename Count>
void ReadCrowded(benchmark::State& state, const std::string& block, const char* counter, Count counted)
{
    Setup s;
    FILE* f = docfix::StreamOf(block);
    CInstrument* target = new CInstrument;
    size_t read = 0;
    for (auto _ : state) {
        std::rewind(f);
        target->Read(f);
        state.PauseTiming();
        read = counted(*target);
        target->plugin->Unload();
        FreeAllRetired();
        state.ResumeTiming();
    }
    std::fclose(f);
    docfix::FreeStrip(target);
    state.SetItemsProcessed((int64_t)state.iterations() * kCrowd);
    state.counters["block_bytes"] = (double)block.size();
    state.counters[counter] = (double)read;
}

void BM_ReadCrowdedBlock(benchmark::State& state)
{
    ReadCrowded(state, CrowdedBlock((int)state.range(0)), "items_read", [](const CInstrument& s) {
        size_t items = s.patterns[0]->notes.size() + s.mixParams[0]->songEvents.size();
        for (const CParamEvent* p : s.plugin->params)
            items += p->songEvents.size();
        return items;
    });
}
BENCHMARK(BM_ReadCrowdedBlock)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->Iterations(1);

// An instrument block naming 10,000 automated parameters, then a million pattern blocks, each of
// which replaces the patterns (the per-pattern automation of every parameter included) and sets
// one parameter's; items are blocks.
void BM_ReadManyPatternBlocks(benchmark::State& state)
{
    std::string block = "PLUGIN;C:\\fake\\synth.dll;\r\nEVENT_PLUGIN_PARAM;";
    for (int k = 0; k < 10000; ++k)
        block += "0;";
    block += "\r\n";
    for (int k = 0; k < kCrowd; ++k)
        block += "PATTERNS;START;\r\nPLUGIN_NAME;Fake Synth;\r\nPATTERN_PLUGINPARAM_EVENTS;1;" + std::to_string(k % 10000) +
                 ";1.0;0.5;\r\nPATTERNS;END;\r\n";
    ReadCrowded(state, block, "points_kept", [](const CInstrument& s) {
        size_t points = 0;
        for (const CParamEvent* p : s.plugin->params)
            points += p->patternEvents[1].size();
        return points;
    });
}
BENCHMARK(BM_ReadManyPatternBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);

// Drum-pattern text whose lines add 16 notes each to one pattern; items are notes.
void BM_ReadCrowdedDrumText(benchmark::State& state)
{
    Setup s;
    const int notes = (int)state.range(0);
    std::string text;
    for (int k = 0; k < notes / 16; ++k)
        text += "Pattern[0]Channel[" + std::to_string(k % 8) + "]Triggers=XXXXXXXXXXXXXXXXAccents=X...............\r\n";
    FILE* f = docfix::StreamOf(text);
    size_t items = 0;
    for (auto _ : state) {
        std::rewind(f);
        ReadMtpgPatterns(s.strip, f);
        items = s.strip->patterns[0]->notes.size();
        state.PauseTiming();
        FreeAllRetired();
        state.ResumeTiming();
    }
    std::fclose(f);
    state.SetItemsProcessed((int64_t)state.iterations() * notes);
    state.counters["notes"] = (double)items;
}
BENCHMARK(BM_ReadCrowdedDrumText)->Arg(100000)->Arg(kCrowd)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
