// The strip's XY pad: its balls over a background; a left drag moves a ball (0..127 on each axis)
// and notifies on every move, a right click opens the ball window.
#pragma once

#include "host/controls/Control.h"
#include "host/engine/SwapList.h"

class CBall;

class CCreatorCtrl : public CControl {
  public:
    CCreatorCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, int backgroundId);
    ~CCreatorCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;

    static bool Participates(const CBall& ball);
    // Centres an axis whose assignments all have an empty range (or that has none): x or y = 64.
    static void CentreFixedAxes(CBall& ball);
    // Where a ball at (bx, by) is drawn (window coordinates of its top-left corner).
    void BallPlace(float bx, float by, int* left, int* top) const;
    // The first participating ball under the point, -1 none.
    int BallAt(int x, int y) const;
    // The grabbed ball, or null when none or past the list.
    CBall* GrabbedBall() const;
    void OpenBallWindow();

    SkinImage background;
    SkinImage ballSkins[4];
    int ballWidth = 0;
    int ballHeight = 0;
    HFONT font = nullptr;
    int pressX = 0;
    int pressY = 0;
    std::uint8_t dragging = 0;
    float startX = 0.0f;
    float startY = 0.0f;
    CSwapList<CBall>* balls = nullptr;
    int grabbed = -1;

  private:
    void PaintBackground();
    void PaintBall(int index, const CBall& ball);
};
