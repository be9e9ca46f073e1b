// The loop creator's bank file: a VST bank in chunk form for the sampler (fxID "p0g8") with 8
// programs of 16 loop entries, each with its file, sample parameters, root key, tempo, kind and
// note onsets. Header fields are big-endian, the chunk's numbers little-endian floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kLoopPrograms = 8;
constexpr int kLoopEntries = 16;
constexpr int kLoopParams = 11;
constexpr size_t kLoopBankHeader = 160;
constexpr size_t kLoopKeyTable = 64;
constexpr size_t kLoopProgramName = 24;
constexpr size_t kLoopPath = 256;
// An entry without its onsets: path, 11 parameters, root key, tempo, kind, 8 reserved, count.
constexpr size_t kLoopEntryBytes = kLoopPath + 4 * (kLoopParams + 3 + 8 + 1);
// The chunk without onsets (44800 bytes).
constexpr size_t kLoopChunkBase = kLoopKeyTable + kLoopPrograms * (kLoopProgramName + kLoopEntries * kLoopEntryBytes);

// One program of the bank.
class CLoopSlot {
public:
    CLoopSlot();
    // Entry e (0..15) becomes the default entry: no file, the default parameters, root key
    // 36 + e, tempo 120, kind 1, no onsets.
    void SetDefaultEntry(int e);
    // Every entry default, named "-".
    void SetDefault();

    float params[kLoopParams][kLoopEntries];
    char paths[kLoopEntries][kLoopPath];
    float rootKeys[kLoopEntries];
    float tempos[kLoopEntries];
    float kinds[kLoopEntries];
    std::vector<float> onsets[kLoopEntries];
    char name[kLoopProgramName];
};

enum class LoopBankRead {
    Missing, // no file: every program default
    Read,    // read
    Invalid, // a file that is not a loops bank (or is cut short): nothing taken from it
};

// Parses a bank image into slots (all 8); slots are default unless the result is Read.
LoopBankRead ParseLoopBank(const uint8_t* data, size_t size, CLoopSlot* slots);
// The bank image.
std::vector<uint8_t> BuildLoopBank(const CLoopSlot* slots);
