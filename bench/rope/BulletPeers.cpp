/*
 * Builds the same rope scene in two Bullet worlds and steps each behind the RopePeer interface, so
 * that their cost and quality can be compared. Both constructors add the static board and rods,
 * resample each rope path into evenly spaced points, and build either a soft body or a capsule
 * chain from them. Step expects t to rise by 0.02 s per call: it splits that interval into
 * substeps, drives the rope ends to the scene's handle positions, and advances the world. Ropes
 * then reads the current points back for measurement. The worlds hold raw pointers to bodies owned
 * here, so the destructors take everything out of the world before the members are freed.
 */
#include "BulletPeers.h"

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

namespace knotless_bench {
namespace {

using knotless_test::GateRope;
using knotless_test::LevelScene;
using knotless_test::SceneRod;

constexpr float kStep = 0.02f;

btVector3 Bt(const glm::vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
glm::vec3 Glm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}

// The scene's rope path laid out in `count` points spaced evenly by arc length, as our solver lays it.
std::vector<glm::vec3> Sample(const std::vector<glm::vec3>& path, int count) {
    // arc[i] is the path length from the start to point i, so arc.back() is the whole length. The
    // path needs at least two points, because the loop below reads arc[1] and arc[0].
    std::vector<float> arc(path.size(), 0.0f);
    for (size_t i = 1; i < path.size(); ++i) arc[i] = arc[i - 1] + glm::length(path[i] - path[i - 1]);
    std::vector<glm::vec3> out;
    size_t seg = 1;
    for (int i = 0; i < count; ++i) {
        // The samples include both ends, hence count - 1 intervals, and count must be at least 2.
        // With 48 points on a path of 0.94 the spacing is 0.02. As s grows with i, seg can carry
        // on from where it was instead of searching from the start.
        const float s = arc.back() * static_cast<float>(i) / static_cast<float>(count - 1);
        while (seg + 1 < path.size() && arc[seg] < s) ++seg;
        // With arc = 0, 1, 3 and s = 2, seg is 2, len is 2 and the point lies halfway along that
        // segment. Repeated path points give len 0, which must not become a divisor, and the clamp
        // keeps rounding from overshooting the last point.
        const float len = arc[seg] - arc[seg - 1];
        out.push_back(
            glm::mix(path[seg - 1], path[seg], len > 0 ? std::min(1.0f, (s - arc[seg - 1]) / len) : 0.0f));
    }
    return out;
}

// The static board and rods, shared by both peers: a thick box under y = 0 and one capsule per rod.
struct StaticScene {
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    // The world receives raw pointers while the two vectors keep ownership, so Remove has to run
    // before this struct is destroyed.
    void Build(btDiscreteDynamicsWorld& world, const LevelScene& scene, float friction) {
        auto add = [&](btCollisionShape* shape, const glm::vec3& at) {
            shapes.emplace_back(shape);
            // Mass 0 makes the body static in Bullet. There is no motion state, so the start
            // transform below places it.
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
            info.m_startWorldTransform.setOrigin(Bt(at));
            info.m_friction = friction;
            bodies.emplace_back(new btRigidBody(info));
            world.addRigidBody(bodies.back().get());
        };
        // Bullet takes half extents: the box measures 10 x 1 x 10, and centred at y = -0.5 its top
        // face is exactly at y = 0.
        add(new btBoxShape(btVector3(5, 0.5f, 5)), glm::vec3(0, -0.5f, 0));
        // A Bullet capsule's height leaves out its round caps, so the straight part runs from the
        // foot to foot + height and a cap of the rod's radius extends past each end.
        for (const SceneRod& rod : scene.rods)
            add(new btCapsuleShape(rod.radius, rod.height), rod.foot + glm::vec3(0, 0.5f * rod.height, 0));
    }
    void Remove(btDiscreteDynamicsWorld& world) {
        for (auto& body : bodies) world.removeRigidBody(body.get());
    }
};

// ---- Soft-body ropes
// -----------------------------------------------------------------------------------------

class SoftPeer : public RopePeer {
  public:
    SoftPeer(const LevelScene& scene, const PeerConfig& config)
        : mScene(scene),
          mConfig(config),
          mDispatcher(&mCollision),
          mWorld(&mDispatcher, &mBroadphase, &mSolver, &mCollision) {
        mWorld.setGravity(btVector3(0, -9.81f, 0));
        // Soft bodies read gravity, air density and the collision helpers from this struct, not
        // from the world's own settings, so gravity has to be given a second time.
        btSoftBodyWorldInfo& info = mWorld.getWorldInfo();
        info.m_gravity = btVector3(0, -9.81f, 0);
        info.air_density = 0;
        info.water_density = 0;
        info.m_broadphase = &mBroadphase;
        info.m_dispatcher = &mDispatcher;
        // A distance-field cell of a rope's radius: with Bullet's default of 0.25 the ropes sink into the
        // rods.
        info.m_sparsesdf.Initialize();
        info.m_sparsesdf.setDefaultVoxelsz(0.025f);
        info.m_sparsesdf.Reset();
        mStatics.Build(mWorld, scene, 0.5f);

        const int n = scene.config.particles;
        // n particles have n - 1 segments between them: 48 particles share the rest length among
        // 47.
        mSegRest = scene.config.restLength / static_cast<float>(n - 1);
        for (const auto& rope : scene.ropes) {
            const std::vector<glm::vec3> points = Sample(rope.path, n);
            std::vector<btVector3> x;
            std::vector<btScalar> m(n, 1.0f);
            for (const glm::vec3& p : points) x.push_back(Bt(p));
            m.front() = m.back() = 0;  // the ends follow their handles by velocity
            auto* body = new btSoftBody(&info, n, x.data(), m.data());
            // These links go in before the bending links, so they hold indexes 0 to n - 2 of
            // m_links. The rest-length loop below relies on that order.
            for (int i = 0; i + 1 < n; ++i) body->appendLink(i, i + 1);
            btSoftBody::Material* bend = body->appendMaterial();
            bend->m_kLST = 0.2f;
            // Distance 2 ties each node to the one after its neighbour. The soft material resists
            // folding while still letting the rope curve.
            body->generateBendingConstraints(2, bend);
            body->m_materials[0]->m_kLST = 1;
            for (int i = 0; i + 1 < n; ++i) body->m_links[i].m_rl = mSegRest;
            body->updateLinkConstants();
            body->m_cfg.piterations = config.iterations;
            body->m_cfg.kCHR = 1;  // static-contact hardness
            body->m_cfg.kKHR = 1;
            body->m_cfg.kDF = 0.5f;
            body->m_cfg.kDP = 0.01f;
            // Nodes are points, and the margin gives them the rope's thickness in contacts with
            // the board and rods.
            body->getCollisionShape()->setMargin(scene.config.radius);
            // Bullet would otherwise put a resting rope to sleep and skip its work, which would
            // change what a timed step measures.
            body->setActivationState(DISABLE_DEACTIVATION);
            mWorld.addSoftBody(body);
            mBodies.emplace_back(body);
        }
    }
    // mBodies is declared after mWorld and so is freed first. Without these removals the world's
    // destructor would walk over freed bodies.
    ~SoftPeer() override {
        for (auto& body : mBodies) mWorld.removeSoftBody(body.get());
        mStatics.Remove(mWorld);
    }

    void Step(float t) override {
        const float h = kStep / static_cast<float>(mConfig.substeps);
        for (int s = 1; s <= mConfig.substeps; ++s) {
            // The time at the end of substep s. For t = 0.04 and two substeps, h is 0.01 and ts
            // takes 0.03, then 0.04, so the handles move smoothly through the step instead of
            // jumping once.
            const float ts = t - kStep + s * h;
            for (size_t k = 0; k < mBodies.size(); ++k) {
                btSoftBody& body = *mBodies[k];
                for (int e = 0; e < 2; ++e) {
                    btSoftBody::Node& node = body.m_nodes[e == 0 ? 0 : body.m_nodes.size() - 1];
                    // An end node has zero mass, so forces and links do not move it. This
                    // velocity, integrated over h, brings it exactly to the handle's position at
                    // ts.
                    node.m_v = (Bt(mScene.HandlePosition(static_cast<int>(k), e, ts)) - node.m_x) / h;
                }
            }
            // Zero as the maximum substep count makes Bullet advance by exactly h in one go,
            // instead of gathering time for its own internal fixed step.
            mWorld.stepSimulation(h, 0);
        }
    }

    std::vector<GateRope> Ropes() override {
        // The point buffers are members, cleared and refilled on each call. They are sized before
        // the loop so that none of them moves while the result is being built.
        mPositions.resize(mBodies.size());
        std::vector<GateRope> ropes;
        for (size_t k = 0; k < mBodies.size(); ++k) {
            mPositions[k].clear();
            for (int i = 0; i < mBodies[k]->m_nodes.size(); ++i)
                mPositions[k].push_back(Glm(mBodies[k]->m_nodes[i].m_x));
            ropes.push_back({mPositions[k], mSegRest, mScene.config.radius, true});
        }
        return ropes;
    }
    // The bodies keep Bullet's default collision flags, which cover soft against rigid only. The
    // benchmark reads this answer to leave such a peer out of the rope closeness gate.
    bool CollidesRopeWithRope() const override { return false; }

  private:
    // Held by reference and read again in each Step, so the scene must outlive the peer.
    const LevelScene& mScene;
    PeerConfig mConfig;
    // The declaration order matters from here to mWorld: each later object is constructed with
    // pointers to earlier ones and must be destroyed before them.
    btSoftBodyRigidBodyCollisionConfiguration mCollision;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBroadphase;
    btSequentialImpulseConstraintSolver mSolver;
    btSoftRigidDynamicsWorld mWorld;
    StaticScene mStatics;
    std::vector<std::unique_ptr<btSoftBody>> mBodies;
    std::vector<std::vector<glm::vec3>> mPositions;
    float mSegRest = 0;
};

// ---- Capsule chains
// ------------------------------------------------------------------------------------------

// Links of one rope within two of each other never collide: they overlap at their joints by design.
struct ChainFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        // A custom callback replaces Bullet's default group and mask test, so it is repeated here.
        // Without it the handles, added with mask 0, would start to collide.
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        const int ia = a->getUserIndex(), ib = b->getUserIndex();
        if (ia < 0 || ib < 0) return true;  // board, rods
        // A link's index is rope * 1000 + link, which holds for up to 1000 links per rope. 2003
        // and 2005 are two apart on rope 2 and are skipped; 2003 and 2006 may collide, and so may
        // 2003 and 1003 from different ropes.
        return ia / 1000 != ib / 1000 || std::abs(ia % 1000 - ib % 1000) > 2;
    }
};

// Each rope is a row of n - 1 equal capsules held end to end by ball joints, with a kinematic
// handle jointed to each end.
class ChainPeer : public RopePeer {
  public:
    ChainPeer(const LevelScene& scene, const PeerConfig& config)
        : mScene(scene),
          mConfig(config),
          mDispatcher(&mCollision),
          mWorld(&mDispatcher, &mBroadphase, &mSolver, &mCollision) {
        mWorld.setGravity(btVector3(0, -9.81f, 0));
        mWorld.getSolverInfo().m_numIterations = config.iterations;
        // Set before any body is added, because the filter is asked when a pair enters the cache
        // and not again for pairs already there.
        mWorld.getPairCache()->setOverlapFilterCallback(&mFilter);
        mStatics.Build(mWorld, scene, 0.7f);
        for (auto& body : mStatics.bodies) body->setUserIndex(-1);

        const int n = scene.config.particles;
        const float r = scene.config.radius;
        mSegRest = scene.config.restLength / static_cast<float>(n - 1);
        // The height is the distance between cap centres, which puts those centres on the joints,
        // and the caps of neighbouring links overlap there. All links share this one shape, so one
        // inertia serves them all.
        mLinkShape = std::make_unique<btCapsuleShape>(r, mSegRest);
        mHandleShape = std::make_unique<btSphereShape>(0.01f);
        const btVector3 up(0, 1, 0);
        btVector3 inertia;
        mLinkShape->calculateLocalInertia(1.0f, inertia);
        for (size_t k = 0; k < scene.ropes.size(); ++k) {
            const std::vector<glm::vec3> points = Sample(scene.ropes[k].path, n);
            Rope rope;
            for (int i = 0; i + 1 < n; ++i) {
                const btVector3 a = Bt(points[i]), b = Bt(points[i + 1]);
                btTransform pose;
                pose.setOrigin(0.5f * (a + b));
                // Turns the capsule's own y axis along the path, so its bottom end faces point i
                // and its top end point i + 1. The joint pivots and Ropes depend on this. The two
                // points must differ, or normalizing would divide by zero.
                pose.setRotation(shortestArcQuat(up, (b - a).normalized()));
                btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, mLinkShape.get(), inertia);
                info.m_startWorldTransform = pose;
                info.m_friction = 0.7f;
                // Bullet multiplies velocity by (1 - damping) to the power of the time step, which
                // makes this exp(-2 * dt), about 0.961 over 0.02 s, however many substeps are
                // used.
                info.m_linearDamping = 1 - std::exp(-2.0f);  // the damping of 2 per second our ropes have
                info.m_angularDamping = 1 - std::exp(-2.0f);
                auto* body = new btRigidBody(info);
                body->setActivationState(DISABLE_DEACTIVATION);
                body->setUserIndex(static_cast<int>(k) * 1000 + i);
                mWorld.addRigidBody(body);
                rope.links.emplace_back(body);
            }
            const btVector3 top(0, 0.5f * mSegRest, 0), bottom(0, -0.5f * mSegRest, 0);
            // n - 1 links need n - 2 joints between them: 47 links and 46 joints for 48 particles.
            for (int i = 0; i + 2 < n; ++i) {
                auto* joint = new btPoint2PointConstraint(*rope.links[i], *rope.links[i + 1], top, bottom);
                // The flag turns off collision between the two jointed bodies.
                mWorld.addConstraint(joint, true);
                rope.joints.emplace_back(joint);
            }
            for (int e = 0; e < 2; ++e) {
                btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, mHandleShape.get());
                info.m_startWorldTransform.setIdentity();
                info.m_startWorldTransform.setOrigin(Bt(points[e == 0 ? 0 : n - 1]));
                auto* handle = new btRigidBody(info);
                // A kinematic body is placed by Step and is not pushed by joints or contacts, so
                // the rope follows the handle and cannot drag it.
                handle->setCollisionFlags(handle->getCollisionFlags() |
                                          btCollisionObject::CF_KINEMATIC_OBJECT);
                handle->setActivationState(DISABLE_DEACTIVATION);
                mWorld.addRigidBody(handle, 2, 0);  // touches nothing
                btRigidBody& end = e == 0 ? *rope.links.front() : *rope.links.back();
                auto* joint =
                    new btPoint2PointConstraint(*handle, end, btVector3(0, 0, 0), e == 0 ? bottom : top);
                mWorld.addConstraint(joint, true);
                // Handle joints share the list with the link joints, so the destructor's single
                // loop removes both kinds.
                rope.joints.emplace_back(joint);
                rope.handles[e].reset(handle);
            }
            mRopes.push_back(std::move(rope));
        }
    }
    // Joints are removed before the bodies they connect, because removing a constraint still
    // touches both of its bodies.
    ~ChainPeer() override {
        for (Rope& rope : mRopes) {
            for (auto& joint : rope.joints) mWorld.removeConstraint(joint.get());
            for (auto& link : rope.links) mWorld.removeRigidBody(link.get());
            for (auto& handle : rope.handles) mWorld.removeRigidBody(handle.get());
        }
        mStatics.Remove(mWorld);
    }

    void Step(float t) override {
        const float h = kStep / static_cast<float>(mConfig.substeps);
        for (int s = 1; s <= mConfig.substeps; ++s) {
            const float ts = t - kStep + s * h;
            for (size_t k = 0; k < mRopes.size(); ++k) {
                for (int e = 0; e < 2; ++e) {
                    btTransform pose;
                    pose.setIdentity();
                    // Handles are placed directly at their position for the end of the substep,
                    // and the end joints then pull the first and last links after them.
                    pose.setOrigin(Bt(mScene.HandlePosition(static_cast<int>(k), e, ts)));
                    mRopes[k].handles[e]->setWorldTransform(pose);
                    mRopes[k].handles[e]->setInterpolationWorldTransform(pose);
                }
            }
            mWorld.stepSimulation(h, 0);
        }
    }

    // The chain's particles: its two ends and the middle of every joint.
    std::vector<GateRope> Ropes() override {
        mPositions.resize(mRopes.size());
        std::vector<GateRope> ropes;
        for (size_t k = 0; k < mRopes.size(); ++k) {
            std::vector<glm::vec3>& p = mPositions[k];
            p.clear();
            const auto& links = mRopes[k].links;
            // World position of one end of link i: sign -1 gives the end nearer the rope's start,
            // +1 the end nearer its finish.
            auto end = [&](size_t i, float sign) {
                const btTransform& pose = links[i]->getWorldTransform();
                return Glm(pose * btVector3(0, sign * 0.5f * mSegRest, 0));
            };
            p.push_back(end(0, -1));
            // The two link ends at a joint can drift slightly apart, so their midpoint stands for
            // the particle. With both rope ends this gives n points again, as many as the scene's
            // particle count.
            for (size_t i = 1; i < links.size(); ++i) p.push_back(0.5f * (end(i - 1, 1) + end(i, -1)));
            p.push_back(end(links.size() - 1, 1));
            ropes.push_back({p, mSegRest, mScene.config.radius, true});
        }
        return ropes;
    }
    bool CollidesRopeWithRope() const override { return true; }

  private:
    struct Rope {
        std::vector<std::unique_ptr<btRigidBody>> links;
        std::vector<std::unique_ptr<btTypedConstraint>> joints;
        std::unique_ptr<btRigidBody> handles[2];
    };
    const LevelScene& mScene;
    PeerConfig mConfig;
    btDefaultCollisionConfiguration mCollision;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBroadphase;
    btSequentialImpulseConstraintSolver mSolver;
    btDiscreteDynamicsWorld mWorld;
    ChainFilter mFilter;
    StaticScene mStatics;
    // The shapes are declared before mRopes so that they outlive the bodies pointing to them.
    std::unique_ptr<btCapsuleShape> mLinkShape;
    std::unique_ptr<btSphereShape> mHandleShape;
    std::vector<Rope> mRopes;
    std::vector<std::vector<glm::vec3>> mPositions;
    float mSegRest = 0;
};

}  // namespace

// The returned peer keeps a reference to the scene, so the caller must keep the scene alive for as
// long as the peer; the config is copied. The same holds for the chain factory below.
std::unique_ptr<RopePeer> MakeBulletSoftPeer(const LevelScene& scene, const PeerConfig& config) {
    return std::make_unique<SoftPeer>(scene, config);
}

std::unique_ptr<RopePeer> MakeBulletChainPeer(const LevelScene& scene, const PeerConfig& config) {
    return std::make_unique<ChainPeer>(scene, config);
}

}  // namespace knotless_bench
