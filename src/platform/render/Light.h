#pragma once
// Light: the scene's directional light. It shines along its object's forward (+z) axis; the renderer uses
// the first active one (a soft default from above when there is none).

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class Light : public ComponentT<Light> {
  public:
    static constexpr std::string_view kTypeName = "Light";

    Color color{1.0f, 0.97f, 0.92f, 1};
    float intensity = 1.0f;
    // Fill light from the sky (top) and bounced from the ground (bottom), sRGB.
    Color skyAmbient{0.62f, 0.66f, 0.74f, 1};
    Color groundAmbient{0.42f, 0.38f, 0.36f, 1};
    float shadowStrength = 0.55f;  // 0 no shadows .. 1 black
    bool shadows = true;
};

}  // namespace platform
