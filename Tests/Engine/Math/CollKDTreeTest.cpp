/*
 * Checks how a stored collision tree is turned into a usable one in place, on a small image built
 * by hand. FixHeader goes first and points the tree at its branch and triangle arrays, then
 * FixVerts turns each triangle's stored vertex offset into a pointer, and UnfixVerts reverses that
 * second step. Refused input must leave every byte as it was, which the tests check by comparing
 * whole copies of the buffer.
 */
#include "Engine/Math/CollKDTree.h"

#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Math::CollKDTree;
using Math::Vector3;

// A stored tree image: header, 2 branches, 3 triangles, then 4 vertices, in one
// 16-byte aligned buffer as a geometry blob holds it.
struct TreeImage
{
    static constexpr uint32_t kBranches = 2, kTriangles = 3, kVertices = 4;

    TreeImage()
    {
        // The tests compare the whole buffer, so bytes that no field below sets need a known value
        // too.
        std::memset(bytes, 0, sizeof(bytes));
        tree().branchCount = kBranches;
        tree().triangleCount = kTriangles;
        auto* branch = reinterpret_cast<CollKDTree::Branch*>(bytes + 16);
        for (uint32_t i = 0; i < kBranches; ++i)
        {
            branch[i].leftInfo = 10 + i;
            branch[i].leftValue = 0.5f * static_cast<float>(i);
        }
        auto* tri = Triangles();
        const uint32_t vertexOf[kTriangles] = {0, 3, 1};
        for (uint32_t i = 0; i < kTriangles; ++i)
        {
            // A stored reference is a byte offset into the vertex array: vertex 3 is stored as 3 *
            // 12 = 36.
            tri[i].v0.SetStoredOffset(vertexOf[i] * sizeof(Vector3));
            tri[i].v1flags = static_cast<int32_t>(100 + i);
        }
        for (uint32_t i = 0; i < kVertices; ++i)
            Vertices()[i] = Vector3{{static_cast<float>(i), 0, 0}};
    }

    CollKDTree& tree() { return *reinterpret_cast<CollKDTree*>(bytes); }
    CollKDTree::Triangle* Triangles() { return reinterpret_cast<CollKDTree::Triangle*>(bytes + 16 + 16 * kBranches); }
    Vector3* Vertices() { return reinterpret_cast<Vector3*>(bytes + kTreeBytes); }

    // The header takes 16 bytes and the five records 80, so the vertices start at byte 96.
    static constexpr size_t kTreeBytes = 16 + 16 * (kBranches + kTriangles);
    alignas(16) unsigned char bytes[kTreeBytes + sizeof(Vector3) * kVertices];
};

TEST(CollKDTree, FixHeaderPointsAtTheArraysAfterIt)
{
    TreeImage image;
    ASSERT_TRUE(CollKDTree_FixHeader(image.bytes, TreeImage::kTreeBytes));
    CollKDTree& tree = image.tree();
    EXPECT_EQ(reinterpret_cast<unsigned char*>(tree.branchList.Get()), image.bytes + 16);
    EXPECT_EQ(tree.triangleList.Get(), image.Triangles());
    EXPECT_EQ(tree.branchList.Get()[1].leftInfo, 11u);
    EXPECT_EQ(tree.branchList.Get()[1].leftValue, 0.5f);
    EXPECT_EQ(tree.triangleList.Get()[2].v1flags, 102);
}

TEST(CollKDTree, FixHeaderRefusesATreeLongerThanItsBlob)
{
    TreeImage image;
    unsigned char stored[sizeof(image.bytes)];
    std::memcpy(stored, image.bytes, sizeof(stored));
    // One byte short of the 96 needed; the 8 below does not even cover the header.
    EXPECT_FALSE(image.tree().FixHeader(TreeImage::kTreeBytes - 1));
    EXPECT_FALSE(image.tree().FixHeader(8));
    // In 32 bits, 16 times this count wraps to -16, and the sum 16 + 32 - 16 = 32 would seem to
    // fit.
    image.tree().triangleCount = 0xFFFFFFFFu; // no overflow of the size sum
    EXPECT_FALSE(image.tree().FixHeader(TreeImage::kTreeBytes));
    image.tree().triangleCount = TreeImage::kTriangles;
    EXPECT_EQ(std::memcmp(stored, image.bytes, sizeof(stored)), 0); // left as stored
}

TEST(CollKDTree, VertexReferencesFixAndUnfix)
{
    TreeImage image;
    ASSERT_TRUE(image.tree().FixHeader(TreeImage::kTreeBytes));
    // The copy is taken after FixHeader because UnfixVerts restores only the vertex references and
    // leaves the array pointers fixed.
    unsigned char fixedHeader[sizeof(image.bytes)];
    std::memcpy(fixedHeader, image.bytes, sizeof(fixedHeader));

    ASSERT_TRUE(image.tree().FixVerts(image.Vertices(), TreeImage::kVertices));
    const CollKDTree::Triangle* tri = image.tree().triangleList.Get();
    EXPECT_EQ(tri[0].v0.Get(), image.Vertices() + 0);
    EXPECT_EQ(tri[1].v0.Get(), image.Vertices() + 3);
    EXPECT_EQ(tri[1].v0->data[0], 3.0f);
    EXPECT_EQ(tri[2].v0.Get(), image.Vertices() + 1);

    image.tree().UnfixVerts(image.Vertices());
    EXPECT_EQ(std::memcmp(fixedHeader, image.bytes, sizeof(fixedHeader)), 0);
}

TEST(CollKDTree, FixVertsRefusesOffsetsOutsideTheVertexArray)
{
    std::string reports;
    OSSetReportSink([](const char* text, void* context) { *static_cast<std::string*>(context) += text; }, &reports);
    // With 4 vertices of 12 bytes, 48 is just past the end, 13 falls inside a vertex, and
    // 0xFFFFFFF4 is -12 read as unsigned.
    for (uint32_t badOffset : {4u * 12u, 13u, 0xFFFFFFF4u})
    {
        TreeImage image;
        ASSERT_TRUE(image.tree().FixHeader(TreeImage::kTreeBytes));
        // The bad offset sits in the last triangle, so FixVerts must check all of them before it
        // changes the first.
        image.Triangles()[2].v0.SetStoredOffset(badOffset);
        unsigned char before[sizeof(image.bytes)];
        std::memcpy(before, image.bytes, sizeof(before));
        EXPECT_FALSE(image.tree().FixVerts(image.Vertices(), TreeImage::kVertices)) << badOffset;
        EXPECT_EQ(std::memcmp(before, image.bytes, sizeof(before)), 0) << badOffset; // nothing changed
    }
    // The sink writes to a local string, so it must be removed before that string is gone.
    OSSetReportSink(nullptr, nullptr);
    EXPECT_NE(reports.find("triangle 2 names byte 13 of a 4-vertex array"), std::string::npos) << reports;
}

} // namespace
