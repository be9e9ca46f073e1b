/*
 * Loads a fake plug-in through a substituted library loader and checks what the wrapper sends to
 * it, keeps and refuses. Load runs through Open and Symbol to FakeMain, which hands back the
 * AEffect of the one fake that g_fake points to; the fake records the calls that reach it and the
 * tests read that record. A FakeLibrary has to be alive for these loads, because its constructor
 * installs the loader and its destructor puts the former one back. Tests that need no library bind
 * a CPlugin to a fake with Attach, or use it empty.
 */
#include "FakeEffect.h"
#include "TestShell.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostCallback.h"
#include "host/model/Instrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A library loader whose only library is one fake plug-in.
FakeEffect* g_fake = nullptr;
// The engine's suspendCount as sampled when effOpen arrives. It stays at -1 until an effOpen comes
// while an engine is set.
int32_t g_suspendDuringOpen = -1;
// Paths as they reach the loader, after the wrapper has resolved them. A path refused earlier
// leaves no entry, which is how the tests tell a refusal from a failed open.
std::vector<std::string> g_opened;

// Calls back into the host before returning, with a null effect, because the wrapper cannot have
// the pointer yet. Without a fake it returns null.
AEffect* VSTCALLBACK FakeMain(audioMasterCallback host)
{
    // The host answers before it knows the AEffect.
    EXPECT_EQ(host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    return g_fake ? &g_fake->effect : nullptr;
}

void* Open(const char* path)
{
    g_opened.push_back(path);
    // The fake's address serves as the module handle. Symbol and Close ignore it, so only its
    // being null or not carries meaning.
    return g_fake;
}
void* Symbol(void*, const char* name)
{
    return std::string(name) == "main" ? reinterpret_cast<void*>(&FakeMain) : nullptr;
}
// Nothing to release: the fake belongs to FakeLibrary, and the tests still read its recorded calls
// after Unload.
void Close(void*) {}
const PluginLibraryLoader kFakeLoader{Open, Symbol, Close};

// Samples the count before forwarding, so the value is the one in force while the plug-in opens.
// Most tests run without an engine, hence the check on GetAudio.
VstIntPtr VSTCALLBACK WatchingDispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt)
{
    if (opcode == effOpen && GetAudio())
        g_suspendDuringOpen = GetAudio()->suspendCount.load();
    return FakeEffect::Dispatch(e, opcode, index, value, ptr, opt);
}

// Scope guard for the fake loader. Declare it before the CPlugin: locals are destroyed in reverse
// order, so the plug-in then goes while the fake and the loader are still in place.
struct FakeLibrary {
    FakeEffect fake{3, 4};
    const PluginLibraryLoader* previous;
    FakeLibrary()
    {
        g_fake = &fake;
        // The list is global and would otherwise carry paths over from an earlier test.
        g_opened.clear();
        fake.effect.dispatcher = &WatchingDispatch;
        previous = SetPluginLibraryLoader(&kFakeLoader);
    }
    ~FakeLibrary()
    {
        SetPluginLibraryLoader(previous);
        g_fake = nullptr;
    }
};

} // namespace

// Load has to raise suspendCount before effOpen and bring it back down before it returns: 1 seen
// from inside the plug-in, 0 afterwards.
TEST(PluginWrapper, LoadOpensUnderTheHoldOffAndEndsResumedOnProgramZero)
{
    TestShell shell;
    CAudio* audio = new CAudio;
    SetAudio(audio);
    audio->sampleRate = 48000;
    audio->blockSize = 512;
    FakeLibrary lib;
    // Starting on program 2 makes the later 0 proof that Load selected a program, not that the
    // fake was there already.
    lib.fake.current = 2;
    lib.fake.productString = "";
    CPlugin p;
    // An event left from before the load; Load must drop it, since it would refer to parameters of
    // another plug-in.
    p.params.PushBack(new CParamEvent);
    ASSERT_TRUE(p.Load("C:\\plugins\\fake.dll", kPluginKindInstrument));
    EXPECT_EQ(g_suspendDuringOpen, 1);
    EXPECT_EQ(audio->suspendCount.load(), 0);
    EXPECT_TRUE(p.loaded);
    EXPECT_EQ(lib.fake.current, 0);
    EXPECT_STREQ(p.product, "Fake Effect"); // empty product string: the effect name
    EXPECT_TRUE(p.params.empty());
    std::vector<int> ops = lib.fake.Opcodes();
    ASSERT_GE(ops.size(), 4u);
    // The category is asked before effOpen, which lets a plug-in of the wrong kind be refused
    // without opening it.
    EXPECT_EQ(ops[0], effGetPlugCategory);
    EXPECT_EQ(ops[1], effOpen);
    // Sample rate and block size follow effOpen directly, the first in the float argument and the
    // second in value.
    EXPECT_FLOAT_EQ(lib.fake.calls[2].opt, 48000.0f);
    EXPECT_EQ(lib.fake.calls[3].value, 512);
    EXPECT_EQ(lib.fake.Count(effGetEffectName), 2);
    EXPECT_EQ(ops.back(), effEndSetProgram);
    p.Unload();
    EXPECT_EQ(lib.fake.Opcodes().back(), effClose);
    // The global is cleared before the delete so that later tests do not find a dangling engine.
    SetAudio(nullptr);
    delete audio;
}

TEST(PluginWrapper, PathsAreResolvedWithinBounds)
{
    TestShell shell;
    FakeLibrary lib;
    char saved[260];
    CopyText(saved, GetAppDir());
    // GetAppDir gives a writable buffer shared by the whole process, so its text is saved first
    // and put back at the end of the test.
    CopyText(GetAppDir(), 260, "C:\\Kova\\");
    CPlugin p;
    // A leading separator of either kind marks a path below the application folder. Only that
    // separator is dropped; the ones inside stay as written, as the second expected path shows.
    EXPECT_TRUE(p.Load("\\PluginInstruments\\x.dll", kPluginKindInstrument));
    EXPECT_TRUE(p.Load("/PluginInstruments/x.dll", kPluginKindInstrument));
    EXPECT_TRUE(p.Load("D:\\elsewhere\\y.dll", kPluginKindInstrument));
    // A bare file name and an empty path are neither absolute nor marked as relative, so they
    // never reach the loader.
    EXPECT_FALSE(p.Load("y.dll", kPluginKindInstrument));
    EXPECT_FALSE(p.Load("", kPluginKindInstrument));
    // 305 characters, of which 304 would follow the 8 of the folder: 312 in all, too long for a
    // 260-byte path.
    EXPECT_FALSE(p.Load(("\\" + std::string(300, 'a') + ".dll").c_str(), kPluginKindInstrument));
    EXPECT_EQ(g_opened, (std::vector<std::string>{"C:\\Kova\\PluginInstruments\\x.dll", "C:\\Kova\\PluginInstruments/x.dll",
                                                  "D:\\elsewhere\\y.dll"}));
    p.Unload();

    char stored[260];
    // The reverse of the resolving above: the folder is cut off but one separator is kept, so Load
    // can read the stored text as relative again.
    MakeStoredPluginPath("C:\\Kova\\PluginEffects\\r.dll", "C:\\Kova\\", stored, sizeof stored);
    EXPECT_STREQ(stored, "\\PluginEffects\\r.dll");
    // The folder is compared without regard to case, while the remainder keeps its own spelling.
    MakeStoredPluginPath("c:\\kova\\PluginEffects\\r.dll", "C:\\Kova\\", stored, sizeof stored);
    EXPECT_STREQ(stored, "\\PluginEffects\\r.dll");
    MakeStoredPluginPath("C:\\Other\\r.dll", "C:\\Kova\\", stored, sizeof stored);
    EXPECT_STREQ(stored, "C:\\Other\\r.dll");
    CopyText(GetAppDir(), 260, saved);
}

TEST(PluginWrapper, CategoryRefusalsKeepThePlugInUntilTheNextUnload)
{
    TestShell shell;
    FakeLibrary lib;
    lib.fake.category = kPlugCategEffect;
    CPlugin p;
    EXPECT_FALSE(p.Load("C:\\x.dll", kPluginKindInstrument));
    EXPECT_EQ(shell.messages, std::vector<std::string>{"KOVA: This plugin is not a synth category !"});
    // A refused plug-in stays attached although it was never opened. The next Unload is what sends
    // effClose and clears the pointer.
    EXPECT_EQ(p.effect, &lib.fake.effect);
    EXPECT_EQ(lib.fake.Count(effOpen), 0);
    p.Unload();
    EXPECT_EQ(lib.fake.Count(effClose), 1);
    EXPECT_EQ(p.effect, nullptr);
    lib.fake.category = kPlugCategSynth;
    EXPECT_FALSE(p.Load("C:\\x.dll", kPluginKindEffect));
    EXPECT_EQ(shell.messages.back(), "KOVA: This plugin is not a compatible category !");
}

TEST(PluginWrapper, ChannelCountsBeyondTheBuffersAreRefused)
{
    TestShell shell;
    FakeLibrary lib;
    // Too many outputs are refused before effOpen and, unlike a wrong category, without a message.
    lib.fake.effect.numOutputs = 100000;
    CPlugin p;
    EXPECT_FALSE(p.Load("C:\\x.dll", kPluginKindInstrument));
    EXPECT_FALSE(p.loaded);
    EXPECT_EQ(lib.fake.Count(effOpen), 0);
    EXPECT_TRUE(shell.messages.empty());
    p.Unload();
    EXPECT_EQ(lib.fake.Count(effClose), 1);
    lib.fake.effect.numOutputs = 6;
    // A negative input count is no reason to refuse: inputCount becomes 2, while the 6 outputs are
    // taken as given.
    lib.fake.effect.numInputs = -3;
    ASSERT_TRUE(p.Load("C:\\x.dll", kPluginKindInstrument));
    EXPECT_EQ(p.outputCount, 6);
    EXPECT_EQ(p.inputCount, 2);
    p.Unload();
}

TEST(PluginWrapper, ProductTable)
{
    TestShell shell;
    FakeLibrary lib;
    lib.fake.category = kPlugCategEffect;
    // One product string with the short name and drum flag it must lead to. The match is exact:
    // another case or a trailing space gives neither.
    struct Row {
        const char* product;
        const char* shortName;
        int drums;
    } rows[] = {{"KOVA reverb", "Reverb", 0},   {"KOVA flanger", "Flanger", 0},    {"KOVA chorus", "Chorus", 0},
                {"KOVA delay", "Delay", 0},     {"KOVA compressor", "Limiter", 0}, {"KOVA reverb ", "", 0},
                {"kova reverb", "", 0},         {"KOVA drums", "", 1},              {"KOVA drums ", "", 0}};
    for (const Row& r : rows) {
        lib.fake.productString = r.product;
        // A new wrapper for each row, so that no result can be left over from the row before.
        CPlugin p;
        ASSERT_TRUE(p.Load("C:\\x.dll", kPluginKindEffect)) << r.product;
        EXPECT_STREQ(p.shortName, r.shortName) << r.product;
        EXPECT_EQ(p.isDrums, r.drums) << r.product;
        p.Unload();
        EXPECT_STREQ(p.shortName, "");
    }
}

TEST(PluginWrapper, StoreAndRecallState)
{
    FakeEffect values(2, 3), chunks(2, 3, true);
    CPlugin pv, pc;
    Attach(pv, values);
    Attach(pc, chunks);

    pv.StoreState();
    // Three parameters of four bytes each: only the current program is kept, not both.
    EXPECT_EQ(pv.keptStateSize, 12);
    std::vector<float> before = values.values[0];
    values.values[0] = {9, 9, 9};
    pv.RecallState();
    EXPECT_EQ(values.values[0], before);

    chunks.chunk = {5, 6, 7};
    pc.StoreState();
    EXPECT_EQ(pc.keptStateSize, 3);
    pc.RecallState();
    EXPECT_EQ(chunks.setChunk, chunks.chunk);
    // Index 1 asks for the program chunk; 0 would mean the whole bank.
    EXPECT_EQ(chunks.setChunkIndex, 1);
    // A plug-in that gives no chunk leaves the kept state as it was.
    chunks.nullChunk = true;
    pc.StoreState();
    EXPECT_EQ(pc.keptStateSize, 3);
    chunks.nullChunk = false;
    // An empty chunk counts as no chunk, so the three bytes kept earlier survive this store too.
    chunks.chunk.clear();
    pc.StoreState();
    EXPECT_EQ(pc.keptStateSize, 3);

    pc.Unload(); // Paste has nothing to give afterwards
    EXPECT_EQ(pc.keptState, nullptr);
    EXPECT_EQ(pc.keptStateSize, 0);
    Detach(pv);
}

TEST(PluginWrapper, DispatchWithoutPlugInAnswersZero)
{
    CPlugin p;
    EXPECT_EQ(p.Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 0);
    p.SetParameter(0, 1.0f);
    p.SetProgram(3);
    p.StoreState();
    // Null channel pointers: a Process that touched the samples without a plug-in would crash
    // here.
    float* bufs[2] = {nullptr, nullptr};
    p.Process(bufs, bufs, 16);
    EXPECT_EQ(p.keptState, nullptr);
    EXPECT_STREQ(p.programName, "");
}

TEST(PluginWrapper, MenuColumns)
{
    // Program menu: 100 programs in columns of 24, 24, 24, 24 and 4.
    std::vector<int> columns{0};
    for (int i = 0; i < 100; ++i) {
        // Breaks fall before items 24, 48, 72 and 96. One before item 0 would leave an empty first
        // column.
        if (ProgramMenuBreakBefore(i))
            columns.push_back(0);
        ++columns.back();
    }
    EXPECT_EQ(columns, (std::vector<int>{24, 24, 24, 24, 4}));
    // Slot menu: three commands count toward the first column, which then holds 21 programs.
    int first = 0;
    // Items are numbered from 3 here, so the break at item 24 comes at i = 21.
    for (int i = 0; i < 100 && !ProgramMenuBreakBefore(3 + i); ++i)
        ++first;
    EXPECT_EQ(first, 21);
}

TEST(PluginWrapper, ReplacingAnInsertDropsOnlyItsBallAssignments)
{
    TestShell shell;
    CInstrument strip;
    CBall* ball = strip.balls[0];
    // Slot 1 owns target 3. It occurs twice in a row, so a loop that steps past the neighbour of
    // an erased entry would leave one behind.
    for (int target : {0, 1, 2, 3, 3}) {
        CParamEvent* a = new CParamEvent;
        a->target = target;
        a->index = target;
        ball->horizontalParams.PushBack(a);
        CParamEvent* b = new CParamEvent;
        b->target = target;
        ball->verticalParams.PushBack(b);
    }
    CPlugin insert2;
    // The load fails (no such library), the assignments go all the same.
    EXPECT_FALSE(CPlugin::SelectPlugin(&insert2, true, "C:\\none\\gone.dll", &strip, 1));
    std::vector<int> left;
    for (CParamEvent* a : ball->horizontalParams.Items())
        left.push_back(a->target);
    EXPECT_EQ(left, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ball->verticalParams.size(), 3u);
    // The path is kept although the load failed, so the slot still names the plug-in it was meant
    // to hold.
    EXPECT_STREQ(insert2.path, "C:\\none\\gone.dll");
    // Four assignments go, two from each list, yet the ball is redrawn once.
    EXPECT_EQ(shell.ballRedraws, 1);
}

// The audio thread renders and plays automation while the GUI thread loads (in place, or apart
// and handed over), unloads and learns: under the sanitizers this finds any read of freed memory.
TEST(PluginWrapper, RenderAlongsideLoadsAndLearn)
{
    TestShell shell;
    CAudio* audio = new CAudio;
    SetAudio(audio);
    SetHostGuiThread();
    FakeLibrary lib;
    CPlugin p;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread render([&] {
        while (!stop.load()) {
            // When the engine refuses the block, the thread must leave the plug-in alone and must
            // not call EndRenderBlock.
            if (audio->BeginRenderBlock()) {
                if (p.loaded) {
                    p.PlayEvents(1000.0f);
                    p.Process(p.inputs, p.outputs, 64);
                }
                audio->EndRenderBlock();
                blocks.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Passes 2, 5, 8 and so on load into a separate wrapper and hand the result over; the
        // others load in place.
        if (i % 3 == 2) {
            CPlugin apart;
            ASSERT_TRUE(apart.Load("C:\\x.dll", kPluginKindInstrument));
            p.TakePlugin(apart);
            ASSERT_TRUE(p.loaded);
        } else {
            ASSERT_TRUE(p.Load("C:\\x.dll", kPluginKindInstrument));
        }
        for (int k = 0; k < 3; ++k) {
            CParamEvent* r = new CParamEvent;
            r->index = k;
            r->songEvents.PushBack(new CEventPoint(0, 0.5f));
            p.params.PushBack(r);
        }
        // Takes the middle one of three events out of a list that PlayEvents may be walking at
        // that moment.
        p.params.Erase(1);
        p.SeekEvents(0);
        // Unloading on odd passes only lets both kinds of load meet an empty wrapper as well as an
        // occupied one.
        if (i % 2)
            p.Unload();
        CollectRetired();
    }
    // The loads may finish before the other thread has rendered much; waiting for 50 blocks
    // ensures that the two really overlap or at least that rendering ran.
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop = true;
    // The thread uses the raw engine pointer, so it has to end before the engine is deleted.
    render.join();
    p.Unload();
    SetAudio(nullptr);
    delete audio;
}

TEST(PluginWrapper, LoadRefusalsAndWhatThePlugInIsTold)
{
    TestShell shell;
    FakeLibrary lib;
    CPlugin p;
    // No engine block size yet: the default, never 0.
    ASSERT_TRUE(p.Load("C:\\x.dll", kPluginKindInstrument));
    for (const FakeCall& c : lib.fake.calls)
        if (c.opcode == effSetBlockSize)
            EXPECT_EQ(c.value, kDefaultBlockSize);
    // A path longer than the wrapper holds is refused, not tried cut short.
    g_opened.clear();
    std::string longPath = "C:\\" + std::string(252, 'a') + ".dll"; // 259 characters fit
    EXPECT_TRUE(p.Load(longPath.c_str(), kPluginKindInstrument));
    // One more character makes 260, which leaves no room for the terminator.
    longPath.insert(3, "b");
    EXPECT_FALSE(p.Load(longPath.c_str(), kPluginKindInstrument));
    EXPECT_FALSE(CPlugin::SelectPlugin(&p, false, longPath.c_str(), nullptr, -1));
    // Only the 259-character path was opened; Load and SelectPlugin both turned the longer one
    // away before the loader.
    EXPECT_EQ(g_opened.size(), 1u);
    // An effect without outputs would silence its strip or bus: refused with a message.
    shell.messages.clear();
    lib.fake.category = kPlugCategEffect;
    lib.fake.effect.numOutputs = 0;
    EXPECT_FALSE(p.Load("C:\\x.dll", kPluginKindEffect));
    EXPECT_FALSE(p.loaded);
    EXPECT_EQ(shell.messages, std::vector<std::string>{"KOVA: This plugin has no audio output !"});
    lib.fake.effect.numOutputs = 1;
    EXPECT_TRUE(p.Load("C:\\x.dll", kPluginKindEffect));
    p.Unload();
}

TEST(PluginWrapper, VendorVersionIsTheNumberThePlugInAnswers)
{
    TestShell shell;
    FakeLibrary lib;
    // Takes the place of WatchingDispatch and answers with a return value only, writing nothing to
    // ptr, so the text must be formatted from the number.
    lib.fake.effect.dispatcher = [](AEffect* e, VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt) -> VstIntPtr {
        if (op == effGetVendorVersion)
            return 1203;
        return FakeEffect::Dispatch(e, op, index, value, ptr, opt);
    };
    CPlugin p;
    ASSERT_TRUE(p.Load("C:\\x.dll", kPluginKindInstrument));
    EXPECT_STREQ(p.vendorVersionText, "1203");
    p.Unload();
}

TEST(PluginWrapper, LibraryWithoutEntryPointIsReleasedAtOnceWithAMessage)
{
    TestShell shell;
    static int closes = 0;
    // The static initialiser runs once per process, so a repeated run of the test needs this
    // reset.
    closes = 0;
    // Lambdas without captures convert to the plain function pointers the loader holds, which is
    // why the counter is static. Its address is merely a non-null handle.
    static const PluginLibraryLoader noEntry{[](const char*) -> void* { return &closes; },
                                             [](void*, const char*) -> void* { return nullptr; },
                                             [](void*) { ++closes; }};
    const PluginLibraryLoader* previous = SetPluginLibraryLoader(&noEntry);
    CPlugin p;
    EXPECT_FALSE(p.Load("C:\\x.dll", kPluginKindEffect));
    // Closed during Load itself, in contrast to a category refusal, which waits for Unload.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(p.module, nullptr);
    EXPECT_EQ(shell.messages, std::vector<std::string>{"KOVA: This file is not a VST plugin !"});
    SetPluginLibraryLoader(previous);
}
