// The system's own plug-ins through the wrapper: recognition, images, the editor frame.
#include "../TestShell.h"

#include "RealPluginList.h"
#include "host/engine/Plugin.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using realplugins::kRealPlugins;
using realplugins::RealPlugin;
using realplugins::WindowsPath;

// What the wrapper must report for one plug-in. A uniqueID of 0 means that the ID is not compared.
struct Expect {
    const char* name;
    int kind;
    const char* product;
    VstInt32 uniqueID;
    int drums;
    const char* shortName;
};

const Expect kExpected[] = {
    {"KovaDrums", kPluginKindInstrument, "KOVA drums", VstFourCC('1', '6', 'c', 'x'), 1, ""},
    {"KovaSampler", kPluginKindInstrument, "KOVA Sampler", VstFourCC('p', '0', 'g', '8'), 0, ""},
    {"KovaSynthI", kPluginKindInstrument, "KOVA synth I", VstFourCC('4', '5', '1', 't'), 0, ""},
    {"KovaReverb", kPluginKindEffect, "KOVA reverb", 0, 0, "Reverb"},
    {"KovaFlanger", kPluginKindEffect, "KOVA flanger", 0, 0, "Flanger"},
};

// Null for a name that is not in the table; the test passes over such a plug-in instead of
// failing.
const Expect* Find(const char* name)
{
    for (const Expect& e : kExpected)
        if (std::strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

} // namespace

TEST(RealPlugins, LoadRecogniseRoundTripAndEdit)
{
    SetHostGuiThread();
    TestShell shell;
    // Counts the plug-ins that had a row in the table. It also gives the number of refusal
    // messages expected so far, and 0 at the end turns the test into a skip.
    int tested = 0;
    for (const RealPlugin* r = kRealPlugins; r->name; ++r) {
        const Expect* e = Find(r->name);
        if (!e)
            continue;
        SCOPED_TRACE(r->name);
        ++tested;
        CPlugin p;
        ASSERT_TRUE(p.Load(WindowsPath(r->path).c_str(), e->kind));
        EXPECT_STREQ(p.product, e->product);
        EXPECT_EQ(p.isDrums, e->drums);
        EXPECT_STREQ(p.shortName, e->shortName);
        if (e->uniqueID) {
            EXPECT_EQ(p.effect->uniqueID, e->uniqueID);
        }
        // The other role is refused with its message.
        CPlugin wrong;
        EXPECT_FALSE(wrong.Load(WindowsPath(r->path).c_str(),
                                e->kind == kPluginKindEffect ? kPluginKindInstrument : kPluginKindEffect));
        // The messages are not cleared between plug-ins: each adds exactly one, so the third must
        // bring the total to 3. A message from the accepted Load would break the count too.
        EXPECT_EQ(shell.messages.size(), (size_t)tested);
        // A wrapper that refused a plug-in for its category still holds it, here beside the
        // accepted one of the same DLL.
        wrong.Unload();

        // Program and bank images read back into the plug-in give the same bytes again.
        std::vector<uint8_t> header, data;
        ASSERT_TRUE(p.BuildFxp(header, data));
        // BuildFxp gives the header and the data apart, while ReadFxp takes one block. Once
        // joined, this vector is also the reference for the second image.
        header.insert(header.end(), data.begin(), data.end());
        EXPECT_TRUE(p.ReadFxp(header.data(), header.size()));
        std::vector<uint8_t> again, againData;
        p.BuildFxp(again, againData);
        again.insert(again.end(), againData.begin(), againData.end());
        EXPECT_EQ(again, header);
        std::vector<uint8_t> bank, bank2;
        ASSERT_TRUE(p.WriteFxb(bank));
        EXPECT_TRUE(p.ApplyFxb(bank.data(), bank.size()));
        p.WriteFxb(bank2);
        EXPECT_EQ(bank2, bank);

        // A block renders finite samples.
        p.Process(p.inputs, p.outputs, 512);
        // Gathered in one flag, so that a bad block gives one failure and not up to 1024. NaN and
        // both infinities clear it.
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                finite = finite && std::isfinite(p.outputs[c][i]);
        EXPECT_TRUE(finite);

        // The frame is checked only where the plug-in says it has an editor.
        if (p.effect->flags & effFlagsHasEditor) {
            p.OpenEditor();
            HWND frame = (HWND)p.editorWindow;
            ASSERT_TRUE(frame);
            RECT client;
            GetClientRect(frame, &client);
            EXPECT_GT(client.right, 100);
            EXPECT_GT(client.bottom, 100);
            // Closes the frame as a user would, while the plug-in is still loaded; Unload comes
            // afterwards.
            SendMessageA(frame, WM_CLOSE, 0, 0);
            EXPECT_FALSE(IsWindow(frame));
        }
        p.Unload();
    }
    // A build with only some of the plug-ins still tests those it has; the skip is for a build
    // with none from the table.
    if (tested == 0)
        GTEST_SKIP() << "no plug-in DLLs in this build";
}
