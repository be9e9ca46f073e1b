// The control base: tree, values, dispatch, special clicks, hover help and value entry.
#include "host/controls/Control.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/null/NullPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each handler appends a short word to log, so a test can read from the end which handler ran last
// and with what arguments. Handlers that a test does not expect leave a trace too, which is what
// the checks for an empty log rely on.
struct Probe : CControl {
    // Without v the control has no bound value, which suits the tests that look only at placement
    // and dispatch.
    Probe(int x, int y, int w, int h, float* v = nullptr) : CControl(nullptr, nullptr, nullptr, x, y, w, h, v)
    {
    }
    void OnMouseDown(int, int, std::uint8_t button) override
    {
        log.push_back("down" + std::to_string(button));
    }
    void OnMouseUp(int, int, std::uint8_t) override { log.push_back("up"); }
    void OnDoubleClick(int, int) override { log.push_back("double"); }
    void OnMouseWheel(int, int, int) override { log.push_back("wheel"); }
    void OnMouseMove(int, int) override { log.push_back("move"); }
    void OnMouseLeave() override { log.push_back("leave"); }
    void OnMove() override { log.push_back("placed"); }
    void OnSize(int cx, int cy) override
    {
        log.push_back("size" + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void OnKeyDown(int vk) override { log.push_back("key" + std::to_string(vk)); }
    void OnShow(bool shown) override { log.push_back(shown ? "shown" : "hidden"); }
    std::vector<std::string> log;
};

struct ControlBase : ::testing::Test {
    void SetUp() override
    {
        ResetNullPlatform();
        // The hooks are global, so they are reset before and after each test. Otherwise a pointer
        // to a test's local panel or control would outlive it and reach the next test.
        GetControlHooks() = ControlHooks();
        changes = 0;
    }
    void TearDown() override { GetControlHooks() = ControlHooks(); }
    static void Count(CControl*) { ++changes; }
    static int changes;
};
int ControlBase::changes = 0;

TEST_F(ControlBase, PlacesChildrenRelativeToTheirParentAndOwnsThem)
{
    auto parent = std::make_unique<Probe>(10, 20, 100, 50);
    Probe* child = new Probe(5, 6, 10, 10);
    Probe* grandchild = new Probe(1, 2, 3, 3);
    child->AddChild(grandchild);
    parent->AddChild(child);
    // Each level adds its own offset to the absolute position of its parent: x is 100 + 10 = 110,
    // then 110 + 5 = 115, then 115 + 1 = 116; y is 220, 226 and 228. The child's rectangle then
    // ends at 115 + 10 = 125 and 226 + 10 = 236.
    parent->Move(100, 200);
    EXPECT_EQ(parent->absX, 110);
    EXPECT_EQ(parent->absY, 220);
    EXPECT_EQ(child->absX, 115);
    EXPECT_EQ(grandchild->absX, 116);
    EXPECT_EQ(grandchild->absY, 228);
    EXPECT_EQ(grandchild->log.back(), "placed");
    ControlRect r = child->GetRect();
    EXPECT_EQ(r.right, 125);
    EXPECT_EQ(r.bottom, 236);
    // The size travels down the tree unscaled: the grandchild hears the same 640x480 that the
    // parent was given.
    parent->Resize(640, 480);
    EXPECT_EQ(grandchild->log.back(), "size640x480");
    parent->SetVisible(false);
    EXPECT_EQ(parent->log.back(), "hidden");
    EXPECT_EQ(parent->visible, 0);
    // The parent's destructor deletes both (the sanitizer would report a leak otherwise).
}

TEST_F(ControlBase, UpdateClampsMinimumFirstAndNotifiesEvenWithoutAChange)
{
    // In the last row 0 is first raised to the minimum 5 and then lowered to the maximum 2.
    // Clamping in the other order would give 5.
    struct Case {
        float min, max, in, out;
    } cases[] = {
        {0.0f, 1.0f, -0.5f, 0.0f},       {0.0f, 1.0f, 1.5f, 1.0f}, {0.0f, 1.0f, 0.25f, 0.25f},
        {10.0f, 240.0f, 300.0f, 240.0f}, {5.0f, 2.0f, 0.0f, 2.0f}, // minimum above maximum: the maximum wins
    };
    for (const Case& c : cases) {
        float v = c.in;
        Probe p(0, 0, 10, 10, &v);
        p.minValue = c.min;
        p.maxValue = c.max;
        p.onChange = Count;
        changes = 0;
        // The first argument asks for the change callback, the second for a redraw. The callback
        // runs even for 0.25, which is already in range and stays as it is.
        p.Update(true, true);
        EXPECT_EQ(v, c.out) << c.in;
        EXPECT_EQ(changes, 1);
        p.Update(false, false);
        EXPECT_EQ(changes, 1);
    }
    Probe unbound(0, 0, 10, 10);
    unbound.SetValue(true, true, 3.0f); // no bound value: nothing stored, nothing breaks
}

// A change callback that writes the value's text sees it drawn in the same update; a callback
// that deletes its own control ends the update without touching it again.
TEST_F(ControlBase, TextWrittenByTheChangeCallbackIsDrawnInTheSameUpdate)
{
    // Copies valueText at every Draw, so the test sees the text as it stood at the moment of
    // drawing and not just its final state.
    struct Readout : CControl {
        explicit Readout(float* v) : CControl(nullptr, nullptr, nullptr, 0, 0, 10, 10, v) {}
        void Draw() override { drawn.push_back(valueText); }
        std::vector<std::string> drawn;
    };
    float v = 0.5f;
    Readout r(&v);
    r.onChange = [](CControl* c) { std::snprintf(c->valueText, sizeof c->valueText, "%.2f", (double)*c->value); };
    for (float x : {0.25f, 0.75f}) {
        r.SetValue(true, true, x);
        ASSERT_FALSE(r.drawn.empty());
        // Only the last drawing is compared, which leaves open how often a change of text makes
        // the control draw.
        EXPECT_EQ(r.drawn.back(), x == 0.25f ? "0.25" : "0.75");
    }
    // The same text again, or no redraw asked: drawn once or not at all.
    r.drawn.clear();
    // Value and text are both at 0.75 already, so the callback writes the same text and exactly
    // one drawing is expected.
    r.SetValue(true, true, 0.75f);
    EXPECT_EQ(r.drawn.size(), 1u);
    // With the redraw off the callback still runs and writes 0.50, but the count of drawings stays
    // at 1.
    r.SetValue(true, false, 0.5f);
    EXPECT_EQ(r.drawn.size(), 1u);
    EXPECT_STREQ(r.valueText, "0.50");

    // Allocated with new because the callback deletes it. The text is changed before the delete,
    // so an update that compared or drew the new text afterwards would touch freed memory.
    auto* doomed = new Readout(&v);
    doomed->onChange = [](CControl* c) {
        std::snprintf(c->valueText, sizeof c->valueText, "gone");
        delete c;
    };
    doomed->Update(true, true); // the sanitizer reports any use after the delete
}

TEST_F(ControlBase, HitsIncludeTheRightAndBottomEdgeLines)
{
    Probe p(10, 10, 20, 20);
    // Move works out the absolute position from the control's own 10,10. Both edges count, so hits
    // run from 10 to 10 + 20 = 30 and 31 is the first miss.
    p.Move(0, 0);
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {{10, 10, true},  {30, 30, true}, {31, 30, false},
                 {30, 31, false}, {9, 15, false}, {20, 20, true}};
    for (const Case& c : cases)
        EXPECT_EQ(p.DispatchMouseDown(c.x, c.y, 0) != nullptr, c.hit) << c.x << "," << c.y;
    p.SetVisible(false);
    EXPECT_EQ(p.DispatchMouseDown(20, 20, 0), nullptr);
    EXPECT_EQ(p.DispatchMouseMove(20, 20, true), nullptr);
}

TEST_F(ControlBase, TheChildAddedFirstTakesPressMoveAndWheelAndTheDirectChildIsReturned)
{
    Probe parent(0, 0, 100, 100);
    // Once placed, first covers 10 to 40 and second 20 to 50, so 25,25 lies in both and only the
    // order of adding decides. The point 12,12 lies in deep, 45,45 in second alone, and 80,80 in
    // no child, which leaves the parent itself.
    Probe* first = new Probe(10, 10, 30, 30);
    Probe* second = new Probe(20, 20, 30, 30);
    Probe* deep = new Probe(0, 0, 5, 5);
    first->AddChild(deep);
    parent.AddChild(first);
    parent.AddChild(second);
    parent.Move(0, 0);
    // Placing the tree has logged "placed" here, which must go before the log can prove that no
    // press arrived.
    second->log.clear();
    EXPECT_EQ(parent.DispatchMouseDown(25, 25, 0), first);
    EXPECT_EQ(first->log.back(), "down0");
    EXPECT_TRUE(second->log.empty());
    EXPECT_EQ(parent.DispatchMouseMove(25, 25, false), first);
    EXPECT_EQ(parent.DispatchMouseWheel(25, 25, 120), first);
    EXPECT_EQ(parent.DispatchMouseDown(12, 12, 0), first); // deep took it; the direct child is returned
    EXPECT_EQ(deep->log.back(), "down0");
    EXPECT_EQ(parent.DispatchMouseDown(45, 45, 0), second);
    EXPECT_EQ(parent.DispatchMouseDown(80, 80, 0), &parent);
    EXPECT_EQ(parent.DispatchDoubleClick(45, 45), second);
    EXPECT_EQ(second->log.back(), "double");
}

TEST_F(ControlBase, ReleaseReachesOnlyPressedControlsWithoutHitTest)
{
    Probe parent(0, 0, 100, 100);
    Probe* a = new Probe(0, 0, 10, 10);
    Probe* b = new Probe(50, 50, 10, 10);
    parent.AddChild(a);
    parent.AddChild(b);
    parent.Move(0, 0);
    b->log.clear();
    parent.DispatchMouseDown(5, 5, 0);
    EXPECT_EQ(a->pressed, 1);
    // The point lies outside all three controls. The release goes by the pressed flag, so a drag
    // that ends elsewhere still ends for the control where it began.
    parent.DispatchMouseUp(500, 500, 0);
    EXPECT_EQ(a->pressed, 0);
    EXPECT_EQ(a->log.back(), "up");
    EXPECT_TRUE(b->log.empty());
}

// The hook lambdas capture nothing, so they report the control they were given through these
// globals.
CControl* g_menuControl = nullptr;
CControl* g_entryControl = nullptr;

TEST_F(ControlBase, SpecialClicksTryCallbackThenMenuThenValueEntryThenFallThrough)
{
    GetControlHooks().setContextMenuControl = [](CControl* c) { g_menuControl = c; };
    GetControlHooks().setValueEntryTarget = [](CControl* c, int, int) { g_entryControl = c; };
    float v = 0.5f;
    int entries = 0;
    // Stands in for the user: it supplies the text 0.75 and returns true to accept it. The counter
    // tells how many times the entry was opened.
    GetNullPlatform().valueEntry = [&](CControl*, std::string& text) {
        ++entries;
        text = "0.75";
        return true;
    };
    {
        Probe p(0, 0, 10, 10, &v);
        p.Move(0, 0);
        // No callback, menu or entry: a right press is an ordinary press with button 1.
        EXPECT_EQ(p.DispatchMouseDown(5, 5, 1), &p);
        EXPECT_EQ(p.log.back(), "down1");
        EXPECT_EQ(p.pressed, 1);
    }
    {
        Probe p(0, 0, 10, 10, &v);
        p.Move(0, 0);
        // Title and menu are both set before the callback is tried, so each later step shows which
        // one wins. Clearing onSpecialClick uncovers the menu, and a menuId of -1 then uncovers
        // the value entry.
        p.entryTitle = "LEVEL";
        p.menuId = 205;
        p.log.clear();
        int specials = 0;
        // The callback captures nothing, so it reaches the local counter through a static pointer,
        // which is set again on each run.
        static int* counter = nullptr;
        counter = &specials;
        p.onSpecialClick = [](CControl*) { ++*counter; };
        EXPECT_EQ(p.DispatchMouseDown(5, 5, 1), &p);
        EXPECT_EQ(specials, 1);
        EXPECT_EQ(GetNullPlatform().menus, 0);
        EXPECT_TRUE(p.log.empty());
        p.onSpecialClick = nullptr;
        p.DispatchMouseDown(5, 5, 1);
        EXPECT_EQ(GetNullPlatform().menus, 1);
        EXPECT_EQ(g_menuControl, &p);
        EXPECT_EQ(entries, 0);
        p.menuId = -1;
        p.DispatchMouseDown(5, 5, 1);
        EXPECT_EQ(entries, 1);
        EXPECT_FLOAT_EQ(v, 0.75f);
        EXPECT_EQ(g_entryControl, &p);
        // A special click is used up by its action: the control is not left pressed and waits for
        // no release.
        EXPECT_EQ(p.pressed, 0);
        // A left press on a control with editButton 1 is special too; specialAlways makes every press
        // special.
        p.editButton = 1;
        p.DispatchMouseDown(5, 5, 0);
        EXPECT_EQ(entries, 2);
        // Set back to 0 so that only specialAlways can explain the next entry.
        p.editButton = 0;
        p.specialAlways = 1;
        p.DispatchMouseDown(5, 5, 0);
        EXPECT_EQ(entries, 3);
        EXPECT_TRUE(p.log.empty());
        // A double click runs the entry, then OnDoubleClick.
        p.DispatchDoubleClick(5, 5);
        EXPECT_EQ(entries, 4);
        EXPECT_EQ(p.log.back(), "double");
    }
}

TEST_F(ControlBase, ValueEntryTextThatIsNoFiniteNumberChangesNothing)
{
    // Accepted numbers are clamped to 10..240, so -6.5 and .5e1, which is 5, both end at 10. Text
    // after a number is ignored, as in "99.5 bpm". 1e39 is finite as a double but too large for a
    // float, and "0x20" is refused as a whole: reading just its leading 0 would have given 10.
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"120", 120.0f}, {"  -6.5", 10.0f}, {"300", 240.0f}, {"99.5 bpm", 99.5f}, {"abc", 100.0f},
        {"", 100.0f},    {"inf", 100.0f},   {"nan", 100.0f}, {"1e39", 100.0f},    {"0x20", 100.0f},
        {"-", 100.0f},   {".5e1", 10.0f},   {"1e2", 100.0f}, {"+150", 150.0f},
    };
    for (const Case& c : cases) {
        float v = 100.0f;
        Probe p(0, 0, 10, 10, &v);
        p.minValue = 10.0f;
        p.maxValue = 240.0f;
        p.onChange = Count;
        changes = 0;
        ApplyValueEntryText(&p, c.text);
        EXPECT_EQ(v, c.expected) << '"' << c.text << '"';
        // An accepted number notifies once even if it equals the old value, as 1e2 does with 100.
        // Refused text must not notify at all.
        EXPECT_EQ(changes, v != 100.0f || std::string(c.text) == "1e2" ? 1 : 0) << c.text;
    }
}

TEST_F(ControlBase, EnteredTextGoesToTheTextCallbackInsteadOfTheValue)
{
    float v = 1.0f;
    Probe p(0, 0, 10, 10, &v);
    static std::string got;
    p.onTextEntry = [](CControl*, const char* text) { got = text; };
    // This text is no number, yet it arrives whole: with onTextEntry set, the number rules do not
    // apply.
    ApplyValueEntryText(&p, "Bass line");
    EXPECT_EQ(got, "Bass line");
    EXPECT_EQ(v, 1.0f);
}

TEST_F(ControlBase, HoverHelpFollowsTheLanguageSettingsAndLeavingClearsOnlyAnOwnPanel)
{
    CInfoCtrl mainPanel(nullptr, nullptr, nullptr, 0, 0, 400, 32, 11, 400);
    CInfoCtrl ownPanel(nullptr, nullptr, nullptr, 0, 0, 400, 32, 11, 400);
    GetControlHooks().mainInfoPanel = &mainPanel;
    Probe a(0, 0, 10, 10), b(20, 0, 10, 10);
    a.Move(0, 0);
    b.Move(0, 0);
    // The two controls cover both kinds of help: a has a string id and falls back to the main
    // panel, where it lands in stringIds; b has literal text and a panel of its own, where it
    // lands in lines.
    a.helpId = 141;
    b.helpText = "Drag to pan";
    b.infoPanel = &ownPanel;

    // A -1 leaves the setting absent, which counts as on. Help shows if either language is
    // nonzero, so 2 is on as well, and only two explicit zeros hide it.
    struct Case {
        int english, french;
        bool shown;
    } cases[] = {{-1, -1, true}, {1, 0, true}, {0, 1, true}, {0, 0, false}, {2, 0, true}};
    for (const Case& c : cases) {
        ResetNullPlatform();
        if (c.english >= 0)
            GetNullPlatform().settings["Settings/DisplayInfoMessagesEnglish"] = c.english;
        if (c.french >= 0)
            GetNullPlatform().settings["Settings/DisplayInfoMessagesFrench"] = c.french;
        // Emptied for each case so that the count below comes from this case's move alone.
        mainPanel.Clear(0);
        a.log.clear();
        EXPECT_EQ(a.DispatchMouseMove(5, 5, false), &a);
        EXPECT_EQ(a.log.back(), "move"); // the move arrives either way
        EXPECT_EQ(mainPanel.stringIds.size(), c.shown ? 1u : 0u) << c.english << c.french;
    }
    ResetNullPlatform();
    b.DispatchMouseMove(25, 5, false);
    ASSERT_EQ(ownPanel.lines.size(), 1u);
    EXPECT_EQ(ownPanel.lines[0], "Drag to pan");
    // The last case already left one id in the main panel, so the count of 1 below also shows that
    // hovering again does not pile up a second.
    a.DispatchMouseMove(5, 5, false);
    a.DispatchMouseLeave();
    EXPECT_EQ(mainPanel.stringIds.size(), 1u); // the main panel keeps its text
    b.DispatchMouseLeave();
    EXPECT_TRUE(ownPanel.lines.empty());
    EXPECT_EQ(b.log.back(), "leave");
}

TEST_F(ControlBase, KeysReachEveryControlVisibleOrNotChildrenFirst)
{
    Probe parent(0, 0, 10, 10);
    Probe* child = new Probe(0, 0, 5, 5);
    parent.AddChild(child);
    // Hiding a control stops mouse dispatch to it but not keys. It also logs "hidden", so finding
    // "key65" last proves that the key came afterwards.
    child->SetVisible(false);
    parent.DispatchKeyDown(65);
    EXPECT_EQ(child->log.back(), "key65");
    EXPECT_EQ(parent.log.back(), "key65");
}

TEST(InfoColumns, ColumnsShareTheTextAreaUpToTheLimit)
{
    // The widths fit 8 pixels of gap per column: 394 - 24 = 370, and a third of that is 123 with
    // the remainder dropped; one column gets 394 - 8 = 386. A limit of 0 or below means no limit,
    // while 100 cuts 123 down to 100.
    EXPECT_EQ(CInfoCtrl::ColumnWidth(394, 3, 0), 123);
    EXPECT_EQ(CInfoCtrl::ColumnWidth(394, 3, 100), 100);
    EXPECT_EQ(CInfoCtrl::ColumnWidth(394, 3, -1), 123);
    EXPECT_EQ(CInfoCtrl::ColumnWidth(394, 1, 0), 386);
    EXPECT_EQ(CInfoCtrl::ColumnWidth(10, 3, 0), 0);   // too small for the gaps: nothing shows
    EXPECT_EQ(CInfoCtrl::ColumnWidth(10, 3, 50), 50); // the limit still applies
    // No columns gives 0 instead of a division by zero.
    EXPECT_EQ(CInfoCtrl::ColumnWidth(100, 0, 0), 0);
}

} // namespace
