/*
 * Treats the puzzle as stacks of rope numbers and searches for a short list of moves that empties
 * it. A board comes either from replaying a level's actions or from copying loaded rods.
 * PlanSolution copies a board, applies one allowed move, clears the finished rods and looks the
 * result up by its key, with MoveLowerBound steering the order. The move methods check nothing
 * themselves, so CanLift, CanTake and KeepsSpan have to be asked before Apply.
 */
#include "Planner.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <set>
#include <unordered_map>

SlotBoard SlotBoard::FromLevel(const Level& level) {
    SlotBoard b;
    for (const StickData& s : level.StickDatas) {
        b.stacks.emplace_back();
        b.locked.push_back(s.IsLocked);
        b.x.push_back(s.Position().x);
        b.z.push_back(s.Position().z);
    }
    const int n = static_cast<int>(b.stacks.size());
    for (const ActionData& a : level.ActionDatas) {
        // Both indices are checked before either is used, so an action naming a rod outside the
        // level is skipped and the replay goes on.
        if (a.FromName < 0 || a.FromName >= n || a.ToName < 0 || a.ToName >= n) continue;
        if (a.IsPlacement()) {
            if (b.CanTake(a.FromName)) b.stacks[a.FromName].push_back(a.RopeIndex);
        } else if (!b.stacks[a.FromName].empty() && b.CanTake(a.ToName)) {
            b.stacks[a.ToName].push_back(b.stacks[a.FromName].back());
            b.stacks[a.FromName].pop_back();
        }
    }
    return b;
}

SlotBoard SlotBoard::FromLoaded(const LoadedLevel& level) {
    SlotBoard b;
    for (const RodData& r : level.Rods) {
        std::vector<int> s;
        // Empty slots are dropped, so the stack closes up: filled, empty, filled becomes a stack
        // of two.
        for (const RodPathData& p : r.Paths)
            if (p.IsFull) s.push_back(p.RopeIndex);
        b.stacks.push_back(std::move(s));
        b.locked.push_back(r.IsLocked);
        b.x.push_back(r.RodPosition.x);
        b.z.push_back(r.RodPosition.z);
    }
    return b;
}

int SlotBoard::Ropes() const {
    std::set<int> s;
    for (const auto& st : stacks) s.insert(st.begin(), st.end());
    return static_cast<int>(s.size());
}

// Identifies a state for the search. Two rods, a locked one holding ropes 0 and 1 and an open one
// holding rope 1, give "!ab|b". Locks belong in it because FinishRods changes them; positions do
// not change during a search and are left out.
std::string SlotBoard::Key() const {
    std::string k;
    for (size_t i = 0; i < stacks.size(); ++i) {
        k += locked[i] ? '!' : '|';
        for (int r : stacks[i]) k += static_cast<char>('a' + r);
    }
    return k;
}

// Passes over one handle on `exceptRod` only. If that rod holds both handles of the rope, the
// second one is found and the same rod is returned.
int SlotBoard::OtherHandleRod(int rope, int exceptRod) const {
    bool skipped = false;
    for (size_t i = 0; i < stacks.size(); ++i)
        for (int r : stacks[i]) {
            if (r != rope) continue;
            if (static_cast<int>(i) == exceptRod && !skipped) {
                skipped = true;
                continue;
            }
            return static_cast<int>(i);
        }
    return -1;
}

float SlotBoard::Distance(int a, int b) const {
    return std::hypot(x[a] - x[b], z[a] - z[b]);
}

bool SlotBoard::CanLift(int rod) const {
    const auto& s = stacks[rod];
    if (s.empty()) return false;
    // A locked bottom handle is on top only while it is alone; with two or more handles the top
    // one is free to go.
    return !(s.size() == 1 && locked[rod]);
}

// `from` must not be empty, since its top handle is read at once.
bool SlotBoard::KeepsSpan(int from, int to, float maxSpan) const {
    const int rope = stacks[from].back();
    // The other handle: on `from` below the carried one, or elsewhere.
    int other = -1;
    for (size_t k = 0; k + 1 < stacks[from].size(); ++k)
        if (stacks[from][k] == rope) other = from;
    if (other < 0) other = OtherHandleRod(rope, from);
    // A rope with no other handle has no limit. The small tolerance lets a span equal to `maxSpan`
    // pass despite rounding.
    return other < 0 || Distance(other, to) <= maxSpan + 1e-4f;
}

void SlotBoard::Apply(SolutionMove m) {
    stacks[m.to].push_back(stacks[m.from].back());
    stacks[m.from].pop_back();
}

// One pass is enough, because clearing a rod does not change the others. The lock goes with the
// rope, so the next handle placed at the bottom can be lifted again.
int SlotBoard::FinishRods() {
    int n = 0;
    for (size_t i = 0; i < stacks.size(); ++i) {
        auto& s = stacks[i];
        if (s.size() != 2 || s[0] != s[1]) continue;
        // Both handles of the rope: it must have no third handle elsewhere (ropes have two).
        s.clear();
        locked[i] = false;
        ++n;
    }
    return n;
}

bool SlotBoard::Solved() const {
    for (const auto& s : stacks)
        if (!s.empty()) return false;
    return true;
}

// Rods {1, 1, 2} and {2} give 1: rope 1 has full credit, and rope 2 has one for the handle at the
// bottom of the second rod.
int MoveLowerBound(const SlotBoard& board) {
    std::set<int> ropes;
    for (const auto& s : board.stacks) ropes.insert(s.begin(), s.end());
    int lb = 0;
    for (int r : ropes) {
        int credit = 0;
        for (const auto& s : board.stacks) {
            if (s.size() >= 2 && s[0] == r && s[1] == r)
                credit = 2;
            else if (!s.empty() && s[0] == r)
                credit = std::max(credit, 1);
        }
        lb += 2 - credit;
    }
    return lb;
}

PlanResult PlanSolution(const SlotBoard& start, float maxSpan, int64_t maxNodes) {
    PlanResult result;
    struct Node {
        SlotBoard board;
        int parent;
        SolutionMove move;
        int g;
    };
    std::vector<Node> nodes;
    std::unordered_map<std::string, int> best;  // key -> fewest moves seen
    using Item = std::tuple<int, int, int>;     // f, -g (deeper first on ties), node
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    SlotBoard first = start;
    // The start may already hold finished rods; they are cleared first so that its key compares
    // with those of later states.
    first.FinishRods();
    nodes.push_back({first, -1, {}, 0});
    best[first.Key()] = 0;
    open.push({MoveLowerBound(first), 0, 0});
    const int n = static_cast<int>(start.stacks.size());
    // The limit is tested between expansions, so the last one can take the node count past it.
    while (!open.empty() && static_cast<int64_t>(nodes.size()) < maxNodes) {
        const auto [f, negG, id] = open.top();
        open.pop();
        const int g = -negG;
        // The queue cannot lower an entry's cost. A cheaper way to a state adds a second node, and
        // the older entry is dropped here.
        if (best[nodes[id].board.Key()] < g) continue;
        ++result.expanded;
        if (nodes[id].board.Solved()) {
            // Walks back to the root, whose parent is -1 and whose move is a placeholder, then
            // turns the list into playing order.
            for (int at = id; nodes[at].parent >= 0; at = nodes[at].parent)
                result.moves.push_back(nodes[at].move);
            std::reverse(result.moves.begin(), result.moves.end());
            result.found = true;
            return result;
        }
        for (int a = 0; a < n; ++a) {
            if (!nodes[id].board.CanLift(a)) continue;
            for (int b = 0; b < n; ++b) {
                if (a == b || !nodes[id].board.CanTake(b) || !nodes[id].board.KeepsSpan(a, b, maxSpan))
                    continue;
                // A copy, and nodes are reached by index throughout, because push_back below may
                // move the whole vector.
                SlotBoard next = nodes[id].board;
                next.Apply({a, b});
                next.FinishRods();
                const std::string key = next.Key();
                auto it = best.find(key);
                if (it != best.end() && it->second <= g + 1) continue;
                best[key] = g + 1;
                const int h = MoveLowerBound(next);
                nodes.push_back({std::move(next), id, {a, b}, g + 1});
                // With g = 3 and a bound of 4 for the new state, the entry is (8, -4, index).
                open.push({g + 1 + h, -(g + 1), static_cast<int>(nodes.size() - 1)});
            }
        }
    }
    // Not found means that the states ran out or the node limit was reached; `expanded` is filled
    // in either way.
    return result;
}
