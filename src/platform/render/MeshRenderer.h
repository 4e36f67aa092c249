#pragma once
// MeshRenderer: draws a mesh with a material at its object's transform, while its object is active.
//
//   auto& r = post.AddComponent<platform::MeshRenderer>(platform::MeshKind::Cylinder,
//                                                       platform::MakeMaterial({0.9f, 0.8f, 0.7f, 1}));
//   r.material->color = ...;          // the material is shared (see Material.h)
//   r.SetMesh(myMeshPtr);             // a mesh of your own (or pass it to the constructor)
//
// Copies made by instantiating a template share the material, as authored scene content does; call
// r.material = CloneMaterial(r.material) for a private one.

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/scene/Component.h"

namespace platform {

class MeshRenderer : public ComponentT<MeshRenderer> {
  public:
    static constexpr std::string_view kTypeName = "MeshRenderer";

    MeshRenderer() = default;
    explicit MeshRenderer(MeshKind kind, MaterialPtr mat = nullptr)
        : material(mat ? std::move(mat) : MakeMaterial(Color{})), mKind(kind), mMesh(BuiltinMesh(kind)) {}
    explicit MeshRenderer(MeshPtr mesh, MaterialPtr mat = nullptr)
        : material(mat ? std::move(mat) : MakeMaterial(Color{})),
          mKind(MeshKind::Custom),
          mMesh(std::move(mesh)) {}

    MaterialPtr material = MakeMaterial(Color{});
    bool castShadows = true;

    void SetMesh(MeshKind kind) {
        mKind = kind;
        mMesh = BuiltinMesh(kind);
    }
    void SetMesh(MeshPtr mesh) {
        mKind = MeshKind::Custom;
        mMesh = std::move(mesh);
    }
    MeshKind Kind() const { return mKind; }
    const MeshPtr& Mesh() const { return mMesh; }

  private:
    MeshKind mKind = MeshKind::Cube;
    MeshPtr mMesh = BuiltinMesh(MeshKind::Cube);
};

}  // namespace platform
