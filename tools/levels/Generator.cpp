/*
 * Makes rope levels of a requested difficulty by trial and rejection. PackTier turns a pack index
 * into demands, and GenerateLevel tries to meet them, giving each attempt its own random stream.
 * An ordinary attempt scrambles a solved board while recording every placement and move as level
 * actions, then screens the result with the slot planner. What survives goes to Finish, which
 * bakes it, checks that the start is stable and asks for a proven solution. Rods are identified by
 * their position in the list from Layout, and the actions, stacks and solutions all use those
 * indices.
 */
#include "Generator.h"

#include <algorithm>
#include <random>
#include <set>

#include "Planner.h"

namespace leveltools {

// Indices 0 and 6 are the lessons and have fixed demands; 1 to 70 otherwise come from the block
// table. An index outside the table gets Tier's default values with only `index` filled in.
Tier PackTier(int index) {
    Tier t;
    t.index = index;
    if (index == 0) {
        t.ropes = 1;
        t.rods = 2;
        t.minMoves = t.maxMoves = 1;
        t.firstLesson = true;
        return t;
    }
    if (index == 6) {
        t.ropes = 2;
        t.rods = 4;
        t.minMoves = 3;
        t.maxMoves = 5;
        t.minPairs = 1;
        t.knotLesson = true;
        return t;
    }
    // Both ends are inclusive. The blocks must cover their range without gaps, because an index
    // that no block holds falls through to the default tier; 6 is left out since it has already
    // returned.
    struct Block {
        int first, last;  // indices
        int ropes, rods;
        int movesFrom, movesTo;  // the climb over the block
    };
    // Each block climbs; its first level is a rest after the previous block's peak.
    static const Block blocks[] = {
        {1, 5, 2, 3, 2, 4},    {7, 8, 2, 3, 2, 3},    {9, 15, 3, 4, 3, 6},
        {16, 21, 3, 5, 4, 7},  {22, 30, 4, 6, 4, 9},  {31, 40, 5, 7, 5, 10},
        {41, 50, 6, 8, 6, 11}, {51, 60, 7, 8, 7, 12}, {61, 70, 8, 9, 8, 13},
    };
    for (const Block& b : blocks) {
        if (index < b.first || index > b.last) continue;
        t.ropes = b.ropes;
        t.rods = b.rods;
        const int span = std::max(1, b.last - b.first);
        const int pos = index - b.first;
        // Multiplying before dividing keeps the climb gradual in integer arithmetic. Index 12 in
        // the block 9 to 15 has pos 3 and span 6, so the target is 3 + 3 * 3 / 6 = 4, giving 4 to
        // 6 moves.
        int target = b.movesFrom + (b.movesTo - b.movesFrom) * pos / span;
        if (pos == 0 && index > 9) target = b.movesFrom - 1;  // the dip after a peak
        t.minMoves = std::max(2, target);
        t.maxMoves = t.minMoves + 2 + (b.ropes >= 6 ? 1 : 0);
        // Locks on some later levels, tangles on some.
        if (index >= 18 && pos > 0 && index % 3 == 0) t.locks = index >= 45 && index % 6 == 0 ? 2 : 1;
        // Index 21 gets one lock and a tangled pair; 48 gets two locks and no pair demand, being
        // even; 51 opens its block and gets neither.
        if (index >= 12 && pos > 0 && index % 2 == 1) t.minPairs = 1;
        return t;
    }
    return t;
}

namespace {
// Places the rods on a grid of three by three. Counts from 2 to 9 get exactly that many rods, and
// any other count gets nine, so tier.rods has to stay in that range: GenerateLevel uses it as the
// bound for rod indices.
std::vector<StickData> Layout(int rods) {
    using G = std::vector<std::pair<int, int>>;
    G g;
    switch (rods) {
        case 2:
            g = {{0, 1}, {2, 1}};
            break;
        case 3:
            g = {{0, 1}, {1, 1}, {2, 1}};
            break;
        case 4:
            g = {{1, 0}, {0, 1}, {2, 1}, {1, 2}};
            break;
        case 5:
            g = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}};
            break;
        case 6:
            g = {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}};
            break;
        case 7:
            g = {{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {2, 2}};
            break;
        case 8:
            g = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
            break;
        default:
            g = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
            break;
    }
    std::vector<StickData> out;
    for (auto [x, y] : g) out.emplace_back(x, y);
    return out;
}

// Renames the rods: rod i becomes rod perm[i].
Level Rename(const Level& level, const std::vector<int>& perm) {
    // Sticks are read from `level` and written to the copy, so no entry is overwritten before it
    // is read. Each stick keeps its grid place and lock, so only the names change. With perm {2,
    // 0, 1}, an action 0 -> 1 becomes 2 -> 0.
    Level out = level;
    for (size_t i = 0; i < level.StickDatas.size(); ++i) out.StickDatas[perm[i]] = level.StickDatas[i];
    for (ActionData& a : out.ActionDatas) {
        a.FromName = perm[a.FromName];
        a.ToName = perm[a.ToName];
    }
    return out;
}

// Outcome of one Finish call. `ok` is set only after the last check, so every early return is a
// rejection explained by `why`.
struct Attempt {
    bool ok = false;
    std::string why;
    LevelDoc doc;
    int lowerBound = 0;
    int pairs = 0;
    std::string source;
};

// Bakes, checks the settled board and proves a solution.
Attempt Finish(const Tier& tier, const Level& level, const std::string& scratch) {
    Attempt a;
    a.doc.level = level;
    const SlotBoard expected = SlotBoard::FromLevel(level);
    BakeResult bake = Bake(level, 3.0, scratch);
    if (!bake.ok) {
        a.why = "bake: " + bake.why;
        return a;
    }
    a.doc.loaded = bake.loaded;
    a.doc.hasLoaded = true;
    if (bake.hiddenParticles > 0) {
        a.why = std::to_string(bake.hiddenParticles) + " rope particles off the screen";
        return a;
    }
    // The lower bound and the scramble's checks rest on the planned slots, so they would say
    // nothing about a board that settled differently.
    if (SlotBoard::FromLoaded(bake.loaded).Key() != expected.Key()) {
        a.why = "the build did not end on the planned slots";
        return a;
    }
    a.lowerBound = MoveLowerBound(expected);
    // Played with no moves, to read the verdict of the starting board alone.
    const PlayResult start = Play(a.doc, tier.index, {}, false, scratch, 3.0);
    if (!start.built || start.passed || !start.finished.empty()) {
        a.why = start.built ? "a rope finishes before the first move" : start.why;
        return a;
    }
    // The verdict of a board captured 0.2 s later must be the same.
    BakeResult later = Bake(level, 3.2, scratch);
    if (!later.ok) {
        a.why = "bake: " + later.why;
        return a;
    }
    // Works on a copy, so the document that is returned keeps the first capture.
    LevelDoc laterDoc = a.doc;
    laterDoc.loaded = later.loaded;
    const PlayResult laterStart = Play(laterDoc, tier.index, {}, false, scratch, 3.0);
    // Compares the lists of pairs and not just their sizes: one pair replacing another also counts
    // as a change.
    if (laterStart.tangledPairs != start.tangledPairs || !laterStart.finished.empty()) {
        a.why = "the tangle verdict changes within 0.2 s";
        return a;
    }
    a.pairs = static_cast<int>(start.tangledPairs.size());
    if (a.pairs < tier.minPairs) {
        a.why = "too few tangled pairs";
        return a;
    }
    // The solution is put into the document before Prove receives it; the proven one replaces it
    // below.
    if (tier.firstLesson) {
        a.doc.solution = {{0, 1}};
        a.doc.hasSolution = true;
    }
    const ProveResult proof = Prove(a.doc, tier.index, scratch);
    if (!proof.ok) {
        a.why = "no proven solution (" + proof.why + ")";
        return a;
    }
    const int moves = static_cast<int>(proof.solution.size());
    if (moves < tier.minMoves || moves > tier.maxMoves) {
        a.why = "solution of " + std::to_string(moves) + " moves";
        return a;
    }
    a.doc.solution = proof.solution;
    a.doc.hasSolution = true;
    a.source = proof.source;
    a.ok = true;
    return a;
}
}  // namespace

// The same tier and seed repeat the same choices, though only with the same standard library,
// since shuffle and uniform_int_distribution differ between implementations. If every attempt
// fails, `ok` stays false and `why` holds the last rejection; a success may still carry the reason
// of an earlier one.
Generated GenerateLevel(const Tier& tier, uint64_t seed, int attempts, const std::string& scratchDir) {
    Generated g;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        g.attempts = attempt + 1;
        // Spaces the seeds so that neighbouring ones do not share streams while there are fewer
        // than 1000003 attempts. Seed 2, attempt 5 gives 2000006 + 5 = 2000011.
        std::mt19937_64 rng(seed * 1000003ULL + static_cast<uint64_t>(attempt));
        Level level;
        level.StickDatas = Layout(tier.rods);
        const int rods = tier.rods;
        if (tier.firstLesson) {
            // An action is from, to, rope; equal rods mean a placement. This puts one handle of
            // rope 1 on each rod, and no random choice is involved.
            level.ActionDatas = {{0, 0, 1}, {1, 1, 1}};
        } else {
            // The solved board: each rope's two handles on a rod of its own.
            std::vector<int> order(rods);
            for (int i = 0; i < rods; ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), rng);
            SlotBoard b = SlotBoard::FromLevel(level);
            // Needs at least as many rods as ropes, since every rope takes its own entry of
            // `order`. The board `b` is updated by hand alongside the actions and must stay in
            // step with them.
            for (int r = 1; r <= tier.ropes; ++r) {
                const int home = order[r - 1];
                level.ActionDatas.push_back({home, home, r});
                level.ActionDatas.push_back({home, home, r});
                b.stacks[home] = {r, r};
            }
            // The scramble.
            std::vector<bool> bottomMoved(rods, false);
            const int length = std::uniform_int_distribution<int>(tier.minMoves, tier.maxMoves + 2)(rng);
            SolutionMove last{-1, -1};
            bool stuck = false;
            for (int step = 0; step < length && !stuck; ++step) {
                std::vector<std::pair<SolutionMove, int>> options;
                int total = 0;
                for (int a = 0; a < rods; ++a) {
                    if (!b.CanLift(a)) continue;
                    for (int c = 0; c < rods; ++c) {
                        // Skips the exact reverse of the previous move, which would only waste a
                        // step. The initial `last` of -1, -1 matches no rod.
                        if (a == c || !b.CanTake(c) || (last.from == c && last.to == a) ||
                            !b.KeepsSpan(a, c, kMaxSpan))
                            continue;
                        // Handles put among other ropes' handles tangle more often.
                        const int rope = b.stacks[a].back();
                        int weight = 1;
                        for (int other : b.stacks[c])
                            if (other != rope) weight = 3;
                        options.push_back({{a, c}, weight});
                        total += weight;
                    }
                }
                if (options.empty()) {
                    stuck = true;
                    break;
                }
                // Weighted draw: each option owns as many values as its weight. With weights 1, 3,
                // 1 and pick 2, the first option takes off 1, and the remaining 1 is below 3, so
                // the second is chosen.
                int pick = std::uniform_int_distribution<int>(0, total - 1)(rng);
                SolutionMove m = options.back().first;
                for (const auto& [move, w] : options) {
                    if (pick < w) {
                        m = move;
                        break;
                    }
                    pick -= w;
                }
                // Has to be read before Apply: a stack of one means that the bottom handle itself
                // is leaving. The flag is never cleared, so a rod that is refilled later still
                // cannot be locked.
                if (b.stacks[m.from].size() == 1) bottomMoved[m.from] = true;
                b.Apply(m);
                if (b.stacks[m.from].empty()) bottomMoved[m.from] = true;
                // After Apply the moved handle is on top of the target, which is where its rope
                // number is read.
                level.ActionDatas.push_back({m.from, m.to, b.stacks[m.to].back()});
                last = m;
            }
            bool finishesAtStart = false;
            // Two handles of the same rope on one rod, such as {2, 2}, would be a finished rope
            // before the player moves.
            for (const auto& s : b.stacks) finishesAtStart |= s.size() == 2 && s[0] == s[1];
            if (stuck || finishesAtStart) {
                g.why = stuck ? "scramble stuck" : "a rod holds one whole rope";
                continue;
            }
            // Locks on rods whose bottom handle the scramble never moved.
            std::vector<int> lockable;
            for (int i = 0; i < rods; ++i)
                if (!bottomMoved[i] && !b.stacks[i].empty()) lockable.push_back(i);
            if (static_cast<int>(lockable.size()) < tier.locks) {
                g.why = "nothing to lock";
                continue;
            }
            std::shuffle(lockable.begin(), lockable.end(), rng);
            for (int i = 0; i < tier.locks; ++i) {
                level.StickDatas[lockable[i]].IsLocked = true;
                // The lock goes into the board as well as the level, so the planner below searches
                // under the same restriction.
                b.locked[lockable[i]] = true;
            }
            const PlanResult plan = PlanSolution(b, kMaxSpan, 200000);
            if (!plan.found || static_cast<int>(plan.moves.size()) > tier.maxMoves ||
                std::max<int>(static_cast<int>(plan.moves.size()), length) < tier.minMoves) {
                g.why = plan.found ? "the slots need " + std::to_string(plan.moves.size()) + " moves"
                                   : "no slot plan";
                continue;
            }
        }
        Attempt a = Finish(tier, level, scratchDir);
        // `ok` is tested first because only an accepted level is sure to have a solution; the knot
        // tier asks for at least 3 moves, so entry 0 exists.
        if (a.ok && tier.knotLesson && !(a.doc.solution[0] == SolutionMove{2, 3})) {
            // Rename the rods so the undoing move is 2 -> 3, then bake and prove again.
            const SolutionMove first = a.doc.solution[0];
            // Old name -> new name: first.from -> 2, first.to -> 3, the others keep their order.
            std::vector<int> map(rods);
            for (int i = 0; i < rods; ++i) map[i] = i;
            map[first.from] = 2;
            map[first.to] = 3;
            std::vector<int> rest;
            for (int i = 0; i < rods; ++i)
                if (i != 2 && i != 3) rest.push_back(i);
            // For a first move 0 -> 2 on four rods, `rest` is {0, 1} and the map becomes {2, 0, 3,
            // 1}: rods 1 and 3 take the free names in order.
            size_t r = 0;
            for (int i = 0; i < rods; ++i)
                if (i != first.from && i != first.to) map[i] = rest[r++];
            // The bake and the solution still use the old names, so everything is redone. The new
            // proof may open with a different move, hence the check that follows.
            a = Finish(tier, Rename(level, map), scratchDir);
            if (a.ok && !(a.doc.solution[0] == SolutionMove{2, 3})) {
                a.ok = false;
                a.why = "the renamed level starts with another move";
            }
        }
        if (a.ok && tier.knotLesson) {
            // Plays only the opening move and requires that no tangled pair is left, since the
            // lesson promises that this move undoes the knot.
            const PlayResult afterFirst = Play(a.doc, tier.index, {a.doc.solution[0]}, false, scratchDir);
            if (!afterFirst.tangledPairs.empty()) {
                a.ok = false;
                a.why = "the first move leaves the knot";
            }
        }
        if (!a.ok) {
            g.why = a.why;
            continue;
        }
        g.ok = true;
        g.doc = std::move(a.doc);
        g.lowerBound = a.lowerBound;
        g.pairs = a.pairs;
        g.source = a.source;
        return g;
    }
    return g;
}

}  // namespace leveltools
