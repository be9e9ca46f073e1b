/*
 * Stands between the program and the Windows calls that wait for a user, and decides for each
 * question who answers it. An installed answerer comes first, then in a headless run the script
 * file, and the real Windows call last. The script is read afresh for each question and written
 * back without the line used, so the file itself keeps the place between questions. In the
 * windowless path both outcomes, answered and unanswered, end in the same log writer.
 */
#include "common/win/UiSeam.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Null means this module has no answerer of its own. Atomic, so a swap on one thread is seen whole
// by a question asked on another.
std::atomic<IUiAnswerer*> g_answerer{nullptr};

// On stderr, and appended to the file KOVA_UI_LOG names, if any (a windowed program's stderr
// may lead nowhere).
void WriteLogLine(const char* prefix, const std::string& line)
{
    std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
    std::fflush(stderr);
    const char* log = std::getenv("KOVA_UI_LOG");
    // Opened in append mode and closed again for each line, so the lines already logged survive if
    // the process dies at the next step. An unset and an empty variable both skip the file.
    if (std::FILE* f = log && *log ? std::fopen(log, "ab") : nullptr) {
        std::fprintf(f, "%s%s\n", prefix, line.c_str());
        std::fclose(f);
    }
}

// A question and its answer.
void Report(const std::string& line) { WriteLogLine("ui: ", line); }

void ReportUnanswered(const char* what, const char* text)
{
    Report(std::string("unanswered ") + what + ": " + (text ? text : ""));
}

// An item's text without its "&" marks.
std::string ItemText(HMENU menu, int position)
{
    // Starts empty, so an item without text, such as a separator, gives an empty string. Text
    // beyond 255 characters is cut.
    char text[256] = "";
    GetMenuStringA(menu, (UINT)position, text, sizeof text, MF_BYPOSITION);
    std::string t;
    for (const char* c = text; *c; ++c)
        if (*c != '&')
            t += *c;
    return t;
}

// The texts of a menu's items, submenus in brackets, for the log: "New [Load Plugin... | A] | B".
std::string MenuItems(HMENU menu)
{
    std::string out;
    // A null menu counts as empty, and the -1 of a failed count also ends the loop before its
    // first turn.
    int n = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < n; ++i) {
        std::string t = ItemText(menu, i);
        if (t.empty())
            continue;
        if (!out.empty())
            out += " | ";
        out += t;
        if (HMENU sub = GetSubMenu(menu, i))
            out += " [" + MenuItems(sub) + "]";
    }
    return out;
}

// The command of the first enabled item, submenus included, whose text is `text`.
bool MenuItemByText(HMENU menu, const std::string& text, int* id)
{
    int n = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < n; ++i) {
        // The search goes depth first and the first match wins. An item that opens a submenu is
        // only searched through and its own title never matches, because it has no command to
        // return.
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (MenuItemByText(sub, text, id))
                return true;
            continue;
        }
        // A failed call returns all bits set, so the mask rejects that item too. *id is written
        // only on a match.
        UINT state = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
        if ((state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) == 0 && ItemText(menu, i) == text) {
            *id = (int)GetMenuItemID(menu, i);
            return true;
        }
    }
    return false;
}

} // namespace

void UiLog(const char* line) { WriteLogLine("log: ", line ? line : ""); }

// The first line of the wanted kind is used and the others keep their order: with "box 6" before
// "open a.wav", a question of kind "open" takes the second line and leaves "box 6" for a later
// box. On false, answer is left as the caller passed it.
bool UiScriptedAnswer(const char* kind, const char* what, const char* text, std::string& answer)
{
    const char* name = std::getenv("KOVA_UI_SCRIPT");
    if (!name || !*name) {
        ReportUnanswered(what, text);
        return false;
    }
    std::vector<std::string> lines;
    // A script that cannot be opened leaves the list empty, so the question ends up unanswered.
    if (std::FILE* f = std::fopen(name, "rb")) {
        char line[1024];
        while (std::fgets(line, sizeof(line), f)) {
            size_t n = std::strcspn(line, "\r\n");
            line[n] = '\0';
            if (n)
                lines.emplace_back(line);
        }
        std::fclose(f);
    }
    size_t kindLength = std::strlen(kind);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The length is tested before the character after the kind is read. That character must be
        // a space, so a longer word that merely begins with the kind does not match. For "menu 12"
        // the kind is 4 long, index 4 is the space and the answer is "12".
        if (lines[i].compare(0, kindLength, kind) != 0 || lines[i].size() <= kindLength || lines[i][kindLength] != ' ')
            continue;
        answer = lines[i].substr(kindLength + 1);
        lines.erase(lines.begin() + (std::ptrdiff_t)i);
        if (std::FILE* f = std::fopen(name, "wb")) {
            for (const std::string& l : lines)
                std::fprintf(f, "%s\n", l.c_str());
            std::fclose(f);
        }
        Report(std::string(what) + ": " + (text ? text : "") + " -> " + answer);
        return true;
    }
    ReportUnanswered(what, text);
    return false;
}

// Only the pointer is kept and nothing here deletes it, so an answerer must outlive its time in
// force. Passing the returned one back later restores it.
IUiAnswerer* UiSetAnswerer(IUiAnswerer* answerer)
{
    return g_answerer.exchange(answerer);
}

// The answerer in force: this module's own, else the one a test program publishes for the
// whole process (the export "KovaUiProcessAnswerer" of the program), so that the seams of the
// DLLs it loads answer through it too.
static IUiAnswerer* CurrentAnswerer()
{
    if (IUiAnswerer* a = g_answerer.load())
        return a;
    using ProcessAnswerer = IUiAnswerer* (*)();
    // A null module name means the program's executable even when this code runs inside a DLL. The
    // lookup happens once and its result, null included, is kept, but the function found is called
    // for each question. The step through void (*)() keeps compilers from warning about mismatched
    // function types.
    static const ProcessAnswerer process = reinterpret_cast<ProcessAnswerer>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA(nullptr), "KovaUiProcessAnswerer")));
    return process ? process() : nullptr;
}

bool UiIsHeadless()
{
    const char* v = std::getenv("KOVA_HEADLESS_UI");
    // Unset, empty or beginning with "0" means off; "1" means on.
    return v && *v && *v != '0';
}

int UiCancelAnswer(UINT type)
{
    // The mask drops the icon and default-button bits: MB_YESNO | MB_ICONQUESTION is 0x24 and
    // becomes 4, MB_YESNO. Types without a Cancel button get the button that refuses or stops.
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

int UiMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        return a->OnMessageBox(owner, text, caption, type);
    if (UiIsHeadless()) {
        std::string answer;
        // A scripted number is returned as the button id, so "box 6" answers IDYES.
        if (!UiScriptedAnswer("box", "message box", text, answer))
            return UiCancelAnswer(type);
        // "show": the real box, for a journey that looks at it and answers it.
        if (answer != "show")
            return std::atoi(answer.c_str());
    }
    return MessageBoxA(owner, text, caption, type);
}

INT_PTR UiDialogBoxParam(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        return a->OnDialog(instance, templateName, parent, proc, param);
    if (UiIsHeadless()) {
        char id[32];
        // templateName may be a small integer instead of a pointer, and reading that as text would
        // crash. The decimal form stands in for it in the log; a named template is logged by its
        // name.
        std::snprintf(id, sizeof(id), "%u", (unsigned)(UINT_PTR)templateName);
        std::string answer;
        if (!UiScriptedAnswer("dialog", "dialog", IS_INTRESOURCE(templateName) ? id : templateName, answer))
            return IDCANCEL;
        // "show": the real dialog, for a journey that types into it.
        if (answer != "show")
            return (INT_PTR)std::atoi(answer.c_str());
    }
    return DialogBoxParamA(instance, templateName, parent, proc, param);
}

int UiTrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        return a->OnPopupMenu(menu, flags, x, y, owner);
    if (UiIsHeadless()) {
        std::string answer;
        if (!UiScriptedAnswer("menu", "popup menu", MenuItems(menu).c_str(), answer))
            return 0;
        int id = 0;
        // An answer of digits alone is returned as the command id without looking it up in the
        // menu. Other text is searched for, and text that matches no enabled item gives 0, as if
        // the menu had been dismissed.
        return answer.find_first_not_of("0123456789") == std::string::npos ? std::atoi(answer.c_str())
               : MenuItemByText(menu, answer, &id)                     ? id
                                                                        : 0;
    }
    return (int)TrackPopupMenu(menu, flags | TPM_RETURNCMD, x, y, 0, owner, nullptr);
}

int UiTrackPopupMenuAtCursor(HMENU menu, UINT flags, HWND owner)
{
    POINT pt{};
    GetCursorPos(&pt);
    if (owner)
        SetForegroundWindow(owner);
    return UiTrackPopupMenu(menu, flags, pt.x, pt.y, owner);
}

bool UiShellOpen(HWND owner, const char* target)
{
    if (IUiAnswerer* a = CurrentAnswerer()) {
        // A negative answer goes on to the headless test and perhaps the shell; 0 and above settle
        // the result here.
        int answer = a->OnShellOpen(target);
        if (answer >= 0)
            return answer > 0;
    }
    // A headless run opens nothing outside the program.
    if (UiIsHeadless())
        return false;
    HINSTANCE result = ShellExecuteA(owner, nullptr, target, nullptr, nullptr, SW_SHOWMAXIMIZED);
    // ShellExecuteA reports success by a value above 32; the handle type is only historical and is
    // no real module.
    return (INT_PTR)result > 32;
}

static bool FileDialog(OPENFILENAMEA* ofn, bool save)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        return a->OnFileDialog(ofn, save);
    if (UiIsHeadless()) {
        std::string answer;
        // The buffer is tested first, so a call without one uses up no script line. The answer
        // must leave room for its terminator: with nMaxFile 260, at most 259 characters fit.
        if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0 ||
            !UiScriptedAnswer(save ? "save" : "open", save ? "save dialog" : "open dialog", ofn ? ofn->lpstrTitle : nullptr,
                            answer) ||
            answer.size() >= ofn->nMaxFile)
            return false;
        std::memcpy(ofn->lpstrFile, answer.c_str(), answer.size() + 1);
        size_t name = answer.find_last_of("\\/");
        // Sets the offsets the real dialog would set, for callers that split the path by them.
        // "C:\a\b.wav" has its last separator at 4 and its dot at 6, giving 5 and 7. A dot before
        // the last separator belongs to a folder and gives extension 0.
        ofn->nFileOffset = (WORD)(name == std::string::npos ? 0 : name + 1);
        size_t dot = answer.find_last_of('.');
        ofn->nFileExtension = (WORD)(dot == std::string::npos || (name != std::string::npos && dot < name) ? 0 : dot + 1);
        return true;
    }
    return save ? GetSaveFileNameA(ofn) != FALSE : GetOpenFileNameA(ofn) != FALSE;
}

bool UiGetOpenFileName(OPENFILENAMEA* ofn)
{
    return FileDialog(ofn, false);
}

bool UiGetSaveFileName(OPENFILENAMEA* ofn)
{
    return FileDialog(ofn, true);
}
