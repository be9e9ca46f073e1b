// A plug-in's editor open in a test host, nothing logged yet and no answer waiting for its
// menus and dialogs; its parameters and its main outputs as the host sees them.
#pragma once

#include "tests/gui/win/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

class EditorFixture : public ::testing::Test {
protected:
    // For SetUp: loads the DLL and opens its editor (the test stops when either fails).
    void OpenEditorOf(const char* dll)
    {
        TestHost::Log().clear();
        Answerer().popupAnswer = 0;
        Answerer().fileAnswer.clear();
        ASSERT_TRUE(host.Load(dll)) << dll;
        ASSERT_TRUE(host.OpenEditor(&width, &height));
    }
    float Param(int i) { return host.Effect()->getParameter(host.Effect(), i); }
    void SetParam(int i, float v) { host.Effect()->setParameter(host.Effect(), i, v); }
    // One block of audio; the largest magnitude of the main outputs (the first two).
    float Render(int frames = 512)
    {
        const int outputs = std::max(2, (int)host.Effect()->numOutputs);
        std::vector<float> buffers((size_t)outputs * frames);
        std::vector<float*> outs((size_t)outputs);
        for (int o = 0; o < outputs; ++o)
            outs[(size_t)o] = &buffers[(size_t)o * frames];
        host.Effect()->processReplacing(host.Effect(), nullptr, outs.data(), frames);
        float peak = 0.0f;
        for (int i = 0; i < 2 * frames; ++i)
            peak = std::max(peak, std::fabs(buffers[(size_t)i]));
        return peak;
    }
    // The editor closed and reopened six times while another thread calls set(0), set(1), ...
    void ReopenWhileAnotherThreadSets(const std::function<void(int)>& set)
    {
        std::atomic<bool> stop{false};
        std::thread other([&] {
            for (int i = 0; !stop.load(); ++i)
                set(i);
        });
        for (int i = 0; i < 6; ++i) {
            host.Idle(2);
            host.CloseEditor();
            host.Idle();
            bool reopened = host.OpenEditor();
            EXPECT_TRUE(reopened);
            if (!reopened)
                break;
        }
        stop.store(true);
        other.join();
        host.Idle(2);
    }

    TestHost host;
    int width = 0, height = 0;
};
