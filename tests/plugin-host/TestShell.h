// A shell for the plug-in host tests: records messages and redraw requests, and holds the learn
// state that the event editor and the ball window would hold.
#pragma once

#include "host/engine/HostShell.h"

#include <string>
#include <vector>

// Stands in for the host's shell while a test runs. The constructor installs the object with
// SetHostShell and the destructor puts back the shell it replaced, so nested shells must go in
// reverse order of creation. Calls from the host either raise a counter or append to messages, and
// its questions are answered from fields the test sets beforehand.
struct TestShell : CHostShellDefaults {
    std::vector<std::string> messages;
    int timerRuns = 0;
    int titleUpdates = 0;
    int ballRedraws = 0;
    int paramEventRedraws = 0;
    int pianoRollRedraws = 0;
    CInstrument* learnStrip = nullptr;
    int ballCode = -1;
    int ballSelected = 0;
    CInstrument* ballStrip = nullptr;
    void (*onTimer)() = nullptr;

    TestShell() { previous = SetHostShell(this); }
    ~TestShell() override { SetHostShell(previous); }

    void ShowMessage(const char* text, const char* caption) override
    {
        messages.push_back(std::string(caption) + ": " + text);
    }
    void UpdateToolWindowTitles(CPlugin*) override { ++titleUpdates; }
    void RunTimerBody() override
    {
        ++timerRuns;
        // Without a hook a timer run is only counted.
        if (onTimer)
            onTimer();
    }
    CInstrument* EventEditorLearnStrip() override { return learnStrip; }
    int BallLearnCode() override { return ballCode; }
    int BallSelected() override { return ballSelected; }
    CInstrument* BallStrip() override { return ballStrip; }
    void RedrawBallWindow() override { ++ballRedraws; }
    void RequestParamEventRedraw(CPlugin*) override { ++paramEventRedraws; }
    void RequestPianoRollRedraw(CInstrument*) override { ++pianoRollRedraws; }

    IHostShell* previous;
};
