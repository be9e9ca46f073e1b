/*
 * Turns float samples into the integer and float layouts that audio devices take. Every integer
 * format goes through Scaled, which does the rounding and saturation, and the result is then
 * stored byte by byte. ConvertForAsioType picks the converter for an ASIO type and makes
 * big-endian output by converting first and then reversing the bytes of each sample in place.
 * ClampedToInt16 and InterleaveClampedInt16 are the clamping route for waveOut. No state is kept
 * between calls, and the caller provides buffers large enough for the output.
 */
#include "host/engine/SampleConvert.h"

#include <cstring>

#include "sdk/asio/AsioTypes.h"

namespace {

// Little-endian stores, whatever the machine's byte order.
inline void Store16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// trunc(x * scale - 0.5) as a 32-bit integer; values beyond the range saturate instead of being
// undefined (the device paths clamp before, ASIO's converters do not).
inline int32_t Scaled(float x, double scale)
{
    // The offset makes both ends of the scale fit: with 32767.505859375, 1.0 gives 32767.0058 and
    // so 32767, while -1.0 gives -32768.0058 and so -32768. Silence gives -0.5, which truncates to
    // 0.
    double v = (double)x * scale - 0.5;
    // The comparison is negated so that NaN, which fails every comparison, also enters this branch
    // and becomes 0.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return (int32_t)v;
}

// Reverses the bytes of each size-byte sample in place; with size 3 the middle byte stays where it
// is. A count of zero or less changes nothing.
void SwapBytes(void* buffer, int32_t count, int32_t size)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < count; ++i, p += size)
        for (int32_t a = 0, b = size - 1; a < b; ++a, --b) {
            uint8_t t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
}

} // namespace

void ConvertFloatToInt16(const float* src, void* dst, int32_t count)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    // Scaled saturates at 32 bits, not 16, so input beyond full scale wraps in the narrowing cast:
    // 1.5 scales to 49150, which is stored as -16386.
    for (int32_t i = 0; i < count; ++i)
        Store16(out + 2 * i, (uint32_t)(uint16_t)(int16_t)Scaled(src[i], 32767.505859375));
}

void ConvertFloatToInt24(const float* src, void* dst, int32_t count)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i) {
        // Only the low three bytes are stored, so overshoot wraps here too: 1.5 gives 12582911,
        // which reads back as -4194305 in 24 bits.
        uint32_t v = (uint32_t)Scaled(src[i], 8388608.0);
        out[3 * i] = (uint8_t)v;
        out[3 * i + 1] = (uint8_t)(v >> 8);
        out[3 * i + 2] = (uint8_t)(v >> 16);
    }
}

void ConvertFloatToInt32(const float* src, void* dst, int32_t count, int32_t bits)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    if (bits < 1)
        bits = 1;
    if (bits > 32)
        bits = 32;
    for (int32_t i = 0; i < count; ++i) {
        // Samples are scaled to 24 bits first, then moved to the requested width. For 1.0 the
        // value is 8388607: 32 bits multiplies it by 256 to 2147483392, 16 bits shifts it down to
        // 32767 in the low end of the word, with the sign extended above it. The 64-bit type keeps
        // the multiplication from overflowing; the store then takes the low 32 bits.
        int64_t v = Scaled(src[i], 8388608.0);
        if (bits >= 24)
            v *= (int64_t)1 << (bits - 24); // a multiplication: shifting a negative value left is undefined
        else
            v >>= (24 - bits); // arithmetic
        Store32(out + 4 * i, (uint32_t)v);
    }
}

void ConvertFloatToFloat64(const float* src, void* dst, int32_t count)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i) {
        double d = src[i];
        std::memcpy(out + 8 * i, &d, 8);
    }
}

void CopyFloat32(const float* src, void* dst, int32_t count)
{
    // A negative count would turn into a huge size_t, so it must not reach memcpy.
    if (count > 0)
        std::memcpy(dst, src, (size_t)count * 4);
}

void SwapBuffer16(void* buffer, int32_t count) { SwapBytes(buffer, count, 2); }
void SwapBuffer24(void* buffer, int32_t count) { SwapBytes(buffer, count, 3); }
void SwapBuffer32(void* buffer, int32_t count) { SwapBytes(buffer, count, 4); }
void SwapBuffer64(void* buffer, int32_t count) { SwapBytes(buffer, count, 8); }

// The swap width must match the stored sample size, not the significant bits: ASIOSTInt32MSB16
// carries 16 bits but swaps all four bytes. dst needs count times AsioSampleBytes(type) bytes.
bool ConvertForAsioType(int32_t type, const float* src, void* dst, int32_t count)
{
    switch (type) {
    case ASIOSTInt16LSB: ConvertFloatToInt16(src, dst, count); return true;
    case ASIOSTInt24LSB: ConvertFloatToInt24(src, dst, count); return true;
    case ASIOSTInt32LSB: ConvertFloatToInt32(src, dst, count, 32); return true;
    case ASIOSTFloat32LSB: CopyFloat32(src, dst, count); return true;
    case ASIOSTFloat64LSB: ConvertFloatToFloat64(src, dst, count); return true;
    case ASIOSTInt32LSB16: ConvertFloatToInt32(src, dst, count, 16); return true;
    case ASIOSTInt32LSB18: ConvertFloatToInt32(src, dst, count, 18); return true;
    case ASIOSTInt32LSB20: ConvertFloatToInt32(src, dst, count, 20); return true;
    case ASIOSTInt32LSB24: ConvertFloatToInt32(src, dst, count, 24); return true;
    case ASIOSTInt16MSB: ConvertFloatToInt16(src, dst, count); SwapBuffer16(dst, count); return true;
    case ASIOSTInt24MSB: ConvertFloatToInt24(src, dst, count); SwapBuffer24(dst, count); return true;
    case ASIOSTInt32MSB: ConvertFloatToInt32(src, dst, count, 32); SwapBuffer32(dst, count); return true;
    case ASIOSTFloat32MSB: CopyFloat32(src, dst, count); SwapBuffer32(dst, count); return true;
    case ASIOSTFloat64MSB: ConvertFloatToFloat64(src, dst, count); SwapBuffer64(dst, count); return true;
    case ASIOSTInt32MSB16: ConvertFloatToInt32(src, dst, count, 16); SwapBuffer32(dst, count); return true;
    case ASIOSTInt32MSB18: ConvertFloatToInt32(src, dst, count, 18); SwapBuffer32(dst, count); return true;
    case ASIOSTInt32MSB20: ConvertFloatToInt32(src, dst, count, 20); SwapBuffer32(dst, count); return true;
    case ASIOSTInt32MSB24: ConvertFloatToInt32(src, dst, count, 24); SwapBuffer32(dst, count); return true;
    default: return false;
    }
}

// Lists the same types as ConvertForAsioType; a type added to one must be added to the other, or
// buffer sizes and conversions disagree.
int32_t AsioSampleBytes(int32_t type)
{
    switch (type) {
    case ASIOSTInt16LSB:
    case ASIOSTInt16MSB: return 2;
    case ASIOSTInt24LSB:
    case ASIOSTInt24MSB: return 3;
    case ASIOSTFloat64LSB:
    case ASIOSTFloat64MSB: return 8;
    case ASIOSTInt32LSB:
    case ASIOSTFloat32LSB:
    case ASIOSTInt32LSB16:
    case ASIOSTInt32LSB18:
    case ASIOSTInt32LSB20:
    case ASIOSTInt32LSB24:
    case ASIOSTInt32MSB:
    case ASIOSTFloat32MSB:
    case ASIOSTInt32MSB16:
    case ASIOSTInt32MSB18:
    case ASIOSTInt32MSB20:
    case ASIOSTInt32MSB24: return 4;
    default: return 0;
    }
}

int16_t ClampedToInt16(float x)
{
    // Infinities are caught here as well, so the scaled value stays within -32768 to 32767 and the
    // cast below cannot wrap.
    if (!(x >= -1.0f))
        x = -1.0f; // NaN gives -1 too, never an undefined conversion
    else if (x >= 1.0f)
        x = 1.0f;
    return (int16_t)Scaled(x, 32767.505859375);
}

// out must hold 2 * frames values.
void InterleaveClampedInt16(const float* left, const float* right, int16_t* out, int32_t frames)
{
    for (int32_t f = 0; f < frames; ++f) {
        out[2 * f] = ClampedToInt16(left[f]);
        out[2 * f + 1] = ClampedToInt16(right[f]);
    }
}

// Only computes the reply; acting on a reset or resync request is left to the caller.
int32_t AsioMessageAnswer(int32_t selector, int32_t value)
{
    switch (selector) {
    // Here value names the selector being asked about. A yes means the message is recognised, not
    // that its own answer is 1: kAsioSupportsTimeCode is reported as supported, yet sent as a
    // selector it falls to the default and gets 0.
    case kAsioSelectorSupported:
        return (value == kAsioEngineVersion || value == kAsioResetRequest || value == kAsioResyncRequest ||
                value == kAsioLatenciesChanged || value == kAsioSupportsTimeInfo ||
                value == kAsioSupportsTimeCode || value == 10)
                   ? 1
                   : 0;
    case kAsioEngineVersion: return 2;
    case kAsioResetRequest:
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo: return 1;
    default: return 0;
    }
}
