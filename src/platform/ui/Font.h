#pragma once
// Fonts: DejaVu Sans (regular and bold) baked once into one signed-distance-field atlas with stb_truetype,
// so text stays sharp at any size and can carry an outline. Needs no GPU; the renderer uploads the atlas.
//
//   const Font& f = Font::Default();
//   float w = f.Measure("LEVEL 12", 64, true);    // width in pixels at 64 px, bold

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Math.h"

namespace platform {

struct Glyph {
    bool present = false;
    float advance = 0;                     // at the bake size, pixels
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad relative to the pen on the baseline (y down), bake pixels
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class Font {
  public:
    // The shared font, baked on first use. When the font files are missing it stays empty (text draws as
    // nothing, measures as zero) and logs one error.
    static const Font& Default();

    bool Load(const std::string& regularPath, const std::string& boldPath, std::string* error);
    bool Loaded() const { return mLoaded; }

    // Glyph of a code point at the bake size; unknown characters fall back to '?'.
    const Glyph& Get(uint32_t codepoint, bool bold) const;
    // Line metrics at `size` pixels.
    float Ascent(float size) const { return mAscent * size / kBakeSize; }
    float Descent(float size) const { return mDescent * size / kBakeSize; }  // negative
    float LineHeight(float size) const { return (mAscent - mDescent + mLineGap) * size / kBakeSize; }
    // Width of one line of UTF-8 text at `size` pixels.
    float Measure(std::string_view utf8, float size, bool bold) const;

    static constexpr float kBakeSize = 40;     // pixels per em in the atlas
    static constexpr int kPadding = 6;         // field reach around each glyph, atlas pixels
    static constexpr float kFieldEdge = 0.5f;  // the glyph outline in field units (0..1)
    // One atlas pixel of distance in field units.
    static constexpr float kFieldPerPixel = 128.0f / kPadding / 255.0f;

    int AtlasWidth() const { return mAtlasWidth; }
    int AtlasHeight() const { return mAtlasHeight; }
    const std::vector<uint8_t>& AtlasPixels() const { return mAtlas; }

  private:
    bool Bake(const std::vector<uint8_t>& ttf, int style, std::string* error);
    std::array<std::vector<Glyph>, 2> mGlyphs;  // regular, bold; indexed by code point below kMaxCode
    std::array<std::vector<std::pair<uint32_t, Glyph>>, 2> mSymbols;  // the few symbols above it
    std::vector<uint8_t> mAtlas;
    int mAtlasWidth = 1024, mAtlasHeight = 1024;
    int mPenX = 1, mPenY = 1, mRowHeight = 0;
    float mAscent = 0, mDescent = 0, mLineGap = 0;
    bool mLoaded = false;
    Glyph mEmpty;

  public:
    static constexpr uint32_t kMaxCode = 0x100;  // Latin-1: enough for our labels
    // Symbols used as icons on buttons: arrows, gear, star, check, cross, play, vibration waves; the
    // tutorial's pointing hand, ring and arrow.
    static constexpr uint32_t kSymbols[] = {0x21BB, 0x2699, 0x2605, 0x2713, 0x2715, 0x25B6,
                                            0x224B, 0x2261, 0x2630, 0x25CF, 0x2665, 0x00D7,
                                            0x266A, 0x2192, 0x21BA, 0x261F, 0x25EF, 0x2B07};
};

// Decodes one UTF-8 code point at `i` and advances it; malformed bytes read as '?'.
uint32_t NextCodepoint(std::string_view s, size_t& i);

}  // namespace platform
