/*
 * Turns two TrueType files into glyph records and one shared distance-field atlas, then answers
 * lookups and width queries from them. Load resets the atlas and runs Bake for regular and then
 * bold, both packing left to right in rows from the same pen position. Measure decodes text with
 * NextCodepoint and sums the advances that Get returns. Everything is stored at the bake size and
 * scaled on request.
 */
#include "platform/ui/Font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/log/Log.h"

namespace platform {

namespace {
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // An empty file counts as unreadable, so Bake is not handed an empty buffer.
    return !out.empty();
}
}  // namespace

// The caller must ensure i < s.size(), as the first byte is read unchecked.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return '?';
    // Keeps the payload bits of the lead byte. For C3 97 the mask is 0x1F, leaving 3; then 3 * 64
    // + 0x17 = 0xD7, the multiplication sign.
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call starts on it and a valid character
        // after a cut-off sequence is kept.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

const Font& Font::Default() {
    // The initializer runs once, on the first call; a failed load is not tried again.
    static Font font = [] {
        Font f;
        std::string error;
        const std::string dir = "/usr/share/fonts/truetype/dejavu/";
        if (!f.Load(dir + "DejaVuSans.ttf", dir + "DejaVuSans-Bold.ttf", &error))
            Log::Error("Font: " + error);
        return f;
    }();
    return font;
}

bool Font::Load(const std::string& regularPath, const std::string& boldPath, std::string* error) {
    mAtlas.assign(static_cast<size_t>(mAtlasWidth) * mAtlasHeight, 0);
    mPenX = mPenY = 1;
    mRowHeight = 0;
    const std::string paths[2] = {regularPath, boldPath};
    for (int style = 0; style < 2; ++style) {
        std::vector<uint8_t> ttf;
        if (!ReadFile(paths[style], ttf)) {
            if (error) *error = "cannot read " + paths[style];
            return false;
        }
        if (!Bake(ttf, style, error)) return false;
    }
    mLoaded = true;
    return true;
}

bool Font::Bake(const std::vector<uint8_t>& ttf, int style, std::string* error) {
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        if (error) *error = "not a TrueType font";
        return false;
    }
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, kBakeSize);
    // Line metrics come from the regular face alone, so mixing in bold does not change the line
    // height.
    if (style == 0) {
        int a, d, g;
        stbtt_GetFontVMetrics(&info, &a, &d, &g);
        mAscent = a * scale;
        mDescent = d * scale;
        mLineGap = g * scale;
    }
    auto& glyphs = mGlyphs[style];
    glyphs.assign(kMaxCode, Glyph{});
    mSymbols[style].clear();
    std::vector<uint32_t> codes;
    for (uint32_t cp = 32; cp < kMaxCode; ++cp)
        if (cp < 0x7F || cp >= 0xA0) codes.push_back(cp);
    for (uint32_t cp : kSymbols) codes.push_back(cp);
    for (uint32_t cp : codes) {
        const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        // Index 0 means the font lacks the character; it stays not present and Get falls back.
        if (index == 0) continue;
        Glyph g;
        g.present = true;
        int adv, lsb;
        stbtt_GetGlyphHMetrics(&info, index, &adv, &lsb);
        g.advance = adv * scale;
        int w = 0, h = 0, xoff = 0, yoff = 0;
        // The outline is stored as 128 and each pixel of distance changes it by 128 / 6, about
        // 21.3, so the field reaches 0 six pixels outside, right at the padding.
        unsigned char* sdf =
            stbtt_GetGlyphSDF(&info, scale, index, kPadding, 128, 128.0f / kPadding, &w, &h, &xoff, &yoff);
        // Characters without a shape, such as the space, yield no bitmap; they keep their advance
        // and an empty quad.
        if (sdf) {
            // Starts a new row below the tallest glyph of this one. At pen 1000, a glyph 30 wide
            // would need 1031 of 1024 pixels. The one-pixel gaps keep filtered sampling from
            // picking up a neighbour.
            if (mPenX + w + 1 > mAtlasWidth) {
                mPenX = 1;
                mPenY += mRowHeight + 1;
                mRowHeight = 0;
            }
            if (mPenY + h + 1 > mAtlasHeight) {
                stbtt_FreeSDF(sdf, nullptr);
                if (error) *error = "font atlas full";
                return false;
            }
            for (int y = 0; y < h; ++y)
                std::memcpy(&mAtlas[static_cast<size_t>(mPenY + y) * mAtlasWidth + mPenX], sdf + y * w, w);
            stbtt_FreeSDF(sdf, nullptr);
            g.x0 = static_cast<float>(xoff);
            g.y0 = static_cast<float>(yoff);
            g.x1 = static_cast<float>(xoff + w);
            g.y1 = static_cast<float>(yoff + h);
            g.u0 = static_cast<float>(mPenX) / mAtlasWidth;
            g.v0 = static_cast<float>(mPenY) / mAtlasHeight;
            g.u1 = static_cast<float>(mPenX + w) / mAtlasWidth;
            g.v1 = static_cast<float>(mPenY + h) / mAtlasHeight;
            mPenX += w + 1;
            mRowHeight = std::max(mRowHeight, h);
        }
        if (cp < kMaxCode)
            glyphs[cp] = g;
        else
            mSymbols[style].emplace_back(cp, g);
    }
    return true;
}

const Glyph& Font::Get(uint32_t codepoint, bool bold) const {
    // The reference points into this font's own storage, so do not keep it across another Load.
    const auto& glyphs = mGlyphs[bold ? 1 : 0];
    if (codepoint < glyphs.size() && glyphs[codepoint].present) return glyphs[codepoint];
    for (const auto& [cp, g] : mSymbols[bold ? 1 : 0])
        if (cp == codepoint) return g;
    if ('?' < glyphs.size() && glyphs['?'].present) return glyphs['?'];
    return mEmpty;
}

float Font::Measure(std::string_view utf8, float size, bool bold) const {
    float w = 0;
    // No kerning is applied, and a newline counts as a missing character with the width of '?', so
    // split lines beforehand. An advance sum of 100 at size 64 gives 100 * 64 / 40 = 160.
    for (size_t i = 0; i < utf8.size();) w += Get(NextCodepoint(utf8, i), bold).advance;
    return w * size / kBakeSize;
}

}  // namespace platform
