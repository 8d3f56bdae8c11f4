// A description's meshes with per-animation options, and the animation sets,
// packages and lists that name the meshes' animations by name: the packed
// records hold the animations' uids and the packed animations decode to the
// options asked; mistakes are reported with their place.
#include "Core/x/xStrHash.h"
#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/Math/Vector.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Mesh/MeshWriter.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

using Tools::Json;

// A set, a package and a list that name the hero's animations, and the hero.
const char* const kAnimatedHero = R"({
  "packs": [ { "path": "a.pak", "domains": [ { "name": "a", "parcels": [ {
    "blobs": [
      { "uid": 1, "type": "AnimationSet", "record": { "AnimSetType": 3, "Animations": [
          { "Name": "walk01", "Loop": 1, "Speed": 1, "BlobLayout": "One", "Blobs": ["hero/anim/walk"] },
          { "Name": "idle01", "Loop": 1, "Speed": 1, "BlobLayout": "Grid",
            "Grid": { "SizeX": 2, "SizeY": 1, "SizeZ": 1, "Blobs": ["hero/anim/idle", "hero/anim/walk"] } } ] } },
      { "uid": 2, "type": "AnimPackage", "record": { "ItemList": [
          { "StateID": 7, "Character": 2, "Kind": 1,
            "Blob": "hero/anim/walk", "BlobMiddle": "hero/anim/idle", "BlobRight": "hero/anim/walk" } ] } },
      { "uid": 3, "type": "AnimList", "record": { "EntryList": [ { "AnimID": "hero/anim/idle" },
                                                                 { "AnimID": "hero/anim/walk" } ] } } ],
    "meshes": [ { "file": "hero.gltf", "uid": "0x100", "name": "hero",
                  "animations": { "walk": { "rootMotion": { "joint": "root", "translation": false, "heading": true },
                                            "visibility": [ { "part": 2, "hidden": [ [0, 4] ] } ],
                                            "keyTolerance": 0.001 } } } ] } ] } ] } ]
})";

// A file that can't be opened gives an empty vector, not an error; the caller finds out when it
// opens the pack.
std::vector<uint8_t> PackBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Packs the description above, finds the uids its animations were given, then compares the records
// with ones written from those uids and evaluates the packed animations.
TEST(MeshAnimationDescription, SetsPackagesAndListsNameAMeshsAnimationsWhichDecodeAsAsked)
{
    Fixtures::TempDir source;
    source.Write("hero.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::WalkingStrip())));
    Fixtures::TempDir out;
    Tools::BuildGameRoot(Json::parse(kAnimatedHero), {source.path}).WriteTo(out.path);

    Fixtures::PackReader pack(PackBytes(out.path / "a.pak"));
    ASSERT_TRUE(pack.Open());
    const auto blobs = pack.Parcel("a", Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs);
    // The mesh's blobs follow the three records: the model prototype at 0x100,
    // then the geometry, its streams and list, the skeleton, "walk" and "idle".
    std::map<uint64_t, const Fixtures::ReadBlob*> byUid;
    // The map points into the vector that blobs holds, so that vector must stay alive and
    // unchanged while byUid is used.
    for (const Fixtures::ReadBlob& blob : *blobs)
        byUid[blob.uid] = &blob;
    // Zero stands for "not found yet". The first ComboAnimBlob is taken as "walk" and a later one
    // as "idle", so the loop rests on the pack keeping that order.
    uint64_t walk = 0, idle = 0;
    for (const Fixtures::ReadBlob& blob : *blobs)
    {
        if (blob.typeId != int32_t(xStrHash("ComboAnimBlob")))
            continue;
        (walk == 0 ? walk : idle) = blob.uid;
    }
    ASSERT_NE(walk, 0u);
    ASSERT_NE(idle, 0u);

    // The expected bytes come from WriteRecord with numeric uids where the description has names,
    // so a difference points to how names were resolved. The type must be one the schema knows, as
    // the result of the lookup is dereferenced unchecked.
    const auto record = [](const char* type, const nlohmann::json& fields) {
        return Tools::WriteRecord(*Schema::FindRecordType(type), fields);
    };
    using nlohmann::json;
    // The grid lists idle before walk, the reverse of their order in the pack, so uids filled in
    // by position instead of by name would show.
    EXPECT_EQ(byUid.at(1)->data,
              record("AnimationSet",
                     {{"AnimSetType", 3},
                      {"Animations",
                       {{{"Name", "walk01"}, {"Loop", 1}, {"Speed", 1}, {"BlobLayout", "One"}, {"Blobs", {walk}}},
                        {{"Name", "idle01"}, {"Loop", 1}, {"Speed", 1}, {"BlobLayout", "Grid"},
                         {"Grid", {{"SizeX", 2}, {"SizeY", 1}, {"SizeZ", 1}, {"Blobs", {idle, walk}}}}}}}}));
    // Only BlobMiddle names idle; a middle blob swapped with either neighbour changes the bytes.
    EXPECT_EQ(byUid.at(2)->data,
              record("AnimPackage", {{"ItemList",
                                      {{{"StateID", 7}, {"Character", 2}, {"Kind", 1}, {"Blob", walk},
                                        {"BlobMiddle", idle}, {"BlobRight", walk}}}}}));
    EXPECT_EQ(byUid.at(3)->data, record("AnimList", {{"EntryList", {{{"AnimID", idle}}, {{"AnimID", walk}}}}}));

    // "walk" carries the heading of the root joint and part 2's track.
    Fixtures::RecordBlob held(byUid.at(walk)->data);
    // The reference looks into held's storage, so held has to outlive it.
    const auto& anim = held.As<World::ComboAnimBlobAssetV2>();
    std::string error;
    // Checked against the stored size before the evaluators below read the data.
    ASSERT_TRUE(World::ComboAnimCheck(anim, held.stored.size(), &error)) << error;
    // The description turns translation off and heading on, which leaves one value per step.
    ASSERT_EQ(World::GetAnPhStride(anim), 1u) << "a heading only";
    float heading = 0;
    World::RefEvalAnimationPhysics(anim, 1.0f, nullptr, &heading, nullptr);
    // The strip's root has turned a quarter turn at 1.0, about 1.5708 radians.
    EXPECT_NEAR(heading, std::numbers::pi_v<float> / 2, 1e-3);
    uint8_t part = 0;
    // The hidden range [0, 4] includes its last frame: at 30 frames a second, 4.5 frames (0.15 s)
    // is still hidden and 5.5 frames (about 0.183 s) is visible. Sampling between whole frames
    // keeps rounding at the border out of the result.
    EXPECT_FALSE(World::RefEvalVisibility(anim, 4.5f / 30, 0, &part));
    EXPECT_TRUE(World::RefEvalVisibility(anim, 5.5f / 30, 0, &part));
    // The evaluator also hands back the part its track drives, the 2 given in the description.
    EXPECT_EQ(part, 2);
    // "idle" has none of it.
    Fixtures::RecordBlob idleHeld(byUid.at(idle)->data);
    // The description gives "idle" no options, so a heading or a visibility track here would mean
    // that those of "walk" had leaked into its neighbour.
    const auto& idleAnim = idleHeld.As<World::ComboAnimBlobAssetV2>();
    EXPECT_EQ(World::GetAnPhStride(idleAnim), 0u);
    EXPECT_EQ(idleAnim.visCount.get(), 0);
}

TEST(MeshAnimationDescription, AnimationOptionMistakesAreReportedWithTheirPlace)
{
    // Wraps one mesh in the smallest description that reaches it, so the place in a report always
    // starts from pack, domain, parcel and mesh 0. Records or blobs go in beside the mesh only
    // where a case needs them.
    const auto withMesh = [](const std::string& mesh, const std::string& blobs = "[]") {
        return R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": )" + blobs +
               R"(, "meshes": [)" + mesh + "]}]}]}]}";
    };
    // Left without braces so that a case can append its own keys or close the object as it is.
    const std::string hero = R"("file": "hero.gltf", "uid": 256, "name": "hero")";
    const struct
    {
        // The error is a part of the message, not the whole: a case pins the place and the reason,
        // and the text round them may change. Part 300 is refused because a part is held in a
        // uint8_t, which ends at 255. The last two cases leave the mesh correct and put the
        // mistake in a blob: one takes a name the mesh's own animation already has, the other
        // refers to an animation that the file does not contain.
        std::string description;
        const char* error;
    } kCases[] = {
        {withMesh("{" + hero + R"(, "animations": []})"),
         "parcels[0].meshes[0].animations: expected an object of animation names and their options"},
        {withMesh("{" + hero + R"(, "animations": {"walk": {"speed": 2}}})"),
         "parcels[0].meshes[0].animations.walk: unknown key \"speed\""},
        {withMesh("{" + hero + R"(, "animations": {"walk": {"rootMotion": {"heading": true}}}})"),
         "animations.walk.rootMotion: root motion needs its \"joint\""},
        {withMesh("{" + hero + R"(, "animations": {"walk": {"rootMotion": {"joint": "root", "heading": 1}}}})"),
         "animations.walk.rootMotion.heading: expected true or false"},
        {withMesh("{" + hero + R"(, "animations": {"walk": {"visibility": [{"part": 300}]}}})"),
         "animations.walk.visibility[0].part: value 300 is out of range"},
        {withMesh("{" + hero + R"(, "animations": {"walk": {"visibility": [{"part": 1, "hidden": [[1, 2, 3]]}]}}})"),
         "animations.walk.visibility[0].hidden[0]: expected [first frame, last frame]"},
        {withMesh("{" + hero + R"(, "animations": {"walk": {"keyTolerance": -1}}})"),
         "animations.walk.keyTolerance: expected a number of 0 or more"},
        {withMesh("{" + hero + R"(, "animations": {"run": {}}})"),
         "parcels[0].meshes[0]: options are given for animation \"run\", which the file lacks"},
        {withMesh("{" + hero + "}", R"([{"uid": 9, "name": "hero/anim/walk", "zeros": 4}])"),
         "blob \"hero/anim/walk\": two blobs have that name"},
        {withMesh("{" + hero + "}", R"([{"uid": 9, "type": "AnimList", "record": {"EntryList": [{"AnimID": "hero/anim/run"}]}}])"),
         "no blob is named \"hero/anim/run\""},
    };
    Fixtures::TempDir source;
    // The mesh file is real and the same one the packing test uses, so a case fails for its own
    // mistake and not for a missing file. The cases about "run" also need it, since the names are
    // known only once the file is read.
    source.Write("hero.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::WalkingStrip())));
    for (const auto& c : kCases)
    {
        try
        {
            // Nothing is written out: the mistake has to surface while the root is being built.
            // ADD_FAILURE does not leave the loop, so one accepted description does not hide the
            // cases after it.
            Tools::BuildGameRoot(Json::parse(c.description), {source.path});
            ADD_FAILURE() << "accepted; expected: " << c.error;
        }
        catch (const std::runtime_error& error)
        {
            // Searches for the case's text anywhere in the message and prints the whole message
            // when it is absent.
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}

} // namespace
