// Helpers of the recorder tests: a scratch folder, whole files, little-endian fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/drums/FileBytes.h"

inline std::string ScratchDir(const char* name)
{
    std::filesystem::path p = std::filesystem::temp_directory_path() / "kova-recording" / name;
    // Clears what an earlier run left, so existence checks see only this run's files. Callers
    // sharing a name would wipe each other's folder.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    return ReadFileBytes(path);
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // The caller ensures four bytes from at. Each byte is widened first, since shifting an int of
    // 0x80 or more by 24 would reach the sign bit.
    return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}
inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at)
{
    return (uint16_t)(b[at] | (b[at + 1] << 8));
}
// Counts samples, not frames: frame 1's right sample is index 3, at byte 52.
inline int16_t Sample(const std::vector<uint8_t>& b, size_t index)
{
    return (int16_t)Le16(b, 46 + 2 * index);
}
