#pragma once
// The benchmark's peers from Bullet, on the same level-sized scene as our solver:
//  - soft-body ropes (btSoftBody, one per rope): rods and board collide with them through Bullet's
//    distance fields, but soft ropes do not collide with each other, so they do less work than ours;
//  - a chain of rigid capsules per rope joined by point-to-point constraints: the full-feature peer, with
//    rope-rope contacts like ours.
// Both step at the fixed step of 0.02 s with a configurable number of substeps, and expose particle
// positions (soft nodes; chain joints) so the quality gates measure them the way they measure ours.

#include <memory>
#include <vector>

#include "platform/rope/LevelScene.h"

namespace knotless_bench {

class RopePeer {
  public:
    virtual ~RopePeer() = default;
    virtual void Step(float t) = 0;  // moves the handles to time t, then steps 0.02 s
    virtual std::vector<knotless_test::GateRope> Ropes() = 0;
    virtual bool CollidesRopeWithRope() const = 0;
};

struct PeerConfig {
    int substeps = 1;
    int iterations = 10;  // soft: position iterations; chain: constraint solver iterations
};

std::unique_ptr<RopePeer> MakeBulletSoftPeer(const knotless_test::LevelScene& scene,
                                             const PeerConfig& config);
std::unique_ptr<RopePeer> MakeBulletChainPeer(const knotless_test::LevelScene& scene,
                                              const PeerConfig& config);

}  // namespace knotless_bench
