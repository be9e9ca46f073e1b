// Posts to a running KovaStudio's main window as its close box, its menus and a ping do:
//   close_main_window            WM_CLOSE
//   close_main_window command N  the menu command N (WM_COMMAND)
//   close_main_window ping       exit code 0 when the window answers within 10 s, 2 when hung
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    HWND main = FindWindowA("KOVABOX", nullptr);
    if (!main)
        return 1;
    if (argc >= 3 && std::strcmp(argv[1], "command") == 0)
        return PostMessageA(main, WM_COMMAND, (WPARAM)std::atoi(argv[2]), 0) ? 0 : 1;
    if (argc >= 2 && std::strcmp(argv[1], "ping") == 0) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) ? 0 : 2;
    }
    PostMessageA(main, WM_CLOSE, 0, 0);
    return 0;
}
