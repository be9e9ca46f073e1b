// The editor frame's header buttons, its menu and file dialogs, and the slot menu, answered
// through the UI seam.
#include "../TestShell.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Drives a real CPlugin and its editor window with mouse messages and direct calls, while an
// Answerer replaces the popup menus and file dialogs. A test first queues the answers, then
// clicks, then checks the plug-in's state and what the Answerer was shown. Shell and Answerer are
// created before the plug-ins, so they are still in place when the plug-ins are destroyed. The
// plug-in DLLs are looked up in a plugins folder next to the test program.
std::string PluginPath(const char* name)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe);
    // The + 1 keeps the separator: "bin\test.exe" is cut to "bin\".
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir + "plugins\\" + name + ".dll";
}

struct MenuItem {
    UINT id;
    std::string text;
    bool checked, grey, columnBreak, separator;
};

// Answers popup menus and file dialogs from queues, and keeps what it was shown.
struct Answerer : IUiAnswerer {
    // Menu command IDs in the order in which menus will open. One click can open two menus in a
    // row and so use up two answers; with the queue empty, a menu counts as dismissed.
    std::deque<int> menuAnswers;
    std::deque<std::string> fileAnswers;
    std::vector<std::vector<MenuItem>> menus;
    // Shallow copies: the title, filter and extension still point at the host's strings, so
    // checking them later relies on those strings outliving the dialog.
    std::vector<OPENFILENAMEA> dialogs;
    std::vector<std::string> messages;
    IUiAnswerer* previous;

    Answerer() { previous = UiSetAnswerer(this); }
    // Puts back the answerer found at construction, so nested ones must be destroyed in reverse
    // order.
    ~Answerer() override { UiSetAnswerer(previous); }

    int OnMessageBox(HWND, const char* text, const char*, UINT) override
    {
        messages.push_back(text);
        return IDOK;
    }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    int OnPopupMenu(HMENU menu, UINT, int, int, HWND) override
    {
        // The entries are copied because the menu belongs to the host, and a test looks at them
        // only after the call has returned.
        std::vector<MenuItem> items;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[256] = {};
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
            info.dwTypeData = text;
            // GetMenuItemInfoA reads this as the buffer size and overwrites it with the text
            // length, so it is set afresh for each item.
            info.cch = sizeof text;
            GetMenuItemInfoA(menu, (UINT)i, TRUE, &info);
            items.push_back({info.wID, text, (info.fState & MFS_CHECKED) != 0, (info.fState & MFS_GRAYED) != 0,
                             (info.fType & MFT_MENUBARBREAK) != 0, (info.fType & MFT_SEPARATOR) != 0});
        }
        menus.push_back(items);
        // 0 is also what a real popup menu returns when it is dismissed.
        if (menuAnswers.empty())
            return 0;
        int id = menuAnswers.front();
        menuAnswers.pop_front();
        return id;
    }
    bool OnFileDialog(OPENFILENAMEA* ofn, bool) override
    {
        // Recorded before the answer is chosen, so cancelled dialogs are listed too.
        dialogs.push_back(*ofn);
        if (fileAnswers.empty())
            return false;
        // Writes into the host's own buffer, within the size it gave, as the real dialog would.
        CopyText(ofn->lpstrFile, ofn->nMaxFile, fileAnswers.front().c_str());
        fileAnswers.pop_front();
        return true;
    }
    const MenuItem* Item(const std::vector<MenuItem>& menu, UINT id)
    {
        for (const MenuItem& m : menu)
            if (m.id == id && !m.separator)
                return &m;
        return nullptr;
    }
};

void Click(HWND frame, int x)
{
    // SendMessageA returns only after the window has handled the message, so any menu or dialog
    // has come and gone by the end of Click. That is why answers must be queued beforehand. The
    // fixed height of 10 lies in the header, and x picks the button.
    SendMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
    SendMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(x, 10));
}

std::string TempFile(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // GetTempPathA returns a path that ends in a backslash, so the name can follow directly.
    return std::string(dir) + name;
}

} // namespace

TEST(EditorFrame, HeaderButtonsChangePrograms)
{
    SetHostGuiThread();
    TestShell shell;
    Answerer ui;
    CPlugin p;
    ASSERT_TRUE(p.Load(PluginPath("kt_editor").c_str(), kPluginKindEffect));
    p.OpenEditor();
    HWND frame = (HWND)p.editorWindow;
    ASSERT_TRUE(frame);
    Click(frame, 280); // next
    EXPECT_STREQ(p.programName, "Program 2");
    Click(frame, 70); // previous
    EXPECT_STREQ(p.programName, "Program 1");
    Click(frame, 70); // nothing before program 0
    EXPECT_STREQ(p.programName, "Program 1");
    // Program entries are numbered from 2000, so 2003 picks the fourth program.
    ui.menuAnswers = {2003};
    Click(frame, 150); // the list
    EXPECT_STREQ(p.programName, "Program 4");
    ASSERT_EQ(ui.menus.size(), 1u);
    ASSERT_EQ(ui.menus[0].size(), 4u);
    EXPECT_EQ(ui.menus[0][0].id, 2000u);
    EXPECT_EQ(ui.menus[0][0].text, "Program 1");
    EXPECT_TRUE(ui.menus[0][0].checked);
    Click(frame, 280); // no next after the last
    EXPECT_STREQ(p.programName, "Program 4");
    // No button is left pressed once the mouse is released.
    EXPECT_EQ(p.headerButton, 0);
    Click(frame, 400); // outside the header buttons
    // The count is still that of the one list opened above, so this click opened no menu.
    EXPECT_EQ(ui.menus.size(), 1u);
    p.Unload();
}

TEST(EditorFrame, MenuSavesAndLoadsProgramsAndBanks)
{
    SetHostGuiThread();
    TestShell shell;
    Answerer ui;
    CPlugin p;
    ASSERT_TRUE(p.Load(PluginPath("kt_editor").c_str(), kPluginKindEffect));
    p.OpenEditor();
    HWND frame = (HWND)p.editorWindow;
    ASSERT_TRUE(frame);

    // Before anything is saved or copied: "Save Preset" and "Paste" are grey, "Save Bank" absent.
    ui.menuAnswers = {0};
    Click(frame, 10);
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_TRUE(ui.Item(ui.menus[0], 32970)->grey);
    EXPECT_TRUE(ui.Item(ui.menus[0], 33009)->grey);
    EXPECT_FALSE(ui.Item(ui.menus[0], 32967)->grey);
    EXPECT_EQ(ui.Item(ui.menus[0], 32971), nullptr);

    std::string fxp = TempFile("kova-frame.fxp"), fxb = TempFile("kova-frame.fxb");
    // Leftovers of an earlier run must go, or the check that the file exists would pass without a
    // save.
    DeleteFileA(fxp.c_str());
    DeleteFileA(fxb.c_str());
    // Unlike the program's initial 0.1, so a later 0.75 can only come from the saved file or the
    // copied program.
    p.SetParameter(0, 0.75f);
    ui.menuAnswers = {32973};
    ui.fileAnswers = {fxp};
    Click(frame, 10);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_STREQ(ui.dialogs[0].lpstrTitle, "Choose the Preset file");
    EXPECT_STREQ(ui.dialogs[0].lpstrDefExt, "fxp");
    // A dialog filter is a list of strings separated by zeros; this comparison stops at the first
    // zero and so covers only the description.
    EXPECT_STREQ(ui.dialogs[0].lpstrFilter, "Plugin Preset File (*.fxp)");
    EXPECT_TRUE(ui.dialogs[0].Flags & OFN_OVERWRITEPROMPT);
    EXPECT_STREQ(p.fxpPath, fxp.c_str());
    EXPECT_NE(GetFileAttributesA(fxp.c_str()), INVALID_FILE_ATTRIBUTES);

    // Copy, change, Paste.
    ui.menuAnswers = {33008};
    Click(frame, 10);
    // Moves the value away from the copied 0.75, so that Paste has something to bring back.
    p.SetParameter(0, 0.1f);
    ui.menuAnswers = {33009};
    Click(frame, 10);
    EXPECT_FALSE(ui.Item(ui.menus.back(), 33009)->grey);
    EXPECT_FALSE(ui.Item(ui.menus.back(), 32970)->grey);
    EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 0), 0.75f);

    // Load Preset restores; a file of another plug-in is refused and not remembered.
    p.SetParameter(0, 0.2f);
    ui.menuAnswers = {32967};
    ui.fileAnswers = {fxp};
    Click(frame, 10);
    EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 0), 0.75f);
    CPlugin other;
    ASSERT_TRUE(other.Load(PluginPath("kt_effect").c_str(), kPluginKindEffect));
    std::string foreign = TempFile("kova-foreign.fxp");
    ASSERT_TRUE(other.SaveFxpFile(foreign.c_str()));
    other.Unload();
    ui.menuAnswers = {32967};
    ui.fileAnswers = {foreign};
    Click(frame, 10);
    // The path is still that of the last preset accepted, although the refused file was chosen in
    // the same dialog.
    EXPECT_STREQ(p.fxpPath, fxp.c_str());

    // Bank: save, change, load; the plug-in ends on program 0.
    ui.menuAnswers = {32972};
    ui.fileAnswers = {fxb};
    Click(frame, 10);
    EXPECT_STREQ(ui.dialogs.back().lpstrDefExt, "fxb");
    EXPECT_STREQ(p.fxbPath, fxb.c_str());
    // Changes the third program after the bank was saved. Loading must undo this: 0.9 below would
    // mean that the bank was not restored.
    p.SetProgram(2);
    p.SetParameter(0, 0.9f);
    ui.menuAnswers = {32965};
    ui.fileAnswers = {fxb};
    Click(frame, 10);
    EXPECT_STREQ(p.programName, "Program 1");
    p.SetProgram(2);
    EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 0), 0.3f); // program 3's value from the bank
    p.Unload();
    DeleteFileA(fxp.c_str());
    DeleteFileA(fxb.c_str());
    DeleteFileA(foreign.c_str());
}

TEST(EditorFrame, SlotMenu)
{
    SetHostGuiThread();
    TestShell shell;
    Answerer ui;
    CPlugin p;
    // No answer is queued, so the menu is only recorded. The second argument selects the wording,
    // "Master" for true and "Insert" for false.
    p.ShowSlotMenu(nullptr, true, nullptr, -1);
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0].size(), 3u);
    EXPECT_EQ(ui.menus[0][0].text, "Select Master Effect Plugin...");
    EXPECT_TRUE(ui.menus[0][1].grey);
    EXPECT_TRUE(ui.menus[0][2].grey);

    ASSERT_TRUE(p.Load(PluginPath("kt_editor").c_str(), kPluginKindEffect));
    ui.menuAnswers = {2002};
    p.ShowSlotMenu(nullptr, false, nullptr, -1);
    EXPECT_EQ(ui.menus[1][0].text, "Select Insert Effect Plugin...");
    // Three commands, a separator and four programs.
    ASSERT_EQ(ui.menus[1].size(), 8u);
    EXPECT_TRUE(ui.menus[1][3].separator);
    EXPECT_STREQ(p.programName, "Program 3");
    ui.menuAnswers = {2};
    p.ShowSlotMenu(nullptr, false, nullptr, -1);
    EXPECT_TRUE(p.editorWindow);
    // The handle is kept because the test must ask Windows about the frame after the plug-in has
    // let go of it.
    HWND frame = (HWND)p.editorWindow;
    ui.menuAnswers = {3}; // Remove: the slot is empty and the frame gone
    p.ShowSlotMenu(nullptr, false, nullptr, -1);
    EXPECT_FALSE(p.loaded);
    EXPECT_EQ(p.effect, nullptr);
    EXPECT_FALSE(IsWindow(frame));

    // "Select ...": the popup lists the scanned plug-ins; dismissing it loads nothing.
    ui.menuAnswers = {1, 0};
    p.ShowSlotMenu(nullptr, true, nullptr, -1);
    ASSERT_EQ(ui.menus.size(), 6u);
    EXPECT_EQ(ui.menus[5][0].id, 8192u);
    EXPECT_EQ(ui.menus[5][0].text, "Load Plugin...");
    // "Load Plugin..." with a chosen DLL loads it and stores its path.
    std::string dll = PluginPath("kt_effect");
    ui.menuAnswers = {8192};
    ui.fileAnswers = {dll};
    EXPECT_TRUE(CPlugin::SelectPlugin(&p, true, nullptr, nullptr, -1));
    EXPECT_STREQ(ui.dialogs.back().lpstrTitle, "Choose the VST Plugin Dll");
    EXPECT_STREQ(ui.dialogs.back().lpstrDefExt, "dll");
    EXPECT_TRUE(p.loaded);
    EXPECT_STREQ(p.path, dll.c_str());
    // A cancelled dialog gives up.
    ui.menuAnswers = {8192};
    EXPECT_FALSE(CPlugin::SelectPlugin(&p, true, nullptr, nullptr, -1));
    EXPECT_TRUE(p.loaded);
    p.Unload();
}

// An insert's ball assignments go with it on Remove as on Select; a send slot's plug-in is a
// master effect no ball reaches, so replacing or removing it leaves the strip's balls alone.
TEST(EditorFrame, SlotMenuDropsOnlyTheInsertsBallAssignments)
{
    SetHostGuiThread();
    TestShell shell;
    Answerer ui;
    CInstrument strip;
    CBall* ball = strip.balls[0];
    // Puts one assignment for each of the four targets in both lists, so a removal that takes too
    // much, or misses one direction, shows up.
    for (int target : {CParamEvent::kTargetPlugin, CParamEvent::kTargetMix, CParamEvent::kTargetInsert1,
                       CParamEvent::kTargetInsert2}) {
        for (CSwapList<CParamEvent>* list : {&ball->horizontalParams, &ball->verticalParams}) {
            CParamEvent* a = new CParamEvent;
            a->target = target;
            list->PushBack(a);
        }
    }
    auto targets = [&](const CSwapList<CParamEvent>& list) {
        std::vector<int> t;
        for (const CParamEvent* a : list.Items())
            t.push_back(a->target);
        return t;
    };
    const std::string dll = PluginPath("kt_effect");
    CPlugin send;
    // Answers two menus in turn: "Select ..." in the slot menu, then "Load Plugin..." in the list.
    ui.menuAnswers = {1, 8192};
    ui.fileAnswers = {dll};
    send.ShowSlotMenu(nullptr, true, &strip, 2); // master effect 3 chosen from a strip
    EXPECT_TRUE(send.loaded);
    ui.menuAnswers = {3};
    send.ShowSlotMenu(nullptr, true, &strip, 0);
    EXPECT_FALSE(send.loaded);
    // Complete and in the original order after both loading and removing the send's plug-in.
    EXPECT_EQ(targets(ball->horizontalParams), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(shell.ballRedraws, 0);

    CPlugin insert2;
    ASSERT_TRUE(insert2.Load(dll.c_str(), kPluginKindEffect));
    ui.menuAnswers = {3};
    // The last argument counts from 0, so 1 is the second insert and only target 3 may disappear.
    insert2.ShowSlotMenu(nullptr, false, &strip, 1);
    EXPECT_FALSE(insert2.loaded);
    EXPECT_STREQ(insert2.path, "");
    EXPECT_EQ(targets(ball->horizontalParams), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(targets(ball->verticalParams), (std::vector<int>{0, 1, 2}));
    // One redraw for the whole removal, although both lists lost an entry.
    EXPECT_EQ(shell.ballRedraws, 1);
}

TEST(EditorFrame, RefusedPlugInOffersNoEditorAndNoPrograms)
{
    SetHostGuiThread();
    TestShell shell;
    Answerer ui;
    CPlugin p;
    // An effect refused as an instrument stays attached until the next Load or Unload.
    ASSERT_FALSE(p.Load(PluginPath("kt_editor").c_str(), kPluginKindInstrument));
    ASSERT_TRUE(p.effect);
    // The Answerer returns this ID even though "Edit..." is grey, so the check below shows that
    // the host itself refuses to open an editor.
    ui.menuAnswers = {2};
    p.ShowSlotMenu(nullptr, false, nullptr, -1);
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0].size(), 3u); // no programs
    EXPECT_TRUE(ui.menus[0][1].grey);  // "Edit..."
    EXPECT_FALSE(ui.menus[0][2].grey); // "Remove" releases it
    EXPECT_FALSE(p.editorWindow);
    p.OpenEditor();
    EXPECT_FALSE(p.editorWindow);
    EXPECT_EQ(p.ShowProgramMenu(nullptr), 0);
    // Still the slot menu alone: ShowProgramMenu returned 0 without opening a popup.
    EXPECT_EQ(ui.menus.size(), 1u);
    ui.menuAnswers = {3};
    p.ShowSlotMenu(nullptr, false, nullptr, -1);
    EXPECT_EQ(p.effect, nullptr);
}
