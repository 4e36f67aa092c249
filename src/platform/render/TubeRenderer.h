#pragma once
// TubeRenderer: a smooth tube around a centre line, rebuilt whenever the line is set (once a frame for a
// simulated rope).
//
//   tube.SetCentreLine(points, 0.03f);   // world positions, world units; at least two points
//
// The line is smoothed with a Catmull-Rom spline (`subdivisions` samples per segment), and each ring is
// oriented by parallel transport so the tube does not twist; normals are per vertex with no seam. The ends
// are closed with round caps. Buffers keep their capacity, so a rope of steady length allocates nothing.

#include <span>
#include <vector>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/scene/Component.h"

namespace platform {

class TubeRenderer : public ComponentT<TubeRenderer> {
  public:
    static constexpr std::string_view kTypeName = "TubeRenderer";

    MaterialPtr material = MakeMaterial(Color{});
    int sides = 8;
    int subdivisions = 2;  // spline samples per segment of the line given (1: the points as they are)
    bool castShadows = true;

    void SetCentreLine(std::span<const Vec3> points, float radius);
    // The built tube in world space (empty until a line with two or more distinct points was set).
    const MeshData& Mesh() const { return mMesh; }
    float Radius() const { return mRadius; }
    // The smoothed centre line the tube was built around (world positions, no two alike); meaningful while
    // Mesh() is not empty.
    std::span<const Vec3> CentreLine() const { return mSmooth; }

  private:
    MeshData mMesh;
    std::vector<Vec3> mSmooth;
    float mRadius = 0;
};

}  // namespace platform
