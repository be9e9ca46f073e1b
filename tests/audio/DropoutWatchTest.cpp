#include <gtest/gtest.h>

#include <vector>

#include "host/engine/AudioDevice.h"

namespace {

// One fill pass: when it begins, whether each buffer it hands over had another one queued
// beside it, and the sound queued when it ends.
struct Pass {
    double at;
    std::vector<bool> othersQueued;
    double queuedAfter;
    bool reset = false; // the device was reopened before this pass
};

int Dropouts(const std::vector<Pass>& passes)
{
    CDropoutWatch watch;
    int n = 0;
    for (const Pass& p : passes) {
        if (p.reset)
            watch.Reset();
        watch.BeginPass(p.at);
        for (bool queued : p.othersQueued)
            watch.BeforeWrite(queued);
        n += watch.EndPass(p.at + 0.004, p.queuedAfter);
    }
    return n;
}

} // namespace

TEST(DropoutWatch, CountsEachPassThatFoundTheDeviceDry)
{
    // Five 46 ms buffers: a pass every 46 ms hands one over with four still queued.
    const double q = 0.232;
    struct Case {
        const char* what;
        std::vector<Pass> passes;
        int dropouts;
    };
    const Case cases[] = {
        {"steady", {{0.0, {true}, q}, {0.046, {true}, q}, {0.092, {true}, q}}, 0},
        {"late, within the queued sound", {{0.0, {true}, q}, {0.2, {true, true, true, true}, q}}, 0},
        {"the process stood still longer than the queue lasts",
         {{0.0, {true}, q}, {0.7, {true, true, true, true, true}, q}, {0.75, {true}, q}},
         1},
        {"a buffer handed over with nothing else queued", {{0.0, {true}, q}, {0.046, {false, true, true}, q}}, 1},
        {"late and dry in one pass count once", {{0.0, {true}, q}, {0.9, {false, true}, q}}, 1},
        {"two dry passes", {{0.0, {false}, q}, {0.046, {true}, q}, {0.092, {false}, q}}, 2},
        {"the first pass has nothing to compare with", {{5.0, {true}, q}}, 0},
        {"a reopened device starts afresh", {{0.0, {true}, q}, {3.0, {true}, q, true}}, 0},
        {"the queue left short is what the next pass is held to",
         {{0.0, {true}, 0.010}, {0.030, {true}, q}},
         1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dropouts(c.passes), c.dropouts) << c.what;
}
