// Answers run-time popup menus with the entry of the wanted text, as a user picks it: a greyed
// entry cannot be chosen. Keeps whether each wanted entry was greyed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/win/UiSeam.h"

struct MenuByText : IUiAnswerer {
    std::string want;
    std::vector<bool> wantedGrey;
    int OnMessageBox(HWND, const char*, const char*, UINT) override { return IDOK; }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
    int OnPopupMenu(HMENU menu, UINT, int, int, HWND) override
    {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = "";
            GetMenuStringA(menu, (UINT)i, text, sizeof(text), MF_BYPOSITION);
            if (want != text)
                continue;
            bool grey = (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_GRAYED) != 0;
            wantedGrey.push_back(grey);
            return grey ? 0 : (int)GetMenuItemID(menu, i);
        }
        return 0;
    }
};
