/*
 * Opens, saves and resets the song, and passes menu commands on to the piano roll and the ball
 * window. Opening does its checks and questions before the old song is cleared; only a load or
 * save that worked enters its path in the title, the current project and the recent files.
 * NoteSongAsStored has to follow each change of the whole song, since it sets the state that later
 * counts as saved. The window commands do nothing when their window is missing.
 */
#include "host/shell/ShellSeams.h"

#include "host/shell/win/Shell.h"
#include "host/shell/Commands.h"

#include "common/win/UiSeam.h"
#include "host/engine/Globals.h"
#include "host/engine/win/TextWin.h"
#include "common/BoundedText.h"
#include "host/model/DocumentExtent.h"
#include "host/model/Documents.h"
#include "host/model/MidiImport.h"
#include "host/model/Project.h"
#include "host/shell/ProjectFiles.h"
#include "host/shell/SongChanges.h"
#include "host/controls/PianoRollCtrl.h"

#include <cstdio>

namespace {
constexpr UINT kChangedSongString = 162;

void AddToRecentProjects(const std::string& path)
{
    // Found by position: the File menu has to stay the first one in the main menu. The section and
    // name prefix must match those OpenRecentProject reads back.
    HMENU file = GetSubMenu(Shell().mainMenu, 0);
    AddRecentFile(file, "RecentFiles", "Project", cmd::kRecentCount, cmd::kRecentPosition, cmd::kRecentFirst,
                  path.c_str());
}

class CSongReplaceQuestions : public ISongReplaceQuestions {
public:
    ChangedSongAnswer AskSaveChangedSong() override
    {
        char text[512];
        LoadLocalizedString(text, sizeof text, kChangedSongString);
        // Anything but Yes or No, including Escape or a box that could not be shown, counts as
        // Cancel and so keeps the open song.
        switch (UiMessageBox(Shell().mainWindow, text, "KOVA Studio", MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            return ChangedSongAnswer::Save;
        case IDNO:
            return ChangedSongAnswer::DontSave;
        default:
            return ChangedSongAnswer::Cancel;
        }
    }
    // A song without a file gets the file dialog here; cancelling that, or a failed write, returns
    // false.
    bool SaveSong() override { return ShellSaveProgram(false); }
};
} // namespace

bool ShellMayReplaceSong()
{
    CSongReplaceQuestions questions;
    return MayReplaceSong(questions);
}

void ShellResetSong()
{
    CWinControlMain* main = GetWinControlMain();
    if (!main)
        return;
    // The path goes first, so a later Save asks for a name instead of writing the empty song over
    // the old file. The song is noted as stored last, once ResetAll has made its changes.
    SetCurrentProjectPath("");
    ForgetKeptProjectBlocks();
    main->ResetAll();
    NoteSongAsStored();
}

bool ShellOpenProgram(const std::string& path)
{
    // A file that cannot be read, or is no song, leaves the song as it is.
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // The file was opened only to see that it can be read; the checks below go by its path.
    // Failure up to here is silent, while a readable file of another kind gets a message.
    std::fclose(f);
    if (!IsProgramFile(path.c_str())) {
        UiMessageBox(Shell().mainWindow, "This file is not a KovaStudio song: nothing was loaded.", "KOVA Studio",
                     MB_OK | MB_ICONWARNING);
        return false;
    }
    // A song cut short replaces the open one only when the user agrees.
    if (!AcceptDocumentExtent(path.c_str(), DocumentKind::Song))
        return false;
    // Asked last, so nobody has to decide about unsaved changes for a file that would be refused
    // anyway.
    if (!ShellMayReplaceSong())
        return false;
    CWinControlMain* main = GetWinControlMain();
    // From here on the old song is gone, whether or not the load succeeds.
    GetProjectHost()->ClearSong(true);
    // Notes the emptied song as the stored state, so the remains of a broken read differ from it.
    // A complete load is noted again below.
    NoteSongAsStored();
    if (!LoadProgramFile(path.c_str())) {
        // What was read before the read broke off is no file's song: a Save must not write it over
        // the song that was open, and replacing it asks.
        SetCurrentProjectPath("");
        if (main)
            main->SetProjectPath("");
        return false;
    }
    NoteSongAsStored();
    SetCurrentProjectPath(path.c_str());
    if (main) {
        main->SetProjectPath(path);
        main->OnSize();
    }
    AddToRecentProjects(path);
    return true;
}

namespace {
// The project dialog, proposing the open project and starting in the "ProgramDir" folder; the
// chosen folder is stored there. Empty when cancelled.
std::string AskSongFile(bool save)
{
    // Used both ways: the dialog shows this path as its proposal and writes the chosen one over
    // it.
    char path[MAX_PATH] = "";
    CopyText(path, CurrentProjectPath());
    std::string folder = Shell().settings.ReadString("Settings", "ProgramDir");
    if (folder.empty())
        folder = Shell().folders.programs;
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = Shell().mainWindow;
    // The list must end in two zero characters; the literal's own terminator is the second.
    ofn.lpstrFilter = "Kova Program File (*.prg)\0*.prg\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof(path);
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrDefExt = "prg";
    ofn.lpstrTitle = "Choose the Program file";
    // OFN_NOCHANGEDIR keeps the process's current directory, which browsing would otherwise move
    // and so redirect relative paths. Saving asks before overwriting; opening accepts existing
    // files only.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    bool chosen = save ? UiGetSaveFileName(&ofn) : UiGetOpenFileName(&ofn);
    if (!chosen)
        return std::string();
    std::string chosenPath(path);
    // The separator is kept: for "C:\Songs\a.prg" cut is 8, and the first 9 characters,
    // "C:\Songs\", are stored.
    size_t cut = chosenPath.find_last_of("\\/");
    if (cut != std::string::npos)
        Shell().settings.WriteString("Settings", "ProgramDir", chosenPath.substr(0, cut + 1));
    return chosenPath;
}
} // namespace

void ShellOpenProgramDialog()
{
    std::string path = AskSongFile(false);
    if (!path.empty())
        ShellOpenProgram(path);
}

bool ShellSaveProgram(bool askForName)
{
    CWinControlMain* main = GetWinControlMain();
    if (!main)
        return false;
    std::string target = main->projectPath;
    // A song that has no file yet makes a plain Save behave like Save As.
    if (askForName || target.empty()) {
        target = AskSongFile(true);
        if (target.empty())
            return false;
    }
    if (!SaveProgramFile(target.c_str())) {
        UiMessageBox(Shell().mainWindow, "The song could not be saved.", "KOVA Studio", MB_OK | MB_ICONWARNING);
        return false;
    }
    NoteSongAsStored();
    // Only a save that worked changes the title, the open project and the recent files.
    SetCurrentProjectPath(target.c_str());
    main->SetProjectPath(target);
    AddToRecentProjects(target);
    return true;
}

// Returns a reference, so StepDialog sets the mode by assigning to the call.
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
    // Bound anew on each call, since the roll may have changed strips or let go of one. This comes
    // before the early return, so the registered file state never keeps an old strip after a call.
    file.strip = roll ? roll->strip : nullptr;
    SetPianoRollFile(roll ? &file : nullptr);
    // A strip implies a piano roll, so the cases below use roll unchecked.
    if (!file.strip)
        return;
    switch (command) {
    // Command 0 is no menu choice: ToggleMidiSwitch sends it to have the MIDI menu's texts
    // refreshed.
    case 0: roll->UpdateMidiMenu(); break;
    case cmd::kPatternNew: roll->NewPattern(); break;
    case cmd::kMidiChannel: roll->noteEditor->ShowMidiChannelMenu(); break;
    case cmd::kPatternOpen: file.OnOpenPattern(); break;
    case cmd::kPatternSave: file.OnSavePattern(); break;
    case cmd::kPatternSaveAs: file.OnSavePatternFileAs(); break;
    case cmd::kPatternSaveToPatterns: file.OnSaveToPatterns(); break;
    case cmd::kImportMidi: OpenMidiFileDialog(); break;
    default: break;
    }
}

void ShellNoteEditorCommand(EditOp op)
{
    if (CWinControlPianoRoll* roll = GetWinControlPianoRoll())
        roll->EditCommand(op);
}

void ShellEventEditorCommand(EditOp op)
{
    if (CWinControlPianoRoll* roll = GetWinControlPianoRoll())
        if (roll->eventEditor)
            roll->EventCommand(op);
}

// The two controller commands share one menu method, with axis 0 for horizontal and 1 for
// vertical. Other commands are ignored.
void ShellBallCommand(int command)
{
    CWinControlBall* ball = GetWinControlBall();
    if (!ball)
        return;
    switch (command) {
    case cmd::kBallParameter: ball->ShowParameterMenu(); break;
    case cmd::kBallMidiChannel: ball->ShowMidiChannelMenu(); break;
    case cmd::kBallHorizontalCc: ball->ShowControlChangeMenu(0); break;
    case cmd::kBallVerticalCc: ball->ShowControlChangeMenu(1); break;
    }
}
