// Builds the collision k-d tree of a triangle mesh.
#include "Tools/Mesh/CollTreeWriter.h"

#include <algorithm>
#include <limits>

namespace Tools {

namespace {

// Splits a triangle list recursively into JSON branch and triangle records. Build sorts the
// triangles along the axis WidestAxis picks, halves them and calls itself on both halves, until
// Leaf writes the small groups. The two record arrays grow during the recursion, and parents refer
// to children by references packed from a byte offset and kind bits. CollTreeJson starts the
// recursion and collects both arrays.
constexpr uint32_t kLeaf = 1, kBranch = 2; // a child reference's kind bits
constexpr uint32_t kRecordBytes = 16;      // a branch or a triangle record

// Keeps references to both input lists, which must outlive it.
class Builder
{
public:
    Builder(const std::vector<std::array<float, 3>>& positions, const std::vector<CollTreeTriangle>& triangles)
        : positions_(positions), triangles_(triangles)
    {
    }

    // The subtree over `ids`; returns its reference.
    uint32_t Build(std::vector<uint32_t> ids)
    {
        const int axis = WidestAxis(ids);
        // When the centres coincide the axis is -1 and the leaf takes every triangle, even more
        // than kCollTreeLeafTriangles.
        if (ids.size() <= kCollTreeLeafTriangles || axis < 0)
            return Leaf(ids);
        // Equal centres are ordered by id, which makes the result repeatable.
        std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
            return Centre(a, axis) < Centre(b, axis) || (Centre(a, axis) == Centre(b, axis) && a < b);
        });
        // Five triangles split into two and three; neither half is empty, so both limits below get
        // real values.
        const auto middle = ids.begin() + std::ptrdiff_t(ids.size() / 2);
        const std::vector<uint32_t> left(ids.begin(), middle), right(middle, ids.end());
        float leftValue = -std::numeric_limits<float>::max(), rightValue = std::numeric_limits<float>::max();
        for (const uint32_t id : left)
            for (const uint32_t v : triangles_[id].corners)
                leftValue = std::max(leftValue, positions_[v][axis]);
        for (const uint32_t id : right)
            for (const uint32_t v : triangles_[id].corners)
                rightValue = std::min(rightValue, positions_[v][axis]);
        // The slot is claimed before the recursion, which puts the parent ahead of its children.
        // It is kept as an index because the array may move as it grows.
        const size_t index = branches.size();
        branches.push_back(nullptr); // filled once its children are written after it
        const uint32_t leftInfo = Build(left);
        const uint32_t rightInfo = Build(right);
        // The axis, 0 to 2, goes into bits 2 and 3 of leftInfo, which references leave clear.
        branches[index] = {{"leftInfo", leftInfo | uint32_t(axis) << 2},
                           {"rightInfo", rightInfo},
                           {"leftValue", leftValue},
                           {"rightValue", rightValue}};
        // Branch 3 lies at byte 48, so its reference is 48 << 4 | 2 = 770.
        return uint32_t(index) * kRecordBytes << 4 | kBranch;
    }

    nlohmann::json branches = nlohmann::json::array();
    nlohmann::json records = nlohmann::json::array();

private:
    float Centre(uint32_t id, int axis) const
    {
        float sum = 0;
        for (const uint32_t v : triangles_[id].corners)
            sum += positions_[v][axis];
        return sum / 3.0f;
    }

    // The axis along which the triangles' centres spread widest; -1 when they
    // all coincide (no split separates them).
    int WidestAxis(const std::vector<uint32_t>& ids) const
    {
        int widest = -1;
        float spread = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            float low = std::numeric_limits<float>::max(), high = -std::numeric_limits<float>::max();
            for (const uint32_t id : ids)
            {
                low = std::min(low, Centre(id, axis));
                high = std::max(high, Centre(id, axis));
            }
            // The strict comparison keeps the earlier axis on a tie and leaves -1 for no spread.
            if (high - low > spread)
            {
                spread = high - low;
                widest = axis;
            }
        }
        return widest;
    }

    uint32_t Leaf(const std::vector<uint32_t>& ids)
    {
        // Taken before the records are appended, so it names the first of this leaf's run.
        const uint32_t first = uint32_t(records.size());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const CollTreeTriangle& t = triangles_[ids[i]];
            const auto distance = [&](int corner) {
                // Three floats a vertex, shifted up 12 bits: corners 10 and 12 give 2 * 3 * 4096 =
                // 24576. A corner before the first gives a negative distance, whose low 12 bits
                // are clear too.
                return (int64_t(t.corners[corner]) - int64_t(t.corners[0])) * 3 * 4096;
            };
            // Bit 0 of v1flags says that another triangle of the leaf follows; the last one has 0.
            const int64_t more = i + 1 < ids.size() ? 1 : 0;
            records.push_back({{"v0", uint64_t(t.corners[0]) * 12},
                               {"v1flags", distance(1) | more},
                               {"v2flags", distance(2)},
                               {"offset", t.listOffset}});
        }
        return first * kRecordBytes << 4 | kLeaf;
    }

    const std::vector<std::array<float, 3>>& positions_;
    const std::vector<CollTreeTriangle>& triangles_;
};

} // namespace

nlohmann::json CollTreeJson(const std::vector<std::array<float, 3>>& positions,
                            const std::vector<CollTreeTriangle>& triangles)
{
    Builder builder(positions, triangles);
    if (!triangles.empty())
    {
        std::vector<uint32_t> ids(triangles.size());
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = uint32_t(i);
        // The root's reference is not needed: the root is branch 0, or with no branches the leaf
        // at record 0.
        builder.Build(ids);
    }
    return {{"branches", builder.branches}, {"triangles", builder.records}};
}

} // namespace Tools
