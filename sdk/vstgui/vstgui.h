// The editor GUI classes the plug-ins draw with: views and controls on a frame window, bitmaps
// loaded from the plug-in's resources, and a drawing context. Window-system handles appear here
// as void*; the drawing itself lives in win/.
//
// Threads: everything runs on the GUI thread, except CControl::setValue, CView::setDirty and
// isDirty, which only store and may be called from any thread. Drawing happens in CFrame::idle
// and in the frame window's paint, both on the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

class CFrame;
class CDrawContext;
class CBitmap;
class CControl;
class AEffGUIEditor;

typedef int32_t CCoord;

// ---------------------------------------------------------------- basic records
struct CColor {
    unsigned char red, green, blue, alpha;
    bool operator==(const CColor& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const CColor& o) const { return !(*this == o); }
};

inline CColor MakeCColor(unsigned char r = 0, unsigned char g = 0, unsigned char b = 0, unsigned char a = 255)
{
    return CColor{r, g, b, a};
}

extern const CColor kTransparentCColor;
extern const CColor kBlackCColor;
extern const CColor kWhiteCColor;
extern const CColor kGreyCColor;
extern const CColor kRedCColor;
extern const CColor kGreenCColor;
extern const CColor kBlueCColor;
extern const CColor kYellowCColor;

struct CPoint {
    CCoord x = 0, y = 0;
    CPoint() = default;
    CPoint(CCoord x, CCoord y) : x(x), y(y) {}
    CPoint& offset(CCoord dx, CCoord dy)
    {
        x += dx;
        y += dy;
        return *this;
    }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
    CCoord left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y)
    {
    }
    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    CCoord getWidth() const { return width(); }
    CCoord getHeight() const { return height(); }
    CRect& offset(CCoord dx, CCoord dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& inset(CCoord dx, CCoord dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };
enum CDrawMode { kCopyMode = 0, kOrMode, kXorMode };
enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CMouseButtons { kLButton = 1, kMButton = 2, kRButton = 4, kShift = 8, kControl = 16, kAlt = 32, kApple = 64 };
enum CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };
enum CCursorType {
    kCursorDefault = 0,
    kCursorWait,
    kCursorHSize,
    kCursorVSize,
    kCursorSizeAll,
    kCursorNESWSize,
    kCursorNWSESize,
    kCursorCopy,
    kCursorNotAllowed,
    kCursorHand
};
// The standard font table: Arial (Symbol for kSymbolFont) at 12, 18, 14, 12, 11, 10, 9 and 13 pixels.
enum CFont {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
    kNumStandardFonts
};

// ---------------------------------------------------------------- reference counting
class CReferenceCounter {
public:
    CReferenceCounter() = default;
    virtual ~CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;

    void remember() { ++nbReference; }
    void forget()
    {
        if (--nbReference == 0)
            delete this;
    }
    int32_t getNbReference() const { return nbReference; }

private:
    int32_t nbReference = 1;
};

// ---------------------------------------------------------------- bitmaps
// A bitmap from the plug-in's resources: a "PNG" resource of that id when there is one, else
// the Windows bitmap of that id. A bitmap that fails to load has size 0 and draws nothing.
class CBitmap : public CReferenceCounter {
public:
    explicit CBitmap(int32_t resourceID);
    CBitmap(CFrame& frame, CCoord width, CCoord height); // an empty bitmap to draw into
    ~CBitmap() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    bool isLoaded() const { return handle != nullptr; }
    int32_t getResourceID() const { return resourceID; }
    void* getHandle() const { return handle; }
    bool hasAlpha() const { return alpha; }

    // Draws the part of the bitmap that starts at offset into rect (clipped to the bitmap).
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    // As draw, but pixels of the transparent colour (red by default) are left out.
    void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
                        unsigned char alphaValue = 128);

    void setTransparentColor(const CColor& color) { transparentColor = color; }
    const CColor& getTransparentColor() const { return transparentColor; }

    // Test hook: how many bitmaps are alive in this module.
    static int32_t liveCount();

private:
    void blit(CDrawContext* context, const CRect& rect, const CPoint& offset, int mode, unsigned char alphaValue);

    int32_t resourceID = 0;
    void* handle = nullptr;
    CCoord width = 0;
    CCoord height = 0;
    bool alpha = false; // premultiplied 32-bit with alpha (from PNG)
    CColor transparentColor{255, 0, 0, 255};
};

// ---------------------------------------------------------------- drawing
class CDrawContext : public CReferenceCounter {
public:
    // systemContext is the device context to draw into, window the window it belongs to.
    CDrawContext(CFrame* frame, void* systemContext, void* window = nullptr);
    ~CDrawContext() override;

    void moveTo(const CPoint& p);
    void lineTo(const CPoint& p);
    void drawLine(const CPoint& from, const CPoint& to);
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& rect); // the whole rectangle in the fill colour
    void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
    void drawPoint(const CPoint& p, const CColor& color);
    void drawString(const char* text, const CRect& rect, bool opaque = false, CHoriTxtAlign align = kCenterText);
    CCoord getStringWidth(const char* text);

    void setFrameColor(const CColor& color);
    const CColor& getFrameColor() const { return frameColor; }
    void setFillColor(const CColor& color);
    const CColor& getFillColor() const { return fillColor; }
    void setFontColor(const CColor& color);
    const CColor& getFontColor() const { return fontColor; }
    void setLineWidth(CCoord width);
    CCoord getLineWidth() const { return lineWidth; }
    void setDrawMode(CDrawMode mode);
    CDrawMode getDrawMode() const { return drawMode; }
    // Lines drawn smooth (anti-aliased) while set; copy mode only.
    void setAntialias(bool value) { antialias = value; }
    bool getAntialias() const { return antialias; }
    // A face of the system by name ("Arial") at a height in pixels.
    void setFont(const char* face, CCoord size, int32_t style = kNormalFace);
    // An entry of the standard font table; size 0 keeps the table's size.
    void setFont(CFont font, CCoord size = 0, int32_t style = kNormalFace);

    void setClipRect(const CRect& rect);
    void resetClipRect();

    // The mouse, as the frame sees it (frame coordinates) during a gesture.
    int32_t getMouseButtons();
    void getMouseLocation(CPoint& where);

    CFrame* getFrame() const { return frame; }
    void* getSystemContext() const { return systemContext; }
    void* getWindow() const { return window; }

protected:
    void attachSystemContext(void* dc); // saves the context's state; releaseObjects restores it
    void selectPen();
    void selectBrush();
    void releaseObjects();

    CFrame* frame = nullptr;
    void* systemContext = nullptr;
    void* window = nullptr;
    CColor frameColor{0, 0, 0, 255};
    CColor fillColor{255, 255, 255, 255};
    CColor fontColor{0, 0, 0, 255};
    CCoord lineWidth = 1;
    CDrawMode drawMode = kCopyMode;
    bool antialias = false;
    char fontFace[32] = {};
    CCoord fontSize = 0;
    int32_t fontStyle = 0;
    CPoint penLocation;
    void* pen = nullptr;
    void* brush = nullptr;
    void* font = nullptr;
    void* originalPen = nullptr;
    void* originalBrush = nullptr;
    void* originalFont = nullptr;
    void* clipRegion = nullptr;
    int savedDc = 0;
    bool penValid = false;
    bool brushValid = false;
};

// A context that draws into a bitmap of its own (or into a given bitmap) and copies the result
// into another context.
class COffscreenContext : public CDrawContext {
public:
    COffscreenContext(CFrame* frame, CCoord width, CCoord height, const CColor& background = kBlackCColor);
    COffscreenContext(CDrawContext* context, CBitmap* bitmap, bool drawInBitmap = false);
    ~COffscreenContext() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    // Copies this context's image, from offset, into destRect of dest. In kXorMode of dest the
    // image is combined by exclusive or.
    void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& offset = CPoint(0, 0));
    void copyTo(CDrawContext* dest, const CRect& destRect, const CPoint& offset = CPoint(0, 0))
    {
        copyFrom(dest, destRect, offset);
    }

private:
    CCoord width = 0;
    CCoord height = 0;
    void* ownBitmap = nullptr;
    void* oldBitmap = nullptr;
    CBitmap* bitmap = nullptr;
};

// ---------------------------------------------------------------- views
class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    virtual void drawBackground(CDrawContext* context); // the background bitmap at the view's place
    virtual void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1);
    virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance);
    virtual bool isTypeOf(const char* name) const { return std::strcmp(name, "CView") == 0; }
    virtual bool hitTest(const CPoint& where, int32_t buttons = -1);

    virtual void setDirty(bool value = true) { dirty.store(value, std::memory_order_release); }
    virtual bool isDirty() const { return dirty.load(std::memory_order_acquire); }
    void redraw() { setDirty(true); }

    virtual void setViewSize(const CRect& rect);
    void getViewSize(CRect& rect) const { rect = size; }
    const CRect& getViewSize() const { return size; }
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }
    void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    const CRect& getMouseableArea() const { return mouseableArea; }

    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }
    void setTransparency(bool value) { transparencyEnabled = value; }
    bool getTransparency() const { return transparencyEnabled; }
    void setMouseEnabled(bool value) { mouseEnabled = value; }
    bool getMouseEnabled() const { return mouseEnabled; }
    virtual void setVisible(bool value);
    bool isVisible() const { return visible; }
    void setWantsFocus(bool value) { wantsFocus = value; }
    bool getWantsFocus() const { return wantsFocus; }

    // Focus: the frame calls these when the view gains or loses the keyboard focus.
    virtual void takeFocus() {}
    virtual void looseFocus() {}

    virtual void attached(CFrame* frame) { parentFrame = frame; }
    virtual void removed() { parentFrame = nullptr; }
    CFrame* getFrame() const { return parentFrame; }

    // Helpers for gestures: runs the frame's idle step (messages, redraw, host idle).
    void doIdleStuff();
    void setCursor(CCursorType type);

protected:
    CRect size;
    CRect mouseableArea;
    CFrame* parentFrame = nullptr;
    CBitmap* background = nullptr;
    bool transparencyEnabled = false;
    bool mouseEnabled = true;
    bool visible = true;
    bool wantsFocus = false;
    std::atomic<bool> dirty{true};
};

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);
    ~CControl() override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CControl") == 0 || CView::isTypeOf(name);
    }

    // Stores the value as given (no clamping). Safe from any thread.
    virtual void setValue(float v) { value.store(v, std::memory_order_release); }
    virtual float getValue() const { return value.load(std::memory_order_acquire); }
    void setMin(float v) { vmin = v; }
    float getMin() const { return vmin; }
    void setMax(float v) { vmax = v; }
    float getMax() const { return vmax; }
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    void setTag(int32_t t) { tag = t; }
    int32_t getTag() const { return tag; }
    void setListener(CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }
    void setWheelInc(float v) { wheelInc = v; }

    // Dirty while the value differs from the value last drawn, or after setDirty(true).
    void setDirty(bool v = true) override;
    bool isDirty() const override;

    // Tells the host, through the frame and the editor, that a gesture on parameter tag begins or ends.
    virtual void beginEdit();
    virtual void endEdit();
    // Clamps the value into [min, max].
    virtual void bounceValue();
    // A control-click resets the value to its default. Returns true when it did.
    virtual bool checkDefaultValue(CDrawContext* context, int32_t buttons);

    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;

protected:
    void notify(CDrawContext* context)
    {
        if (listener)
            listener->valueChanged(context, this);
    }

    CControlListener* listener = nullptr;
    int32_t tag = 0;
    std::atomic<float> value{0.0f};
    std::atomic<float> oldValue{1.0f};
    float vmin = 0.0f;
    float vmax = 1.0f;
    float defaultValue = 0.5f;
    float wheelInc = 0.1f;
};

// ---------------------------------------------------------------- text controls
enum CParamDisplayStyle {
    k3DIn = 1 << 0,
    k3DOut = 1 << 1,
    kNoTextStyle = 1 << 2,
    kNoDrawStyle = 1 << 3,
    kShadowText = 1 << 4,
    kNoFrame = 1 << 5
};

class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CParamDisplay") == 0 || CControl::isTypeOf(name);
    }
    void draw(CDrawContext* context) override;

    void setFont(CFont f) { fontId = f; }
    void setFontSize(CCoord s) { fontSize = s; }
    void setTxtFace(int32_t face) { txtFace = face; }
    void setFontColor(const CColor& c) { fontColor = c; }
    void setBackColor(const CColor& c) { backColor = c; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    void setShadowColor(const CColor& c) { shadowColor = c; }
    void setHoriAlign(CHoriTxtAlign a) { horiAlign = a; }
    void setStyle(int32_t s) { style = s; }
    int32_t getStyle() const { return style; }
    void setTextTransparency(bool v) { textTransparency = v; }
    void setStringConvert(void (*convert)(float value, char* text)) { stringConvert = convert; }

protected:
    void drawText(CDrawContext* context, const char* text);

    CFont fontId = kNormalFontSmall;
    CCoord fontSize = 0;
    int32_t txtFace = kNormalFace;
    CColor fontColor{255, 255, 255, 255};
    CColor backColor{0, 0, 0, 255};
    CColor frameColor{0, 0, 0, 255};
    CColor shadowColor{0, 0, 0, 255};
    CHoriTxtAlign horiAlign = kCenterText;
    int32_t style = 0;
    bool textTransparency = false;
    void (*stringConvert)(float value, char* text) = nullptr;
};

class CTextLabel : public CParamDisplay {
public:
    CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr, int32_t style = 0);
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CTextLabel") == 0 || CParamDisplay::isTypeOf(name);
    }
    void draw(CDrawContext* context) override;
    void setText(const char* text);
    const char* getText() const { return text; }

protected:
    char text[256] = {};
};

// A line of editable text: a click opens an edit field over the control; Enter or leaving it
// commits the text and tells the listener, Escape cancels.
class CTextEdit : public CParamDisplay {
public:
    CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text = nullptr,
              CBitmap* background = nullptr, int32_t style = 0);
    ~CTextEdit() override;
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CTextEdit") == 0 || CParamDisplay::isTypeOf(name);
    }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    void takeFocus() override;
    void looseFocus() override;
    void setText(const char* text);
    void getText(char* out) const; // at most 255 characters and the terminator
    const char* getText() const { return text; }

    // Called by the edit field: commit (true) or cancel (false).
    void endEditing(bool commit);

private:
    char text[256] = {};
    void* editWindow = nullptr;
    void* editFont = nullptr;
    void* editProc = nullptr;
    bool ending = false;
};

// A pop-up list of entries; the value is the index of the chosen entry.
class COptionMenu : public CParamDisplay {
public:
    enum { kMaxEntries = 128, kEntryLength = 64 };
    COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                CBitmap* backgroundPressed = nullptr, int32_t style = 0);
    ~COptionMenu() override;
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "COptionMenu") == 0 || CParamDisplay::isTypeOf(name);
    }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    // Adds an entry at the end ("-" makes a separator). Returns false when the list is full.
    bool addEntry(const char* text, int32_t index = -1);
    int32_t getNbEntries() const { return nbEntries; }
    bool getEntry(int32_t index, char* out) const; // out holds kEntryLength bytes
    void removeAllEntry();
    bool setCurrent(int32_t index);
    int32_t getCurrent() const;
    int32_t getLastResult() const { return lastResult; }

private:
    char entries[kMaxEntries][kEntryLength] = {};
    int32_t nbEntries = 0;
    int32_t lastResult = -1;
    CBitmap* backgroundPressed = nullptr;
};

// ---------------------------------------------------------------- the frame
// The editor's child window in the host's window. It owns the views added to it (the
// reference of whoever created them) and releases them when it is destroyed.
class CFrame : public CView {
public:
    CFrame(const CRect& size, void* parentWindow, AEffGUIEditor* editor);
    ~CFrame() override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CFrame") == 0 || CView::isTypeOf(name);
    }

    bool addView(CView* view);
    bool removeView(CView* view, bool withForget = true);
    void removeAll(bool withForget = true);
    int32_t getNbViews() const { return nbViews; }
    CView* getView(int32_t index) const { return index >= 0 && index < nbViews ? views[index] : nullptr; }
    bool isChild(const CView* view) const;

    void setBackgroundColor(const CColor& color) { backgroundColor = color; }
    const CColor& getBackgroundColor() const { return backgroundColor; }

    void draw(CDrawContext* context) override;
    void drawAll(); // everything into the back buffer, then to the window
    // Redraws when any view is dirty. GUI thread only.
    void idle();
    void doIdleStuff();
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    // The mouse as seen during a gesture (frame coordinates, VSTGUI button bits).
    int32_t getMouseButtons() const { return trackedButtons; }
    void getCurrentLocation(CPoint& where) const { where = trackedLocation; }
    void setCursor(CCursorType type);

    void beginEdit(int32_t tag);
    void endEdit(int32_t tag);

    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }

    AEffGUIEditor* getEditor() const { return editor; }
    // True on the thread that made the frame's window (the only one that draws).
    bool onGuiThread() const;
    void* getSystemWindow() const { return window; }
    void* getParentWindow() const { return parentWindow; }

    // Called by the frame's window procedure.
    intptr_t handleMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

private:
    void ensureBackBuffer();
    void releaseBackBuffer();
    void startGesture(int32_t buttons, const CPoint& where);

    enum { kMaxViews = 512 };
    CView* views[kMaxViews] = {};
    int32_t nbViews = 0;
    CView* focusView = nullptr;
    AEffGUIEditor* editor = nullptr;
    void* parentWindow = nullptr;
    void* window = nullptr;
    void* backDc = nullptr;
    void* backBitmap = nullptr;
    void* backOld = nullptr;
    CColor backgroundColor{48, 48, 48, 255};
    int32_t trackedButtons = 0;
    CPoint trackedLocation;
    bool inGesture = false;
    bool inIdle = false;
    bool classReference = false;
    unsigned long guiThread = 0;
};
