#include "host/shell/ShellSeams.h"

#include "host/shell/win/Shell.h"

#include "common/win/UiSeam.h"
#include "host/engine/Globals.h"
#include "host/engine/win/TextWin.h"
#include "host/model/Documents.h"
#include "host/shell/ProjectFiles.h"

#include <cstdio>

namespace {
constexpr int kRecentPosition = 7;

void AddToRecentProjects(const std::string& path)
{
    HMENU file = GetSubMenu(Shell().mainMenu, 0);
    AddRecentFile(file, "RecentFiles", "Project", cmd::kRecentCount, kRecentPosition, cmd::kRecentFirst, path.c_str());
}
} // namespace

void ShellResetSong()
{
    CWinControlMain* main = GetWinControlMain();
    if (!main)
        return;
    main->ResetAll();
}

bool ShellOpenProgram(const std::string& path)
{
    // A file that cannot be read leaves the song as it is.
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    CWinControlMain* main = GetWinControlMain();
    if (main)
        main->ClearSong(true);
    if (!LoadProgramFile(path.c_str()))
        return false;
    if (main) {
        main->SetProjectPath(path);
        main->OnSize();
    }
    AddToRecentProjects(path);
    return true;
}

namespace {
// The song file dialog in the Programs folder; empty when cancelled.
std::string AskSongFile(bool save)
{
    char path[MAX_PATH] = "";
    std::string folder = Shell().folders.programs;
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = Shell().mainWindow;
    ofn.lpstrFilter = "KovaStudio songs (*.prg)\0*.prg\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof(path);
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrDefExt = "prg";
    ofn.lpstrTitle = save ? "Save As" : "Open";
    ofn.Flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    bool chosen = save ? UiGetSaveFileName(&ofn) : UiGetOpenFileName(&ofn);
    return chosen ? std::string(path) : std::string();
}
} // namespace

void ShellOpenProgramDialog()
{
    std::string path = AskSongFile(false);
    if (!path.empty())
        ShellOpenProgram(path);
}

void ShellSaveProgram(bool askForName)
{
    CWinControlMain* main = GetWinControlMain();
    if (!main)
        return;
    std::string target = main->projectPath;
    if (askForName || target.empty()) {
        target = AskSongFile(true);
        if (target.empty())
            return;
    }
    if (!SaveProgramFile(target.c_str())) {
        UiMessageBox(Shell().mainWindow, "The song could not be saved.", "KOVA Studio", MB_OK | MB_ICONWARNING);
        return;
    }
    main->SetProjectPath(target);
    AddToRecentProjects(target);
}

uint8_t& ShellStepDialogMode()
{
    static uint8_t mode = 0;
    return mode;
}

void ShellPianoRollCommand(int command)
{
    // The piano roll's File state: its pattern file name lives as long as the program.
    static CPianoRollFile file;
    CWinControlPianoRoll* roll = GetWinControlPianoRoll();
    file.strip = roll ? roll->strip : nullptr;
    SetPianoRollFile(roll ? &file : nullptr);
    if (!file.strip)
        return;
    switch (command) {
    case cmd::kPatternOpen: file.OnOpenPattern(); break;
    case cmd::kPatternSave: file.OnSavePattern(); break;
    case cmd::kPatternSaveAs: file.OnSavePatternFileAs(); break;
    case cmd::kPatternSaveToPatterns: file.OnSaveToPatterns(); break;
    default: break;
    }
}

void ShellNoteEditorCommand(EditOp)
{
}

void ShellEventEditorCommand(EditOp)
{
}

void ShellBallCommand(int)
{
}
