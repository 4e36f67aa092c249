// The stages of one rope solver step. Extended position-based dynamics in small substeps: each substep
// predicts positions from velocities, projects every constraint once (Gauss-Seidel), and takes the
// velocities back from the positions. Many cheap substeps instead of many iterations of one big step keep
// a 48-particle rope inextensible and its contacts crisp at 0.02 s per step.
//
// Contacts are found once per step, not per substep: each link gets a box swept over how far its particles
// can travel in the step, boxes are bucketed in a grid over the board (x, z), and the pairs whose boxes and
// segments come close enough are kept. The substeps then only solve those pairs. Rejected alternative: a
// grid rebuild every substep finds the same pairs eight times over.

#include <algorithm>
#include <cmath>

#include "platform/rope/RopeGeometry.h"
#include "platform/rope/RopeWorld.h"

namespace platform::rope_detail {
namespace {

// Extra room on every particle's reach, world units. Covers what the velocity estimate misses when a
// constraint yanks a resting particle.
constexpr float kReachSlack = 0.004f;

// Least compliance of the stretch solve: keeps every pivot off zero.
constexpr float kStretchComplianceFloor = 1e-9f;

uint32_t CellHash(int ix, int iz) {
    return static_cast<uint32_t>(ix) * 92837111u ^ static_cast<uint32_t>(iz) * 689287499u;
}

int CellCoord(float v, float inverseCell) {
    return static_cast<int>(std::floor(v * inverseCell));
}

bool BoxesOverlap(const glm::vec3& amin, const glm::vec3& amax, const glm::vec3& bmin,
                  const glm::vec3& bmax) {
    return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y && amin.z <= bmax.z &&
           bmin.z <= amax.z;
}

// A unit normal for two links whose axes cross exactly: perpendicular to both, pointing up where possible.
glm::vec3 CrossingNormal(const glm::vec3& da, const glm::vec3& db) {
    glm::vec3 n = glm::cross(da, db);
    float len = glm::length(n);
    if (len < 1e-9f) return glm::vec3(0, 1, 0);
    n /= len;
    return n.y < 0 ? -n : n;
}

// Keeps the pair if the two links can come within touching (plus report) distance during the step.
void TryLinkPair(RopeWorld& world, int a, int b, float reportDistance) {
    const bool self = world.ropeOf[a] == world.ropeOf[b];
    if (self) {
        const RopeRange& rope = world.ropes[world.ropeOf[a]];
        if (!rope.selfCollision || b - a < rope.selfSkip) return;
    }
    const glm::vec3 da = world.x[a + 1] - world.x[a];
    const glm::vec3 db = world.x[b + 1] - world.x[b];
    float s, t;
    ClosestSegmentSegment(world.x[a], da, world.x[b], db, s, t);
    const glm::vec3 diff = world.x[a] + s * da - world.x[b] - t * db;
    const float reach =
        std::max(world.reach[a], world.reach[a + 1]) + std::max(world.reach[b], world.reach[b + 1]);
    const float limit = std::max(world.radius[a], world.radius[a + 1]) +
                        std::max(world.radius[b], world.radius[b + 1]) + reach + reportDistance;
    if (glm::dot(diff, diff) >= limit * limit) return;
    world.linkPairs.push_back({a, b});
    if (self) ++world.stats.selfPairs;
}

// The normal a contact reports: the separation direction with its components along the two ropes taken
// out, i.e. the common perpendicular of the two links, oriented from B towards A. Two smooth cylinders touch
// along exactly that line; the raw closest-point direction of two short links is pulled along a rope
// whenever the closest point falls on a link's end, which at a shallow crossing tilts the contacts on the
// two flanks towards opposite sides. For nearly parallel links only the along-rope part is taken out.
glm::vec3 ReportedNormal(const glm::vec3& separation, const glm::vec3& da, const glm::vec3& db) {
    const float la = glm::length(da);
    if (la < 1e-9f) return separation;
    const glm::vec3 e1 = da / la;
    glm::vec3 n = separation - glm::dot(separation, e1) * e1;
    const glm::vec3 across = db - glm::dot(db, e1) * e1;
    const float lb = glm::length(db), lAcross = glm::length(across);
    if (lb > 1e-9f && lAcross > 1e-9f) {
        // Full weight from about 15 degrees between the links, fading to none when they are parallel.
        const float weight = std::min(1.0f, (lAcross / lb) / 0.26f);
        const glm::vec3 e2 = across / lAcross;
        n -= weight * glm::dot(n, e2) * e2;
    }
    const float ln = glm::length(n);
    // Almost all along the ropes: the two links meet end on, and the raw direction is all there is.
    return ln > 0.2f ? n / ln : separation;
}

}  // namespace

// ---- Prepare
// -------------------------------------------------------------------------------------------------

void PrepareStep(RopeWorld& world, float dt) {
    const float reportDistance = std::max(0.0f, world.def.contactReportDistance);
    const float gravityReach = 0.5f * glm::length(world.def.gravity) * dt * dt;
    const size_t n = world.x.size();

    // How far each particle can get this step.
    for (size_t i = 0; i < n; ++i)
        world.reach[i] = glm::length(world.v[i]) * dt * 1.25f + gravityReach + kReachSlack;
    for (const RopeRange& r : world.ropes) {
        for (int e = 0; e < 2; ++e) {
            if (!r.attached[e]) continue;
            const int i = e == 0 ? r.first : r.first + r.count - 1;
            world.reach[i] = glm::length(r.pinTo[e] - r.pinFrom[e]) + kReachSlack;
        }
    }

    // Swept, fattened link boxes; the largest footprint sets the grid cell.
    float maxExtent = 0.01f;
    float maxFatten = 0.0f;
    int linkCount = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!world.isLink[i]) continue;
        ++linkCount;
        const float fatten = std::max(world.radius[i], world.radius[i + 1]) +
                             std::max(world.reach[i], world.reach[i + 1]) + 0.5f * reportDistance;
        maxFatten = std::max(maxFatten, fatten);
        const glm::vec3 lo = glm::min(world.x[i], world.x[i + 1]) - glm::vec3(fatten);
        const glm::vec3 hi = glm::max(world.x[i], world.x[i + 1]) + glm::vec3(fatten);
        world.boxMin[i] = lo;
        world.boxMax[i] = hi;
        maxExtent = std::max(maxExtent, std::max(hi.x - lo.x, hi.z - lo.z));
    }
    world.cellSize = maxExtent;
    const float inverseCell = 1.0f / maxExtent;

    // Bucket the links by cell (counting sort, stable in link order).
    uint32_t buckets = 64;
    while (buckets < 2u * static_cast<uint32_t>(linkCount)) buckets <<= 1;
    const uint32_t mask = buckets - 1;
    world.bucketStart.assign(buckets + 1, 0);
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!world.isLink[i]) continue;
        const glm::vec3 c = 0.5f * (world.boxMin[i] + world.boxMax[i]);
        world.linkCellX[i] = CellCoord(c.x, inverseCell);
        world.linkCellZ[i] = CellCoord(c.z, inverseCell);
        const uint32_t b = CellHash(world.linkCellX[i], world.linkCellZ[i]) & mask;
        world.linkBucket[i] = static_cast<int>(b);
        ++world.bucketStart[b + 1];
    }
    for (uint32_t b = 0; b < buckets; ++b) world.bucketStart[b + 1] += world.bucketStart[b];
    world.bucketFill.assign(world.bucketStart.begin(), world.bucketStart.end() - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!world.isLink[i]) continue;
        world.bucketLinks[world.bucketFill[world.linkBucket[i]]++] = static_cast<int>(i);
    }

    // Link pairs: every link looks at its own cell (later links only) and at four of its eight neighbours
    // (the other four look back at it), so each pair is seen once. Cells can share a bucket, so a bucket's
    // links are checked for their cell.
    world.linkPairs.clear();
    world.stats.selfPairs = 0;
    static constexpr int kStencil[5][2] = {{0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (size_t ia = 0; ia + 1 < n; ++ia) {
        if (!world.isLink[ia]) continue;
        const int a = static_cast<int>(ia);
        const int cx = world.linkCellX[a], cz = world.linkCellZ[a];
        const glm::vec3 amin = world.boxMin[a], amax = world.boxMax[a];
        for (int k = 0; k < 5; ++k) {
            const int bx = cx + kStencil[k][0], bz = cz + kStencil[k][1];
            const uint32_t bucket = CellHash(bx, bz) & mask;
            for (int j = world.bucketStart[bucket]; j < world.bucketStart[bucket + 1]; ++j) {
                const int b = world.bucketLinks[j];
                if (world.linkCellX[b] != bx || world.linkCellZ[b] != bz || (k == 0 && b <= a)) continue;
                if (!BoxesOverlap(amin, amax, world.boxMin[b], world.boxMax[b])) continue;
                TryLinkPair(world, std::min(a, b), std::max(a, b), reportDistance);
            }
        }
    }

    // Particle-rod pairs, found through the same grid: a rod looks at the cells its footprint covers.
    world.rodPairs.clear();
    for (int ci = 0; ci < static_cast<int>(world.capsules.size()); ++ci) {
        const Capsule& cap = world.capsules[ci];
        if (!cap.alive) continue;
        const float grow = cap.radius + maxFatten + maxExtent;
        const glm::vec3 lo = glm::min(cap.a, cap.b) - glm::vec3(grow);
        const glm::vec3 hi = glm::max(cap.a, cap.b) + glm::vec3(grow);
        const int x0 = CellCoord(lo.x, inverseCell), x1 = CellCoord(hi.x, inverseCell);
        const int z0 = CellCoord(lo.z, inverseCell), z1 = CellCoord(hi.z, inverseCell);
        auto testParticle = [&](int i) {
            if (world.w[i] <= 0.0f) return;
            const glm::vec3 d = cap.b - cap.a;
            const glm::vec3 q = cap.a + ClosestOnSegment(cap.a, d, world.x[i]) * d;
            const float limit = cap.radius + world.radius[i] + world.reach[i];
            const glm::vec3 diff = world.x[i] - q;
            if (glm::dot(diff, diff) < limit * limit) world.rodPairs.push_back({i, ci});
        };
        // A rod lying across the whole board would cover too many cells; then every particle is a candidate.
        const bool wide = static_cast<int64_t>(x1 - x0 + 1) * (z1 - z0 + 1) > static_cast<int64_t>(buckets);
        for (int iz = z0; iz <= z1 && !wide; ++iz) {
            for (int ix = x0; ix <= x1; ++ix) {
                const uint32_t bucket = CellHash(ix, iz) & mask;
                for (int k = world.bucketStart[bucket]; k < world.bucketStart[bucket + 1]; ++k) {
                    const int link = world.bucketLinks[k];
                    if (world.linkCellX[link] != ix || world.linkCellZ[link] != iz) continue;
                    testParticle(link);
                    // The last particle of a rope starts no link of its own.
                    if (link + 2 >= static_cast<int>(n) || !world.isLink[link + 1]) testParticle(link + 1);
                }
            }
        }
        if (wide) {
            for (int i = 0; i < static_cast<int>(n); ++i) testParticle(i);
        }
    }
    // Rods are walked in rod order above; solving particle by particle is kinder to the cache.
    std::sort(world.rodPairs.begin(), world.rodPairs.end(), [](const RodPair& l, const RodPair& r) {
        return l.particle != r.particle ? l.particle < r.particle : l.capsule < r.capsule;
    });

    world.damping = std::exp(-std::max(0.0f, world.def.damping) * dt /
                             static_cast<float>(std::max(1, world.def.substeps)));
    world.stats.linkPairs = static_cast<int>(world.linkPairs.size());
    world.stats.rodPairs = static_cast<int>(world.rodPairs.size());
}

// ---- Substep stages
// ------------------------------------------------------------------------------------------

void Integrate(RopeWorld& world, float h, float alpha) {
    const glm::vec3 gh = world.def.gravity * h;
    const float damp = world.damping;
    const size_t n = world.x.size();
    for (size_t i = 0; i < n; ++i) {
        world.p[i] = world.x[i];
        if (world.w[i] > 0.0f) {
            world.v[i] = world.v[i] * damp + gh;
            world.x[i] += world.v[i] * h;
        }
    }
    for (const RopeRange& r : world.ropes) {
        if (r.attached[0]) world.x[r.first] = glm::mix(r.pinFrom[0], r.pinTo[0], alpha);
        if (r.attached[1]) world.x[r.first + r.count - 1] = glm::mix(r.pinFrom[1], r.pinTo[1], alpha);
    }
}

void SolveStretch(RopeWorld& world, float h) {
    // All link lengths of a rope at once: the linearised distance constraints of a chain form a tridiagonal
    // system (each link shares a particle with its two neighbours only), solved exactly by one forward and
    // one backward sweep. Rejected: Gauss-Seidel sweeps, which need on the order of n^2 passes to carry
    // tension along n links; at two passes per substep a taut 48-particle rope hung 6% long under its own
    // weight, and the game reads a rope 4.5% long as overstretched. The forward sweep is a chain of
    // divisions, so ropes are swept side by side in lanes: the processor then overlaps their chains.
    glm::vec3* x = world.x.data();
    const float* w = world.w.data();
    glm::vec3* dir = world.linkDir.data();
    float* rhs = world.linkRhs.data();
    float* upper = world.linkUpper.data();  // c' of the sweep
    float* lambda = world.linkLambda.data();
    constexpr int kLanes = 4;
    const int ropeCount = static_cast<int>(world.ropes.size());
    for (int g = 0; g < ropeCount; g += kLanes) {
        const int lanes = std::min(kLanes, ropeCount - g);
        int maxLinks = 0;
        for (int l = 0; l < lanes; ++l) maxLinks = std::max(maxLinks, world.ropes[g + l].count - 1);

        // Link directions and errors, and each rope's compliance for this substep.
        //
        // A rope pulled longer than it is between its handles asks for unbounded tension: its system is
        // singular, the multipliers grow as the overstretch over the compliance, and the straightening they
        // bring overshoots into a zigzag. So the compliance grows with the rope's overstretch (the fraction
        // of its length it has too much), just enough to hold every multiplier near half a link: a rope
        // within its length solves exactly, an overstretched one behaves as an elastic band and stays
        // straight, evenly stretched.
        float alphaTilde[kLanes];
        for (int l = 0; l < lanes; ++l) {
            const RopeRange& r = world.ropes[g + l];
            float length = 0.0f;
            for (int i = r.first; i < r.first + r.count - 1; ++i) {
                const glm::vec3 d = x[i + 1] - x[i];
                const float len = std::sqrt(glm::dot(d, d));
                dir[i] = len > 1e-9f ? d / len : glm::vec3(0.0f);
                rhs[i] = r.segRest - len;
                length += len;
            }
            const float rest = r.segRest * static_cast<float>(r.count - 1);
            const float over = std::max(0.0f, length - rest) / std::max(length, 1e-9f);
            alphaTilde[l] =
                std::max(std::max(r.stretchCompliance, kStretchComplianceFloor) / (h * h), 2.0f * over);
        }
        // Forward sweep. Row k: diagonal w_k + w_k+1 + compliance, off-diagonal -w_k+1 (n_k . n_k+1).
        for (int k = 0; k < maxLinks; ++k) {
            for (int l = 0; l < lanes; ++l) {
                const RopeRange& r = world.ropes[g + l];
                if (k >= r.count - 1) continue;
                const int i = r.first + k;
                float diag = w[i] + w[i + 1] + alphaTilde[l];
                float b = rhs[i];
                if (k > 0) {
                    const float off = -w[i] * glm::dot(dir[i - 1], dir[i]);
                    diag -= off * upper[i - 1];
                    b -= off * lambda[i - 1];
                }
                const float inverse = diag > 1e-12f ? 1.0f / diag : 0.0f;
                const float next = k + 1 < r.count - 1 ? -w[i + 1] * glm::dot(dir[i], dir[i + 1]) : 0.0f;
                upper[i] = next * inverse;
                lambda[i] = b * inverse;
            }
        }
        // Back substitution, then every particle moves by its two links' multipliers.
        for (int l = 0; l < lanes; ++l) {
            const RopeRange& r = world.ropes[g + l];
            const int last = r.first + r.count - 2;
            for (int i = last - 1; i >= r.first; --i) lambda[i] -= upper[i] * lambda[i + 1];
            for (int i = r.first; i <= last + 1; ++i) {
                glm::vec3 move(0.0f);
                if (i <= last) move -= dir[i] * lambda[i];
                if (i > r.first) move += dir[i - 1] * lambda[i - 1];
                x[i] += w[i] * move;
            }
        }
    }
}

void SolveBend(RopeWorld& world, float h) {
    // Linear bending: the middle particle of each triple is drawn towards the midpoint of its neighbours.
    // Cheap (no angle, no square root) and, with compliance, it gives the rope a droop instead of a fold.
    // Triples three apart share no particle; three colours for the same reason as the stretch.
    glm::vec3* x = world.x.data();
    const float* w = world.w.data();
    for (int colour = 0; colour < 3; ++colour) {
        for (const RopeRange& r : world.ropes) {
            const float alphaTilde = r.bendCompliance / (h * h);
            for (int i = r.first + colour; i + 2 < r.first + r.count; i += 3) {
                const float wsum = w[i + 1] + 0.25f * (w[i] + w[i + 2]);
                if (wsum <= 0.0f) continue;
                const glm::vec3 c = x[i + 1] - 0.5f * (x[i] + x[i + 2]);
                const glm::vec3 delta = c * (-1.0f / (wsum + alphaTilde));
                x[i + 1] += w[i + 1] * delta;
                x[i] -= 0.5f * w[i] * delta;
                x[i + 2] -= 0.5f * w[i + 2] * delta;
            }
        }
    }
}

void SolveRopeContacts(RopeWorld& world) {
    // Links are capsules: contact between the closest points of two segments, pushed apart along the line
    // between them and shared among the four particles by where the points lie. Rejected: sphere contacts
    // between particles, which let two chains nest into each other's gaps and tilt the normals.
    glm::vec3* x = world.x.data();
    const glm::vec3* p = world.p.data();
    const float* w = world.w.data();
    const float* rad = world.radius.data();
    const float mu = world.def.ropeFriction;
    for (const LinkPair& pair : world.linkPairs) {
        const int a = pair.a, b = pair.b;
        const glm::vec3 da = x[a + 1] - x[a];
        const glm::vec3 db = x[b + 1] - x[b];
        float s, t;
        ClosestSegmentSegment(x[a], da, x[b], db, s, t);
        const glm::vec3 diff = x[a] + s * da - x[b] - t * db;
        const float ra = rad[a] + (rad[a + 1] - rad[a]) * s;
        const float rb = rad[b] + (rad[b + 1] - rad[b]) * t;
        const float reach = ra + rb;
        const float d2 = glm::dot(diff, diff);
        if (d2 >= reach * reach) continue;
        const float wa0 = (1 - s) * w[a], wa1 = s * w[a + 1], wb0 = (1 - t) * w[b], wb1 = t * w[b + 1];
        const float wsum = (1 - s) * wa0 + s * wa1 + (1 - t) * wb0 + t * wb1;
        if (wsum <= 0.0f) continue;
        const float d = std::sqrt(d2);
        const glm::vec3 normal = d > 1e-7f ? diff / d : CrossingNormal(da, db);
        const float depth = reach - d;
        const glm::vec3 push = normal * (depth / wsum);
        x[a] += wa0 * push;
        x[a + 1] += wa1 * push;
        x[b] -= wb0 * push;
        x[b + 1] -= wb1 * push;

        // Friction: cancel the sliding of the two contact points in this substep, up to mu times the depth.
        const glm::vec3 moveA = (1 - s) * (x[a] - p[a]) + s * (x[a + 1] - p[a + 1]);
        const glm::vec3 moveB = (1 - t) * (x[b] - p[b]) + t * (x[b + 1] - p[b + 1]);
        const glm::vec3 rel = moveA - moveB;
        const glm::vec3 slide = rel - normal * glm::dot(normal, rel);
        const float slideLen2 = glm::dot(slide, slide);
        if (slideLen2 < 1e-20f) continue;
        const float slideLen = std::sqrt(slideLen2);
        const float keep = std::min(1.0f, mu * depth / slideLen);
        const glm::vec3 stop = slide * (-keep / wsum);
        x[a] += wa0 * stop;
        x[a + 1] += wa1 * stop;
        x[b] -= wb0 * stop;
        x[b + 1] -= wb1 * stop;
    }
}

void SolveRodContacts(RopeWorld& world) {
    glm::vec3* x = world.x.data();
    const glm::vec3* p = world.p.data();
    const float mu = world.def.rodFriction;
    for (const RodPair& pair : world.rodPairs) {
        const Capsule& cap = world.capsules[pair.capsule];
        const int i = pair.particle;
        const glm::vec3 axis = cap.b - cap.a;
        const glm::vec3 q = cap.a + ClosestOnSegment(cap.a, axis, x[i]) * axis;
        const glm::vec3 diff = x[i] - q;
        const float reach = cap.radius + world.radius[i];
        const float d2 = glm::dot(diff, diff);
        if (d2 >= reach * reach) continue;
        const float d = std::sqrt(d2);
        // On the axis itself: leave the way the particle came from, or sideways.
        glm::vec3 normal = d > 1e-7f ? diff / d : glm::vec3(1, 0, 0);
        const float depth = reach - d;
        x[i] += normal * depth;
        const glm::vec3 move = x[i] - p[i];
        const glm::vec3 slide = move - normal * glm::dot(normal, move);
        const float slideLen = glm::length(slide);
        if (slideLen > 1e-10f) x[i] -= slide * std::min(1.0f, mu * depth / slideLen);
    }
}

void SolveBoardAndVelocities(RopeWorld& world, float h) {
    const bool board = world.def.board;
    const float floor = world.def.boardHeight;
    const float mu = world.def.boardFriction;
    const float inverseH = 1.0f / h;
    const float maxSpeed = world.def.maxSpeed;
    const size_t n = world.x.size();
    for (size_t i = 0; i < n; ++i) {
        glm::vec3& xi = world.x[i];
        const glm::vec3& pi = world.p[i];
        if (board && world.w[i] > 0.0f) {
            const float depth = floor + world.radius[i] - xi.y;
            if (depth > 0.0f) {
                xi.y += depth;
                const float sx = xi.x - pi.x, sz = xi.z - pi.z;
                const float slide2 = sx * sx + sz * sz;
                if (slide2 > 1e-20f) {
                    const float keep = std::min(1.0f, mu * depth / std::sqrt(slide2));
                    xi.x -= sx * keep;
                    xi.z -= sz * keep;
                }
            }
        }
        glm::vec3 vi = (xi - pi) * inverseH;
        const float speed2 = glm::dot(vi, vi);
        if (speed2 > maxSpeed * maxSpeed) vi *= maxSpeed / std::sqrt(speed2);
        world.v[i] = vi;
    }
}

// ---- Report
// --------------------------------------------------------------------------------------------------

void BuildReport(RopeWorld& world) {
    const float range = world.def.contactReportDistance;
    const glm::vec3* x = world.x.data();
    const float* rad = world.radius.data();
    for (const LinkPair& pair : world.linkPairs) {
        const int a = pair.a, b = pair.b;
        const glm::vec3 da = x[a + 1] - x[a];
        const glm::vec3 db = x[b + 1] - x[b];
        float s, t;
        ClosestSegmentSegment(x[a], da, x[b], db, s, t);
        const glm::vec3 pa = x[a] + s * da;
        const glm::vec3 pb = x[b] + t * db;
        const glm::vec3 diff = pa - pb;
        const float ra = rad[a] + (rad[a + 1] - rad[a]) * s;
        const float rb = rad[b] + (rad[b + 1] - rad[b]) * t;
        const float d = glm::length(diff);
        const float separation = d - ra - rb;
        if (separation >= range) continue;
        const glm::vec3 normal = d > 1e-7f ? diff / d : CrossingNormal(da, db);
        RopeContact c;
        c.normal = glm::vec4(ReportedNormal(normal, da, db), 0.0f);
        // a < b, and ropes own contiguous ranges in solver order: the first particle is always on the rope
        // with the lower indices, and the normal always points from the second link towards the first.
        c.particleA = s < 0.5f ? a : a + 1;
        c.particleB = t < 0.5f ? b : b + 1;
        c.linkA = a;
        c.linkB = b;
        c.linkParamA = s;
        c.linkParamB = t;
        c.point = glm::vec4(0.5f * ((pa - normal * ra) + (pb + normal * rb)), 0.0f);
        c.distance = separation;
        world.contacts.push_back(c);
    }
}

}  // namespace platform::rope_detail
