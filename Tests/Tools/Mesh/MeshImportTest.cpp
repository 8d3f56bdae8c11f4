// The mesh importer: glTF and OBJ files written by the tests become render
// records whose index display lists decode to the source primitives of each
// kind; a skinned, animated glTF strip becomes skin geometry, a skeleton and an
// animation that the engine reads, and its posed vertices agree between the
// main processor's skinning and the matrix palettes; its morph targets become
// morphs that the skinning blends by their weights; files it cannot use are
// refused naming the file, and morph targets the records cannot blend are
// refused naming the mesh.
#include "Engine/Graphics/IndexList.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/SkinDeform.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Platform/PNG/PNG.h"
#include "Schema/Sext/VectorLoad.h"
#include "Schema/World/GeometryAsset.h"
#include "Schema/World/ModelAsset.h"
#include "Schema/World/SkeletonAsset.h"
#include "Schema/World/TextureAsset.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/BuildHalves.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Mesh/MeshImport.h"
#include "Tools/Mesh/MeshWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Point = std::array<float, 3>;

// The primitives a geometry's first index level draws, as the positions of their
// corners read from stream 0 (floats), each draw's kind noted.
struct DecodedList
{
    // One entry for each primitive, with as many points as its kind has corners.
    std::vector<std::vector<Point>> primitives;
    // One entry for each draw, not for each primitive, since a draw can hold many primitives of
    // one kind.
    std::vector<Graphics::PrimitiveType> kinds;
};

// Follows the path a renderer takes: index list, then 16-bit index, then position. skipBytes is
// the number of bytes before the position index in each vertex; when it is not zero, the positions
// also come from stream 1 instead of stream 0.
DecodedList DecodeGeometry(Fixtures::ImportedMesh& imported, const World::GeometryAsset& geometry, int skipBytes = 0)
{
    DecodedList out;
    const uint64_t listUid = geometry.lods.Get()[0].indexBufferID.Get();
    const uint8_t* positions = imported.Raw(geometry.streams.Get()[skipBytes ? 1 : 0].vertexBufferID.Get());
    // Looked up by the record's primitive number: 0 is points with one corner, 1 lines with two, 3
    // triangles with three. The entry for 2 is 0, which the v % n below cannot take, so the
    // geometry must be one of those three kinds.
    const int corners[] = {1, 2, 0, 3};
    Graphics::PrimitiveType expected;
    EXPECT_TRUE(Graphics::PrimitiveTypeFromAsset(geometry.prim.get(), expected));
    std::string error;
    const bool ok = Graphics::ForEachIndexListDraw(
        imported.Raw(listUid), static_cast<uint32_t>(imported.RawSize(listUid)), geometry.wiiIndexStride.get(),
        [&](const Graphics::IndexListDraw& draw) {
            out.kinds.push_back(draw.type);
            const int n = corners[geometry.prim.get()];
            for (int v = 0; v < draw.count; ++v)
            {
                // Each run of n vertices starts a new primitive: for triangles v 0 to 2 fill the
                // first and v 3 opens the next. The count restarts with each draw, so a primitive
                // cannot span two draws.
                if (v % n == 0)
                    out.primitives.emplace_back();
                const uint16_t index = Endian::LoadBig<uint16_t>(draw.vertices + v * geometry.wiiIndexStride.get() + skipBytes);
                // Checked before the position is read, so an index past the vertices is reported
                // by its value.
                EXPECT_LT(index, geometry.vertexCount.get());
                // Positions are packed as three floats of 4 bytes, so vertex 2 starts at byte 24.
                // They are stored big-endian and need LoadBig whatever the host's byte order is.
                const uint8_t* p = positions + 12 * index;
                out.primitives.back().push_back(
                    {Endian::LoadBig<float>(p), Endian::LoadBig<float>(p + 4), Endian::LoadBig<float>(p + 8)});
            }
        },
        &error);
    EXPECT_TRUE(ok) << error;
    for (const Graphics::PrimitiveType kind : out.kinds)
        EXPECT_EQ(kind, expected);
    return out;
}

TEST(MeshImport, IndexListsDecodeToTheSourcePrimitivesOfEachKind)
{
    Fixtures::TempDir dir;
    const std::vector<Point> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0}};
    struct Case
    {
        // mode is the glTF number for the primitive kind, prim the number expected in the written
        // record. They agree for points and lines but not for triangles, which are 4 in the file
        // and 3 in the record.
        const char* what;
        int mode;
        std::vector<uint16_t> indices;
        int prim;
    } const cases[] = {
        {"triangles", 4, {0, 1, 2, 0, 2, 3, 3, 2, 4}, 3},
        {"lines", 1, {0, 1, 1, 2, 2, 3, 3, 4}, 1},
        {"points", 0, {0, 1, 2, 3, 4}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixtures::GltfSpec spec;
        spec.mode = c.mode;
        spec.positions = square;
        spec.indices = c.indices;
        const std::string file = dir.Write(std::string(c.what) + ".gltf", Fixtures::FileText(Fixtures::WriteGltf(spec)));
        Fixtures::ImportedMesh imported(file);
        const auto& geometry = imported.Record<World::GeometryAsset>("StaticGeometry");
        EXPECT_EQ(geometry.prim.get(), c.prim);
        const DecodedList decoded = DecodeGeometry(imported, geometry);
        const size_t corners = c.prim == 3 ? 3 : c.prim == 1 ? 2 : 1;
        // The index counts give 9 / 3 = 3 triangles, 8 / 2 = 4 lines and 5 points. The assertion
        // stops the test on a mismatch, because the loop below indexes the source by the decoded
        // count.
        ASSERT_EQ(decoded.primitives.size(), c.indices.size() / corners);
        for (size_t p = 0; p < decoded.primitives.size(); ++p)
        {
            // Corners are compared in order, so a triangle with the right points but turned
            // winding fails. Exact equality works because the coordinates 0, 0.5, 1 and 2 are
            // exact in binary floats.
            for (size_t k = 0; k < corners; ++k)
                EXPECT_EQ(decoded.primitives[p][k], square[c.indices[p * corners + k]]) << "primitive " << p;
        }
        const World::IndexLOD& level = geometry.lods.Get()[0];
        EXPECT_EQ(level.primCount.get(), c.indices.size() / corners);
        // Triangles are counted apart from primitives: lines and points have primitives but a
        // triangle count of 0.
        EXPECT_EQ(level.triCount.get(), c.prim == 3 ? c.indices.size() / 3 : 0u);
        // List sizes must be whole blocks of 32 bytes, the unit in which the skin palettes further
        // down give their sizes.
        EXPECT_EQ(imported.RawSize(level.indexBufferID.Get()) % 32, 0u);

        // The model prototype names the geometry and one renderable on the root.
        auto& model = imported.Record<World::ModelPrototypeAsset>("Model");
        ASSERT_EQ(model.Geometries().size(), 1u);
        EXPECT_EQ(model.Geometries()[0].Get(), imported.OfType("StaticGeometry").uid);
        EXPECT_EQ(model.RendTransforms()[0].get(), 0);
        // 0 stands for no skeleton; the skinned test below expects the skeleton blob's uid in the
        // same field.
        EXPECT_EQ(model.skeletonID.Get(), 0u);
    }
}

TEST(MeshImport, ObjQuadsBecomeTrianglesWithTheirNormalsCoordinatesAndImage)
{
    Fixtures::TempDir dir;
    Platform::RgbaImage red{4, 2, std::vector<uint8_t>(4 * 2 * 4, 0)};
    // Four bytes a pixel: red and alpha go to 255, while green and blue keep the 0 they were
    // filled with.
    for (size_t i = 0; i < red.pixels.size(); i += 4)
        red.pixels[i] = red.pixels[i + 3] = 255;
    std::string error;
    ASSERT_TRUE(Platform::WritePng((dir.path / "red.png").string().c_str(), red, &error)) << error;
    dir.Write("quad.mtl", Fixtures::FileText("newmtl red\nmap_Kd red.png\n"));
    // One face of four corners, each given as position/coordinate/normal with OBJ's indices
    // counted from 1. The four corners share the single normal. The material file is named
    // relative to the OBJ, so both go into the same directory.
    const std::string file = dir.Write("quad.obj", Fixtures::FileText("mtllib quad.mtl\nusemtl red\n"
                                                              "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\n"
                                                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                                              "f 1/1/1 2/2/1 3/3/1 4/4/1\n"));
    Fixtures::ImportedMesh imported(file);
    const auto& geometry = imported.Record<World::GeometryAsset>("StaticGeometry");
    ASSERT_EQ(geometry.streamCount.get(), 3) << "positions, normals, coordinates";
    // Each of the three streams has its own 16-bit index in a vertex, hence 3 * 2 = 6 bytes.
    EXPECT_EQ(geometry.wiiIndexStride.get(), 6);
    const DecodedList decoded = DecodeGeometry(imported, geometry);
    ASSERT_EQ(decoded.primitives.size(), 2u);
    // The two triangles cover the quad: every corner used, area 4 in all.
    float area = 0;
    // Half the length of the cross product of two edges, which for these flat triangles is its z
    // part alone. Each half of the 2 by 2 quad gives 2, and fabs makes the sum independent of the
    // winding.
    for (const auto& t : decoded.primitives)
        area += std::fabs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1])) / 2;
    EXPECT_FLOAT_EQ(area, 4.0f);
    const uint8_t* normals = imported.Raw(geometry.streams.Get()[1].vertexBufferID.Get());
    // Byte 8 is the z of the first normal, which the file gives as (0, 0, 1).
    EXPECT_EQ(Endian::LoadBig<float>(normals + 8), 1.0f);
    const auto& bound = geometry.boundSphere;
    // The sphere is stored as its centre and then its radius. The quad's middle is (1, 1, 0), and
    // its corners lie sqrt(1 + 1) away.
    EXPECT_FLOAT_EQ(bound.data[0].get(), 1.0f);
    EXPECT_FLOAT_EQ(bound.data[3].get(), std::sqrt(2.0f));

    // The material's image became a texture: its resource record and its file.
    const auto& texture = imported.Record<World::TextureResourceAsset>("Texture");
    const uint64_t fileUid = texture.imageBlobID.Get();
    // The texture record refers to its image file by uid, so that uid must be among the written
    // blobs before the file's header can be fetched.
    ASSERT_TRUE(imported.byUid.count(fileUid));
    const auto& header = imported.Held(fileUid).As<World::WiiTextureFileHeader>();
    EXPECT_EQ(header.numTextures.get(), 1);
    EXPECT_EQ(imported.blobs[0].name, "thing");
    EXPECT_EQ(imported.OfType("Texture").name, "thing/image0");
}

// What the main processor's skinning of an imported skin geometry (in
// configuration 1) reads: its sections, its skin input and its morphs.
Graphics::SkinBuildSource SkinSource(Fixtures::ImportedMesh& imported, const World::SkinGeometryAsset& geometry)
{
    // dynStreamMap leads from the first dynamic stream to its place in streams, so the skin input
    // is found without assuming a fixed stream order.
    const World::VertexStream& input = geometry.streams.Get()[geometry.dynStreamMap[0].get()];
    Graphics::SkinBuildSource source;
    source.dynConfig = 1;
    source.vertexCount = geometry.vertexCount.get();
    // These are pointers into blobs held by imported, not copies, so imported has to outlive the
    // returned source.
    source.input = {geometry.influenceSections.Get(), geometry.influenceSectionCount.get(),
                    imported.Raw(input.vertexBufferID.Get())};
    source.posInputSize = static_cast<int>(imported.RawSize(input.vertexBufferID.Get()));
    source.morphs = geometry.morphList.Get();
    source.morphCount = geometry.morphCount.get();
    return source;
}

TEST(MeshImport, ASkinnedStripPosesAlikeOnTheMainProcessorAndThroughThePalettes)
{
    // Set up before any pose is evaluated or skin built, and taken down as the last step, when the
    // skinned results have been compared.
    Memory::CreateThreadStack(256 * 1024, 0);
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    auto& geometry = imported.Record<World::SkinGeometryAsset>("SkinGeometry");
    ASSERT_EQ(geometry.jointCount.get(), 3) << "the scene's root node, the root joint and the tip";
    ASSERT_EQ(geometry.dynConfig.get(), 1);
    ASSERT_EQ(geometry.influenceSectionCount.get(), 2) << "one joint, then two";

    // The skeleton and the animation pass the engine's checks.
    const Tools::MeshBlob& skeletonBlob = imported.OfType("SkeletonBlob");
    Fixtures::RecordBlob& skeletonHeld = imported.Held(skeletonBlob.uid);
    // The same buffer goes to CreateFromBlob and to Evaluate, and it is declared before the
    // skeleton so that it outlives it.
    std::vector<uint8_t> userScale(1);
    Graphics::Skeleton skeleton;
    std::string error;
    // The rest of the test works on this skeleton, so a refused blob ends the test here with the
    // engine's reason.
    ASSERT_TRUE(skeleton.CreateFromBlob(skeletonHeld.As<World::SkeletonBlobAsset>(), skeletonHeld.stored.size(),
                                        userScale.data(), &error))
        << error;
    Fixtures::RecordBlob& animHeld = imported.Held(imported.OfType("ComboAnimBlob").uid);
    const auto& anim = animHeld.As<World::ComboAnimBlobAssetV2>();
    ASSERT_TRUE(World::ComboAnimCheck(anim, animHeld.stored.size(), &error)) << error;
    EXPECT_EQ(imported.Record<World::ModelPrototypeAsset>("Model").skeletonID.Get(), skeletonBlob.uid);

    // Pose at the end: the tip turned a quarter.
    Math::Matrix43 joints[3], groups[1];
    ASSERT_TRUE(skeleton.Evaluate(groups, joints, nullptr, anim, 1.0f, false, userScale.data()));
    // After this a joint matrix takes a bind position straight to its posed position. Both ways of
    // skinning below multiply bind positions by these matrices, so the step has to come before
    // either.
    skeleton.ApplyInverseBind(joints);

    // Main processor.
    Graphics::SkinBuildSource source = SkinSource(imported, geometry);
    // The input is checked against 3 joints and its byte size first, since SkinBuild is given no
    // joint count of its own.
    ASSERT_TRUE(Graphics::SkinInputCheck(1, source.input, source.posInputSize, 3, source.vertexCount, &error)) << error;
    Fixtures::BuildHalves memory(4096, 32);
    Graphics::VertexBuffer skinned;
    ASSERT_TRUE(Graphics::SkinBuild(memory.buffer, source, joints, nullptr, skinned));
    auto cpuPosition = [&](int n) {
        // A skinned vertex takes 16 bytes and starts with its position as three big-endian floats.
        // The last 4 bytes are not read here; the morph test below takes the normal from them.
        const uint8_t* p = static_cast<const uint8_t*>(skinned.handle) + 16 * n;
        return Math::Vector(Endian::LoadBig<float>(p), Endian::LoadBig<float>(p + 4), Endian::LoadBig<float>(p + 8));
    };

    // Palettes: each vertex's matrix slot, its joint or virtual bone blended from
    // the same joints, applied to the bind pose of the static positions.
    const World::SkinCluster& cluster = skeleton.skins[0];
    // Real joints fill places 0 to 2 and virtual bones follow from 3, so a palette entry can name
    // either kind with one index. The array must reach its full size before the blend, which
    // writes past the real joints.
    std::vector<Math::Matrix43> mats(joints, joints + 3);
    mats.resize(3 + cluster.wiiVBoneCount.get());
    Graphics::SkinBlendVirtualBones(mats.data(), 3, cluster.wiiVBoneList.Get(), cluster.wiiVBoneCount.get());
    // staticStreamMap leads to the unskinned positions, the bind pose that the palette matrices
    // are applied to.
    const uint8_t* bind = imported.Raw(geometry.streams.Get()[geometry.staticStreamMap.Get()[0].get()].vertexBufferID.Get());
    const uint64_t listUid = geometry.lods.Get()[0].indexBufferID.Get();
    const uint8_t* list = imported.Raw(listUid);
    const int stride = geometry.wiiIndexStride.get();
    int drawn = 0;
    for (int p = 0; p < geometry.wiiPaletteCount.get(); ++p)
    {
        const World::WiiSkinPalette& palette = geometry.wiiPaletteList.Get()[p];
        // The palettes' draws lie one after another in a single index list. Each palette gives its
        // share in blocks of 32 bytes, and list moves on by the same number of bytes once the
        // share is decoded.
        const uint32_t bytes = palette.displayListSize.get() * 32u;
        ASSERT_TRUE(Graphics::ForEachIndexListDraw(
            list, bytes, stride,
            [&](const Graphics::IndexListDraw& draw) {
                for (int v = 0; v < draw.count; ++v, ++drawn)
                {
                    const uint8_t* vertex = draw.vertices + v * stride;
                    // A vertex starts with one byte for the matrix slot, so the position index
                    // after it sits at offset 1.
                    const int slot = vertex[0];
                    const World::WiiSkinMatEntry* entry = nullptr;
                    // The slot is looked for in the current palette only, because a slot number
                    // means nothing without the palette that loads it.
                    for (int m = 0; m < palette.matCount.get(); ++m)
                    {
                        if (palette.matList.Get()[m].slot.get() == slot)
                            entry = &palette.matList.Get()[m];
                    }
                    // Inside the lambda a failed ASSERT returns from the lambda alone. That is
                    // enough to keep the missing entry from being used below, and the walk goes on
                    // with the next draw.
                    ASSERT_NE(entry, nullptr) << "slot " << slot << " is loaded by the palette";
                    // The same index picks the bind position here and the skinned vertex in
                    // cpuPosition, so both sides of the comparison are the same vertex.
                    const uint16_t n = Endian::LoadBig<uint16_t>(vertex + 1);
                    const uint8_t* b = bind + 12 * n;
                    Math::Vector gpu;
                    Math::Mul(gpu, Math::Vector(Endian::LoadBig<float>(b), Endian::LoadBig<float>(b + 4),
                                                Endian::LoadBig<float>(b + 8)),
                              mats[entry->joint.get()]);
                    EXPECT_TRUE(MathTesting::Near3(gpu, cpuPosition(n), 1e-3f)) << "vertex " << n;
                }
            },
            &error))
            << error;
        list += bytes;
    }
    // The comparisons above run once for each drawn vertex, so a list without draws would pass
    // them all; the count rules that out.
    EXPECT_EQ(drawn, 12);

    // The posed strip: the tip's far corner turned about x 1, the middle halfway.
    struct Expect
    {
        // The tip turns a quarter about (1, 0). The corner (2, 0.5) is (1, 0.5) from there, which
        // turns into (-0.5, 1) and lands on (0.5, 1). The middle (1, 0.5) would turn to (0.5, 0),
        // but it is shared equally with the unturned joint, so it ends halfway at (0.75, 0.25).
        Point bind, posed;
    } const expects[] = {
        {{0, 0.5f, 0}, {0, 0.5f, 0}},
        {{2, 0.5f, 0}, {0.5f, 1, 0}},
        {{2, -0.5f, 0}, {1.5f, 1, 0}},
        {{1, 0.5f, 0}, {0.75f, 0.25f, 0}},
    };
    for (const Expect& e : expects)
    {
        int found = -1;
        // The vertex is searched by its bind position, so the test does not depend on the order in
        // which the importer writes vertices. Comparing x and y is enough, as the points looked
        // for have z 0.
        for (int n = 0; n < geometry.vertexCount.get(); ++n)
        {
            const uint8_t* b = bind + 12 * n;
            if (Endian::LoadBig<float>(b) == e.bind[0] && Endian::LoadBig<float>(b + 4) == e.bind[1])
                found = n;
        }
        // A point that is missing would leave found at -1, which must not reach cpuPosition.
        ASSERT_GE(found, 0);
        EXPECT_TRUE(MathTesting::Near3(cpuPosition(found), Math::Vector(e.posed[0], e.posed[1], e.posed[2]), 1e-3f))
            << e.bind[0] << ", " << e.bind[1];
    }
    Memory::DestroyThreadStack();
}

// The strip with two morph targets: its skin geometry holds two morphs and its
// skeleton two weights; skinned at rest, the input blends each target by its
// weight (positions to their fraction's step, normals to their bytes), and
// weights of 0 leave the stored shape.
TEST(MeshImport, MorphTargetsBecomeMorphsTheSkinningBlendsByTheirWeights)
{
    Memory::CreateThreadStack(256 * 1024, 0);
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("morphed.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::MorphedStrip()))));
    auto& geometry = imported.Record<World::SkinGeometryAsset>("SkinGeometry");
    // Asserted rather than expected, because the weights array below has exactly two entries.
    ASSERT_EQ(geometry.morphCount.get(), 2u);
    EXPECT_EQ(imported.Record<World::SkeletonBlobAsset>("SkeletonBlob").morphWeightTotal.get(), 2u);

    Graphics::SkinBuildSource source = SkinSource(imported, geometry);
    std::vector<size_t> dataSize;
    // The record's address plus its stored size is the end of the blob. It bounds how far the
    // morph data can reach.
    const auto* blobEnd = reinterpret_cast<const uint8_t*>(&geometry) +
                          imported.Held(imported.OfType("SkinGeometry").uid).stored.size();
    // Each morph is credited with the bytes from its data to the blob's end. That is an upper
    // bound, not its exact size, and it lets MorphCheck catch data that would run past the blob.
    for (uint32_t j = 0; j < source.morphCount; ++j)
        dataSize.push_back(blobEnd - reinterpret_cast<const uint8_t*>(source.morphs[j].data.Get()));
    std::string error;
    ASSERT_TRUE(Graphics::MorphCheck(source.morphs, source.morphCount, dataSize.data(), source.posInputSize, &error))
        << error;

    // Identity joints leave a vertex where its input puts it, so a difference from the bind
    // position comes from the morphs alone.
    const Math::Matrix43 rest[3] = {Math::_matIdentity, Math::_matIdentity, Math::_matIdentity};
    const uint8_t* bind = imported.Raw(geometry.streams.Get()[geometry.staticStreamMap.Get()[0].get()].vertexBufferID.Get());
    struct Case
    {
        // The weights of the first and the second target. The cases use different values for the
        // two, so swapped weights would be noticed.
        float lift, pull;
    } const cases[] = {{0, 0}, {1, 0.5f}, {0.5f, 1}};
    for (const Case& c : cases)
    {
        // New memory for each case, so a result cannot be left over from the weights before.
        Fixtures::BuildHalves memory(4096, 32);
        Graphics::VertexBuffer skinned;
        const float weights[2] = {c.lift, c.pull};
        ASSERT_TRUE(Graphics::SkinBuild(memory.buffer, source, rest, weights, skinned));
        const auto* out = static_cast<const uint8_t*>(skinned.handle);
        for (int n = 0; n < geometry.vertexCount.get(); ++n)
        {
            const uint8_t* b = bind + 12 * n;
            const float x = Endian::LoadBig<float>(b), y = Endian::LoadBig<float>(b + 4);
            // Lift raises the vertices at x 2 by up to 0.5, and pull moves those at x 0 by up to
            // 0.5 towards negative x. With weights 1 and 0.5, (2, 0.5) goes to (2, 1) and (0, 0.5)
            // to (-0.25, 0.5), while the middle at x 1 stays.
            const Math::Vector expected(x - (x == 0 ? 0.5f * c.pull : 0), y + (x == 2 ? 0.5f * c.lift : 0), 0);
            const uint8_t* o = out + 16 * n;
            const Math::Vector got(Endian::LoadBig<float>(o), Endian::LoadBig<float>(o + 4),
                                   Endian::LoadBig<float>(o + 8));
            EXPECT_TRUE(MathTesting::Near3(got, expected, 1.0f / 256)) << "vertex " << n << " at lift " << c.lift;
            // The tip's normals turn toward (0, 0.6, 0.8) by the lift's weight.
            const float ny = static_cast<int8_t>(o[13]) / 128.0f, nz = static_cast<int8_t>(o[14]) / 128.0f;
            const float turn = x == 2 ? c.lift : 0.0f;
            EXPECT_NEAR(ny, 0.6f * turn, 2.0f / 128) << "vertex " << n << " at lift " << c.lift;
            // The blend is linear and the normal is not brought back to length 1: at lift 0.5 the
            // expected y and z are 0.3 and 0.9, a length of about 0.95.
            EXPECT_NEAR(nz, 1.0f + (0.8f - 1.0f) * turn, 2.0f / 128) << "vertex " << n << " at lift " << c.lift;
        }
    }
    Memory::DestroyThreadStack();
}

// A morph target that moves nothing has no runs and no targets: its data
// offset is the blob's end, which the blob's fix and the geometry's check take.
TEST(MeshImport, AMorphTargetThatMovesNothingHasNoRuns)
{
    Fixtures::GltfSpec spec = Fixtures::MorphedStrip();
    // The vector's elements start as zeros, so this is one zero offset for each vertex.
    spec.morphTargets.push_back(std::vector<std::array<float, 3>>(spec.positions.size()));
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(dir.Write("still.gltf", Fixtures::FileText(Fixtures::WriteGltf(spec))));
    // Goes through the loading of the model before the counts are read, so a data offset at the
    // blob's end has to be accepted there too.
    Fixtures::LoadedModel loaded(imported);
    auto& geometry = imported.Record<World::SkinGeometryAsset>("SkinGeometry");
    ASSERT_EQ(geometry.morphCount.get(), 3u);
    // The third morph is kept although it is empty. The skeleton and the skin builder below count
    // it as well, so a weight's index still matches the target's place in the file.
    EXPECT_EQ(geometry.morphList.Get()[2].runCount.get(), 0u);
    EXPECT_EQ(loaded.skeleton.GetMorphWeightTotal(), 3);
    EXPECT_EQ(loaded.skinBuilders.at(0)->morphCount, 3u);
}

// Morph targets are blended only into skinned output of positions with normals,
// and their weights reach every geometry of the model: a scene the records
// cannot blend is refused naming its mesh; a target whose accessor is not
// three floats is refused naming its place in the file. A mesh without a skin
// is static geometry, without morphs.
TEST(MeshImport, MorphTargetsTheRecordsCannotBlendAreRefused)
{
    Fixtures::TempDir dir;
    const auto file = dir.Write("morphed.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::MorphedStrip())));
    const Tools::ImportedScene morphed = Tools::ImportMeshFile(file);
    Tools::ImportedScene withStatic = morphed;
    // A copy of the good mesh, changed only in its name, its skin flag and its morphs. What
    // remains to refuse is a static mesh beside a morphed one.
    withStatic.meshes.push_back(morphed.meshes[0]);
    withStatic.meshes[1].name = "rock";
    withStatic.meshes[1].skinned = false;
    withStatic.meshes[1].morphs.clear();
    struct Case
    {
        const char* name;
        // Held by reference, so morphed and withStatic have to outlive the table.
        const Tools::ImportedScene& scene;
        int skinConfig;
        const char* says;
    } const cases[] = {
        {"positions only", morphed, 0, "mesh \"mesh\" has morph targets"},
        {"not skinned on the main processor", morphed, -1, "skin configuration 1"},
        {"beside a static mesh", withStatic, 1, "mesh \"rock\" has no skin, but mesh \"mesh\" has morph targets"},
    };
    for (const Case& c : cases)
    {
        Tools::MeshImportSpec spec;
        spec.name = "thing";
        spec.uid = 0x1000;
        // The third case uses 1, the configuration that the first two lack, so its refusal cannot
        // come from the configuration.
        spec.skinConfig = c.skinConfig;
        try
        {
            // The scene was already read without complaint, so the refusal tested here is the
            // writer's, not the reader's.
            Tools::WriteMeshBlobs(c.scene, spec);
            ADD_FAILURE() << c.name << ": written";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }

    // Without its skin the strip is static geometry: no morphs, no skeleton.
    Fixtures::GltfSpec unskinned = Fixtures::MorphedStrip();
    // Joint indices, weights, skeleton and channels go together, since each is of use only with a
    // skin. The morph targets stay in the file, and the import still has to succeed.
    unskinned.joints.clear();
    unskinned.weights.clear();
    unskinned.skeleton.clear();
    unskinned.channels.clear();
    Fixtures::ImportedMesh still(dir.Write("unskinned.gltf", Fixtures::FileText(Fixtures::WriteGltf(unskinned))));
    EXPECT_NO_THROW(still.OfType("StaticGeometry"));
    EXPECT_EQ(still.Record<World::ModelPrototypeAsset>("Model").skeletonID.Get(), 0u);

    // The first target's positions read from the index list's accessor.
    nlohmann::json gltf = nlohmann::json::parse(Fixtures::WriteGltf(Fixtures::MorphedStrip()));
    // A reference into gltf, so the change below shows up in the dumped text.
    auto& primitive = gltf["meshes"][0]["primitives"][0];
    // The accessor exists and is valid for indices, but it holds single integers where a position
    // needs three floats. So the test reaches the check of the accessor's type, not one for a
    // missing accessor.
    primitive["targets"][0]["POSITION"] = primitive["indices"];
    const auto bad = dir.Write("scalar-target.gltf", Fixtures::FileText(gltf.dump()));
    try
    {
        Tools::ImportMeshFile(bad);
        ADD_FAILURE() << "a scalar morph target was read";
    }
    catch (const std::runtime_error& e)
    {
        // The message has to give the JSON path, which tells targets of the same mesh apart.
        EXPECT_NE(std::string(e.what()).find("meshes[0].primitives[0].targets[0].POSITION"), std::string::npos)
            << e.what();
    }
}

TEST(MeshImport, FilesItCannotUseAreRefusedNamingTheFile)
{
    Fixtures::TempDir dir;
    struct Case
    {
        const char* name;
        std::string text;
        const char* says;
    } const cases[] = {
        {"broken.gltf", "{ not json", "cannot be read"},
        {"empty.obj", "# nothing here\n", "cannot be read"},
        {"missing.gltf", "", "cannot be read"},
    };
    for (const Case& c : cases)
    {
        const std::string file = (dir.path / c.name).string();
        // An empty text means that the file is not written at all, so missing.gltf names a path
        // that does not exist. The OBJ case does exist but holds nothing besides a comment.
        if (!c.text.empty())
            dir.Write(c.name, Fixtures::FileText(c.text));
        try
        {
            Tools::ImportMeshFile(file);
            ADD_FAILURE() << c.name << " was read";
        }
        catch (const std::runtime_error& e)
        {
            // The whole path is expected, exactly as it was passed in, next to the reason.
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

} // namespace
