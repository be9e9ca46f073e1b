// Writing and reading an instrument block with 16 patterns of 1,000 notes and 10,000 automation
// points (plug-in and mix song automation), in bytes per second of the block.
#include <benchmark/benchmark.h>

#include "../../tests/model/DocumentFixture.h"

#include "host/engine/Audio.h"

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

} // namespace
