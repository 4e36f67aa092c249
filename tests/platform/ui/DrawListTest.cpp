/*
 * Builds the UI draw list for a small element tree and checks the vertices and commands that come
 * out. Each test sets up elements, calls BuildUiDrawList for a 1080 x 1920 screen, and reads
 * positions, colours or the command count. At that size one canvas unit is one pixel, so the
 * expected numbers can be read straight from the element sizes. Tests that build twice reuse the
 * same list, and so depend on each build replacing the earlier contents.
 */
#include "UiFixture.h"
#include "platform/ui/Font.h"

using namespace platform;

namespace {

class DrawListTest : public UiFixture {
  protected:
    UiDrawList list;
    // Bounding box of every vertex of a shade.
    UiRect Bounds(UiShade shade) {
        // Starts inside out so that the first matching vertex sets both corners. If none matches,
        // min stays at 1e9, which the empty fill test relies on.
        UiRect r{Vec2(1e9f), Vec2(-1e9f)};
        // The shade is stored as a float in params.y. Adding 0.5 before the cast rounds it to the
        // nearest number, so 1.9999 still reads as 2.
        for (const UiVertex& v : list.vertices)
            if (static_cast<int>(v.params.y + 0.5f) == static_cast<int>(shade)) {
                r.min = glm::min(r.min, v.position);
                r.max = glm::max(r.max, v.position);
            }
        return r;
    }
};

TEST_F(DrawListTest, FontBakes) {
    const Font& f = Font::Default();
    ASSERT_TRUE(f.Loaded());
    EXPECT_GT(f.Measure("LEVEL 1", 64, true), f.Measure("LEVEL 1", 64, false));
    // Advances simply add up, with no extra spacing or kerning between the two letters.
    EXPECT_NEAR(f.Measure("WW", 64, false), 2 * f.Measure("W", 64, false), 1e-3f);
    EXPECT_GT(f.Get(0xE9, false).advance, 0) << "Latin-1 letters are in the atlas";
}

TEST_F(DrawListTest, LabelGlyphsStayInsideTheirBox) {
    // Centred at the top of the screen, 200 down: the box covers x 240 to 840 and y 200 to 320.
    GameObject& label = Element("LevelText", nullptr, {0.5f, 1}, {0, -200}, {600, 120});
    Text& t = label.AddComponent<Text>();
    t.text = "LEVEL 12";
    t.fontSize = 96;
    BuildUiDrawList(world, 1080, 1920, list);
    ASSERT_FALSE(list.indices.empty());
    const UiRect box = Rect(label);
    const UiRect glyphs = Bounds(UiShade::Text);
    // Field padding sticks out a little around each glyph; the ink is centred in the box.
    const float pad = Font::kPadding * 96 / Font::kBakeSize + 1;
    // The quads are larger than the ink by the atlas padding, scaled from the bake size to 96,
    // with 1 px of slack.
    EXPECT_GE(glyphs.min.x, box.min.x - pad);
    EXPECT_LE(glyphs.max.x, box.max.x + pad);
    EXPECT_NEAR(glyphs.Center().x, box.Center().x, 8);
    EXPECT_NEAR(glyphs.Center().y, box.Center().y, 20);
}

TEST_F(DrawListTest, LongTextShrinksToFit) {
    GameObject& label = Element("Coins", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 80});
    Text& t = label.AddComponent<Text>();
    t.text = "1234567890";
    t.fontSize = 80;
    BuildUiDrawList(world, 1080, 1920, list);
    // Worked out for the full size of 80. Shrunken text has less padding, so this is an upper
    // limit.
    const float pad = Font::kPadding * 80 / Font::kBakeSize + 1;
    EXPECT_LE(Bounds(UiShade::Text).Size().x, 200 + 2 * pad);
    // Shrinking was on without being asked for. Turned off, the ten digits run past the 200 wide
    // box.
    t.shrinkToFit = false;
    BuildUiDrawList(world, 1080, 1920, list);
    EXPECT_GT(Bounds(UiShade::Text).Size().x, 300);
}

TEST_F(DrawListTest, ImageFillAndShapesShareOneCommand) {
    GameObject& bar = Element("Bar", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 40});
    Image& img = bar.AddComponent<Image>();
    img.fillMethod = FillMethod::Horizontal;
    img.fillAmount = 0.25f;
    // Adds text next to the shape, so that the single command checked below really holds both
    // shades.
    Element("Label", nullptr, {0.5f, 0.5f}, {0, 100}, {400, 80}).AddComponent<Text>().text = "Gift";
    BuildUiDrawList(world, 1080, 1920, list);
    const UiRect shape = Bounds(UiShade::Shape);
    // 100 wide from the left edge (340), plus the quad's 1 px edge margin.
    EXPECT_NEAR(shape.min.x, 339, 0.01f);
    EXPECT_NEAR(shape.max.x, 441, 0.01f);
    EXPECT_EQ(list.commands.size(), 1u) << "shapes and text use the same atlas: one draw call";
    img.fillAmount = 0;
    BuildUiDrawList(world, 1080, 1920, list);
    // No shape vertex was found, so Bounds returned its untouched starting corner.
    EXPECT_EQ(Bounds(UiShade::Shape).min.x, 1e9f) << "an empty fill draws nothing";
}

TEST_F(DrawListTest, OpacityGroupFadesItsSubtree) {
    GameObject& panel = Element("Panel", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 400});
    panel.AddComponent<Image>().color = {1, 1, 1, 0.8f};
    Element("Inner", &panel, {0.5f, 0.5f}, {0, 0}, {100, 100}).AddComponent<Image>();
    CanvasGroup& g = panel.AddComponent<CanvasGroup>();
    g.alpha = 0.5f;
    BuildUiDrawList(world, 1080, 1920, list);
    // Four vertices per image, the panel first and then its child.
    ASSERT_EQ(list.vertices.size(), 8u);
    // The group fades its own object too: 0.8 * 0.5 = 0.4. The child's image has the default alpha
    // of 1, so it gets 0.5.
    EXPECT_FLOAT_EQ(list.vertices[0].color.a, 0.4f);
    EXPECT_FLOAT_EQ(list.vertices[4].color.a, 0.5f);
    g.alpha = 0;
    BuildUiDrawList(world, 1080, 1920, list);
    // At zero opacity the quads are left out, not drawn fully transparent.
    EXPECT_TRUE(list.vertices.empty());
}

TEST_F(DrawListTest, ButtonLooks) {
    GameObject& b = Element("Restart", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 100});
    b.AddComponent<Image>().color = {1, 1, 1, 1};
    Button& button = b.AddComponent<Button>();
    // Rebuilds on each call, since a change to the button shows up only in a new list. at(0)
    // throws if nothing was drawn.
    auto colour = [&] {
        BuildUiDrawList(world, 1080, 1920, list);
        return list.vertices.at(0).color;
    };
    EXPECT_EQ(colour(), Vec4(1, 1, 1, 1));
    button.SetPressed(true);
    EXPECT_LT(colour().r, 0.9f);
    // Released before disabling, so that the last check sees the disabled look alone.
    button.SetPressed(false);
    button.interactable = false;
    EXPECT_LT(colour().a, 0.7f) << "disabled look";
}

}  // namespace
