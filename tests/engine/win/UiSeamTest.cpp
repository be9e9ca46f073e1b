#include "common/win/UiSeam.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct ScriptedAnswers : IUiAnswerer {
    std::string lastText;
    int OnMessageBox(HWND, const char* text, const char*, UINT) override
    {
        lastText = text;
        return IDYES;
    }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return 42; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 7; }
    bool OnFileDialog(OPENFILENAMEA* ofn, bool) override
    {
        snprintf(ofn->lpstrFile, ofn->nMaxFile, "C:\\song.prg");
        return true;
    }
};
} // namespace

TEST(UiSeam, AnswererAnswersEverything)
{
    ScriptedAnswers answers;
    IUiAnswerer* previous = UiSetAnswerer(&answers);
    EXPECT_EQ(UiMessageBox(nullptr, "Load backup?", "KOVA", MB_YESNO), IDYES);
    EXPECT_EQ(answers.lastText, "Load backup?");
    EXPECT_EQ(UiDialogBoxParam(nullptr, MAKEINTRESOURCEA(167), nullptr, nullptr, 0), 42);
    EXPECT_EQ(UiTrackPopupMenu(nullptr, 0, 0, 0, nullptr), 7);
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    EXPECT_TRUE(UiGetOpenFileName(&ofn));
    EXPECT_STREQ(file, "C:\\song.prg");
    UiSetAnswerer(previous);
}

// The test runner sets KOVA_HEADLESS_UI: a box nobody answers must come back at once.
TEST(UiSeam, UnansweredBoxesNeverBlockAHeadlessRun)
{
    ASSERT_TRUE(UiIsHeadless()) << "tests run with KOVA_HEADLESS_UI set";
    DWORD start = GetTickCount();
    EXPECT_EQ(UiMessageBox(nullptr, "Nobody answers", "KOVA", MB_YESNO), IDNO);
    EXPECT_EQ(UiMessageBox(nullptr, "Nobody answers", "KOVA", MB_OK), IDOK);
    EXPECT_EQ(UiMessageBox(nullptr, "Nobody answers", "KOVA", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(UiDialogBoxParam(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(167), nullptr, nullptr, 0), IDCANCEL);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 5, "Item");
    EXPECT_EQ(UiTrackPopupMenu(menu, 0, 10, 10, nullptr), 0);
    DestroyMenu(menu);
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    EXPECT_FALSE(UiGetSaveFileName(&ofn));
    EXPECT_LT(GetTickCount() - start, 5000u);
}
