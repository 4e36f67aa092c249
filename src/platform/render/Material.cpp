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

bool ParseHexColor(std::string_view text, Color& out) {
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return false;
    float v[4] = {1, 1, 1, 1};
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        int byte = 0;
        for (size_t k = 1 + i * 2; k < 3 + i * 2; ++k) {
            const char ch = text[k];
            int d;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            else
                return false;
            byte = byte * 16 + d;
        }
        v[i] = byte / 255.0f;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace platform
