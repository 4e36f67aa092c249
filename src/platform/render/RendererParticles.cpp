// Particles: camera-facing quads of every playing effect in one buffer and one call, blended (blending is
// on from the blended groups), not writing depth. A particle fades over the last third of its life when
// its effect asks for it.

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/Camera.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/RendererGl.h"
#include "platform/scene/GameObject.h"

namespace platform {

// Rebuilds the quads of the playing effects on the CPU, already in world space, so the shader
// applies only viewProj. BeginScenePass must have set that matrix for this frame. When anything is
// drawn, particleProgram stays bound without currentProgram being told, so scene groups need
// BeginScenePass again first.
void Renderer::Impl::DrawParticles(const Camera& camera, RenderStats& stats) {
    using render_gl::Upload;
    particleVertices.clear();
    particleIndices.clear();
    const Quat camRot = camera.Object().Rotation();
    const Vec3 right = camRot * Vec3(1, 0, 0), upv = camRot * Vec3(0, 1, 0);
    for (const ParticleEffect* e : effects) {
        const float shape = e->settings.shape == ParticleShape::SoftDisc ? 1.0f : 0.0f;
        for (const ParticleEffect::Particle& pt : e->Particles()) {
            float alpha = pt.color.a;
            // The floor keeps a zero lifetime from dividing by zero.
            const float t = pt.age / std::max(pt.lifetime, 1e-4f);
            // The factor is 1 at t = 0.66, so the fade starts without a jump; at t = 0.83 it is
            // 0.17 / 0.34 = 0.5, and past the end of life it stays at 0.
            if (e->settings.fadeOut && t > 0.66f) alpha *= std::max(0.0f, (1 - t) / 0.34f);
            const float a = glm::radians(pt.angle);
            // Half edges turned by the particle's angle within the camera's plane; size is the
            // full edge length.
            const Vec3 r = (right * std::cos(a) + upv * std::sin(a)) * (pt.size * 0.5f);
            const Vec3 u = (-right * std::sin(a) + upv * std::cos(a)) * (pt.size * 0.5f);
            const Vec4 c(pt.color.r, pt.color.g, pt.color.b, alpha);
            // Taken before the four corners are added: the third particle gets base 8 and indices
            // 8, 9, 10, 8, 10, 11.
            const uint32_t base = static_cast<uint32_t>(particleVertices.size());
            particleVertices.push_back({pt.position - r - u, {0, 0}, c, shape});
            particleVertices.push_back({pt.position + r - u, {1, 0}, c, shape});
            particleVertices.push_back({pt.position + r + u, {1, 1}, c, shape});
            particleVertices.push_back({pt.position - r + u, {0, 1}, c, shape});
            const uint32_t q[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
            particleIndices.insert(particleIndices.end(), q, q + 6);
        }
    }
    if (!particleIndices.empty()) {
        glDisable(GL_CULL_FACE);
        // Depth is still tested, so nearer solid surfaces hide particles, while overlapping quads
        // blend in list order, unsorted.
        glDepthMask(GL_FALSE);
        glUseProgram(particleProgram);
        glUniformMatrix4fv(glGetUniformLocation(particleProgram, "uViewProj"), 1, GL_FALSE,
                           glm::value_ptr(viewProj));
        // Bound before the uploads because the element buffer binding belongs to the vertex array.
        glBindVertexArray(particleVao);
        Upload(GL_ARRAY_BUFFER, particleVbo, particleVboCap, particleVertices.data(),
               particleVertices.size() * sizeof(ParticleVertex));
        Upload(GL_ELEMENT_ARRAY_BUFFER, particleIbo, particleIboCap, particleIndices.data(),
               particleIndices.size() * sizeof(uint32_t));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(particleIndices.size()), GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
        // Depth clears obey this mask too, so it must not stay off.
        glDepthMask(GL_TRUE);
    }
}

}  // namespace platform
