#pragma once
// What the canvas draws this frame, as quads in screen pixels (top-left origin). Built without a GPU by
// BuildUiDrawList; the renderer uploads it as is, one draw call per command.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Math.h"

namespace platform {

class World;

enum class UiShade : uint8_t {
    Picture = 0,  // the command's texture times the colour
    Text = 1,     // the font atlas: a signed distance field, with an optional outline
    Shape = 2,    // a rounded rectangle, no texture; softness blurs its edge (drop shadows)
};

struct UiVertex {
    Vec2 position;  // pixels, top-left origin
    Vec2 uv;
    Vec4 color;    // sRGB, straight alpha
    Vec4 outline;  // Text: outline colour (alpha 0 for none)
    Vec4 shape;    // Shape: position relative to the rectangle's centre (xy) and half size (zw), pixels
    Vec4
        params;  // x corner radius (pixels), y shade, z edge softness (pixels), w outline width (field units)
};

struct UiDrawCommand {
    std::string texture;  // picture file for Picture; empty for the font atlas
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

struct UiDrawList {
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiDrawCommand> commands;
    void Clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
};

// Fills the draw list with every active canvas, in sorting order then scene order.
void BuildUiDrawList(const World& world, int screenWidth, int screenHeight, UiDrawList& out);

}  // namespace platform
