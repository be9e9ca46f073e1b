// The settings and single-value dialogs of the Settings menu, the piano roll and the plug-in
// editor frame, with the ids of their templates and items.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr int kIdAudioDialog = 148;
constexpr int kIdTimeSignatureDialog = 209;
constexpr int kIdEntryDialog = 167;

constexpr int kIdOutputCombo = 1012;
constexpr int kIdRateCombo = 1013;
constexpr int kIdBufferCombo = 1014;
constexpr int kIdRateLabel = 1015;
constexpr int kIdBufferLabel = 1016;
constexpr int kIdChannelCombo = 1017;
constexpr int kIdTimebaseCombo = 1020;
constexpr int kIdMidiCombo = 1024;
constexpr int kIdAsioPanel = 3;
constexpr int kIdBarCombo = 1018;
constexpr int kIdBeatCombo = 1019;

INT_PTR CALLBACK AudioMidiSettingsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Sample rate and buffer size for a waveOut device, "ASIO Panel" for an ASIO driver; the name
// from the list's selection or from the typed text.
void AudioSettingsUpdateControls(HWND dialog, bool fromSelection);
INT_PTR CALLBACK TimeSignatureDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK BackupTimeDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MidiKeyTransposeDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StepNumberLoopDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PresetNameDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The name entry titled title with name as its text; name (size bytes) takes the edited text
// cut to fit. False when cancelled.
bool AskPresetName(const char* title, char* name, size_t size);
