// Conversion of the engine's float output into the sample formats of the output devices.
// None of the converters clips; factors are 64-bit floats and results truncate toward zero.
#pragma once

#include <cstddef>
#include <cstdint>

void ConvertFloatToInt16(const float* src, void* dst, int32_t count);
void ConvertFloatToInt24(const float* src, void* dst, int32_t count);
// bits: significant bits of the 32-bit word (16, 18, 20, 24 or 32).
void ConvertFloatToInt32(const float* src, void* dst, int32_t count, int32_t bits);
void ConvertFloatToFloat64(const float* src, void* dst, int32_t count);
void CopyFloat32(const float* src, void* dst, int32_t count);
void SwapBuffer16(void* buffer, int32_t count);
void SwapBuffer24(void* buffer, int32_t count);
void SwapBuffer32(void* buffer, int32_t count);
void SwapBuffer64(void* buffer, int32_t count);

// Converts count samples for an ASIO buffer of the given sample type; false (nothing written)
// for a type without a conversion.
bool ConvertForAsioType(int32_t sampleType, const float* src, void* dst, int32_t count);
// Bytes per sample of an ASIO sample type; 0 for a type without a conversion.
int32_t AsioSampleBytes(int32_t sampleType);

// One 16-bit sample as the waveOut path writes it: clamped to [-1, 1] first.
int16_t ClampedToInt16(float x);
// A stereo block for waveOut: frames of left then right, each clamped and converted as above.
void InterleaveClampedInt16(const float* left, const float* right, int16_t* out, int32_t frames);

// The host's answer to an ASIO driver message.
int32_t AsioMessageAnswer(int32_t selector, int32_t value);
