// Program (fxp) and bank (fxb) images: layout constants and byte helpers. The CPlugin operations
// that build and apply them are declared in Plugin.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/SafeFile.h"

inline uint32_t SwapBytes32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

constexpr size_t kFxpHeaderSize = 56;      // 'FxCk' header; values follow
constexpr size_t kFxpChunkHeaderSize = 60; // 'FPCh' header with the chunk size at 56
constexpr size_t kFxpNameOffset = 28;
constexpr size_t kFxpNameSize = 28;
constexpr size_t kFxbHeaderSize = 156;      // 'FxBk' header; program records follow
constexpr size_t kFxbChunkHeaderSize = 160; // 'FBCh' header with the chunk size at 156

// Text of the bank refusal message and its caption.
constexpr const char* kNoCompatibleFile = "No Compatible File !";
constexpr const char* kKovaCaption = "KOVA";

// True when the four bytes are 'CcnK' in either byte order.
bool IsChunkMagic(const uint8_t* p);

// Writes "PRESET_SIZE;%10i;\r\n" into out (at least 32 bytes); returns its length.
int FormatPresetSizeLine(char* out, size_t outSize, int count);

