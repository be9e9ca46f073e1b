// How much of a song, instrument or pattern file is there. The writers end every line with CR LF,
// close every nested block with its END record and end the file with its closing record (RecordIO.h),
// so a file cut short shows as a last line without its line end, an open block at the end, a raw
// byte run that the file does not hold, or a file that announced its closing record without it.
// Files of the older form, without the announcement, show only the first three. Before such a file
// replaces what the user has, the user is told how much can be read and decides.
#pragma once

#include <cstdio>
#include <string>

enum class DocumentKind { Song, Instrument, Pattern };

struct DocumentExtent {
    bool complete = true;
    int strips = 0;            // strip blocks begun (songs)
    bool lastStripCut = false; // the last of them does not end
    long long notes = 0;       // notes of the pattern records
    int presets = 0;           // presets begun
};

// Walks the records of in and puts the stream back at its start.
DocumentExtent MeasureDocument(std::FILE* in, DocumentKind kind);
// What the user is told about an incomplete file: that it is, and what can be read.
std::string IncompleteDocumentNotice(const DocumentExtent& extent, DocumentKind kind);
// The same for a file named by its path: empty when it is whole or cannot be opened.
std::string IncompleteDocumentNotice(const char* path, DocumentKind kind);
// The question put to the user about an incomplete file.
std::string IncompleteDocumentText(const DocumentExtent& extent, DocumentKind kind);
// True when the file is whole, or when the user chose to load what can be read (the host shell's
// Yes/No box). The stream is left at its start.
bool AcceptDocumentExtent(std::FILE* in, DocumentKind kind);
// The same for a file named by its path (false when it cannot be opened).
bool AcceptDocumentExtent(const char* path, DocumentKind kind);
