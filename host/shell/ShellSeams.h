// Where the program core hands over to windows and documents that are built apart from it:
// each function does what the core can do itself and leaves the rest to its owner.
#pragma once

#include "host/shell/Commands.h"

#include <cstdint>
#include <string>

// Before a command replaces the song: a song changed since it was opened or saved is saved,
// kept or not replaced, as the user answers. True when it may be replaced.
bool ShellMayReplaceSong();
// File New: the song is cleared (the hover and capture controls are forgotten first).
void ShellResetSong();
// File Open, the recent projects and the Programs popup: the song is replaced only when the file
// can be read and the user lets a changed song go.
void ShellOpenProgramDialog();
bool ShellOpenProgram(const std::string& path);
// File Save and Save As; false when the song was not saved (cancelled or failed).
bool ShellSaveProgram(bool askForName);
// The settings and entry dialogs of the Settings menu and the piano roll (by command id).
void ShellSettingsDialog(int command);
// The step dialog's mode: 0 step number, 1 loop.
uint8_t& ShellStepDialogMode();
// The piano roll's own commands (pattern files, MIDI menu; 0: its MIDI menu texts follow).
void ShellPianoRollCommand(int command);
void ShellNoteEditorCommand(EditOp op);
void ShellEventEditorCommand(EditOp op);
// The ball window's menu commands.
void ShellBallCommand(int command);
