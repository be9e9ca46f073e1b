// A small VST 2.x plug-in written against the raw AEffect interface. One source, built in
// several variants (TEST_VARIANT): a tone synth with chunks, effects with and without
// processReplacing, editors with and without a rectangle, a drum-machine look-alike and
// broken entries. Every dispatcher call is logged so that tests can check the host's order.
#include "sdk/vst/vst2.h"

#include <windows.h>

#include <cmath>
#include <cstring>

// Keeps the whole plug-in in one global state, g, which VSTPluginMain refills through Init before
// it calls the host or returns the effect. The dispatcher and the parameter functions then read
// and change the current program, and Render turns that program and the held note into sound.
// Since g is shared, a loaded copy of the DLL holds one instance, and a second call of the entry
// resets the first. The exported KovaTest functions let a test read the state and call the host as
// the plug-in would.
#define VARIANT_SYNTH 1
#define VARIANT_EFFECT 2
#define VARIANT_EFFECT_NO_REPLACING 3
#define VARIANT_EDITOR 4
#define VARIANT_EDITOR_NO_RECT 5
#define VARIANT_DRUMS 6
#define VARIANT_DRUMS_BLANK 7
#define VARIANT_NULL_ENTRY 8
#define VARIANT_BAD_MAGIC 9
#define VARIANT_NO_PRODUCT 10

#ifndef TEST_VARIANT
#error TEST_VARIANT must be set
#endif

namespace {

constexpr int kPrograms = 4;
constexpr int kParams = 3;
constexpr int kLogSize = 4096;

// Chunks are raw copies of this struct, so it must stay plain data, and any change of layout
// changes the chunk sizes that effSetChunk accepts.
struct Program {
    float values[kParams];
    char name[24];
};

struct LogEntry {
    int opcode;
    int index;
    long long value;
};

struct State {
    AEffect effect;
    audioMasterCallback host;
    Program programs[kPrograms];
    // Stays within 0 to kPrograms - 1: Init zeroes it and effSetProgram ignores other values, so
    // g.programs[g.current] needs no check elsewhere.
    int current;
    LogEntry log[kLogSize];
    int logCount;
    int closed;
    HWND editor;
    ERect rect;
    // Angle in radians at the start of the next block, kept below one full turn.
    double phase;
    // The held MIDI note, or -1 for none, because 0 is a valid note.
    int note;
    // effGetChunk hands out pointers to these two copies, so a chunk stays readable after the call
    // and keeps its contents until the next request of the same kind.
    Program chunkProgram;
    Program chunkBank[kPrograms];
} g;

bool IsSynth()
{
    return TEST_VARIANT == VARIANT_SYNTH || TEST_VARIANT == VARIANT_DRUMS || TEST_VARIANT == VARIANT_DRUMS_BLANK;
}

bool HasChunks()
{
    return TEST_VARIANT == VARIANT_SYNTH;
}

void Log(int opcode, int index, VstIntPtr value)
{
    // A full log drops further entries, so the first kLogSize calls are the ones kept.
    if (g.logCount < kLogSize)
        g.log[g.logCount++] = LogEntry{opcode, index, (long long)value};
}

void CopyName(void* ptr, const char* text, size_t cap)
{
    if (!ptr)
        return;
    char* out = static_cast<char*>(ptr);
    size_t n = std::strlen(text);
    // Cuts the text to leave room for the terminator: with cap 8 at most 7 characters are copied.
    // cap must be at least 1.
    if (n >= cap)
        n = cap - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

const char* ProductString()
{
#if TEST_VARIANT == VARIANT_DRUMS
    return "KOVA drums";
#elif TEST_VARIANT == VARIANT_DRUMS_BLANK
    // Differs from the other drum variant's string only by the trailing space.
    return "KOVA drums ";
#elif TEST_VARIANT == VARIANT_NO_PRODUCT
    return "";
#else
    return "KOVA test";
#endif
}

LRESULT CALLBACK EditorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint mark the window as painted; without them Windows would keep
        // sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(RGB(40, 90, 160));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextA(dc, "test editor", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void OpenEditor(HWND parent)
{
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // A window class can be registered only once under its name, so later openings reuse it.
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = EditorProc;
        wc.hInstance = instance;
        wc.lpszClassName = "KovaTestEditor";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
        registered = true;
    }
    g.editor = CreateWindowA("KovaTestEditor", "", WS_CHILD | WS_VISIBLE, 0, 0, g.rect.right, g.rect.bottom,
                             parent, nullptr, instance, nullptr);
}

VstIntPtr VSTCALLBACK Dispatcher(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    // Logged before the switch, so opcodes that are unknown or refused show up too.
    Log(opcode, index, value);
    switch (opcode) {
    case effClose:
        g.closed = 1;
        return 0;
    case effSetProgram:
        if (value >= 0 && value < kPrograms)
            g.current = (int)value;
        return 0;
    case effGetProgram:
        return g.current;
    case effSetProgramName:
        if (ptr) {
            char* name = g.programs[g.current].name;
            // strncpy writes no terminator when the source has 23 characters or more, hence the
            // explicit zero in the last byte.
            std::strncpy(name, static_cast<const char*>(ptr), 23);
            name[23] = 0;
        }
        return 0;
    case effGetProgramName:
        CopyName(ptr, g.programs[g.current].name, 24);
        return 0;
    case effGetProgramNameIndexed:
        // Answers for any program without switching to it; 0 tells the host that the index does
        // not exist.
        if (index < 0 || index >= kPrograms)
            return 0;
        CopyName(ptr, g.programs[index].name, 24);
        return 1;
    case effGetParamName: {
        static const char* names[kParams] = {"Pitch", "Level", "Tone"};
        if (index >= 0 && index < kParams)
            CopyName(ptr, names[index], 8);
        return 0;
    }
    case effGetParamLabel:
        CopyName(ptr, "dB", 8);
        return 0;
    case effGetParamDisplay:
        if (index >= 0 && index < kParams) {
            char text[16];
            // wsprintfA has no floating-point format, so the value is shown as a whole number of
            // hundredths: 0.75 gives "75".
            wsprintfA(text, "%d", (int)(g.programs[g.current].values[index] * 100));
            CopyName(ptr, text, 8);
        }
        return 0;
    case effGetPlugCategory:
        return IsSynth() ? kPlugCategSynth : kPlugCategEffect;
    case effGetEffectName:
        CopyName(ptr, "Test Effect", 32);
        return 1;
    case effGetVendorString:
        CopyName(ptr, "KOVA", 64);
        return 1;
    case effGetProductString:
        CopyName(ptr, ProductString(), 64);
        return 1;
    case effGetVendorVersion:
        return 1000;
    case effCanDo:
        return 0;
    case effEditGetRect:
#if TEST_VARIANT == VARIANT_EDITOR
        // The host gets a pointer to the plug-in's own rectangle, not a copy to free.
        if (ptr)
            *static_cast<ERect**>(ptr) = &g.rect;
        return 1;
#else
        return 0;
#endif
    case effEditOpen:
        OpenEditor(static_cast<HWND>(ptr));
        return 1;
    case effEditClose:
        if (g.editor)
            DestroyWindow(g.editor);
        g.editor = nullptr;
        return 0;
    case effProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        for (int i = 0; events && i < events->numEvents; ++i) {
            auto* e = reinterpret_cast<VstMidiEvent*>(events->events[i]);
            if (e->type != kVstMidiType)
                continue;
            // The mask drops the channel: 0x93 becomes 0x90, a note-on. A note-on with velocity 0
            // counts as a note-off, as MIDI defines it, and a note-off ends the held note whatever
            // its number.
            int status = e->midiData[0] & 0xF0;
            if (status == 0x90 && e->midiData[2] > 0)
                g.note = e->midiData[1];
            else if (status == 0x80 || status == 0x90)
                g.note = -1;
        }
        return 1;
    }
    case effGetChunk:
        if (!HasChunks() || !ptr)
            return 0;
        // Index 1 asks for the current program and any other index for the whole bank; the return
        // value is the size in bytes.
        if (index == 1) {
            g.chunkProgram = g.programs[g.current];
            *static_cast<void**>(ptr) = &g.chunkProgram;
            return sizeof(Program);
        }
        std::memcpy(g.chunkBank, g.programs, sizeof(g.programs));
        *static_cast<void**>(ptr) = g.chunkBank;
        return sizeof(g.chunkBank);
    case effSetChunk:
        if (!HasChunks() || !ptr)
            return 0;
        // The size must match exactly, or nothing changes and 0 is returned. The bytes are copied
        // unconverted, so the names get their terminators again afterwards.
        if (index == 1 && value == (VstIntPtr)sizeof(Program)) {
            std::memcpy(&g.programs[g.current], ptr, sizeof(Program));
            g.programs[g.current].name[23] = 0;
            return 1;
        }
        if (index == 0 && value == (VstIntPtr)sizeof(g.programs)) {
            std::memcpy(g.programs, ptr, sizeof(g.programs));
            for (auto& p : g.programs)
                p.name[23] = 0;
            return 1;
        }
        return 0;
    }
    return 0;
}

void VSTCALLBACK SetParameter(AEffect*, VstInt32 index, float value)
{
    if (index >= 0 && index < kParams)
        g.programs[g.current].values[index] = value;
}

float VSTCALLBACK GetParameter(AEffect*, VstInt32 index)
{
    if (index >= 0 && index < kParams)
        return g.programs[g.current].values[index];
    return 0.0f;
}

// Synth: a sine at the held note, level by parameter 1. Effect: inputs times 2 * parameter 0.
void Render(float** inputs, float** outputs, VstInt32 frames, bool add)
{
    // Both the replacing and the adding entry end here and differ only in whether the old output
    // is kept. Levels come from the current program, so a program change is heard from the next
    // block on.
    const float* v = g.programs[g.current].values;
    for (int c = 0; c < g.effect.numOutputs; ++c) {
        for (int i = 0; i < frames; ++i) {
            float s;
            if (IsSynth()) {
                s = 0.0f;
                // Only the first two outputs sound; the further ones of a variant with six outputs
                // get silence.
                if (c < 2 && g.note >= 0) {
                    double freq = 440.0 * std::pow(2.0, (g.note - 69) / 12.0);
                    // Each channel starts from the same g.phase, which is why the phase moves on
                    // only after both loops. Note 69 gives 440 Hz and note 81 gives 880 Hz, at a
                    // fixed rate of 44100.
                    s = (float)(v[1] * std::sin(g.phase + 2.0 * 3.14159265358979 * freq * i / 44100.0));
                }
            } else {
                // At parameter value 0.5 the input passes unchanged. Outputs beyond the second
                // would read input 0, since there are just two inputs.
                s = inputs[c < 2 ? c : 0][i] * 2.0f * v[0];
            }
            outputs[c][i] = add ? outputs[c][i] + s : s;
        }
    }
    if (IsSynth() && g.note >= 0) {
        double freq = 440.0 * std::pow(2.0, (g.note - 69) / 12.0);
        // Carries the sine on without a jump into the next block: 441 frames at 440 Hz are 4.4
        // turns, so the phase moves on by 0.4 of a turn. fmod keeps it small, and so precise,
        // however long the note is held.
        g.phase = std::fmod(g.phase + 2.0 * 3.14159265358979 * freq * frames / 44100.0, 2.0 * 3.14159265358979);
    }
}

void VSTCALLBACK ProcessReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames)
{
    Render(inputs, outputs, frames, false);
}

void VSTCALLBACK ProcessAdding(AEffect*, float** inputs, float** outputs, VstInt32 frames)
{
    Render(inputs, outputs, frames, true);
}

void Init(audioMasterCallback host)
{
    // Must come first, as it wipes everything. Later code counts on the zeros: an empty log, no
    // editor window, and a null processReplacing in the variant that does not offer it.
    std::memset(&g, 0, sizeof(g));
    g.host = host;
    g.note = -1;
    // In the order top, left, bottom, right: 240 wide and 120 high.
    g.rect = ERect{0, 0, 120, 240};
    for (int p = 0; p < kPrograms; ++p) {
        wsprintfA(g.programs[p].name, "Program %d", p + 1);
        for (int i = 0; i < kParams; ++i)
            g.programs[p].values[i] = 0.1f * (p + 1) + 0.01f * i;
    }
    AEffect& e = g.effect;
    e.magic = TEST_VARIANT == VARIANT_BAD_MAGIC ? 0x12345678 : kEffectMagic;
    e.dispatcher = Dispatcher;
    e.process = ProcessAdding;
    e.setParameter = SetParameter;
    e.getParameter = GetParameter;
    e.numPrograms = kPrograms;
    e.numParams = kParams;
    // A synth has no inputs, so Render must not touch the inputs array for it.
    e.numInputs = IsSynth() ? 0 : 2;
    e.numOutputs = (TEST_VARIANT == VARIANT_DRUMS) ? 6 : 2;
    e.flags = 0;
    if (TEST_VARIANT != VARIANT_EFFECT_NO_REPLACING) {
        e.flags |= effFlagsCanReplacing;
        e.processReplacing = ProcessReplacing;
    }
    if (IsSynth())
        e.flags |= effFlagsIsSynth;
    if (HasChunks())
        e.flags |= effFlagsProgramChunks;
    // The variant without a rectangle still announces an editor; it is effEditGetRect that returns
    // 0 there.
    if (TEST_VARIANT == VARIANT_EDITOR || TEST_VARIANT == VARIANT_EDITOR_NO_RECT)
        e.flags |= effFlagsHasEditor;
    // The two drum variants share one ID, while the others take their last character from the
    // variant number, such as '4' for VARIANT_EDITOR, so their IDs all differ.
    e.uniqueID = (TEST_VARIANT == VARIANT_DRUMS || TEST_VARIANT == VARIANT_DRUMS_BLANK) ? VstFourCC('1', '6', 'c', 'x')
                                                                                      : VstFourCC('K', 't', 's', '0' + TEST_VARIANT);
    e.version = 1;
}

// Carries one host call to another thread and its result back. It lives on the caller's stack, so
// the caller has to wait for that thread.
struct CallArgs {
    int opcode;
    int index;
    VstIntPtr value;
    void* ptr;
    float opt;
    VstIntPtr result;
};

DWORD WINAPI CallHostThread(LPVOID p)
{
    auto* a = static_cast<CallArgs*>(p);
    a->result = g.host(&g.effect, a->opcode, a->index, a->value, a->ptr, a->opt);
    return 0;
}

} // namespace

extern "C" {

AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host)
{
    Init(host);
    // A plug-in may ask for the time before the host knows its AEffect.
    if (host)
        host(&g.effect, audioMasterVersion, 0, 0, nullptr, 0.0f);
    // Comes after the call to the host, so the host has already heard from this effect when it
    // gets the null.
    if (TEST_VARIANT == VARIANT_NULL_ENTRY)
        return nullptr;
    return &g.effect;
}

// Copies the dispatcher log as triples (opcode, index, value) and returns the entry count.
int KovaTestLog(int* out, int max)
{
    // out needs room for 3 * max numbers. The returned count can exceed max, which tells the
    // caller that the copy is incomplete.
    int n = 0;
    for (; n < g.logCount && n < max; ++n) {
        out[3 * n] = g.log[n].opcode;
        out[3 * n + 1] = g.log[n].index;
        out[3 * n + 2] = (int)g.log[n].value;
    }
    return g.logCount;
}

void KovaTestClearLog()
{
    g.logCount = 0;
}

int KovaTestClosed()
{
    return g.closed;
}

HWND KovaTestEditorWindow()
{
    return g.editor;
}

// Calls the host as the plug-in, on the calling thread, or on a thread of its own.
VstIntPtr KovaTestCallHost(int opcode, int index, VstIntPtr value, void* ptr, float opt, int ownThread)
{
    CallArgs a{opcode, index, value, ptr, opt, 0};
    if (!ownThread)
        return g.host(&g.effect, opcode, index, value, ptr, opt);
    HANDLE t = CreateThread(nullptr, 0, CallHostThread, &a, 0, nullptr);
    if (!t)
        return -1;
    // Keeps a alive until the thread has stored the result. The calling thread is blocked
    // meanwhile, so a host call that waits for this thread would never return.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return a.result;
}

} // extern "C"
