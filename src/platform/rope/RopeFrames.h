#pragma once
// Frames along a rope, and what the renderers draw from them: the smoothed centre line of the tube and the
// poses of the chain links. Pure functions of the particle positions.

#include <span>
#include <vector>

#include "platform/rope/RopeTypes.h"

namespace platform::rope_detail {

// One frame per particle: +z along the rope, +y a normal carried along without twist (rotation-minimising
// frames by double reflection), starting from the world up where the rope allows.
void ParallelTransportFrames(std::span<const glm::vec3> x, std::vector<glm::quat>& out);

// Catmull-Rom through the particles, `subdivisions` points per link plus the last particle.
void BuildCenterLine(std::span<const glm::vec3> x, std::span<const float> radius, int subdivisions,
                     std::vector<RopeCenterPoint>& out);

// `count` rigid links spread evenly by arc length; link j spans the chord between arc lengths j L / count and
// (j + 1) L / count, and turns 90 degrees about its axis relative to link j - 1.
void BuildChainLinks(std::span<const glm::vec3> x, int count, const glm::vec3& scale,
                     std::vector<RopeLinkPose>& out);

}  // namespace platform::rope_detail
