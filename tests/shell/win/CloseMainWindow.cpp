// Posts to a running KovaStudio's main window as its close box, its menus and a ping do:
//   close_main_window            WM_CLOSE
//   close_main_window command N  the menu command N (WM_COMMAND)
//   close_main_window ping       exit code 0 when the window answers within 10 s, 2 when hung
//   close_main_window click TITLE X Y  a left click at client X,Y of the visible top-level window
//                                      whose title starts with TITLE
// The exit code is 3 when the window is not there.
//   close_main_window close TITLE      WM_CLOSE to that window, as its close box
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {
constexpr int kNoWindow = 3;

struct Search {
    const char* prefix;
    HWND found;
};

BOOL CALLBACK Match(HWND w, LPARAM p)
{
    Search* s = reinterpret_cast<Search*>(p);
    char title[256] = "";
    GetWindowTextA(w, title, sizeof title);
    if (IsWindowVisible(w) && std::strncmp(title, s->prefix, std::strlen(s->prefix)) == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "click") == 0) {
        Search s{argv[2], nullptr};
        EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
        if (!s.found)
            return kNoWindow;
        LPARAM at = MAKELPARAM(std::atoi(argv[3]), std::atoi(argv[4]));
        PostMessageA(s.found, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(s.found, WM_LBUTTONUP, 0, at);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "close") == 0) {
        Search s{argv[2], nullptr};
        EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
        return s.found && PostMessageA(s.found, WM_CLOSE, 0, 0) ? 0 : kNoWindow;
    }
    HWND main = FindWindowA("KOVABOX", nullptr);
    if (!main)
        return kNoWindow;
    if (argc >= 3 && std::strcmp(argv[1], "command") == 0)
        return PostMessageA(main, WM_COMMAND, (WPARAM)std::atoi(argv[2]), 0) ? 0 : kNoWindow;
    if (argc >= 2 && std::strcmp(argv[1], "ping") == 0) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) ? 0 : 2;
    }
    PostMessageA(main, WM_CLOSE, 0, 0);
    return 0;
}
