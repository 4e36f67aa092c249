// Index of this file:
// [SECTION] Quads
// [SECTION] Images
// [SECTION] Texts
// [SECTION] The draw list

#include "platform/ui/UiDrawList.h"

#include <algorithm>
#include <string_view>

#include "platform/ui/Font.h"
#include "platform/ui/UiLayout.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Quads
// ---------------------------------------------------------------------------------------------------------

Vec4 ToVec(const Color& c, float alpha = 1) {
    return Vec4(c.r, c.g, c.b, c.a * alpha);
}
Color Mul(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Appends one quad and extends the last command when its texture matches, so neighbours with one
// texture share a draw call. It looks no further back than the last command, because joining an
// earlier one would change what is painted on top.
void AddQuad(UiDrawList& list, std::string_view texture, const UiVertex (&v)[4]) {
    if (list.commands.empty() || list.commands.back().texture != texture)
        list.commands.push_back({std::string(texture), static_cast<uint32_t>(list.indices.size()), 0});
    // Indices are absolute within the list, so the base is read before the vertices go in. A
    // second quad has base 4 and gets the indices 4, 5, 6, 4, 6, 7; the corners must therefore run
    // around the outline, not in rows.
    const uint32_t base = static_cast<uint32_t>(list.vertices.size());
    list.vertices.insert(list.vertices.end(), v, v + 4);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(base + i);
    list.commands.back().indexCount += 6;
}

void AddShape(UiDrawList& list, const UiRect& r, const Vec4& color, float radius, float softness) {
    const Vec2 c = r.Center(), half = r.Size() * 0.5f;
    // The quad is larger than the rectangle so that a blurred edge has pixels to fade into. A 100
    // x 40 rectangle with softness 0 becomes a 102 x 42 quad, while the half size in the vertices
    // stays (50, 20), so the shape itself does not grow.
    const Vec2 pad(softness + 1);
    const Vec2 a = r.min - pad, b = r.max + pad;
    const Vec2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    UiVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {corners[i],
                Vec2(0),
                color,
                Vec4(0),
                Vec4(corners[i] - c, half),
                Vec4(radius, static_cast<float>(UiShade::Shape), softness, 0)};
    AddQuad(list, "", v);
}

void AddPicture(UiDrawList& list, const std::string& texture, const UiRect& r, const Vec2& uv0,
                const Vec2& uv1, const Vec4& color) {
    const Vec2 corners[4] = {{r.min.x, r.min.y}, {r.max.x, r.min.y}, {r.max.x, r.max.y}, {r.min.x, r.max.y}};
    const Vec2 uvs[4] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y}};
    UiVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {corners[i], uvs[i],  color,
                Vec4(0),    Vec4(0), Vec4(0, static_cast<float>(UiShade::Picture), 0, 0)};
    AddQuad(list, texture, v);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Images
// ---------------------------------------------------------------------------------------------------------

void DrawImage(UiDrawList& list, const Image& img, const UiNode& n, const Color& tint) {
    UiRect r = n.screen;
    Vec2 uv0(0, 0), uv1(1, 1);
    // Values outside 0..1 are clamped, so the crop below can neither leave the element's rectangle
    // nor turn it inside out.
    const float f = Clamp01(img.fillAmount);
    if (img.fillMethod == FillMethod::Horizontal) {
        // Rectangle and texture coordinates are cropped by the same fraction, so a picture is
        // uncovered rather than squeezed. For a rectangle from 0 to 200 and a fill of 0.25, origin
        // 0 keeps 0 to 50 with u from 0 to 0.25, and the other origin keeps 150 to 200 with u from
        // 0.75 to 1.
        const float w = r.Size().x * f;
        if (img.fillOrigin == 0) {
            r.max.x = r.min.x + w;
            uv1.x = f;
        } else {
            r.min.x = r.max.x - w;
            uv0.x = 1 - f;
        }
    } else if (img.fillMethod == FillMethod::Vertical) {
        const float h = r.Size().y * f;
        if (img.fillOrigin == 0) {  // from the bottom
            // Screen y grows downwards, so filling from the bottom holds max.y still and moves
            // min.y.
            r.min.y = r.max.y - h;
            uv0.y = 1 - f;
        } else {
            r.max.y = r.min.y + h;
            uv1.y = f;
        }
    }
    // An empty fill draws nothing at all, not even its shadow.
    if (r.Size().x <= 0 || r.Size().y <= 0) return;
    const Color c = Mul(img.color, tint);
    // The shadow goes in first to lie beneath the image. It follows the cropped rectangle, and its
    // opacity includes the tinted image's alpha, so it fades along with a disabled button.
    if (img.shadowColor.a > 0) {
        UiRect s = r;
        const float dy = img.shadowOffset * n.pixelScale;
        s.min.y += dy;
        s.max.y += dy;
        AddShape(list, s, ToVec(img.shadowColor, n.alpha * c.a), img.cornerRadius * n.pixelScale,
                 8 * n.pixelScale + 1);
    }
    if (img.sprite.empty())
        AddShape(list, r, ToVec(c, n.alpha), img.cornerRadius * n.pixelScale, 0);
    else
        AddPicture(list, img.sprite, r, uv0, uv1, ToVec(c, n.alpha));
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Texts
// ---------------------------------------------------------------------------------------------------------

struct Line {
    size_t begin, end;  // bytes
    float width;
};

// Breaks the text into lines at `size` pixels; returns the widest line's width.
float BreakLines(const Font& font, const Text& t, float size, float maxWidth, std::vector<Line>& lines) {
    lines.clear();
    const std::string& s = t.text;
    float widest = 0;
    size_t start = 0;
    // The comparison includes the end of the text so that a trailing newline still yields an empty
    // last line, and an empty text yields one line.
    while (start <= s.size()) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos) nl = s.size();
        // Within one paragraph, wrap at spaces when asked.
        size_t lineStart = start;
        while (true) {
            size_t end = nl;
            float w = font.Measure(std::string_view(s).substr(lineStart, nl - lineStart), size, t.bold);
            if (t.wrap && w > maxWidth) {
                size_t best = std::string::npos;
                // Finds the last space whose preceding text still fits. With 10 pixels per
                // character and a limit of 75, "aaa bbb ccc" breaks at byte 7 (70 pixels) and
                // leaves "ccc" for the next line. If not even the first word fits, the rest of the
                // paragraph stays on one line, and its width tells the caller to shrink.
                for (size_t sp = s.find(' ', lineStart); sp != std::string::npos && sp < nl;
                     sp = s.find(' ', sp + 1)) {
                    if (font.Measure(std::string_view(s).substr(lineStart, sp - lineStart), size, t.bold) >
                        maxWidth)
                        break;
                    best = sp;
                }
                if (best != std::string::npos) {
                    end = best;
                    w = font.Measure(std::string_view(s).substr(lineStart, end - lineStart), size, t.bold);
                }
            }
            lines.push_back({lineStart, end, w});
            widest = std::max(widest, w);
            if (end >= nl) break;
            // Steps over the space at the break, so it is neither drawn nor measured at the start
            // of the next line.
            lineStart = end + 1;
        }
        start = nl + 1;
        if (nl == s.size()) break;
    }
    return widest;
}

void DrawText(UiDrawList& list, const Text& t, const UiNode& n) {
    const Font& font = Font::Default();
    if (!font.Loaded() || t.text.empty()) return;
    static std::vector<Line> lines;  // scratch, single-threaded
    const UiRect& r = n.screen;
    const Vec2 box = r.Size();
    float size = t.fontSize * n.pixelScale;
    const float minSize = size * 0.3f;
    float widest = BreakLines(font, t, size, box.x, lines);
    // Lines are broken again at each size, since smaller text may wrap differently. The half pixel
    // of slack keeps rounding from causing a needless step. The limit is tested before the size is
    // lowered, so the result can end just under it: at most 20 steps, to about 29 % of the start.
    while (t.shrinkToFit && size > minSize &&
           (widest > box.x + 0.5f || font.LineHeight(size) * lines.size() > box.y + 0.5f)) {
        size *= 0.94f;
        widest = BreakLines(font, t, size, box.x, lines);
    }
    const float lineH = font.LineHeight(size);
    const float blockH = lineH * lines.size();
    const int a = static_cast<int>(t.alignment);
    // Relies on TextAnchor listing its values row by row, three to a row: MiddleRight is 5, which
    // gives column 2 and row 1. Reordering the enum would misplace text.
    const int col = a % 3, row = a / 3;
    float top = row == 0 ? r.min.y : row == 1 ? r.Center().y - blockH * 0.5f : r.max.y - blockH;
    // Converts glyph metrics from the size the font was baked at to the final size in pixels.
    const float k = size / Font::kBakeSize;

    auto emit = [&](Vec2 shift, const Vec4& color, const Vec4& outline, float outlineWidth) {
        // Centres the span from ascent to descent within the line height. With ascent 36, descent
        // -12 and a line of 60, the spare 12 is halved and the baseline lies 42 below the top.
        float baseline = top + font.Ascent(size) + (lineH - (font.Ascent(size) - font.Descent(size))) * 0.5f;
        for (const Line& line : lines) {
            float x = col == 0 ? r.min.x : col == 1 ? r.Center().x - line.width * 0.5f : r.max.x - line.width;
            x += shift.x;
            const std::string_view text = std::string_view(t.text).substr(line.begin, line.end - line.begin);
            // NextCodepoint moves i past the bytes it reads, which is why the loop header has no
            // increment.
            for (size_t i = 0; i < text.size();) {
                const Glyph& g = font.Get(NextCodepoint(text, i), t.bold);
                // Glyphs without a visible box, such as a space, add no quad but still advance x.
                if (g.x1 > g.x0) {
                    const Vec2 p0(x + g.x0 * k, baseline + shift.y + g.y0 * k);
                    const Vec2 p1(x + g.x1 * k, baseline + shift.y + g.y1 * k);
                    const Vec4 params(0, static_cast<float>(UiShade::Text), 0, outlineWidth);
                    UiVertex v[4] = {
                        {{p0.x, p0.y}, {g.u0, g.v0}, color, outline, Vec4(0), params},
                        {{p1.x, p0.y}, {g.u1, g.v0}, color, outline, Vec4(0), params},
                        {{p1.x, p1.y}, {g.u1, g.v1}, color, outline, Vec4(0), params},
                        {{p0.x, p1.y}, {g.u0, g.v1}, color, outline, Vec4(0), params},
                    };
                    AddQuad(list, "", v);
                }
                x += g.advance * k;
            }
            baseline += lineH;
        }
    };
    // The shadow is emitted before the face to lie under it, and is outlined in its own colour so
    // that it matches the outlined letters in size. The offset's y is negated because it is given
    // with y up: (0, -4) at scale 2 moves the shadow 8 pixels down.
    if (t.shadowColor.a > 0)
        emit(Vec2(t.shadowOffset.x, -t.shadowOffset.y) * n.pixelScale, ToVec(t.shadowColor, n.alpha),
             ToVec(t.shadowColor, n.alpha), t.outlineColor.a > 0 ? t.outlineWidth : 0);
    emit(Vec2(0), ToVec(t.color, n.alpha), ToVec(t.outlineColor, n.alpha),
         t.outlineColor.a > 0 ? t.outlineWidth : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] The draw list
// ---------------------------------------------------------------------------------------------------------

void BuildUiDrawList(const World& world, int w, int h, UiDrawList& out) {
    out.Clear();
    UiWalk(world, w, h, [&](const UiNode& n) {
        // Skips only this element's drawing; the walk still goes on to its children, which carry
        // the same faded alpha.
        if (n.alpha <= 0.001f) return;
        const GameObject& o = *n.object;
        if (const Image* img = o.GetComponent<Image>(); img && img->Enabled()) {
            Color tint{1, 1, 1, 1};
            if (const Button* b = o.GetComponent<Button>(); b && b->Enabled()) {
                // A canvas group that refuses taps gives the disabled tint too, and being disabled
                // takes precedence over being pressed.
                if (!b->interactable || !n.interactable)
                    tint = b->disabledColor;
                else if (b->IsPressed())
                    tint = b->pressedColor;
                else
                    tint = b->normalColor;
            }
            DrawImage(out, *img, n, tint);
        }
        // Text follows the image so that a label on the same object is painted over its
        // background.
        if (const Text* t = o.GetComponent<Text>(); t && t->Enabled()) DrawText(out, *t, n);
    });
}

}  // namespace platform
