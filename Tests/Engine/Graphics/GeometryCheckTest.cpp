// Geometry checks over geometry the importer wrote: it passes as written, and
// each damage to the record or to a raw blob it names is refused with a report
// naming what is wrong.
#include "Engine/Graphics/GeometryCheck.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The skinned strip and a static triangle, imported, with a damage applied to
// the skin geometry, its raw blobs or the static geometry.
struct CheckedScene
{
    // Writes both models to the temporary folder and imports them from there. Each scene imports
    // afresh, so a damage made in one case can't reach the next.
    CheckedScene()
        : skinned(dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip())))),
          plain(dir.Write("tri.gltf", Fixtures::FileText(Fixtures::WriteGltf(Triangle()))))
    {
    }
    // The smallest static mesh: three vertices, so 0 to 2 are the valid indices and 3 is the first
    // one out of range.
    static Fixtures::GltfSpec Triangle()
    {
        Fixtures::GltfSpec spec;
        spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        spec.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        spec.indices = {0, 1, 2};
        return spec;
    }

    // Both accessors return a reference into the imported record, so a write through them changes
    // what Check reads.
    World::SkinGeometryAsset& Skin() { return skinned.Record<World::SkinGeometryAsset>("SkinGeometry"); }
    World::GeometryAsset& Static() { return plain.Record<World::GeometryAsset>("StaticGeometry"); }
    // The raw blob of a stream or index level, writable.
    std::vector<uint8_t>& Stored(Fixtures::ImportedMesh& mesh, uint64_t uid) { return mesh.Held(uid).stored; }

    // Runs the static check first and the skin check only if that passes, so the error text
    // belongs to the first geometry refused. A damage to the skin is therefore reported only while
    // the static triangle is intact.
    bool Check(std::string* error)
    {
        // Makes the callback through which a check finds raw blobs, one for each mesh, since a uid
        // is looked up only among that mesh's own blobs.
        const auto lookup = [this](Fixtures::ImportedMesh& mesh) {
            return [&mesh](uint64_t uid, const uint8_t** data, size_t* size) {
                // The stored copy, so that the damage shows.
                const auto found = mesh.byUid.find(uid);
                // This is how a reference to nothing is reported: the cases that set a uid of 7
                // end here, and the outputs stay unset.
                if (found == mesh.byUid.end())
                    return false;
                *data = found->second.stored.data();
                *size = found->second.stored.size();
                return true;
            };
        };
        Fixtures::RecordBlob& skinBlob = skinned.Held(skinned.OfType("SkinGeometry").uid);
        return Graphics::GeometryCheck(Static(), lookup(plain), false, error) &&
               Graphics::SkinGeometryCheck(Skin(), reinterpret_cast<const uint8_t*>(skinBlob.data),
                                           skinBlob.stored.size(), lookup(skinned), error);
    }

    // Must stay the first member. Members are built in order of declaration, and both meshes are
    // read from files written into this folder.
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh skinned;
    Fixtures::ImportedMesh plain;
};

TEST(GeometryCheck, WrittenGeometryPassesAndEachDamageIsRefused)
{
    {
        // The undamaged scene has to pass first, or the refusals below would prove nothing about
        // the damages.
        CheckedScene scene;
        std::string error;
        EXPECT_TRUE(scene.Check(&error)) << error;
    }
    struct Case
    {
        // A part of the error text that only the intended refusal should give.
        const char* says;
        std::function<void(CheckedScene&)> damage;
    } const cases[] = {
        {"primitive kind 9", [](CheckedScene& s) { s.Static().prim.set(9); }},
        {"3 index levels", [](CheckedScene& s) { s.Static().lodCount.set(3); }},
        {"stream 0 names no loaded raw blob", [](CheckedScene& s) { s.Static().streams.Get()[0].vertexBufferID.Set(7); }},
        {"stream 0 holds 35 bytes",
         [](CheckedScene& s) { s.Stored(s.plain, s.Static().streams.Get()[0].vertexBufferID.Get()).resize(35); }},
        {"index level 0 names no loaded raw blob", [](CheckedScene& s) { s.Static().lods.Get()[0].indexBufferID.Set(7); }},
        {"index 3 names no vertex of 3",
         [](CheckedScene& s) {
             std::vector<uint8_t>& list = s.Stored(s.plain, s.Static().lods.Get()[0].indexBufferID.Get());
             // Indices are 16 bits with the high byte first, and the first one takes bytes 4 and
             // 5, so this makes it 3.
             list[4 + 1] = 3; // the first vertex's position index, low byte
         }},
        {"runs past the index list",
         [](CheckedScene& s) {
             std::vector<uint8_t>& list = s.Stored(s.plain, s.Static().lods.Get()[0].indexBufferID.Get());
             // The draw now claims 200 vertices, far more than the list has bytes for.
             list[3] = 200; // the draw's count
         }},
        {"neither a no-op nor a draw command",
         [](CheckedScene& s) { s.Stored(s.plain, s.Static().lods.Get()[0].indexBufferID.Get()).back() = 0x42; }},
        {"does not hold whole 16-bit indices", [](CheckedScene& s) { s.Static().wiiIndexStride.set(5); }},
        {"output configuration 5", [](CheckedScene& s) { s.Skin().dynConfig.set(5); }},
        {"the skin input is stream 9", [](CheckedScene& s) { s.Skin().dynStreamMap[0].set(9); }},
        {"skin section 1 ends at byte",
         [](CheckedScene& s) { s.Skin().influenceSections.Get()[1].size.set(40); }},
        {"names joint 5 of 3",
         [](CheckedScene& s) {
             const World::SkinGeometryAsset& skin = s.Skin();
             // The first entry of dynStreamMap tells which stream is the skin input. Byte 18 of
             // that stream's blob holds a joint number; the strip has three joints, so 5 is out of
             // range.
             s.Stored(s.skinned, skin.streams.Get()[skin.dynStreamMap[0].get()].vertexBufferID.Get())[18] = 5;
         }},
        {"bone sphere 1 follows joint 2 of 2", [](CheckedScene& s) { s.Skin().jointCount.set(2); }},
        {"static stream 0 names stream 7", [](CheckedScene& s) { s.Skin().staticStreamMap.Get()[0].set(7); }},
        {"palette 0's list ends at byte", [](CheckedScene& s) { s.Skin().wiiPaletteList.Get()[0].displayListSize.set(40); }},
        {"loads matrix slot 4",
         [](CheckedScene& s) { s.Skin().wiiPaletteList.Get()[0].matList.Get()[0].slot.set(4); }},
    };
    for (const Case& c : cases)
    {
        // The import is finished before the damage is done, so the checks see the changed bytes in
        // memory and not an importer's reaction to them.
        CheckedScene scene;
        c.damage(scene);
        std::string error;
        EXPECT_FALSE(scene.Check(&error)) << c.says;
        // A refusal alone is not enough: one given for some other reason lacks the expected words
        // and fails here.
        EXPECT_NE(error.find(c.says), std::string::npos) << "\"" << error << "\" lacks \"" << c.says << "\"";
    }
}

} // namespace
