// The strip's on-screen piano keyboard: a horizontally scrolled view of 128 keys drawn from four
// skins (normal, pressed, dimmed, pressed dimmed). Left press plays until release with glissando,
// right click latches, Shift or Ctrl clears the latched keys first; keys outside the MIDI key
// range are dimmed.
#pragma once

#include "host/controls/Control.h"

#include <vector>

class CHeldKeys;

class CKeyboardExCtrl : public CControl {
  public:
    typedef void (*KeyCallback)(CKeyboardExCtrl* keyboard, int key, int release);

    CKeyboardExCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, bool skinSet);
    ~CKeyboardExCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnKeyDown(int vk) override;
    void OnKeyUp(int vk) override;

    // Geometry of the full keyboard (x = 0 at key 0).
    static bool IsBlack(int key);
    static int WhiteIndex(int key); // 0..6 within the octave
    // Left edge of the key as drawn (a black key 13 pixels into its white key).
    static int KeyX(int key);
    // Where a range mark falls (a black key 14 pixels into its white key).
    static int RangeX(int key);
    int BlackDepth() const { return small ? 36 : 62; }
    int WhiteHeight() const { return small ? 57 : 98; }
    int BlackHeight() const { return small ? 34 : 58; }
    // The key under a window point; may lie outside 0..127.
    int KeyAt(int x, int y) const;
    bool Dimmed(int key) const { return key < rangeLow || key >= rangeHigh; }
    bool Held(int key) const;
    // What is drawn held: the keys pressed here and those the strip's list holds (MIDI input,
    // the render's copy of the presses here).
    std::vector<int> ShownKeys() const;

    HDC bufferDC() const { return buffer.dc; }

    SkinImage buffer;
    SkinImage normal;
    SkinImage pressedSkin;
    SkinImage dimmed;
    SkinImage pressedDimmed;
    CInfoCtrl* notePanel = nullptr;
    std::vector<int> heldKeys;
    std::uint8_t small = 0;
    std::uint8_t ctrlDown = 0;
    std::uint8_t shiftDown = 0;
    int hoverKey = -1;
    int scrollX = 0;
    int rangeLow = 0;
    int rangeHigh = 128;
    KeyCallback onKey = nullptr;
    const CHeldKeys* sharedKeys = nullptr;

  private:
    void Play(int key);
    void ReleaseFirst(int key);
    void ReleaseAll(int key);
    void ReleaseEvery();
};
