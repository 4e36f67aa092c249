// From the scene to what the passes draw: GPU copies of meshes, the walk that collects every renderer,
// instance groups (one draw call each), and all tubes in one buffer.
//
// Index of this file:
// [SECTION] Buffers
// [SECTION] Meshes
// [SECTION] Scene walk
// [SECTION] Instance groups
// [SECTION] Tube buffer

#include <algorithm>
#include <initializer_list>

#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/RendererGl.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/World.h"

namespace platform {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Buffers
// ---------------------------------------------------------------------------------------------------------

namespace render_gl {

// The pointers are recorded in whichever vertex array is bound, and they refer to whichever buffer
// is bound to GL_ARRAY_BUFFER, so the caller binds a mesh's array and the instance buffer first.
// GL 3.3 has no base-instance draw; an offset of first * sizeof(Instance) makes a draw start at a
// group's own instances instead.
void InstanceAttributes(size_t byteOffset) {
    // A matrix attribute takes one location per column, so the model fills 4 to 7 at byte offsets
    // 0, 16, 32 and 48 within an Instance. Locations 0 to 2 belong to the mesh's own vertices.
    for (int i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(4 + i);
        glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(byteOffset + sizeof(Vec4) * i));
        // A divisor of 1 steps the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(4 + i, 1);
    }
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(byteOffset + offsetof(Instance, color)));
    glVertexAttribDivisor(8, 1);
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(byteOffset + offsetof(Instance, emission)));
    glVertexAttribDivisor(9, 1);
}

// Leaves the new vertex array and both buffers bound. The one-byte stores only give the buffers a
// valid start; the capacities must match them, because Upload decides from those whether to
// reallocate.
void MakeDynamicArrays(GLuint& vao, GLuint& vbo, GLuint& ibo, size_t& vboCapacity, size_t& iboCapacity,
                       GLsizei stride, std::initializer_list<FloatAttribute> attributes) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, 1, nullptr, GL_DYNAMIC_DRAW);
    vboCapacity = 1;
    for (const FloatAttribute& a : attributes) {
        glEnableVertexAttribArray(a.index);
        // The pointer remembers the buffer's name, not its storage, so Upload can reallocate the
        // same buffer later without setting the attributes again.
        glVertexAttribPointer(a.index, a.size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(a.offset));
    }
    // The index buffer binding is part of the vertex array's state, so this has to happen while
    // vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 1, nullptr, GL_DYNAMIC_DRAW);
    iboCapacity = 1;
}

// Binding GL_ELEMENT_ARRAY_BUFFER changes the bound vertex array, so for indices the caller binds
// the right one first. The buffer stays bound on return.
void Upload(GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes) {
    glBindBuffer(target, buffer);
    if (bytes > capacity) {
        // From a capacity of 1, 100 bytes give a buffer of 100; 120 bytes then give 200, and 150
        // after that fit without reallocating. Reallocating drops the old contents, which is fine
        // as the data is always written from offset 0.
        capacity = std::max(bytes, capacity * 2);
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace render_gl

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Meshes
// ---------------------------------------------------------------------------------------------------------

const render_gl::GpuMesh* Renderer::Impl::Mesh(const MeshPtr& m) {
    // Null tells the caller there is nothing to draw; Collect then skips the renderer.
    if (!m || m->indices.empty()) return nullptr;
    // The key is the mesh's address, which cannot be reused by another mesh while the entry holds
    // its MeshPtr. References into an unordered_map survive rehashing, so draw items may keep the
    // returned pointer while more meshes are added.
    GpuMesh& g = meshes[m.get()];
    // An edited mesh has to change its version to be uploaded again. The same GL names are then
    // refilled, so pointers to this entry stay good.
    if (g.vao && g.version == m->version) return &g;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.mesh = m;
    g.version = m->version;
    // Normals must be at least as many as positions. Texture coordinates may be missing
    // altogether, and are then zero, but not partly.
    std::vector<Vertex> v(m->positions.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = {m->positions[i], m->normals[i], m->uvs.empty() ? Vec2(0) : m->uvs[i]};
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->indices.size() * sizeof(uint32_t)),
                 m->indices.data(), GL_STATIC_DRAW);
    g.indexCount = static_cast<GLsizei>(m->indices.size());
    // Unbinding keeps a later index buffer binding from replacing this mesh's own.
    glBindVertexArray(0);
    return &g;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Scene walk
// ---------------------------------------------------------------------------------------------------------

// Every active renderer, walking the scene from its roots (inactive subtrees are skipped whole).
void Renderer::Impl::Collect(const World& world, const Light*& light) {
    // The lists hold raw pointers into the scene, so they are good only while its objects,
    // components and materials stay as they are.
    items.clear();
    tubes.clear();
    effects.clear();
    light = nullptr;
    stack.clear();
    // Pushed in reverse so that they pop in scene order. With roots A and B, A pops first and its
    // children go above B, so all of A's subtree is visited before B.
    for (auto it = world.Roots().rbegin(); it != world.Roots().rend(); ++it)
        if (const GameObject* o = world.Get(*it)) stack.push_back(o);
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        // Its children have not been pushed yet, so skipping here drops the whole subtree.
        if (!o->ActiveSelf()) continue;
        bool haveModel = false;
        Mat4 model;
        for (const auto& c : o->Components()) {
            if (!c->Enabled()) continue;
            if (auto* mr = dynamic_cast<const MeshRenderer*>(c.get())) {
                const GpuMesh* g = Mesh(mr->Mesh());
                if (!g || !mr->material) continue;
                // The world matrix is worked out only for objects that draw a mesh, and once
                // however many mesh renderers they carry.
                if (!haveModel) {
                    model = o->LocalToWorld();
                    haveModel = true;
                }
                items.push_back(
                    {g, mr->material.get(), model, mr->material->color.a < 0.999f, mr->castShadows, 0, mr});
            } else if (auto* tr = dynamic_cast<const TubeRenderer*>(c.get())) {
                if (!tr->Mesh().indices.empty()) tubes.push_back(tr);
            } else if (auto* pe = dynamic_cast<const ParticleEffect*>(c.get())) {
                if (pe->IsPlaying()) effects.push_back(pe);
            } else if (auto* l = dynamic_cast<const Light*>(c.get())) {
                // The first enabled light in walk order wins; light stays null when there is none.
                if (!light) light = l;
            }
        }
        const auto& children = o->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (const GameObject* ch = world.Get(*it)) stack.push_back(ch);
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Instance groups
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::BuildBatches(RenderStats& stats) {
    using render_gl::Upload;
    // Groups: opaque before blended, then by mesh and picture; instances laid out group by group.
    // std::sort with the scene order as the last key: stable without stable_sort's scratch allocation.
    for (size_t i = 0; i < items.size(); ++i) items[i].order = i;
    // Items that can share a draw call must end up side by side, since the loop below compares
    // each one only with the last batch.
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.blended != b.blended) return !a.blended;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.material->texture != b.material->texture) return a.material->texture < b.material->texture;
        if (a.castShadows != b.castShadows) return a.castShadows > b.castShadows;
        return a.order < b.order;
    });
    instances.clear();
    batches.clear();
    for (const DrawItem& it : items) {
        const Material& m = *it.material;
        Batch* last = batches.empty() ? nullptr : &batches.back();
        // Colour and emission travel with each instance, so they don't split a group. A blended
        // item always starts its own batch.
        if (!last || last->mesh != it.mesh || last->blended != it.blended ||
            last->material->texture != m.texture || last->castShadows != it.castShadows || it.blended)
            batches.push_back({it.mesh, it.material, instances.size(), 0, it.blended, it.castShadows});
        batches.back().count++;
        const Vec3 size = it.mesh->mesh->boundsMax - it.mesh->mesh->boundsMin;
        // The lengths of the matrix's first three columns are its axis scales. The largest scale
        // times the longest side is a cheap upper estimate: a 2 x 1 x 0.5 mesh scaled by 1, 3, 1
        // gives 3 * 2 = 6, though its longest side is really 3.
        const float scale = std::max(
            {glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[1])), glm::length(Vec3(it.model[2]))});
        batches.back().extent = std::max(batches.back().extent, scale * std::max({size.x, size.y, size.z}));
        instances.push_back({it.model, Vec4(m.color.r, m.color.g, m.color.b, m.color.a),
                             Vec4(m.emission.r, m.emission.g, m.emission.b, m.emission.a)});
    }
    // Opaque groups from small to large: the board and rug come last, so the early depth test spares
    // shading them under everything that stands on them. Blended groups keep the scene order.
    const auto firstBlended =
        std::find_if(batches.begin(), batches.end(), [](const Batch& b) { return b.blended; });
    // Only the batch records move; each keeps its first and count, so the instances need no
    // reordering. The tie on first makes the order the same each time.
    std::sort(batches.begin(), firstBlended, [](const Batch& a, const Batch& b) {
        if (a.extent != b.extent) return a.extent < b.extent;
        return a.first < b.first;
    });
    Upload(GL_ARRAY_BUFFER, instanceVbo, instanceCapacity, instances.data(),
           instances.size() * sizeof(Instance));
    stats.instances = static_cast<int>(instances.size());
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Tube buffer
// ---------------------------------------------------------------------------------------------------------

const Material& render_gl::TubeMaterial(const TubeRenderer& tube) {
    // Static, because tube groups keep the address of the material returned here.
    static const Material kPlainTube;
    return tube.material ? *tube.material : kPlainTube;
}

// FillTubeBuffer starts a new group at each change of look, so without this order pictures A, B, A
// would make three groups instead of two. Tubes that tie come in no particular order.
void render_gl::SortTubesByLook(std::vector<const TubeRenderer*>& tubes) {
    std::sort(tubes.begin(), tubes.end(), [](const TubeRenderer* a, const TubeRenderer* b) {
        const Material &ma = TubeMaterial(*a), &mb = TubeMaterial(*b);
        if (ma.texture != mb.texture) return ma.texture < mb.texture;
        return ma.smoothness < mb.smoothness;
    });
}

// All eight corners are needed, since a rotation can make any of them the extreme one. The caller
// sets lo and hi beforehand, and can pass them through several items to gather a common box.
void render_gl::WorldBounds(const DrawItem& item, Vec3& lo, Vec3& hi) {
    const MeshData& m = *item.mesh->mesh;
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: k = 5 takes the maximum x, minimum y and maximum z.
        const Vec3 c((k & 1) ? m.boundsMax.x : m.boundsMin.x, (k & 2) ? m.boundsMax.y : m.boundsMin.y,
                     (k & 4) ? m.boundsMax.z : m.boundsMin.z);
        const Vec3 w = Vec3(item.model * Vec4(c, 1));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
}

// Tubes into one buffer, coloured per vertex from their materials, grouped by picture and smoothness so that
// the ropes of one skin are one draw call (a level of plain ropes stays a single call).
void Renderer::Impl::FillTubeBuffer() {
    using render_gl::Upload;
    render_gl::SortTubesByLook(tubes);
    tubeVertices.clear();
    tubeIndices.clear();
    tubeGroups.clear();
    for (const TubeRenderer* t : tubes) {
        const MeshData& m = t->Mesh();
        const Material& mat = render_gl::TubeMaterial(*t);
        const Color c = mat.color, e = mat.emission;
        if (tubeGroups.empty() || tubeGroups.back().material->texture != mat.texture ||
            tubeGroups.back().material->smoothness != mat.smoothness)
            tubeGroups.push_back({&mat, tubeIndices.size(), 0});
        const Vec2 uvScale = mat.texture.empty() ? Vec2(1) : mat.textureScale;
        // Each tube's indices count from its own first vertex. If 40 vertices are already in the
        // buffer, the next tube's index 3 becomes 43.
        const uint32_t base = static_cast<uint32_t>(tubeVertices.size());
        // Stepping back from a surface point along its unit normal by the radius lands on the
        // tube's axis, which gives the centre stored with each vertex.
        const float r = t->Radius();
        for (size_t i = 0; i < m.positions.size(); ++i)
            tubeVertices.push_back({m.positions[i], m.normals[i], m.uvs[i] * uvScale,
                                    Vec4(c.r, c.g, c.b, c.a), Vec4(e.r, e.g, e.b, e.a),
                                    Vec4(m.positions[i] - m.normals[i] * r, r)});
        for (uint32_t i : m.indices) tubeIndices.push_back(base + i);
        tubeGroups.back().count += m.indices.size();
    }
    if (!tubeIndices.empty()) {
        // Bound before the uploads, so that the index buffer binding lands in the tubes' own
        // vertex array.
        glBindVertexArray(tubeVao);
        Upload(GL_ARRAY_BUFFER, tubeVbo, tubeVboCap, tubeVertices.data(),
               tubeVertices.size() * sizeof(TubeVertex));
        Upload(GL_ELEMENT_ARRAY_BUFFER, tubeIbo, tubeIboCap, tubeIndices.data(),
               tubeIndices.size() * sizeof(uint32_t));
        glBindVertexArray(0);
    }
}

}  // namespace platform
