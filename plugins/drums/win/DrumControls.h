// KovaDrums' step editor: a channel's 64-step grid with its random preview layer, the density
// selector of the random fill, the selector of the sixteen host patterns, the length selector,
// and the channel strip that holds a grid and its fourteen other controls.
#pragma once

#include "plugins/framework/editor/KovaControls.h"

class CKovaPattern : public CKovaControl {
public:
    static constexpr int32_t kSteps = 64;
    CKovaPattern(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaPattern"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    // Every gate 0, every velocity 127; the random layer stays.
    void ResetSteps();

    float gate[kSteps] = {};
    float velocity[kSteps];
    float randomGate[kSteps] = {};
    float randomVelocity[kSteps];
    int32_t playStep = -1;
    int32_t firstStep = 0;
    int32_t visibleSteps = 16;
    int32_t clickedStep = -1;
};

class CKovaPatternRandom : public CKovaControl {
public:
    CKovaPatternRandom(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaPatternRandom"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    // The entry of a stored density (value x 7, at most 6).
    int32_t StoredEntry() const;

    int32_t pressedEntry = -1;
    int32_t lastEntry = -1;
    int32_t densities[7] = {0, 1, 2, 4, 6, 8, 12};
};

class CKovaPatternSelect : public CKovaControl {
public:
    CKovaPatternSelect(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaPatternSelect"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    int32_t dragSource = -1;
    int32_t dragTarget = -1;
    float used[16] = {};
    int32_t selectedPattern = 0;
    int32_t playingPattern = 0;
    bool blinkOn = true;
    int32_t lastGesture = -1; // -1 none, 0 used mark toggled, 1 pattern copied, 2 pattern clicked
};

class CKovaLoopSelect : public CKovaControl {
public:
    CKovaLoopSelect(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaLoopSelect"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    int32_t selectedEntry = 8;
    int32_t playStep = -1;
    int32_t firstEntry = 0;
    int32_t visibleEntries = 16;
};

// One channel strip; its controls are added to the frame (the strip first, so they draw over it).
class CKovaDrum : public CKovaControl {
public:
    CKovaDrum(CFrame* frame, const CRect& size, CControlListener* listener, int32_t tag);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaDrum"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext*, CPoint&, int32_t = -1) override {}
    // Sets the tag mapper of the strip and of its controls.
    void SetTagMapper(const KovaTagMapper* mapper);

    CKovaPattern* pattern = nullptr;
    CKovaPatternRandom* random = nullptr;
    CKovaKnob* vTune = nullptr;
    CKovaKnob* tune = nullptr;
    CKovaKnob* vLevel = nullptr;
    CKovaKnob* level = nullptr;
    CKovaKnob* pan = nullptr;
    CKovaKnob* send1 = nullptr;
    CKovaKnob* send2 = nullptr;
    CKovaPushButton* previous = nullptr;
    CKovaPushButton* select = nullptr;
    CKovaPushButton* next = nullptr;
    CKovaPushButton* solo = nullptr;
    CKovaLabel* label = nullptr;
    CKovaPushButton* mute = nullptr;
};
