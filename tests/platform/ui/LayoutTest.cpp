/*
 * Checks the layout arithmetic from canvas scale to final screen rectangle. The first tests use
 * Canvas and RectTransform alone, where y grows upwards from the parent's lower-left corner. The
 * ScreenRectTest cases place elements under a canvas and compare pixel rectangles, where y grows
 * downwards from the top of the screen. The expected numbers can be followed by hand from anchors,
 * pivot, position and size.
 */
#include "UiFixture.h"

using namespace platform;

namespace {

TEST(CanvasTest, ScalesToFitTheReference) {
    Canvas c;
    struct Case {
        int w, h;
        float scale;
    };
    // The scale is the smaller of width / 1080 and height / 1920. For 1440 x 1920 that is
    // min(1.33, 1) = 1, and for 720 x 1600 min(0.667, 0.833) = 0.667.
    const Case cases[] = {
        {1080, 1920, 1.0f},         {540, 960, 0.5f},  // the reference shape
        {1080, 2400, 1.0f},  // taller phone: width decides, more room above and below
        {1440, 1920, 1.0f},  // wider (tablet): height decides
        {720, 1600, 720.0f / 1080},
    };
    for (const Case& k : cases) EXPECT_FLOAT_EQ(c.ScaleFactor(k.w, k.h), k.scale) << k.w << "x" << k.h;
}

TEST(RectTransformTest, RectInParentFromAnchorsPivotAndOffsets) {
    const UiRect parent{Vec2(0), Vec2(1000, 2000)};
    struct Case {
        const char* what;
        Vec2 anchorMin, anchorMax, pivot, pos, size;
        UiRect expect;
    };
    // Size is the anchor span plus sizeDelta, and the pivot sits at anchoredPosition from the
    // matching point of the span. The top bar is 1000 - 40 = 960 wide and 150 high; its pivot is
    // at (500, 1990), so it runs from (20, 1840) to (980, 1990).
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {{400, 950}, {600, 1050}}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100}, {{780, 1870}, {980, 1970}}},
        {"bottom left, pivot centre",
         {0, 0},
         {0, 0},
         {0.5f, 0.5f},
         {100, 50},
         {200, 100},
         {{0, 0}, {200, 100}}},
        {"stretched bar at the top",
         {0, 1},
         {1, 1},
         {0.5f, 1},
         {0, -10},
         {-40, 150},
         {{20, 1840}, {980, 1990}}},
        {"full stretch with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-100, -200},
         {{50, 100}, {950, 1900}}},
    };
    for (const Case& k : cases) {
        RectTransform rt;
        rt.anchorMin = k.anchorMin;
        rt.anchorMax = k.anchorMax;
        rt.pivot = k.pivot;
        rt.anchoredPosition = k.pos;
        rt.sizeDelta = k.size;
        // The comparisons sit in a shared helper, so this names the failing case in the output.
        SCOPED_TRACE(k.what);
        ExpectRect(rt.RectIn(parent), k.expect.min.x, k.expect.min.y, k.expect.max.x, k.expect.max.y);
    }
}

TEST(RectTransformTest, OffsetsMoveOneCornerAndKeepTheOther) {
    RectTransform rt;
    rt.anchorMin = Vec2(0);
    rt.anchorMax = Vec2(1);
    // Off centre, so the setters have to adjust both position and size to keep the opposite corner
    // still.
    rt.pivot = Vec2(0.25f, 0.75f);
    rt.SetOffsetMin(Vec2(10, 20));
    rt.SetOffsetMax(Vec2(-30, -40));
    EXPECT_EQ(rt.OffsetMin(), Vec2(10, 20));
    EXPECT_EQ(rt.OffsetMax(), Vec2(-30, -40));
    // The offsets are measured from the parent's corners: 500 - 30 = 470 and 500 - 40 = 460.
    ExpectRect(rt.RectIn({Vec2(0), Vec2(500, 500)}), 10, 20, 470, 460);
    rt.SetOffsetMin(Vec2(0, 0));
    EXPECT_EQ(rt.OffsetMax(), Vec2(-30, -40));
}

class ScreenRectTest : public UiFixture {};

TEST_F(ScreenRectTest, TopBarHugsTheTopOnEveryScreen) {
    // 200 x 100 button, 20 in from the right and 30 down from the top.
    GameObject& b = Element("Button", nullptr, {1, 1}, {-20, -30}, {200, 100});
    ExpectRect(Rect(b), 860, 30, 1060, 130);
    // Scale 0.5 halves the margins along with the size: right edge 540 - 10 = 530, top 15.
    ExpectRect(Rect(b, 540, 960), 430, 15, 530, 65);
    // A taller phone: same size in pixels, still 30 from the top and 20 from the right.
    ExpectRect(Rect(b, 1080, 2400), 860, 30, 1060, 130);
}

TEST_F(ScreenRectTest, NestedElementsAndParentScale) {
    GameObject& panel = Element("Panel", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 400});
    GameObject& child = Element("Child", &panel, {0, 0}, {0, 0}, {100, 100});
    // Panel at the screen centre (540, 960); its lower-left child covers its lower-left 100 x 100.
    ExpectRect(Rect(panel), 340, 760, 740, 1160);
    // Lower-left means the largest y on screen, so the child ends at 1160, the bottom edge of the
    // panel.
    ExpectRect(Rect(child), 340, 1060, 440, 1160);
    // Scaling the panel scales its children about the panel's pivot (the centre).
    panel.SetLocalScale(Vec3(0.5f, 0.5f, 1));
    // Half of 400 about the centre (540, 960) is 100 to each side. The child shrinks to 50 x 50
    // and stays in the panel's lower-left corner.
    ExpectRect(Rect(panel), 440, 860, 640, 1060);
    ExpectRect(Rect(child), 440, 1010, 490, 1060);
}

TEST_F(ScreenRectTest, NeedsACanvasAndARectTransform) {
    // Has a RectTransform but no canvas above it; the second object is under the canvas but has no
    // RectTransform. Either lack makes UiScreenRect return false.
    GameObject& loose = world.Create("Loose");
    loose.AddComponent<RectTransform>();
    UiRect r;
    EXPECT_FALSE(UiScreenRect(loose, 1080, 1920, r));
    GameObject& bare = world.Create("Bare", &canvas);
    EXPECT_FALSE(UiScreenRect(bare, 1080, 1920, r));
}

}  // namespace
