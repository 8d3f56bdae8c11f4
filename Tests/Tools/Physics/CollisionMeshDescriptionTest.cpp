// Collision meshes from their description: a static mesh with a surface and a
// conveyor per material, a primitive shape, and mistakes named.
#include "Tools/Physics/CollisionMeshDescription.h"

#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Physics/PhysicsPayload.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Two quads of two materials: four triangles, two surfaces.
constexpr const char* kFloorObj = "mtllib floor.mtl\n"
                                  "v -2 0 -1\nv 0 0 -1\nv 0 0 1\nv -2 0 1\nv 2 0 -1\nv 2 0 1\n"
                                  "usemtl stone\nf 1 3 2\nf 1 4 3\n"
                                  "usemtl belt\nf 2 6 5\nf 2 3 6\n";
// The material names must match the usemtl lines of the OBJ text. Their order, stone before belt,
// is also the order in which the test lists surfaces and conveyors.
constexpr const char* kFloorMtl = "newmtl stone\nKd 1 1 1\nnewmtl belt\nKd 1 0 0\n";

// The length comes from strlen, so the closing zero of the string does not end up in the file.
std::vector<unsigned char> Text(const char* text)
{
    return std::vector<unsigned char>(text, text + std::strlen(text));
}

// Stands in for the lookup from a surface's name to its id. An unknown name throws, so a misspelt
// surface ends the test and doesn't turn into an id of 0.
uint64_t ByName(const std::string& name)
{
    return name == "stone" ? 0x51 : name == "belt" ? 0x52 : throw std::runtime_error("no " + name);
}

TEST(CollisionMeshDescription, AStaticMeshHasASurfaceAndConveyorPerMaterial)
{
    Fixtures::TempDir dir;
    dir.Write("floor.obj", Text(kFloorObj));
    dir.Write("floor.mtl", Text(kFloorMtl));
    // The surfaces and conveyors are parallel lists with one entry per material. The null keeps
    // stone's place in the second list, so the conveyor along x goes to belt.
    const nlohmann::json json = {{"collFilter", 2},
                                 {"mesh",
                                  {{"file", "floor.obj"},
                                   {"surfaces", {"stone", "belt"}},
                                   {"conveyors", {nullptr, {1, 0, 0}}},
                                   {"layer", 2}}}};
    Tools::Bytes blob = Tools::CollisionMeshFromDescription(json, dir.path, ByName, "floor");

    const hkRootLevelContainer* root = nullptr;
    int filter = 0;
    // The loader gets the blob's own memory, and the release at the end is given the same pointer,
    // so blob must stay alive and must not be resized in between.
    World::CollisionMeshBlobAsset* record = xHavok_LoadPhysicsData(blob.data(), blob.size(), &root, &filter);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(filter, 2);
    EXPECT_EQ(root->m_triangleInfoCount, 4u);
    const hkpExtendedMeshShape* mesh = hkGetTriangleMesh(root->findShape(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumTriangles(), 4);
    EXPECT_EQ(mesh->getTriangleFilterInfo(3), 2u);
    EXPECT_EQ(record->numSurfaces.get(), 2);
    // The per-triangle records start right behind the asset record, one for each triangle in mesh
    // order.
    const auto* triangles = reinterpret_cast<const World::TriangleInfo*>(record + 1);
    // The two stone triangles come first with surface 0 and no conveyor, then the two of belt with
    // surface 1 and a conveyor of 1 along x.
    const struct
    {
        int surface;
        float conveyorX;
    } expected[] = {{0, 0}, {0, 0}, {1, 1}, {1, 1}};
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ(triangles[t].surfaceID.get(), expected[t].surface) << t;
        EXPECT_NEAR(triangles[t].Direction(0), expected[t].conveyorX, 1e-3f) << t;
    }
    // Comes last because record, root and mesh are all used up to this point.
    xHavok_ReleasePhysicsData(blob.data());
}

TEST(CollisionMeshDescription, MistakesAreNamed)
{
    Fixtures::TempDir dir;
    // No file is written to the folder, so the first case expects the complaint about two kinds of
    // source, not one about the absent x.obj.
    const struct
    {
        nlohmann::json json;
        const char* message;
    } cases[] = {
        {{{"shape", {{"box", {1, 1, 1}}}}, {"mesh", {{"file", "x.obj"}}}}, "one of \"mesh\", \"shape\" and \"system\""},
        {{{"shape", {{"cone", 1}}}}, "unknown member \"cone\""},
        {{{"shape", {{"box", {1, 1}}}}}, "expected three numbers"},
        {{{"shape", {{"translate", {1, 0, 0}}}}}, "needs the \"shape\" it moves"},
    };
    for (const auto& c : cases)
    {
        try
        {
            Tools::CollisionMeshFromDescription(c.json, dir.path, ByName, "cm");
            ADD_FAILURE() << c.message;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(CollisionMeshDescription, APrimitiveShapeIsTheRootShape)
{
    Fixtures::TempDir dir;
    // The list holds a sphere and a box moved up by 1. A translate entry carries the shape it
    // moves in its own "shape" member, which the last case of the test above leaves out.
    const nlohmann::json json = {{"shape", {{"list", {{{"sphere", 0.5}}, {{"translate", {0, 1, 0}}, {"shape", {{"box", {0.5, 0.5, 0.5}}}}}}}}}};
    Tools::Bytes blob = Tools::CollisionMeshFromDescription(json, dir.path, ByName, "cm");
    std::string error;
    // The payload starts 16 bytes into the blob, and its size is the big-endian number at byte 4.
    // Loading it directly keeps the test to the shape tree, without the asset record.
    hkRootLevelContainer* root = Physics::LoadPayload(blob.data() + 16, Endian::LoadBig<uint32_t>(blob.data() + 4), &error);
    ASSERT_NE(root, nullptr) << error;
    ASSERT_NE(root->findShape(0), nullptr);
    EXPECT_EQ(root->findShape(0)->getType(), HK_SHAPE_LIST);
    // The loaded root is held by a reference that the caller must give back.
    root->removeReference();
}

} // namespace
