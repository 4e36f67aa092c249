// The scene pass: the uniforms both scene programs share, then the tubes, the opaque groups and, after
// the backdrop, the blended groups. The camera's view flips handedness (the world looks along +z), so
// outward faces appear clockwise here.
//
// Index of this file:
// [SECTION] Scene uniforms
// [SECTION] Groups
// [SECTION] Tubes and opaque groups
// [SECTION] Blended groups

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/RendererGl.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/GameObject.h"

namespace platform {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Scene uniforms
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::BeginScenePass(const Camera& camera, const render_gl::FrameLight& light, bool shadowed) {
    using render_gl::ToLinear;
    const Vec3& toLight = light.toLight;
    const Color& lightColor = light.color;
    const float intensity = light.intensity;
    const Color& sky = light.sky;
    const Color& ground = light.ground;
    const float shadowStrength = light.shadowStrength;
    viewProj =
        camera.ProjectionMatrix(static_cast<float>(width) / static_cast<float>(height)) * camera.ViewMatrix();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The camera's view flips handedness (the world looks along +z), so outward faces appear clockwise.
    glFrontFace(GL_CW);
    const Mat4 lightVp = shadowed ? lightViewProj : Mat4(1);
    const Vec3 lc = ToLinear(lightColor) * intensity;
    const Vec3 skyL = ToLinear(sky), groundL = ToLinear(ground);
    const Vec3 eye = camera.Object().Position();
    for (GLuint p : {texturedProgram, sceneProgram}) {
        glUseProgram(p);
        glUniformMatrix4fv(glGetUniformLocation(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(glGetUniformLocation(p, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightVp));
        glUniform3fv(glGetUniformLocation(p, "uToLight"), 1, glm::value_ptr(toLight));
        glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, glm::value_ptr(lc));
        glUniform3fv(glGetUniformLocation(p, "uSky"), 1, glm::value_ptr(skyL));
        glUniform3fv(glGetUniformLocation(p, "uGround"), 1, glm::value_ptr(groundL));
        glUniform3fv(glGetUniformLocation(p, "uEye"), 1, glm::value_ptr(eye));
        glUniform1f(glGetUniformLocation(p, "uShadowStrength"), shadowed ? shadowStrength : 0.0f);
        glUniform2f(glGetUniformLocation(p, "uShadowTexel"), 0.75f / shadowSize, 0.75f / shadowSize);
        glUniform1i(glGetUniformLocation(p, "uShadowMap"), 1);
        glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
        glUniform1f(glGetUniformLocation(p, "uAlphaIsShadow"), alphaIsShadow ? 1.0f : 0.0f);
    }
    // The untextured program stays current; pictured groups switch to the other and back.
    currentProgram = sceneProgram;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Groups
// ---------------------------------------------------------------------------------------------------------

// One instanced call for a group; switches between the untextured and the pictured program as needed.
bool Renderer::Impl::UseMaterialProgram(const Material& material) {
    const bool textured = !material.texture.empty();
    const GLuint want = textured ? texturedProgram : sceneProgram;
    if (want != currentProgram) {
        glUseProgram(want);
        currentProgram = want;
    }
    glUniform1f(glGetUniformLocation(currentProgram, "uSmoothness"), material.smoothness);
    if (textured) glBindTexture(GL_TEXTURE_2D, Picture(material.texture));
    return textured;
}

void Renderer::Impl::DrawBatch(const Batch& b, RenderStats& stats) {
    UseMaterialProgram(*b.material);
    DrawInstances(b, stats);
    stats.triangles += b.mesh->indexCount / 3 * static_cast<int>(b.count);
}

void Renderer::Impl::DrawInstances(const Batch& b, RenderStats& stats) {
    glBindVertexArray(b.mesh->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    render_gl::InstanceAttributes(b.first * sizeof(Instance));
    glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(b.count));
    ++stats.drawCalls;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Tubes and opaque groups
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::DrawTubeGroups(RenderStats& stats) {
    glBindVertexArray(tubeVao);
    const Mat4 id(1);
    for (int i = 0; i < 4; ++i) glVertexAttrib4fv(4 + i, glm::value_ptr(id[i]));
    for (const render_gl::TubeGroup& g : tubeGroups) {
        UseMaterialProgram(*g.material);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(g.first * sizeof(uint32_t)));
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(g.count / 3);
    }
}

void Renderer::Impl::DrawOpaque(RenderStats& stats) {
    // Tubes first: they lie over the board.
    if (!tubeIndices.empty()) {
        DrawTubeGroups(stats);
    }
    for (const Batch& b : batches)
        if (!b.blended) DrawBatch(b, stats);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Blended groups
// ---------------------------------------------------------------------------------------------------------

// Blending stays on after the groups, for the particles.
void Renderer::Impl::DrawBlended(RenderStats& stats) {
    glEnable(GL_BLEND);
    // The picture's alpha is left as it is (the still layer keeps its shadow term there).
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    for (const Batch& b : batches)
        if (b.blended) DrawBatch(b, stats);
}

}  // namespace platform
