/*
 * Turns mouse and modifier activity over a scrolled piano keyboard into press and release
 * callbacks. The mouse handlers resolve a point with KeyAt, then change heldKeys through Play and
 * the release helpers, which call onKey with 0 for a press and 1 for a release. hoverKey is the
 * key the current press carries, or -1, and links the down, move and up handlers. Keys from
 * sharedKeys are merged for display alone, so nothing here releases them.
 */
#include "host/controls/KeyboardExCtrl.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/InfoCtrl.h"
#include "host/engine/HeldKeys.h"
#include "host/engine/TextUtil.h"

#include <algorithm>

CKeyboardExCtrl::CKeyboardExCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                                 bool skinSet)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
    SkinCreate(buffer, backDC, width, height);
    SkinLoad(normal, skinSet ? 313 : 285);
    SkinLoad(pressedSkin, skinSet ? 315 : 284);
    SkinLoad(dimmed, skinSet ? 314 : 286);
    SkinLoad(pressedDimmed, skinSet ? 316 : 287);
}

CKeyboardExCtrl::~CKeyboardExCtrl()
{
    SkinFree(buffer);
    SkinFree(normal);
    SkinFree(pressedSkin);
    SkinFree(dimmed);
    SkinFree(pressedDimmed);
}

// Semitones above 4 move up by one to skip the missing black key, so odd means black: 6 becomes 7,
// 5 becomes 6. The second modulo folds negative keys too, -1 to 11.
bool CKeyboardExCtrl::IsBlack(int key)
{
    int s = ((key % 12) + 12) % 12;
    int k = s > 4 ? s + 1 : s;
    return (k & 1) != 0;
}

int CKeyboardExCtrl::WhiteIndex(int key)
{
    int s = ((key % 12) + 12) % 12;
    int k = s > 4 ? s + 1 : s;
    return k / 2;
}

// Seven white keys of 20 pixels make an octave of 140. Key 61 gives 20 * (7 * 5 + 0) + 13 = 713.
int CKeyboardExCtrl::KeyX(int key)
{
    int x = 20 * (7 * (key / 12) + WhiteIndex(key));
    return IsBlack(key) ? x + 13 : x;
}

int CKeyboardExCtrl::RangeX(int key)
{
    int x = 20 * (7 * (key / 12) + WhiteIndex(key));
    return IsBlack(key) ? x + 14 : x;
}

int CKeyboardExCtrl::KeyAt(int x, int y) const
{
    int px = x - absX + scrollX;
    int wi = px / 20;
    int o = wi / 7;
    int r = px - 140 * o;
    // Below the black keys only white ones count: white index 3 doubles to 6 and drops to 5.
    if (y - absY >= BlackDepth()) {
        int k = 2 * (wi - 7 * o);
        if (k > 4)
            --k;
        return 12 * o + k;
    }
    // Right edges, within the octave, of its first 11 keys; anything past 128 is the twelfth.
    static const int limits[11] = {14, 28, 34, 48, 60, 74, 88, 94, 108, 114, 128};
    int s = 11;
    for (int i = 0; i < 11; ++i)
        if (r < limits[i]) {
            s = i;
            break;
        }
    return 12 * o + s;
}

bool CKeyboardExCtrl::Held(int key) const
{
    return std::find(heldKeys.begin(), heldKeys.end(), key) != heldKeys.end();
}

std::vector<int> CKeyboardExCtrl::ShownKeys() const
{
    std::vector<int> keys = heldKeys;
    if (sharedKeys) {
        std::int32_t shared[CHeldKeys::kCapacity];
        std::int32_t n = sharedKeys->Snapshot(shared, CHeldKeys::kCapacity);
        for (std::int32_t i = 0; i < n; ++i)
            if (std::find(keys.begin(), keys.end(), shared[i]) == keys.end())
                keys.push_back(shared[i]);
    }
    return keys;
}

// Adds without looking for duplicates, so a key can be listed twice, and each entry is owed its
// own release callback.
void CKeyboardExCtrl::Play(int key)
{
    heldKeys.push_back(key);
    if (onKey)
        onKey(this, key, 0);
}

void CKeyboardExCtrl::ReleaseFirst(int key)
{
    auto it = std::find(heldKeys.begin(), heldKeys.end(), key);
    if (it == heldKeys.end())
        return;
    heldKeys.erase(it);
    if (onKey)
        onKey(this, key, 1);
}

void CKeyboardExCtrl::ReleaseAll(int key)
{
    while (Held(key))
        ReleaseFirst(key);
}

void CKeyboardExCtrl::ReleaseEvery()
{
    // The list is emptied before the callbacks run, so a callback that reads or changes heldKeys
    // cannot disturb this loop.
    std::vector<int> keys;
    keys.swap(heldKeys);
    if (onKey)
        for (int k : keys)
            onKey(this, k, 1);
}

void CKeyboardExCtrl::OnMouseDown(int x, int y, std::uint8_t button)
{
    ControlSetCursor(ControlCursor::Hand);
    int key = KeyAt(x, y);
    if (key < 0 || key > 127)
        return;
    // Clearing comes before the button is handled, so a right press on a latched key then plays it
    // again instead of releasing it.
    if (shiftDown || ctrlDown)
        ReleaseEvery();
    if (button == 0) {
        Play(key);
        hoverKey = key;
    } else if (button == 1) {
        if (Held(key)) {
            ReleaseFirst(key);
            hoverKey = -1;
        } else {
            Play(key);
            hoverKey = key;
        }
    }
    Redraw(true);
}

void CKeyboardExCtrl::OnMouseMove(int x, int y)
{
    ControlSetCursor(ControlCursor::Hand);
    int key = KeyAt(x, y);
    if (notePanel) {
        char name[16] = "";
        FormatNoteName(key, name);
        notePanel->Clear(0);
        notePanel->AddLine(name);
        notePanel->Refresh();
    }
    // Glissando needs a press in progress; with hoverKey at -1, moving over latched keys plays
    // nothing.
    if (!heldKeys.empty() && hoverKey >= 0 && key != hoverKey && key >= 0 && key <= 127) {
        ReleaseAll(hoverKey);
        Play(key);
        hoverKey = key;
        Redraw(true);
    }
}

void CKeyboardExCtrl::OnMouseUp(int x, int y, std::uint8_t button)
{
    int key = KeyAt(x, y);
    if (key < 0 || key > 127) {
        // Released past either end: the key the press plays must not keep sounding.
        if (button == 0 && hoverKey >= 0) {
            ReleaseAll(hoverKey);
            hoverKey = -1;
            Redraw(true);
        }
        return;
    }
    // A right release leaves the key in heldKeys, which is what latches it.
    if (button == 0)
        ReleaseAll(key);
    hoverKey = -1;
    Redraw(true);
}

void CKeyboardExCtrl::OnKeyDown(int vk)
{
    if (vk == 17)
        ctrlDown = 1;
    else if (vk == 16)
        shiftDown = 1;
}

void CKeyboardExCtrl::OnKeyUp(int vk)
{
    if (vk == 17) {
        ctrlDown = 0;
    } else if (vk == 16) {
        shiftDown = 0;
    } else if (vk == 65) {
        if (!ctrlDown)
            ReleaseFirst(48);
        if (shiftDown)
            ReleaseEvery();
        hoverKey = -1;
        Redraw(true);
    }
}
