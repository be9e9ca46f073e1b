/*
 * Tests the layer between the program and its message boxes, dialogs, popup menus and file
 * dialogs. Questions are answered by an installed object, by a script file named in the
 * environment, or, in a headless run with neither, by a fixed refusal. The tests share
 * process-wide state, the installed answerer and the environment variables, so each one puts back
 * what it changed. The script is used up as it is read and the log is written alongside, so both
 * files are examined afterwards.
 */
#include "common/win/UiSeam.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Gives a different fixed answer for each kind of question, so a call routed to the wrong handler
// shows. The last message text is kept to prove that it was passed through.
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
        // The answer goes into the caller's own buffer, bounded by the size the caller gave, as
        // the system dialog does it.
        snprintf(ofn->lpstrFile, ofn->nMaxFile, "C:\\song.prg");
        return true;
    }
};
} // namespace

TEST(UiSeam, AnswererAnswersEverything)
{
    ScriptedAnswers answers;
    // The object lives on this test's stack, so the previous answerer must be restored before the
    // test returns.
    IUiAnswerer* previous = UiSetAnswerer(&answers);
    EXPECT_EQ(UiMessageBox(nullptr, "Load backup?", "KOVA", MB_YESNO), IDYES);
    EXPECT_EQ(answers.lastText, "Load backup?");
    // The null instance, procedure and menu here and below work because the answerer replies
    // before Windows is asked.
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
    // The fallback is the most negative button the box offers: No, or Cancel where there is one. A
    // box with only OK can return nothing else.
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
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    EXPECT_LT(GetTickCount() - start, 5000u);
}

// A headless run of the whole program answers from its script: each line once, by kind, in
// order; every question is logged with its answer.
TEST(UiSeam, AHeadlessRunAnswersFromItsScript)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string script = std::string(temp) + "kova-ui-script.txt", log = std::string(temp) + "kova-ui-log.txt";
    // A log left by an earlier run could satisfy the searches below.
    DeleteFileA(log.c_str());
    // Written in binary so that the mixed line ends reach the reader exactly as typed; the
    // carriage return after a.prg must not become part of the answer.
    if (FILE* f = fopen(script.c_str(), "wb")) {
        fputs("menu 33\nopen C:\\a.prg\r\nbox 6\nopen C:\\b c.mid\nboxes 9\nbox\n", f);
        fclose(f);
    }
    // The C runtime's copy of the environment is the one read.
    _putenv(("KOVA_UI_SCRIPT=" + script).c_str());
    _putenv(("KOVA_UI_LOG=" + log).c_str());
    struct Row {
        const char* kind;
        const char* answer; // null: none
    } rows[] = {{"open", "C:\\a.prg"}, {"save", nullptr}, {"box", "6"},    {"box", nullptr},
                {"menu", "33"},        {"open", "C:\\b c.mid"}, {"open", nullptr}, {"dialog", nullptr}};
    // Each question takes the first remaining line of its kind: "open" skips the menu line, which
    // is still there when "menu" asks. The second "box" finds nothing, since "boxes" is another
    // kind and the last line has no answer. Blanks inside an answer are kept, as in b c.mid.
    for (const Row& row : rows) {
        std::string answer;
        EXPECT_EQ(UiScriptedAnswer(row.kind, row.kind, "Question?", answer), row.answer != nullptr) << row.kind;
        if (row.answer) {
            EXPECT_EQ(answer, row.answer);
        }
    }
    // An empty value removes the variable, so later tests do not see the script.
    _putenv("KOVA_UI_SCRIPT=");
    _putenv("KOVA_UI_LOG=");
    auto text = [](const std::string& path) {
        std::string all;
        if (FILE* f = fopen(path.c_str(), "rb")) {
            char line[256];
            while (fgets(line, sizeof(line), f))
                all += line;
            fclose(f);
        }
        return all;
    };
    EXPECT_EQ(text(script), "boxes 9\nbox\n") << "the lines no question took";
    std::string logged = text(log);
    EXPECT_NE(logged.find("ui: box: Question? -> 6\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("ui: unanswered save: Question?\n"), std::string::npos) << logged;
    DeleteFileA(script.c_str());
    DeleteFileA(log.c_str());
}

// A scripted menu answer names the item by its number or by its text, found in submenus too;
// a greyed item or a text no item has chooses nothing. The log lists the items.
TEST(UiSeam, AScriptedMenuAnswerNamesTheItemByItsText)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string script = std::string(temp) + "kova-ui-menu.txt", log = std::string(temp) + "kova-ui-menu-log.txt";
    DeleteFileA(log.c_str());
    if (FILE* f = fopen(script.c_str(), "wb")) {
        fputs("menu KovaSynthI\nmenu Load Instrument...\nmenu 7\nmenu Greyed\nmenu Nothing\n", f);
        fclose(f);
    }
    ASSERT_TRUE(UiIsHeadless()) << "tests run with KOVA_HEADLESS_UI set";
    _putenv(("KOVA_UI_SCRIPT=" + script).c_str());
    _putenv(("KOVA_UI_LOG=" + log).c_str());
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 4096, "KovaDrums");
    AppendMenuA(sub, MF_STRING, 4097, "KovaSynthI");
    AppendMenuA(menu, MF_POPUP | MF_STRING, (UINT_PTR)sub, "&New");
    AppendMenuA(menu, MF_STRING, 4095, "&Load Instrument...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 9, "Greyed");
    // The answers are taken in script order, one per call. The first is found inside the submenu,
    // and the second matches although the menu text has an ampersand. The bare number 7 is
    // returned as it is, even though no item has that id. The greyed item and the unknown text
    // both give 0.
    for (int expected : {4097, 4095, 7, 0, 0})
        EXPECT_EQ(UiTrackPopupMenu(menu, 0, 0, 0, nullptr), expected);
    // Destroys the submenu too, since it is attached to this menu.
    DestroyMenu(menu);
    _putenv("KOVA_UI_SCRIPT=");
    _putenv("KOVA_UI_LOG=");
    std::string logged;
    if (FILE* f = fopen(log.c_str(), "rb")) {
        char line[512];
        while (fgets(line, sizeof(line), f))
            logged += line;
        fclose(f);
    }
    // In the log a submenu's items stand in brackets after its name, ampersands are removed and
    // the separator is left out.
    EXPECT_NE(logged.find("popup menu: New [KovaDrums | KovaSynthI] | Load Instrument... | Greyed -> KovaSynthI"),
              std::string::npos)
        << logged;
    DeleteFileA(script.c_str());
    DeleteFileA(log.c_str());
}
