// Plug-in libraries named by documents (projects, instrument files). A document never decides on
// its own which code runs: a library loads silently only from the base folder's PluginInstruments
// or PluginEffects folders or from a folder the user chose through "Load Plugin..." (kept in the
// allow-list). A path relative to the base folder is judged as the full path it names. Otherwise
// the same file name is looked for in the plug-in folders, and failing that the user is asked
// (default No). Bare and relative names are refused.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CPlugin;

// The folders chosen through "Load Plugin..." (each ending with a separator); setting them also
// forgets the libraries the user let load during this run.
void SetPluginAllowedFolders(const std::vector<std::string>& folders);
const std::vector<std::string>& PluginAllowedFolders();
// Adds the folder of a library the user chose; true when the list changed.
bool AllowPluginFolderOf(const char* libraryPath);
// Called with the list whenever AllowPluginFolderOf changes it (the shell keeps it in its settings).
void SetPluginAllowListStore(void (*store)(const std::vector<std::string>& folders));
// The list as one setting text ("|" between folders) and back.
std::string JoinPluginFolders(const std::vector<std::string>& folders);
std::vector<std::string> SplitPluginFolders(const std::string& text);

// The question asked before a library outside the allowed folders loads; true for Yes. Null
// restores the default (the host shell's Yes/No box, default No). Returns the previous one.
using PluginQuestion = bool (*)(const char* fullPath);
PluginQuestion SetPluginQuestion(PluginQuestion question);
// Asks the question in force about a library outside the allowed folders.
bool AskDocumentPlugin(const char* fullPath);

enum class PluginTrust { Refuse, Silent, Ask };
// Where a stored path may load from: out gets the full path to load (a plug-in folder's file of
// the same name when the stored one lies elsewhere).
PluginTrust ResolveDocumentPlugin(const char* stored, std::string& out);

// Loads the library a document names into the wrapper as kind (the stored path through the rules
// above, the question asked when needed); the wrapper's path keeps the text as stored, so that a
// save writes it back unchanged. Refused: the load told the user why; Unavailable: nothing loaded
// and nobody told; Untrusted: a path that may not load from anywhere, nothing tried; Declined: the
// user said No.
enum class PluginProbe { Ready, Declined, Unavailable, Refused, Untrusted };
PluginProbe ProbeDocumentPlugin(const char* stored, CPlugin& into, int kind);

// The same, true when it loaded.
bool LoadDocumentPlugin(CPlugin* wrapper, const char* stored, int kind);
