#pragma once
#include <gtest/gtest.h>

#include "platform/ui/Ui.h"

// A canvas with helpers to add elements, for the UI tests.
class UiFixture : public ::testing::Test {
  protected:
    platform::World world;
    platform::GameObject& canvas = MakeCanvas();

    platform::GameObject& MakeCanvas() {
        platform::GameObject& c = world.Create("Canvas");
        c.AddComponent<platform::Canvas>();
        return c;
    }
    // An element anchored at one point of its parent (anchor = pivot), size w x h, offset by pos.
    platform::GameObject& Element(const char* name, platform::GameObject* parent, platform::Vec2 anchor,
                                  platform::Vec2 pos, platform::Vec2 size) {
        platform::GameObject& o = world.Create(name, parent ? parent : &canvas);
        auto& rt = o.AddComponent<platform::RectTransform>();
        rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        return o;
    }
    platform::UiRect Rect(const platform::GameObject& o, int w = 1080, int h = 1920) {
        platform::UiRect r;
        EXPECT_TRUE(platform::UiScreenRect(o, w, h, r));
        return r;
    }
};

inline void ExpectRect(const platform::UiRect& r, float x0, float y0, float x1, float y1, float eps = 0.01f) {
    EXPECT_NEAR(r.min.x, x0, eps);
    EXPECT_NEAR(r.min.y, y0, eps);
    EXPECT_NEAR(r.max.x, x1, eps);
    EXPECT_NEAR(r.max.y, y1, eps);
}
