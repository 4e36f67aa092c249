/*
 * Paints the solver's particles and the rods as filled discs on a white RGB canvas and writes it
 * as a PNG. World units become pixels through one scale, shared by the square top view and the
 * side view under it. Painting order decides what hides what: rods go first, then the particles
 * are sorted anew for each view. The solver is only read.
 */
#include "platform/rope/RopeSnapshot.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace knotless_test {
namespace {

struct Canvas {
    int w, h;
    std::vector<unsigned char> rgb;
    Canvas(int w_, int h_) : w(w_), h(h_), rgb(static_cast<size_t>(w_) * h_ * 3, 255) {}
    // Clips the disc's box to the canvas before writing, because Put does no bounds check of its
    // own.
    void Disc(float cx, float cy, float r, const glm::vec3& c) {
        int x0 = std::max(0, static_cast<int>(cx - r)), x1 = std::min(w - 1, static_cast<int>(cx + r + 1));
        int y0 = std::max(0, static_cast<int>(cy - r)), y1 = std::min(h - 1, static_cast<int>(cy + r + 1));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Put(x, y, c);
    }
    void Put(int x, int y, const glm::vec3& c) {
        unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = static_cast<unsigned char>(c.r * 255);
        p[1] = static_cast<unsigned char>(c.g * 255);
        p[2] = static_cast<unsigned char>(c.b * 255);
    }
};

glm::vec3 Palette(int i) {
    static const glm::vec3 colours[] = {{0.85f, 0.2f, 0.2f}, {0.2f, 0.45f, 0.85f}, {0.2f, 0.7f, 0.3f},
                                        {0.9f, 0.6f, 0.1f},  {0.6f, 0.3f, 0.8f},   {0.1f, 0.7f, 0.7f},
                                        {0.9f, 0.4f, 0.7f},  {0.45f, 0.35f, 0.2f}};
    return colours[i % 8];
}

}  // namespace

bool WriteSnapshot(const std::string& path, const platform::RopeSolver& solver,
                   std::span<const SceneRod> rods, const SnapshotView& view) {
    const int W = view.pixels;
    const float scale = W / (2 * view.halfWidth);
    // With the default view the scale is 800 / 2.8 = 285.7, so the side view is 171 pixels high
    // and the canvas 800 by 975.
    const int sideH = static_cast<int>(view.sideHeight * scale);
    Canvas canvas(W, W + sideH + 4);
    auto topX = [&](float x) { return (x - view.center.x) * scale + W / 2.0f; };
    auto topY = [&](float z) { return (z - view.center.y) * scale + W / 2.0f; };
    // Image rows grow downwards, so y is subtracted: the board at y = 0 maps to the canvas's
    // bottom edge.
    auto sideY = [&](float y) { return W + 4 + sideH - y * scale; };
    for (int x = 0; x < W; ++x)
        for (int y = W; y < W + 4; ++y) canvas.Put(x, y, glm::vec3(0.3f));
    for (const SceneRod& rod : rods) {
        canvas.Disc(topX(rod.foot.x), topY(rod.foot.z), rod.radius * scale, glm::vec3(0.55f));
        // Half a pixel per stacked disc leaves no gaps in the column.
        for (float y = 0; y < rod.height; y += 0.5f / scale)
            canvas.Disc(topX(rod.foot.x), sideY(y), rod.radius * scale, glm::vec3(0.8f));
    }
    // Draw lower particles first so the top view shows what lies on top.
    auto x = solver.Positions();
    auto r = solver.Radii();
    auto owners = solver.ParticleActors();
    std::vector<int> order(x.size());
    for (size_t i = 0; i < x.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return x[a].y < x[b].y; });
    for (int i : order) {
        // index1 counts from one, and the palette from zero.
        const int colour = static_cast<int>(owners[i].index1) - 1;
        // Shades by height: three quarters brightness at y = 0, full from y = 0.2 up.
        glm::vec3 c = Palette(colour) * (0.75f + 0.25f * std::clamp(x[i].y / 0.2f, 0.0f, 1.0f));
        canvas.Disc(topX(x[i].x), topY(x[i].z), r[i] * scale, glm::min(c, glm::vec3(1)));
    }
    // Falling z, so particles with a smaller z are painted last and cover the others.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return x[a].z > x[b].z; });
    for (int i : order) {
        const int colour = static_cast<int>(owners[i].index1) - 1;
        canvas.Disc(topX(x[i].x), sideY(x[i].y), r[i] * scale, Palette(colour));
    }
    return stbi_write_png(path.c_str(), canvas.w, canvas.h, 3, canvas.rgb.data(), canvas.w * 3) != 0;
}

}  // namespace knotless_test
