// The frame's light and the shadow pass: a depth map from the light, fitted to the bounds of the shadow
// casters (only casters decide the region: receivers outside it are simply lit).
//
// Index of this file:
// [SECTION] Frame light
// [SECTION] Shadow pass

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/RendererGl.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/GameObject.h"

namespace platform {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Frame light
// ---------------------------------------------------------------------------------------------------------

render_gl::FrameLight render_gl::ResolveLight(const Light* light) {
    Vec3 toLight = glm::normalize(Vec3(-0.35f, 1.0f, -0.55f));
    Color lightColor{1.0f, 0.97f, 0.92f, 1};
    float intensity = 1;
    Color sky{0.62f, 0.66f, 0.74f, 1}, ground{0.42f, 0.38f, 0.36f, 1};
    float shadowStrength = 0.55f;
    bool shadows = true;
    if (light) {
        toLight = -glm::normalize(light->Object().Forward());
        lightColor = light->color;
        intensity = light->intensity;
        sky = light->skyAmbient;
        ground = light->groundAmbient;
        shadowStrength = light->shadowStrength;
        shadows = light->shadows;
    }
    return {toLight, lightColor, intensity, sky, ground, shadowStrength, shadows};
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Shadow pass
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::DrawShadowCasters(RenderStats& stats) {
    for (const Batch& b : batches)
        if (b.castShadows && !b.blended) DrawInstances(b, stats);
    if (!tubeIndices.empty()) {
        glBindVertexArray(tubeVao);
        const Mat4 id(1);
        for (int i = 0; i < 4; ++i) glVertexAttrib4fv(4 + i, glm::value_ptr(id[i]));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(tubeIndices.size()), GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
    }
}

// Draws the shadow casters into the shadow map; false when nothing casts a shadow this frame (the map is
// then left as it was and the scene pass ignores it).
bool Renderer::Impl::DrawShadowPass(const render_gl::FrameLight& light, RenderStats& stats) {
    const Vec3& toLight = light.toLight;
    const float shadowStrength = light.shadowStrength;
    const bool shadows = light.shadows;
    // Shadow map fitted to the bounds of everything drawn.
    // Only casters decide the region: receivers outside it are simply lit.
    Vec3 lo(1e9f), hi(-1e9f);
    for (const DrawItem& it : items) {
        if (!it.castShadows) continue;
        render_gl::WorldBounds(it, lo, hi);
    }
    for (const TubeRenderer* t : tubes) {
        if (!t->castShadows) continue;
        lo = glm::min(lo, t->Mesh().boundsMin);
        hi = glm::max(hi, t->Mesh().boundsMax);
    }
    const bool anyShadow = shadows && shadowStrength > 0 && lo.x <= hi.x;
    if (anyShadow) {
        const Vec3 centre = (lo + hi) * 0.5f;
        const float radius = std::max(glm::length(hi - lo) * 0.5f, 0.01f);
        const Vec3 up = std::abs(toLight.y) > 0.95f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        const Mat4 view = glm::lookAt(centre + toLight * radius * 2.0f, centre, up);
        const Mat4 proj = glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
        lightViewProj = proj * view;

        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, shadowSize, shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // Only the faces towards the light: closed meshes need no more, and the light's view keeps the
        // usual counter-clockwise winding.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glUseProgram(depthProgram);
        glUniformMatrix4fv(glGetUniformLocation(depthProgram, "uViewProj"), 1, GL_FALSE,
                           glm::value_ptr(lightViewProj));
        DrawShadowCasters(stats);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
        glViewport(0, 0, width, height);
    }
    return anyShadow;
}

}  // namespace platform
