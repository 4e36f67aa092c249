#pragma once
// Materials: a main colour, an emission colour ("_EmissionColor") and an optional picture.
//
// Materials are shared: renderers hold a MaterialPtr, so tinting a material tints every renderer using it
// (a rope skin applied to every rope). Give a renderer its own copy with CloneMaterial when it must differ.

#include <memory>
#include <string>
#include <string_view>

#include "platform/math/Math.h"

namespace platform {

struct Material {
    std::string name;
    Color color{1, 1, 1, 1};     // main colour, sRGB; alpha below 1 draws blended
    Color emission{0, 0, 0, 1};  // added on top of the lit colour
    std::string texture;         // PNG file multiplied with the main colour; empty for none
    float smoothness = 0.45f;    // 0 matte .. 1 glossy highlight
    // Repeats of the picture on a tube: around it (x) and per world unit along it (y). A striped rope skin
    // repeats its stripe a dozen times per unit of rope.
    Vec2 textureScale{1, 1};

    // By property name, for the few places that address colours that way: "_Color", "_EmissionColor".
    // Unknown names are ignored (and read as white).
    void SetColor(std::string_view property, const Color& c);
    Color GetColor(std::string_view property) const;
};

using MaterialPtr = std::shared_ptr<Material>;

inline MaterialPtr MakeMaterial(const Color& color, std::string name = {}) {
    auto m = std::make_shared<Material>();
    m->color = color;
    m->name = std::move(name);
    return m;
}
inline MaterialPtr CloneMaterial(const MaterialPtr& m) {
    return m ? std::make_shared<Material>(*m) : std::make_shared<Material>();
}

// Component-wise product, alpha included (the rope's emission is its colour times 0.5).
inline Color operator*(const Color& c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}
inline Color LerpColor(const Color& a, const Color& b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

}  // namespace platform
