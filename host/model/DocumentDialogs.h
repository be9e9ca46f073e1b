// The open and save dialogs of the document commands. The platform shows them (through the UI
// seam on Windows); elsewhere they answer "cancelled". Tests may put a chooser of their own.
#pragma once

#include <cstddef>

struct DocumentFileDialog {
    bool save;
    const char* title;
    const char* filterName;    // "Kova Instrument File (*.ist)"
    const char* pattern;       // "*.ist"
    const char* defaultExt;    // appended to a name typed without extension
    const char* folderSetting; // "Settings" value naming the first folder shown; the chosen folder is stored there
    bool allFiles;             // an "All File (*.*)" filter too
};

// Shows the dialog proposing path; on OK path holds the chosen file and true is returned.
bool ChooseDocumentFile(const DocumentFileDialog& dialog, char* path, size_t pathSize);

using DocumentFileChooser = bool (*)(const DocumentFileDialog&, char*, size_t);
// The chooser in force (null: the platform's); returns the previous one.
DocumentFileChooser SetDocumentFileChooser(DocumentFileChooser chooser);
// The platform's dialog.
bool PlatformChooseDocumentFile(const DocumentFileDialog& dialog, char* path, size_t pathSize);
