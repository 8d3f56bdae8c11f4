// The walks of a collision k-d tree: a box query and a capsule (or line) query
// hand every triangle of the leaves they reach to a client, which answers
// false to stop the walk. Pending subtrees wait on a fixed stack of
// CollKDTree::kWalkStack entries; a tree that would need more was reported
// when it loaded, and the walk leaves out the subtrees that find the stack
// full. Only trees that passed CollKDTree::Validate are walked.
//
// A client is any type with
//     bool Triangle(const Math::CollKDTree::Triangle& triangle, R& renderable);
#pragma once

#include "Engine/Math/CollKDTree.h"

#include <cstdint>

namespace Math {

namespace CollKDTreeWalk {

// A child reference's record: the branch, or the first triangle of the leaf.
inline const CollKDTree::Branch& BranchOf(const CollKDTree& tree, uint32_t info)
{
    return tree.branchList.Get()[(info >> CollKDTree::kOffsetShift) / sizeof(CollKDTree::Branch)];
}

// The split axis (0 x, 1 y, 2 z) of a branch, kept in its leftInfo.
inline int AxisOf(const CollKDTree::Branch& branch)
{
    return int((branch.leftInfo.get() & CollKDTree::kAxisMask) >> 2);
}

// Every triangle of the leaf run at `info`, in order; false when the client
// stopped.
template <class C, class R>
bool LeafRun(const CollKDTree& tree, uint32_t info, C& client, R& renderable)
{
    const CollKDTree::Triangle* triangle =
        tree.triangleList.Get() + (info >> CollKDTree::kOffsetShift) / sizeof(CollKDTree::Triangle);
    for (;;)
    {
        if (!client.Triangle(*triangle, renderable))
            return false;
        if (!(triangle->v1flags.get() & CollKDTree::kRunContinues))
            return true;
        ++triangle;
    }
}

// The point of the segment from `start` (extent along the gradient) whose
// coordinate `axis` is `value`.
inline Vector CutAt(const Vector& start, const CollKDTree::LineGradient& gradient, int axis, float value)
{
    const float along = value - start.data[axis];
    Vector cut = start;
    for (int i = 0; i < 3; ++i)
        cut.data[i] = i == axis ? value : start.data[i] + along * gradient.Column(axis, i);
    return cut;
}

// The part of the segment [a, b] whose coordinate `axis` is at most `limit`
// (below) or at least `limit` (above); false when none is.
inline bool Clip(Vector& a, Vector& b, const CollKDTree::LineGradient& gradient, int axis, float limit, bool below)
{
    const float sign = below ? 1.0f : -1.0f;
    const bool aIn = sign * (a.data[axis] - limit) <= 0.0f;
    const bool bIn = sign * (b.data[axis] - limit) <= 0.0f;
    if (!aIn && !bIn)
        return false;
    if (!aIn)
        a = CutAt(b, gradient, axis, limit);
    else if (!bIn)
        b = CutAt(a, gradient, axis, limit);
    return true;
}

// The walk both queries share: from the root, a branch hands the query's
// state (what of the query reaches on) to the side or sides `split` says the
// query reaches; the left side is walked first, the right one waits on the
// stack. `split(branch, axis, leftState, rightState, left, right)` narrows the
// two copies and sets the two answers.
template <class S, class Split, class C, class R>
bool Walk(const CollKDTree& tree, S state, Split split, C& client, R& renderable)
{
    if (tree.triangleCount.get() == 0)
        return true;
    struct Pending
    {
        uint32_t info;
        S state;
    };
    Pending pending[CollKDTree::kWalkStack];
    int count = 0;
    uint32_t info = tree.RootInfo();
    for (;;)
    {
        bool next = true;
        if (info & CollKDTree::kLeaf)
        {
            if (!LeafRun(tree, info, client, renderable))
                return false;
            next = false;
        }
        else
        {
            const CollKDTree::Branch& branch = BranchOf(tree, info);
            S leftState = state, rightState = state;
            bool left = false, right = false;
            split(branch, AxisOf(branch), leftState, rightState, left, right);
            if (left)
            {
                if (right && count < CollKDTree::kWalkStack)
                    pending[count++] = {branch.rightInfo.get(), rightState};
                info = branch.leftInfo.get();
                state = leftState;
            }
            else if (right)
            {
                info = branch.rightInfo.get();
                state = rightState;
            }
            else
            {
                next = false;
            }
        }
        if (!next)
        {
            if (count == 0)
                return true;
            --count;
            info = pending[count].info;
            state = pending[count].state;
        }
    }
}

} // namespace CollKDTreeWalk

// Every leaf whose branches' split values the box [min, max] reaches: at a
// branch, left when its left contents reach above min, and then right too when
// max reaches the right contents; otherwise right.
template <class C, class R>
bool CollKDTree_CollideBox(const CollKDTree& tree, const Vector& min, const Vector& max, C& client, R& renderable)
{
    struct NoState
    {
    };
    return CollKDTreeWalk::Walk(
        tree, NoState{},
        [&](const CollKDTree::Branch& branch, int axis, NoState&, NoState&, bool& left, bool& right) {
            left = branch.leftValue.get() > min.data[axis];
            right = !left || max.data[axis] >= branch.rightValue.get();
        },
        client, renderable);
}

// Every leaf the capsule from start (radius in w) to end reaches, walked in the
// tree's space: at a branch the part of the segment within the radius of the
// left contents goes left and the part within it of the right contents goes
// right, a segment crossing a split being cut there.
template <class C, class R>
bool CollKDTree_CollideCapsule(const CollKDTree& tree, const Vector4& start, const Vector& end,
                               const CollKDTree::LineGradient& gradient, C& client, R& renderable)
{
    struct Segment
    {
        Vector a, b;
    };
    const float radius = start.w();
    return CollKDTreeWalk::Walk(
        tree, Segment{Vector(start.x(), start.y(), start.z()), end},
        [&](const CollKDTree::Branch& branch, int axis, Segment& leftPart, Segment& rightPart, bool& left,
            bool& right) {
            left = CollKDTreeWalk::Clip(leftPart.a, leftPart.b, gradient, axis, branch.leftValue.get() + radius, true);
            right =
                CollKDTreeWalk::Clip(rightPart.a, rightPart.b, gradient, axis, branch.rightValue.get() - radius, false);
        },
        client, renderable);
}

// The capsule query of radius 0.
template <class C, class R>
bool CollKDTree_CollideLine(const CollKDTree& tree, const Vector& start, const Vector& end,
                            const CollKDTree::LineGradient& gradient, C& client, R& renderable)
{
    return CollKDTree_CollideCapsule(tree, Vector4(start.x(), start.y(), start.z(), 0.0f), end, gradient, client,
                                     renderable);
}

} // namespace Math
