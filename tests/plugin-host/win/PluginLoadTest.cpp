// The wrapper against real test plug-in DLLs, loaded by full path.
#include "../TestShell.h"

#include "common/BoundedText.h"
#include "host/engine/Globals.h"
#include "host/engine/HostCallback.h"
#include "host/engine/Plugin.h"
#include "sdk/vst/vst2.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Built from the program's own path, not the current folder, which plug-ins and one of the tests
// below change. For "C:\t\host.exe" the last separator is at index 4, the resize to 5 keeps
// "C:\t\", and the result is "C:\t\plugins\".
std::string PluginDir()
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe);
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir + "plugins\\";
}

std::string PluginPath(const char* name)
{
    return PluginDir() + name + ".dll";
}

// Keeps the DLL mapped past the wrapper's Unload, so that its log can be read afterwards.
struct Pin {
    // Null when the DLL could not be loaded; the destructor then has nothing to release.
    HMODULE module;
    // A DLL already mapped in the process is not loaded twice: LoadLibraryA only raises its
    // reference count. Pin and the wrapper therefore share one module with one log, whichever
    // comes first.
    explicit Pin(const char* name) : module(LoadLibraryA(PluginPath(name).c_str())) {}
    ~Pin()
    {
        if (module)
            FreeLibrary(module);
    }
    // Returns the logged opcodes in order and, on request, appends their values. It never empties
    // the caller's vector, so a vector used twice must be cleared in between.
    std::vector<int> Opcodes(std::vector<int>* values = nullptr) const
    {
        auto log = reinterpret_cast<int (*)(int*, int)>((void*)GetProcAddress(module, "KovaTestLog"));
        // Room for 4096 entries of three ints. Entry 2, for example, has its opcode at index 6 and
        // its value at index 8; the int between them is not used here.
        std::vector<int> raw(3 * 4096);
        // A DLL without the export gives an empty list instead of a call through null.
        int n = log ? log(raw.data(), 4096) : 0;
        std::vector<int> ops;
        for (int i = 0; i < n; ++i) {
            ops.push_back(raw[3 * (size_t)i]);
            if (values)
                values->push_back(raw[3 * (size_t)i + 2]);
        }
        return ops;
    }
    void ClearLog() const
    {
        auto clear = reinterpret_cast<void (*)()>((void*)GetProcAddress(module, "KovaTestClearLog"));
        if (clear)
            clear();
    }
    // The -1 for a DLL without the export cannot be mistaken for the count of 1 the tests expect.
    int Closed() const
    {
        auto closed = reinterpret_cast<int (*)()>((void*)GetProcAddress(module, "KovaTestClosed"));
        return closed ? closed() : -1;
    }
    // Makes the plug-in call back into the host, from the calling thread or from one of its own.
    // The -999 marks a missing export, since 0 is a valid answer that several checks expect.
    VstIntPtr CallHost(int opcode, int index, VstIntPtr value, void* ptr, float opt, bool ownThread) const
    {
        auto call = reinterpret_cast<VstIntPtr (*)(int, int, VstIntPtr, void*, float, int)>(
            (void*)GetProcAddress(module, "KovaTestCallHost"));
        return call ? call(opcode, index, value, ptr, opt, ownThread ? 1 : 0) : -999;
    }
};

// PeekMessageA does not wait, so this returns as soon as the queue is empty.
void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// GoogleTest builds a new fixture for each test, so messages and timer runs do not carry over.
// SetUp runs on the same thread as the test body, which makes that thread the GUI thread for the
// host.
class PluginLoad : public ::testing::Test {
protected:
    void SetUp() override { SetHostGuiThread(); }
    TestShell shell;
};

} // namespace

TEST_F(PluginLoad, LoadAndUnloadSendTheOpcodesInOrder)
{
    Pin pin("kt_synth");
    ASSERT_TRUE(pin.module);
    // The log belongs to the DLL, not to the wrapper: it is emptied so that the list compared
    // below begins with this Load.
    pin.ClearLog();
    CPlugin p;
    ASSERT_TRUE(p.Load(PluginPath("kt_synth").c_str(), kPluginKindInstrument));
    std::vector<int> values;
    // The order matters as much as the set: the category is asked before effOpen, the sample rate
    // and block size are set before the plug-in is resumed, and the program is chosen last,
    // between its begin and end calls.
    std::vector<int> expected = {effGetPlugCategory, effOpen,          effSetSampleRate, effSetBlockSize,
                                 effGetVendorString, effGetProductString, effGetVendorVersion, effGetEffectName,
                                 effCanDo,           effCanDo,         effCanDo,         effMainsChanged,
                                 effGetProgramNameIndexed, effBeginSetProgram, effSetProgram, effEndSetProgram};
    EXPECT_EQ(pin.Opcodes(&values), expected);
    // Index 11 is effMainsChanged in the list above, and index 14 is effSetProgram; a change to
    // the list moves both.
    EXPECT_EQ(values[11], 1); // resumed
    EXPECT_EQ(values[14], 0); // on program 0
    EXPECT_TRUE(p.loaded);
    EXPECT_STREQ(p.vendor, "KOVA");
    EXPECT_STREQ(p.product, "KOVA test");
    EXPECT_STREQ(p.effectName, "Test Effect");
    EXPECT_STREQ(p.programName, "Program 1");
    EXPECT_EQ(p.outputCount, 2);
    EXPECT_EQ(p.isDrums, 0);

    pin.ClearLog();
    p.Unload();
    // Opcodes appends, so without this values[0] would still be the first value from Load.
    values.clear();
    // effEditClose is expected although no editor was opened, and the plug-in is suspended before
    // it is closed.
    EXPECT_EQ(pin.Opcodes(&values), (std::vector<int>{effMainsChanged, effEditClose, effClose}));
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(pin.Closed(), 1);
    EXPECT_FALSE(p.loaded);
    EXPECT_EQ(p.effect, nullptr);
    EXPECT_EQ(p.module, nullptr);
}

TEST_F(PluginLoad, RefusalsAndFailures)
{
    struct Case {
        const char* dll;
        int kind;
        const char* message; // null: no message
        // A wrong category is found only after the plug-in is attached, and it stays so until the
        // next Unload. The other failures must leave neither effect nor module.
        bool keepsEffect;    // refused with the plug-in attached
    } cases[] = {
        {"kt_effect", kPluginKindInstrument, "KOVA: This plugin is not a synth category !", true},
        {"kt_synth", kPluginKindEffect, "KOVA: This plugin is not a compatible category !", true},
        {"kt_no_entry", kPluginKindEffect, "KOVA: This file is not a VST plugin !", false},
        {"kt_null_entry", kPluginKindInstrument, nullptr, false},
        {"kt_bad_magic", kPluginKindEffect, nullptr, false},
        {"kt_missing", kPluginKindEffect, nullptr, false},
    };
    for (const Case& c : cases) {
        // One shell serves all cases, so a message from the case before would spoil the
        // comparison.
        shell.messages.clear();
        CPlugin p;
        EXPECT_FALSE(p.Load(PluginPath(c.dll).c_str(), c.kind)) << c.dll;
        EXPECT_FALSE(p.loaded) << c.dll;
        if (c.message)
            EXPECT_EQ(shell.messages, std::vector<std::string>{c.message}) << c.dll;
        else
            EXPECT_TRUE(shell.messages.empty()) << c.dll;
        EXPECT_EQ(p.effect != nullptr, c.keepsEffect) << c.dll;
        if (!c.keepsEffect)
            EXPECT_EQ(p.module, nullptr) << c.dll; // released at once, its DllMain undone
        if (c.keepsEffect) {
            // Taken while the refused plug-in is still mapped, so that its close count can be read
            // after Unload.
            Pin pin(c.dll);
            pin.ClearLog();
            p.Unload(); // the refused plug-in is released by the next Unload
            EXPECT_EQ(pin.Closed(), 1) << c.dll;
            EXPECT_EQ(p.effect, nullptr);
        }
        // For a refused plug-in this is a second Unload, for the others an Unload after a failed
        // Load; both must leave the wrapper empty.
        p.Unload();
        EXPECT_EQ(p.module, nullptr) << c.dll;
    }
}

TEST_F(PluginLoad, OnlyFullPathsLoad)
{
    // A bare name would go through the search path (the test's own folder): refused.
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    // With this as the current folder the bare name does match a file, so the refusal cannot come
    // from a missing DLL.
    SetCurrentDirectoryA(PluginDir().c_str());
    CPlugin p;
    EXPECT_FALSE(p.Load("kt_synth.dll", kPluginKindInstrument));
    EXPECT_FALSE(p.Load("plugins\\kt_synth.dll", kPluginKindInstrument));
    EXPECT_EQ(p.module, nullptr);
    // Later tests write their pictures beside the test program.
    SetCurrentDirectoryA(previous);
}

// One wrapper takes four plug-ins with no Unload between them, so each Load must replace the
// plug-in before it and whatever was read from it.
TEST_F(PluginLoad, MainOnlyAndProductStrings)
{
    CPlugin p;
    EXPECT_TRUE(p.Load(PluginPath("kt_main_only").c_str(), kPluginKindEffect));
    ASSERT_TRUE(p.Load(PluginPath("kt_drums").c_str(), kPluginKindInstrument));
    EXPECT_EQ(p.isDrums, 1);
    EXPECT_EQ(p.effect->uniqueID, VstFourCC('1', '6', 'c', 'x'));
    EXPECT_EQ(p.outputCount, 6);
    ASSERT_TRUE(p.Load(PluginPath("kt_drums_blank").c_str(), kPluginKindInstrument));
    // The plug-in before set this to 1, so a value left over from it would show here.
    EXPECT_EQ(p.isDrums, 0);
    ASSERT_TRUE(p.Load(PluginPath("kt_no_product").c_str(), kPluginKindEffect));
    // Without a product string the effect name stands in for it.
    EXPECT_STREQ(p.product, "Test Effect");
    p.Unload();
}

TEST_F(PluginLoad, PathsRelativeToTheBaseFolder)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so the folder name is added directly.
    std::string base = std::string(temp) + "kova-host-base\\";
    // The result is not checked because the call also fails when the folder is left from an
    // earlier run; a folder that is really absent makes the copy below fail.
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA((base + "PluginInstruments").c_str(), nullptr);
    std::string target = base + "PluginInstruments\\x.dll";
    ASSERT_TRUE(CopyFileA(PluginPath("kt_synth").c_str(), target.c_str(), FALSE));
    char saved[260];
    // GetAppDir gives the host's own buffer, which the next lines overwrite; the saved text goes
    // back at the end so that later tests see the real folder.
    CopyText(saved, GetAppDir());
    CopyText(GetAppDir(), 260, base.c_str());
    CPlugin p;
    EXPECT_TRUE(p.Load("\\PluginInstruments\\x.dll", kPluginKindInstrument));
    EXPECT_TRUE(p.Load("/PluginInstruments/x.dll", kPluginKindInstrument));
    EXPECT_TRUE(CPlugin::SelectPlugin(&p, false, target.c_str(), nullptr, -1));
    // SelectPlugin was given the full path; what is kept is the part after the base folder, with
    // its leading backslash.
    EXPECT_STREQ(p.path, "\\PluginInstruments\\x.dll");
    // Must come before the file is deleted, as Windows does not delete a DLL that is still mapped.
    p.Unload();
    CopyText(GetAppDir(), 260, saved);
    DeleteFileA(target.c_str());
}

TEST_F(PluginLoad, ProcessWithoutReplacingNeverAccumulates)
{
    CPlugin p;
    ASSERT_TRUE(p.Load(PluginPath("kt_effect_noreplacing").c_str(), kPluginKindEffect));
    p.SetParameter(0, 0.5f); // gain 1
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i) {
            p.inputs[c][i] = 0.25f;
            p.outputs[c][i] = 0.0f;
        }
    // The outputs are not cleared between blocks. If the plug-in's signal were added to what is
    // there, the second block would read 0.5 and the third 0.75.
    for (int block = 0; block < 3; ++block) {
        p.Process(p.inputs, p.outputs, 64);
        EXPECT_FLOAT_EQ(p.outputs[0][10], 0.25f) << block;
        EXPECT_FLOAT_EQ(p.outputs[1][63], 0.25f) << block;
    }
    // In place: the dry signal is not doubled.
    p.Process(p.inputs, p.inputs, 64);
    // Added onto its own input, the signal would read 0.5.
    EXPECT_FLOAT_EQ(p.inputs[0][5], 0.25f);
    p.Unload();
}

TEST_F(PluginLoad, ToneSynthSoundsAtItsNote)
{
    CPlugin p;
    ASSERT_TRUE(p.Load(PluginPath("kt_synth").c_str(), kPluginKindInstrument));
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof on;
    // Note on, channel 1; the next two bytes are note 69, the A at 440 Hz, and velocity 100.
    on.midiData[0] = (char)0x90;
    on.midiData[1] = 69;
    on.midiData[2] = 100;
    VstEventsBlock<1> events{1, 0, {reinterpret_cast<VstEvent*>(&on)}};
    p.Dispatch(effProcessEvents, 0, 0, events.get(), 0.0f);
    p.Process(p.inputs, p.outputs, 4410);
    int crossings = 0;
    // Zero counts as positive, so a sample of exactly zero does not make one crossing count twice.
    for (int i = 1; i < 4410; ++i)
        crossings += (p.outputs[0][i - 1] < 0.0f) != (p.outputs[0][i] < 0.0f);
    // 4410 samples are 0.1 s at 44100 Hz: 44 cycles with two crossings each make 88. The margin of
    // 2 allows for the phase at both ends.
    EXPECT_NEAR(crossings, 88, 2); // 440 Hz over 0.1 s
    p.Unload();
}

TEST_F(PluginLoad, EditorFrameOpensSizedAndCloses)
{
    // The second plug-in is expected to get the fallback size of 400 by 300.
    struct Case {
        const char* dll;
        int width, height;
    } cases[] = {{"kt_editor", 240, 120}, {"kt_editor_norect", 400, 300}};
    for (const Case& c : cases) {
        Pin pin(c.dll);
        CPlugin p;
        ASSERT_TRUE(p.Load(PluginPath(c.dll).c_str(), kPluginKindEffect));
        p.OpenEditor();
        HWND frame = (HWND)p.editorWindow;
        ASSERT_TRUE(frame) << c.dll;
        PumpMessages();
        EXPECT_TRUE(IsWindowVisible(frame));
        RECT client;
        GetClientRect(frame, &client);
        EXPECT_EQ(client.right, c.width) << c.dll;
        EXPECT_EQ(client.bottom, c.height + 30) << c.dll;
        HWND child = GetDlgItem(frame, 1000);
        RECT cr;
        GetWindowRect(child, &cr);
        // GetWindowRect answers in screen coordinates; the RECT is converted as two points to the
        // frame's client area, where the child must start below the 30-pixel header.
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&cr), 2);
        EXPECT_EQ(cr.top, 30);
        EXPECT_EQ(cr.right - cr.left, c.width);
        char title[256];
        GetWindowTextA(frame, title, sizeof title);
        EXPECT_STREQ(title, "Test Effect - Program 1");
        // A second open does nothing while the frame is open.
        p.OpenEditor();
        EXPECT_EQ(p.editorWindow, frame);
        pin.ClearLog();
        SendMessageA(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(p.editorWindow, nullptr);
        EXPECT_FALSE(IsWindow(frame));
        // Closing the frame sends this opcode alone: the plug-in stays loaded, so the editor can
        // be opened again below.
        EXPECT_EQ(pin.Opcodes(), std::vector<int>{effEditClose});
        // Unload with the frame open destroys it.
        p.OpenEditor();
        // Read again, because the earlier handle belongs to a window that no longer exists.
        frame = (HWND)p.editorWindow;
        ASSERT_TRUE(frame);
        p.Unload();
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(p.editorWindow, nullptr);
    }
    // A plug-in without an editor gets no frame.
    CPlugin plain;
    ASSERT_TRUE(plain.Load(PluginPath("kt_effect").c_str(), kPluginKindEffect));
    plain.OpenEditor();
    EXPECT_EQ(plain.editorWindow, nullptr);
    plain.Unload();
}

TEST_F(PluginLoad, IdleRunsTheTimerOnlyOnTheGuiThreadAndNeverInsideItself)
{
    Pin pin("kt_effect");
    CPlugin p;
    ASSERT_TRUE(p.Load(PluginPath("kt_effect").c_str(), kPluginKindEffect));
    // The first call comes on the GUI thread and runs the timer; the same call from the plug-in's
    // own thread also answers 0 but leaves the count at 1.
    EXPECT_EQ(pin.CallHost(audioMasterIdle, 0, 0, nullptr, 0.0f, false), 0);
    EXPECT_EQ(shell.timerRuns, 1);
    EXPECT_EQ(pin.CallHost(audioMasterIdle, 0, 0, nullptr, 0.0f, true), 0);
    EXPECT_EQ(shell.timerRuns, 1);
    // The timer idles the editor, the editor asks for idle again: no second run inside the first.
    static const Pin* s_pin = &pin;
    shell.onTimer = [] { s_pin->CallHost(audioMasterIdle, 0, 0, nullptr, 0.0f, false); };
    pin.CallHost(audioMasterIdle, 0, 0, nullptr, 0.0f, false);
    // The outer call raises the count from 1 to 2. The call made inside the timer must add
    // nothing; without that guard the two would call each other without end.
    EXPECT_EQ(shell.timerRuns, 2);
    // Answers from a thread of the plug-in's own.
    EXPECT_EQ(pin.CallHost(audioMasterVersion, 0, 0, nullptr, 0.0f, true), 2400);
    char product[64];
    // The filler shows how far the host writes: 14 letters and the closing zero take bytes 0 to
    // 14, so byte 15 must still be 'x'.
    std::memset(product, 'x', sizeof product);
    EXPECT_EQ(pin.CallHost(audioMasterGetProductString, 0, 0, product, 0.0f, true), 1);
    EXPECT_EQ(std::memcmp(product, "KOVA Sequencer", 15), 0);
    EXPECT_EQ(product[15], 'x');
    // No engine holds the wrapper here: no time information.
    EXPECT_EQ(pin.CallHost(audioMasterGetTime, 0, 0, nullptr, 0.0f, true), 0);
    p.Unload();
}
