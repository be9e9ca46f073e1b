// The window base's routing of mouse and keys over its controls, and the button guard.
#include "host/shell/ButtonGuard.h"
#include "host/shell/InputRouter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by the fakes and the router so that one list holds the order of calls across different
// controls. Note dereferences it unchecked, so it has to point at a live log before an event is
// routed.
std::vector<std::string>* g_log = nullptr;

// Records each event it receives as "name:event", for example "a:down1", so an expected log shows
// both who was called and in what order.
struct Fake : CControl {
    Fake(const char* n, int x, int y, int w, int h) : CControl(nullptr, nullptr, nullptr, x, y, w, h, nullptr), name(n)
    {
        Move(0, 0);
    }
    void Note(const std::string& what) { g_log->push_back(name + ":" + what); }
    // The button number goes into the entry so a test can tell which press arrived; the release
    // entry carries none.
    void OnMouseDown(int, int, std::uint8_t b) override { Note("down" + std::to_string(b)); }
    void OnMouseUp(int, int, std::uint8_t) override { Note("up"); }
    void OnDoubleClick(int, int) override { Note("double"); }
    void OnMouseWheel(int, int, int) override { Note("wheel"); }
    void OnMouseMove(int, int) override { Note("move"); }
    void OnMouseLeave() override { Note("leave"); }
    void OnKeyDown(int vk) override { Note("key" + std::to_string(vk)); }
    void OnKeyUp(int vk) override { Note("keyup" + std::to_string(vk)); }
    std::string name;
};

// The pressed control is kept in a pointer and stays out of the log, while the wheel hook is
// logged because its place after the controls is what gets checked.
struct Router : CInputRouter {
    void OnTopLevelPress(CControl* top) override { pressedTop = top; }
    void OnMouseWheelHook(int, int, unsigned) override { g_log->push_back("hook:wheel"); }
    CControl* pressedTop = nullptr;
};

struct InputRouting : ::testing::Test {
    void SetUp() override
    {
        g_log = &log;
        a = Add("a", 0, 0, 100, 50);
        b = Add("b", 0, 100, 100, 50);
        // Spans x 50 to 149, so (60, 110) lies in both b and over, while (10, 110) and (20, 120)
        // lie in b alone.
        over = Add("over", 50, 100, 100, 50); // overlaps b
    }
    void TearDown() override { g_log = nullptr; }
    // The fixture owns the control and the router gets a bare pointer. The order of the Add calls
    // is the order in which the wheel and key tests expect the controls to be called.
    Fake* Add(const char* n, int x, int y, int w, int h)
    {
        owned.emplace_back(new Fake(n, x, y, w, h));
        router.children.push_back(owned.back().get());
        return owned.back().get();
    }
    // Hands out the entries and leaves the log empty, so the next expectation covers only what
    // happened since.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    using L = std::vector<std::string>;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Fake>> owned;
    // Declared after owned, so it is destroyed first, while the controls it points to still exist.
    Router router;
    Fake* a = nullptr;
    Fake* b = nullptr;
    Fake* over = nullptr;
};

TEST_F(InputRouting, PressOnNothingLeavesNoCaptureAndTheReleaseGoesNowhere)
{
    router.OnButtonDown(300, 300, 0);
    EXPECT_EQ(router.captureControl, nullptr);
    // This point is over a, yet a gets nothing: a release follows the capture and is not looked up
    // by position.
    router.OnButtonUp(10, 10, 0);
    EXPECT_EQ(Take(), L{});
}

TEST_F(InputRouting, TheControlThatTookThePressGetsTheReleaseWhereverItIs)
{
    router.OnButtonDown(10, 10, 1);
    EXPECT_EQ(router.captureControl, a);
    EXPECT_EQ(router.pressedTop, a);
    router.OnMouseMove(500, 500); // outside: still the captured control
    router.OnButtonUp(20, 120, 1); // over b
    // No entry for b and no leave for a: while the capture lasts, it decides the receiver and the
    // position does not.
    EXPECT_EQ(Take(), (L{"a:down1", "a:move", "a:up"}));
    EXPECT_EQ(router.captureControl, nullptr);
}

TEST_F(InputRouting, AControlThatDoesNotTakeTheMouseHoldsNoCapture)
{
    // The press is still delivered; only the capture is withheld, and with it the release, even at
    // the same point over a.
    a->captureOnPress = 0;
    router.OnButtonDown(10, 10, 0);
    EXPECT_EQ(router.captureControl, nullptr);
    router.OnButtonUp(10, 10, 0);
    EXPECT_EQ(Take(), L{"a:down0"});
}

TEST_F(InputRouting, MovesAtTheSamePointAreDroppedAndLeavingSendsOneLeave)
{
    router.OnMouseMove(10, 10);
    router.OnMouseMove(10, 10);
    EXPECT_EQ(router.hoverControl, a);
    router.OnMouseMove(20, 10);
    router.OnMouseMove(300, 300); // background
    EXPECT_EQ(router.hoverControl, nullptr);
    router.OnMouseMove(10, 110); // onto b
    // Three moves over a give two entries, because the second repeats the point (10, 10). The
    // later step onto b sends no second leave, as the background move had already emptied the
    // hover.
    EXPECT_EQ(Take(), (L{"a:move", "a:move", "a:leave", "b:move"}));
    EXPECT_EQ(router.hoverControl, b);
}

TEST_F(InputRouting, AHiddenCapturedControlStopsGettingMovesAndIsLeft)
{
    router.OnButtonDown(10, 10, 0);
    router.OnMouseMove(400, 10);
    EXPECT_EQ(router.hoverControl, a);
    a->SetVisible(false);
    // The x differs by one on purpose: a move to the same point is dropped, and then the hidden
    // control would not be noticed.
    router.OnMouseMove(401, 10);
    EXPECT_EQ(Take(), (L{"a:down0", "a:move", "a:leave"}));
    EXPECT_EQ(router.hoverControl, nullptr);
}

TEST_F(InputRouting, TheWheelReachesEveryControlUnderThePointThenTheHook)
{
    // The point lies in the overlap, so b and over both get the wheel, in the order they were
    // added.
    router.OnMouseWheel(60, 110, 0xFF880000u);
    EXPECT_EQ(Take(), (L{"b:wheel", "over:wheel", "hook:wheel"}));
}

TEST_F(InputRouting, KeysReachEveryControlVisibleOrNot)
{
    // Hiding takes a control out of the mouse moves but not out of the keys, so b must still
    // appear in both rounds.
    b->SetVisible(false);
    router.OnKeyDown(32);
    router.OnKeyUp(36);
    EXPECT_EQ(Take(), (L{"a:key32", "b:key32", "over:key32", "a:keyup36", "b:keyup36", "over:keyup36"}));
}

TEST_F(InputRouting, ADoubleClickDropsTheCaptureAndGoesToTheFirstControlHit)
{
    router.OnButtonDown(10, 10, 0);
    // The point hits b and over, but unlike the wheel a double click stops at the first one. The
    // captured control a loses the capture without an "up".
    router.OnDoubleClick(60, 110);
    EXPECT_EQ(router.captureControl, nullptr);
    EXPECT_EQ(Take(), (L{"a:down0", "b:double"}));
}

TEST_F(InputRouting, ForgottenControlsAreNeverCalledAgain)
{
    // The song was cleared while the mouse rested on a strip and held it.
    router.OnMouseMove(10, 10);
    router.OnButtonDown(10, 10, 0);
    // Throws away the entries of the move and the press, so the last check sees only calls made
    // after the forgetting.
    Take();
    // The control itself stays alive here, so a call through a stale pointer would show up as a
    // log entry.
    router.ForgetControls();
    EXPECT_EQ(router.hoverControl, nullptr);
    EXPECT_EQ(router.captureControl, nullptr);
    router.OnMouseMove(300, 300); // would send a leave to a stale hover control
    EXPECT_FALSE(router.ReleaseCapture(300, 300, 0));
    router.OnButtonUp(300, 300, 0);
    EXPECT_EQ(Take(), L{});
}

TEST_F(InputRouting, APressAfterForgettingGetsItsReleaseAgain)
{
    // The piano roll's controls were forgotten when the song was cleared; a scroll bar pressed
    // afterwards must still get its release (it lets the window's mouse capture go then).
    router.ForgetControls();
    // Forgetting empties hover and capture but leaves the list of children, so this press still
    // finds a.
    router.OnButtonDown(10, 10, 0);
    router.OnButtonUp(10, 10, 0);
    EXPECT_EQ(Take(), (L{"a:down0", "a:up"}));
    router.OnButtonDown(10, 10, 1);
    // True reports that a capture was held; in the test above the same call returns false with
    // nothing captured.
    EXPECT_TRUE(router.ReleaseCapture(0, 0, 1));
    EXPECT_EQ(Take(), (L{"a:down1", "a:up"}));
}

TEST_F(InputRouting, TheCrossWindowReleaseRespectsDropCapture)
{
    router.OnButtonDown(10, 10, 0);
    Take();
    // With the flag set the capture is still given up and the call still returns true, but the
    // control hears no "up". The second half repeats the steps with the flag off to show the
    // difference.
    router.dropCapture = true;
    EXPECT_TRUE(router.ReleaseCapture(0, 0, 0));
    EXPECT_EQ(router.captureControl, nullptr);
    EXPECT_EQ(Take(), L{});

    router.dropCapture = false;
    router.OnButtonDown(10, 10, 0);
    EXPECT_TRUE(router.ReleaseCapture(0, 0, 0));
    EXPECT_EQ(Take(), (L{"a:down0", "a:up"}));
}

TEST(CrossWindowRelease, OnlyTheFirstWindowHoldingACaptureLetsItGo)
{
    std::vector<std::string> log;
    g_log = &log;
    Fake inFirst("first", 0, 0, 10, 10), inSecond("second", 0, 0, 10, 10);
    Router a, b, c;
    // A window without controls cannot hold a capture, so the search has to pass over it and go on
    // to b.
    a.children = {};
    b.children = {&inFirst};
    c.children = {&inSecond};
    b.OnButtonDown(5, 5, 0);
    c.OnButtonDown(5, 5, 0);
    log.clear();
    std::vector<Router*> windows = {&a, &b, &c};
    ReleaseFirstCapture(windows, 400, 300, 0); // released over another window
    EXPECT_EQ(log, std::vector<std::string>{"first:up"});
    EXPECT_EQ(b.captureControl, nullptr);
    EXPECT_EQ(c.captureControl, &inSecond);
    // The first window has let go by now, so the same call reaches the second. The log was not
    // cleared in between and therefore holds both releases.
    ReleaseFirstCapture(windows, 400, 300, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"first:up", "second:up"}));
    g_log = nullptr;
}

// The time since the release is counted modulo 2^32: from 0xFFFFFFF0 to 3 is 19 ms and dropped, to
// 4 is 20 ms and allowed. Exactly 20 ms is enough.
TEST(ButtonGuard, PressesWithin20msOfAReleaseAreDroppedOnAWrappingClock)
{
    struct Case {
        uint32_t release, press;
        bool allowed;
    } cases[] = {
        {1000, 1005, false}, {1000, 1019, false}, {1000, 1020, true}, {1000, 1025, true},
        {0xFFFFFFF0u, 0xFFFFFFFFu, false}, {0xFFFFFFF0u, 3u, false}, {0xFFFFFFF0u, 4u, true},
        {0xFFFFFFF0u, 100u, true},
    };
    for (const Case& c : cases) {
        // A fresh guard for each case, because the first check needs one that has seen no release.
        CButtonGuard guard;
        EXPECT_TRUE(guard.PressAllowed(c.press)) << "no release yet";
        guard.Released(c.release);
        EXPECT_EQ(guard.PressAllowed(c.press), c.allowed) << c.release << " -> " << c.press;
    }
}

} // namespace
