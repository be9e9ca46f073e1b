// The controls of the plug-in editors. Each reports to one listener (the editor) and frames a
// gesture with begin-edit and end-edit through the plug-in's tag map.
#pragma once

#include "plugins/framework/editor/KovaFormat.h"
#include "sdk/vstgui/vstgui.h"

#include <atomic>
#include <cstdint>

// The plug-in's map from a control tag to a VST parameter index (-1: none). Every plug-in
// defines it.
int32_t TagToParameter(int32_t tag);
using KovaTagMap = int32_t (*)(int32_t tag);

// An editor whose tag map depends on its own state (its selected channel): its controls ask it
// instead of the plug-in's plain map.
class KovaTagMapper {
public:
    virtual ~KovaTagMapper() = default;
    virtual int32_t MapTag(int32_t tag) const = 0;
};

class CKovaControl : public CControl {
public:
    CKovaControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);

    bool isTypeOf(const char* name) const override { return CControl::isTypeOf(name); }

    // begin-edit / end-edit under the mapped parameter index; nothing when the tag maps to -1.
    void BeginEditMapped();
    void EndEditMapped();

    KovaTagMap tagMap = nullptr;
    const KovaTagMapper* tagMapper = nullptr; // asked before tagMap when set

protected:
    int32_t MappedTag() const;

    bool isClass(const char* name, const char* own) const
    {
        return std::strcmp(name, own) == 0 || CControl::isTypeOf(name);
    }
};

class CKovaKnob : public CKovaControl {
public:
    CKovaKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
              const char* caption, const CColor& pointerColour);
    ~CKovaKnob() override;
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaKnob"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    KovaFormatter formatter = nullptr;
    float minimum = 0.0f;
    float maximum = 1.0f;
    bool bipolar = false;
    float centre = 0.0f;
    char* caption = nullptr;
    bool vectorDrawn = true;
    CColor valueTextColour{220, 220, 220, 255};
    CColor pointerColour;
    float deadAngle = 0.7853982f;
    float dragAngle = 0.0f;

private:
    bool ownsCaption = false;
};

class CKovaFader : public CKovaControl {
public:
    CKovaFader(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* handle, const CColor& frameColour);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaFader"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    KovaFormatter formatter = nullptr;
    float minimum = 0.0f;
    float maximum = 1.0f;
    bool notch = false;
    float notchValue = 0.0f;
    const char* caption = "Swing";
    CColor frameColour;
    CColor lineColour{128, 128, 128, 255};
    CColor captionColour{128, 128, 128, 255};
};

class CKovaSwitch : public CKovaControl {
public:
    CKovaSwitch(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaSwitch"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    bool pressedLook = false;
    char caption[200] = {};
    CColor captionColour{64, 64, 64, 255};
    int32_t fontSize = 9;
    bool rightClicked = false;
    bool acceptsRightClick = false;
    bool momentary = false;
    bool held = false;
    bool enabled = true;
    bool lit = true;
    bool fourFrameMode = false;
    CColor disabledColour{48, 48, 48, 255};
};

class CKovaPushButton : public CKovaControl {
public:
    CKovaPushButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaPushButton"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    bool pressed = false;
    bool releaseAtOnce = false;
    bool resetOnRelease = false;
    bool delayedPress = false;
    bool trigger = false;
    bool enabled = true;
    CColor disabledColour{48, 48, 48, 255};
};

class CKovaLabel : public CKovaControl {
public:
    CKovaLabel(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaLabel"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    char text[200] = {};
    CColor textColour{255, 0, 255, 255};
    bool highlighted = false;
    bool pressed = false;
};

// A vertical level bar: the upper half of the bitmap is the unlit bar, the lower half the lit one.
class CKovaVu : public CKovaControl {
public:
    CKovaVu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaVu"); }
    void draw(CDrawContext* context) override;

    // Stores the level and marks the meter dirty when it changed.
    void setLevel(float value);
    float getLevel() const { return level.load(std::memory_order_relaxed); }

    bool vertical = true;

private:
    std::atomic<float> level{0.0f};
    float drawnLevel = -1.0f;
};

// N positions stacked from top to bottom; the bitmap's left column shows them unselected, the
// right column selected.
class CKovaSelector : public CKovaControl {
public:
    CKovaSelector(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t positions);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaSelector"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    int32_t positions;
};

// An option menu drawn as one bitmap slice per entry (stacked, each as tall as the control).
class CKovaSwitchMenu : public COptionMenu {
public:
    CKovaSwitchMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CKovaSwitchMenu") == 0 || COptionMenu::isTypeOf(name);
    }
    void draw(CDrawContext* context) override;
};

class CKovaEnvelop;
using KovaEnvelopeFormatter = void (*)(char* text, float value, CKovaEnvelop* graph);
// "Attack: 12ms" and the like for the stage being dragged.
void FormatEnvelopeStage(char* text, float value, CKovaEnvelop* graph);

// An ADSR graph with four draggable handles; the value is the value of the dragged stage.
class CKovaEnvelop : public CKovaControl {
public:
    CKovaEnvelop(const CRect& size, CControlListener* listener, int32_t tag, const CColor& backColour);
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaEnvelop"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    // Sets the four stages (each limited to 0..1) and marks the graph dirty.
    void setStages(float attack, float decay, float sustain, float release);

    KovaEnvelopeFormatter formatter = nullptr;
    CColor backColour;
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    int32_t dragStage = -1;
    int32_t leftMargin = kEnvelopeLeftMargin;
    int32_t bottomMargin = kEnvelopeBottomMargin;
    int32_t handleRadius = kEnvelopeHandleRadius;
    float holdWidth = kEnvelopeHoldWidth;
    float widthUnit;
    float heightUnit;
};

// The maker's web page: the shared setting "Software\\KOVA\\Settings"/"HomePage", else the default.
// Opening it with the shell takes http or https only (a headless run only reports it); true when
// the shell took it.
extern const char kKovaWebAddress[];
const char* KovaWebAddress(char* out, size_t cap);
bool KovaOpenWebPage(const char* address);
