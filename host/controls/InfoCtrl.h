// The text panel of the main and tool windows: hover help, readouts and messages, as plain lines
// or as string-table ids shown in the display language, laid out side by side in columns.
#pragma once

#include "host/controls/Control.h"

#include <string>
#include <vector>

class CInfoCtrl : public CControl {
  public:
    CInfoCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, int fontHeight,
              int fontWeight);
    ~CInfoCtrl() override;

    void Draw() override;
    void OnSize(int cx, int cy) override;

    void Clear(int columnWidthLimit);
    void AddLine(const char* text);
    void AddStringId(int id);
    void SetSideText(const char* text);

    // Width of each of n columns over a text area of areaWidth pixels (8 pixels between them).
    static int ColumnWidth(int areaWidth, int n, int limit);

    HFONT font = nullptr;
    std::vector<std::string> lines;
    std::vector<int> stringIds;
    int columnWidthLimit = -1;
    char sideText[100] = {};
    COLORREF textColour = kNoColour;
};
