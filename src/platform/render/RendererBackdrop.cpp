// The backdrop: the camera's vertical gradient in one full-screen triangle. It is drawn after the opaque
// geometry, at the far plane with the depth test on, so it is shaded only where nothing was drawn (most
// of the screen is board and rug); it also marks the frame's colour as written, so the frame needs no
// colour clear.

#include "platform/render/Camera.h"
#include "platform/render/RendererGl.h"

namespace platform {

void Renderer::Impl::DrawBackdrop(const Camera& camera, RenderStats& stats) {
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(backdropProgram);
    glUniform3fv(glGetUniformLocation(backdropProgram, "uTop"), 1, &camera.backgroundTop.r);
    glUniform3fv(glGetUniformLocation(backdropProgram, "uBottom"), 1, &camera.backgroundBottom.r);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    colourWritten = true;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glUseProgram(currentProgram);
}

}  // namespace platform
