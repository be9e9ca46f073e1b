// The null sink's recording that waveout-capture.sh names in KOVA_WAVEOUT_CAPTURE: 16-bit
// stereo samples, interleaved.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace capturetest {

// Call through ASSERT_NO_FATAL_FAILURE: it fails when the file is not named or not there.
inline void ReadCapture(std::vector<int16_t>& samples)
{
    const char* path = std::getenv("KOVA_WAVEOUT_CAPTURE");
    ASSERT_NE(path, nullptr);
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr) << path;
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 2, 4096, f)) > 0)
        samples.insert(samples.end(), buf, buf + n);
    std::fclose(f);
}

} // namespace capturetest
