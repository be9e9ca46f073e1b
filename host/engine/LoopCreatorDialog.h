// The loop creator dialog (resource 255, "KOVA Loop Creator"): its control ids, and the check of
// what the user typed before the dialog may close.
#pragma once

#include <cstdint>

class CInstrument;

constexpr int kLoopCreatorDialog = 255;
constexpr int kLoopDlgBankPath = 2551;
constexpr int kLoopDlgChooseBank = 2552;
constexpr int kLoopDlgProgram = 2553;
constexpr int kLoopDlgLoop = 2554;
constexpr int kLoopDlgMp3Offset = 2555;
constexpr int kLoopDlgMp3Correction = 2556;

struct LoopCreatorFields {
    char bankPath[260];
    char program[32];
    char loop[32];
    char mp3Offset[32];
    char mp3Correction[32];
};

struct LoopCreatorValues {
    int32_t program = 0; // 0..7
    int32_t loop = 0;    // 0 all, 1..16
    int32_t mp3Offset = 13500;
    int32_t mp3Correction = 1150;
};

// Null when the fields are usable (values filled in), else the message to show: program 1..8,
// loop "ALL" or 1..16, a bank path, offsets 0..1000000.
const char* ValidateLoopCreatorFields(const LoopCreatorFields& fields, LoopCreatorValues* values);

#if defined(_WIN32)
// The strip menu's loop creator: stores "Loop", shows the dialog and runs CAudio::CreateLoops with
// what it returned; the encoder message when MP3 needs the missing encoder. The result of
// CreateLoops (0 also when the dialog was cancelled).
int RunLoopCreator(CInstrument* strip, int32_t loop, bool mp3);
#endif
