// The sample editors' services of the system: settings under the plug-in's own key, the listing
// of a sample folder, the sample menu, the file dialogs and the writing of WAV files.
#pragma once

#include "plugins/framework/editor/KovaSampleFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Settings under HKEY_CURRENT_USER "Software\<product>\Settings": REG_SZ values of at most 260
// bytes. A missing key or value reads as an empty text; a failed write is silent.
void ReadSetting(char* out, size_t cap, const char* valueName, const char* product);
void WriteSetting(const char* value, const char* valueName, const char* product);
void RegWriteString(const char* subKey, const char* value, const char* valueName);

// The sample files of a folder (a trailing separator or not), in the order the system gives
// them; every entry is examined. Empty when the folder cannot be listed.
std::vector<std::string> ScanSampleFolder(const char* folder);

// The sample menu at the mouse, owned by owner: "Load Wave ..." (kKovaMenuLoad), a separator,
// saveText (kKovaMenuSave), a separator, then the files (commands 1, 2, ...; at most
// kKovaMenuMaxFiles), the one named checkedName checked, in columns that fit the screen.
// Returns the command chosen, 0 for none.
constexpr int kKovaMenuLoad = 0x2000;
constexpr int kKovaMenuSave = 0x2001;
constexpr int kKovaMenuMaxFiles = kKovaMenuLoad - 1;
int KovaSampleMenu(void* owner, const char* saveText, const std::vector<std::string>& files, const char* checkedName);

// The open dialog "Choose the Wave file". filters: pairs of description and pattern; first:
// the 1-based filter shown first. On OK out holds the path (shorter than cap) and *chosen the
// filter in use. A path that does not fit is refused like a cancel.
bool KovaChooseFile(const char* const* filters, int filterCount, int first, const char* initialFolder, char* out,
                    size_t cap, int* chosen = nullptr);
// The save dialog "Choose the Wave file" for a WAV file.
bool KovaChooseSaveWave(const char* initialFolder, char* out, size_t cap);

// Writes the bytes of a WAV image to path: into a temporary file beside it with the multimedia
// file functions, every step checked, then moved over path. False (path untouched, the
// temporary file deleted) on any failure.
bool KovaWriteWaveFile(const char* path, const std::vector<uint8_t>& image);

// The wait cursor while an object lives.
class KovaWaitCursor {
public:
    KovaWaitCursor();
    ~KovaWaitCursor();

private:
    void* previous;
};
