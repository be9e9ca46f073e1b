// The instrument and pattern file dialogs through the UI seam: what they show, the folder setting
// they start in and store, and that a cancelled dialog changes nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/win/Settings.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"

namespace {

// Answers the instrument and pattern file dialogs without a user and checks what they ask for.
// DialogAnswer, once installed with UiSetAnswerer, records the fields of a file dialog request and
// replies with a fixed path, or with a cancel while its answer is empty. The test then goes
// through a cancelled save, a real save, a load into a second strip and a cancelled pattern open.
// The order matters: the load reads the file that the save wrote.
struct DialogAnswer : IUiAnswerer {
    std::string answer; // empty: cancel
    std::string title, filter, initialDir, defExt;
    DWORD flags = 0;
    bool save = false;
    int count = 0;
    int OnMessageBox(HWND, const char*, const char*, UINT) override { return IDOK; }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return 0; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA* ofn, bool isSave) override
    {
        ++count;
        save = isSave;
        title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
        defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
        initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
        filter.clear();
        // The filter is a run of null-terminated strings closed by an empty one, so the loop steps
        // over each terminator and stops at the empty string. A name and a pattern become
        // "name|pattern|".
        for (const char* p = ofn->lpstrFilter; p && *p; p += std::strlen(p) + 1)
            filter += std::string(p) + "|";
        flags = ofn->Flags;
        if (answer.empty())
            return false;
        CopyText(ofn->lpstrFile, ofn->nMaxFile, answer.c_str());
        return true;
    }
};

} // namespace

TEST(InstrumentDialogs, SaveAsLoadAndPatternOpenThroughTheSeam)
{
    DialogAnswer ui;
    IUiAnswerer* previous = UiSetAnswerer(&ui);
    const auto dir = std::filesystem::temp_directory_path() / "kova-dialogs";
    std::filesystem::create_directories(dir);
    // Written first, so that the initial folder expected below does not depend on what an earlier
    // run stored.
    SettingsWriteString("Settings", "InstrumentDir", "C:\\start");
    const std::string file = (dir / "strip.ist").string();

    CInstrument strip;
    CopyText(strip.title, "Dialog");
    // Cancel: nothing is written and the strip keeps its path.
    strip.SaveAsDialog();
    EXPECT_TRUE(ui.save);
    EXPECT_EQ(ui.title, "Choose the Instrument file");
    EXPECT_EQ(ui.filter, "Kova Instrument File (*.ist)|*.ist|");
    EXPECT_EQ(ui.initialDir, "C:\\start");
    EXPECT_EQ(ui.defExt, "ist");
    EXPECT_TRUE(ui.flags & OFN_OVERWRITEPROMPT);
    EXPECT_STREQ(strip.filePath, "");

    ui.answer = file;
    strip.SaveAsDialog();
    EXPECT_STREQ(strip.filePath, file.c_str());
    EXPECT_TRUE(std::filesystem::exists(file));
    char stored[260];
    SettingsReadString("Settings", "InstrumentDir", stored);
    EXPECT_EQ(std::string(stored), dir.string());

    CInstrument other;
    other.LoadDialog();
    EXPECT_FALSE(ui.save);
    EXPECT_TRUE(ui.flags & OFN_FILEMUSTEXIST);
    EXPECT_STREQ(other.filePath, file.c_str());

    // The piano roll's Open offers every file too.
    CPianoRollFile roll;
    roll.strip = &other;
    // Back to a cancel: just the request is checked, and the pattern file name must stay empty.
    ui.answer.clear();
    roll.OnOpenPattern();
    EXPECT_EQ(ui.title, "Choose the Pattern file");
    EXPECT_EQ(ui.filter, "Kova Pattern File (*.ptn)|*.ptn|All File (*.*)|*.*|");
    EXPECT_STREQ(roll.patternFileName, "");

    // The answerer is a local object, so the previous one goes back before it is destroyed.
    UiSetAnswerer(previous);
    std::filesystem::remove_all(dir);
}
