/*
 * Plain string comparisons map the two property names onto the color and emission fields, so both
 * methods must list the same names.
 */
#include "platform/render/Material.h"

#include <cstdlib>

namespace platform {

void Material::SetColor(std::string_view property, const Color& c) {
    if (property == "_Color")
        color = c;
    else if (property == "_EmissionColor")
        emission = c;
}

Color Material::GetColor(std::string_view property) const {
    if (property == "_Color") return color;
    if (property == "_EmissionColor") return emission;
    return Color{};
}

}  // namespace platform
