// The demo level damaged as level data can be, in a user's run: qx (built
// with the tests' sanitizers) runs the demo root written by the tools from its
// description with records changed, for 600 frames, headless and
// deterministic. Platforms of every motion kind whose model is unknown or
// refused move unseen; mechanism types past the last kind are no motion;
// shadow types past the last kind cast no shadow on platforms, simple objects
// and NPCs. Every run ends cleanly and says once what it refused.
#include "Schema/RecordType.h"
#include "Schema/World/ModelAsset.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace DamagedLevelRunTest {

using Tools::Json;
namespace fs = std::filesystem;

constexpr int kFrames = 600;
// A model uid the level does not hold.
constexpr uint64_t kUnknownModel = 0x00000001DEAD0001;

std::string Hex16(uint64_t uid)
{
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(uid));
    return text;
}

uint64_t Uid(const Json& blob)
{
    return std::stoull(blob["uid"].get<std::string>(), nullptr, 16);
}

// The demo's description, changed by the test, built by the tools and run.
class DamagedDemo
{
public:
    DamagedDemo()
    {
        const char* source = std::getenv("QX_SOURCE_DIR");
        if (!source)
        {
            ADD_FAILURE() << "the tests run with QX_SOURCE_DIR set";
            return;
        }
        sourceDir = fs::path(source) / "Content/demo";
        std::ifstream in(sourceDir / "demo.json");
        description = Json::parse(in, nullptr, false);
        if (description.is_discarded())
            ADD_FAILURE() << "the demo's description cannot be read";
    }

    // The blob of the level named `name`.
    Json& Blob(const std::string& name)
    {
        for (Json& pack : description["packs"])
        {
            if (!pack.contains("domains"))
                continue; // included from a file of its own: no level there
            for (Json& domain : pack["domains"])
                for (Json& parcel : domain["parcels"])
                    for (Json& blob : parcel["blobs"])
                        if (domain["name"] == "level01" && blob.value("name", "") == name)
                            return blob;
        }
        ADD_FAILURE() << "the level has no blob \"" << name << "\"";
        static Json none;
        return none;
    }

    // A copy of the blob `name` as `copy` (its own uid and id), in the same
    // parcel; returns the copy.
    Json& Copy(const std::string& name, const std::string& copy, uint64_t uid)
    {
        for (Json& pack : description["packs"])
        {
            if (!pack.contains("domains"))
                continue; // included from a file of its own: no level there
            for (Json& domain : pack["domains"])
                for (Json& parcel : domain["parcels"])
                    for (Json& blob : parcel["blobs"])
                        if (domain["name"] == "level01" && blob.value("name", "") == name)
                        {
                            Json twin = blob;
                            twin["uid"] = Hex16(uid);
                            twin["name"] = copy;
                            twin["record"]["base"]["id"] = copy;
                            parcel["blobs"].push_back(twin);
                            return parcel["blobs"].back();
                        }
        }
        ADD_FAILURE() << "the level has no blob \"" << name << "\"";
        static Json none;
        return none;
    }

    // Builds the root, lets `damage` change bytes of the written pack files
    // (the blob places of the build say where each blob lies), and runs qx on it.
    Fixtures::ProgramRun Run(const std::function<void(const Tools::GameRoot&, const fs::path&)>& damage = nullptr)
    {
        Fixtures::TempDir dir;
        try
        {
            const Tools::GameRoot root = Tools::BuildGameRoot(description, {sourceDir});
            root.WriteTo(dir.path / "root");
            if (damage)
                damage(root, dir.path / "root");
        }
        catch (const std::exception& error)
        {
            ADD_FAILURE() << "the damaged root cannot be built: " << error.what();
            return {};
        }
        const std::string dump = (dir.path / "state.json").string();
        Fixtures::ProgramRun run = Fixtures::RunProgram(
            {"-path=" + (dir.path / "root").string(), "--headless", "--deterministic",
             "--frames=" + std::to_string(kFrames), "--save-dir=" + (dir.path / "saves").string(),
             "--dump-state=" + dump});
        std::ifstream in(dump);
        state = nlohmann::json::parse(in, nullptr, false);
        return run;
    }

    // The uid of the model the level's mesh `name` becomes, or 0.
    uint64_t MeshModel(const std::string& name) const
    {
        for (const Json& pack : description["packs"])
            for (const Json& domain : pack.value("domains", Json::array()))
                for (const Json& parcel : domain["parcels"])
                    for (const Json& mesh : parcel.value("meshes", Json::array()))
                        if (mesh["name"] == name)
                            return std::stoull(mesh["uid"].get<std::string>(), nullptr, 16);
        ADD_FAILURE() << "the level has no mesh \"" << name << "\"";
        return 0;
    }

    // The dump's object of `uid`, or null.
    nlohmann::json Object(uint64_t uid) const
    {
        char text[24];
        std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(uid));
        if (state.is_object())
            for (const nlohmann::json& object : state["objects"])
                if (object["uid"] == text)
                    return object;
        return nullptr;
    }

    fs::path sourceDir;
    Json description;
    nlohmann::json state;
};

// The run ended as a run should: through its last frame, with no sanitizer
// report; each of `said` appears exactly once.
void ExpectCleanRunSayingOnce(const Fixtures::ProgramRun& run, const std::vector<std::string>& said)
{
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0);
    for (const char* sanitizer : {"runtime error:", "Sanitizer", "PANIC"})
        EXPECT_EQ(run.errors.find(sanitizer), std::string::npos) << run.errors;
    // Lines as they were said (the count of a cause said again at the end
    // begins with "met").
    const std::string lines = "\n" + run.errors;
    for (const std::string& line : said)
    {
        const size_t first = lines.find("\n" + line);
        EXPECT_NE(first, std::string::npos) << "not said: " << line << "\n" << run.errors;
        EXPECT_EQ(first, lines.rfind("\n" + line)) << "said more than once: " << line;
    }
}

std::string NoModel(uint64_t platform)
{
    return "zPlatform " + Hex16(platform) + ": its model cannot be made; it moves its own placement, unseen\n";
}

std::string NoShadow(uint64_t model, int type)
{
    return "ModelInstanceArticle: model " + Hex16(model) + ": shadow type " + std::to_string(type) +
           " is none of 0-3; it casts no shadow\n";
}

TEST(DamagedLevelRun, UnknownModelsUndefinedMechanismsAndShadowTypesRunAndAreSaidOnce)
{
    DamagedDemo demo;
    // The three platforms, one of each motion kind, name a model the level
    // does not hold.
    std::vector<uint64_t> platforms;
    // The platforms that draw the cube (the mechanism platform draws a slab
    // of its own, with the collision the cube's model lacks).
    for (const char* name : {"loop platform", "curve platform"})
    {
        Json& blob = demo.Blob(name);
        blob["record"]["modelInstance"]["modelPrototypeID"] = kUnknownModel;
        platforms.push_back(Uid(blob));
    }
    // Mechanisms past the last kind (6): 7, 255 and a word of 0x7FFFFFFF over
    // the type, its flags and two axes. Two of them cast shadows of undefined
    // types.
    const struct
    {
        const char* name;
        uint64_t uid;
        Json mech;
        int shadow;
        const char* said;
    } mechanisms[] = {
        {"type 7 mechanism", 0x0000000100003F07, {{"MechType", 7}}, 4, "mechanism type 7 is none of 0-6"},
        {"type 255 mechanism", 0x0000000100003FFF, {{"MechType", 255}}, 0xFF, "mechanism type 255 is none of 0-6"},
        {"damaged mechanism", 0x0000000100003F7F,
         {{"MechType", 0x7F}, {"flags", 0xFF}, {"SlideAxis", 0xFF}, {"RotationAxis", 0xFF}}, 0,
         "mechanism type 127 is none of 0-6"},
    };
    std::vector<std::string> said;
    for (uint64_t platform : platforms)
        said.push_back(NoModel(platform));
    for (const auto& m : mechanisms)
    {
        Json& copy = demo.Copy("mechanism platform", m.name, m.uid);
        copy["record"]["modelInstance"]["modelPrototypeID"] = "cube";
        copy["record"]["modelInstance"]["shadowType"] = m.shadow;
        copy["record"]["Mech"].update(m.mech);
        said.push_back("xEntMotion " + Hex16(m.uid) + ": " + m.said + "; it does not move\n");
    }
    // Shadow types past the last kind on simple objects and NPC characters.
    demo.Blob("dropped crate")["record"]["modelInstance"]["shadowType"] = 4;
    demo.Blob("swaying strip")["record"]["modelInstance"]["shadowType"] = 0xFF;
    demo.Blob("walker character")["record"]["ModelInstance"]["shadowType"] = 0xFF;
    demo.Blob("guard character")["record"]["ModelInstance"]["shadowType"] = 4;
    const uint64_t cubeModel = demo.MeshModel("cube");
    for (const auto& [model, type] : {std::pair{cubeModel, 4}, {cubeModel, 0xFF}, {demo.MeshModel("crate"), 4},
                                      {demo.MeshModel("strip"), 0xFF}})
        said.push_back(NoShadow(model, type));

    const Fixtures::ProgramRun run = demo.Run();
    ExpectCleanRunSayingOnce(run, said);

    // The platforms without a model went their ways all the same; the
    // mechanisms of no kind stayed where they were placed.
    const nlohmann::json curve = demo.Object(platforms[2]);
    ASSERT_TRUE(curve.is_object()) << "the curve platform is in the dump";
    EXPECT_GT(curve["motion"]["curveParameter"].get<float>(), 0.0f);
    for (const auto& m : mechanisms)
    {
        const nlohmann::json object = demo.Object(m.uid);
        ASSERT_TRUE(object.is_object()) << m.name;
        EXPECT_EQ(object["motion"]["kind"], 255) << m.name;
        const Json& pos = demo.Blob("mechanism platform")["record"]["Pos"];
        EXPECT_NEAR(object["position"][0].get<float>(), pos["x"].get<float>(), 1e-4f) << m.name;
        EXPECT_NEAR(object["position"][1].get<float>(), pos["y"].get<float>(), 1e-4f) << m.name;
    }
}

TEST(DamagedLevelRun, TheCubeModelRefusedLeavesItsPlatformsMovingUnseen)
{
    DamagedDemo demo;
    std::vector<std::string> said;
    // The platforms that draw the cube (the mechanism platform draws a slab
    // of its own, with the collision the cube's model lacks).
    for (const char* name : {"loop platform", "curve platform"})
        said.push_back(NoModel(Uid(demo.Blob(name))));
    const uint64_t cubeModel = demo.MeshModel("cube");
    ASSERT_NE(cubeModel, 0u);
    said.push_back("Render assets: model " + Hex16(cubeModel) + " refused: light mask 99 names no light channel\n");
    said.push_back("qx: a model instance without a loaded prototype (" + Hex16(cubeModel) + ") makes no model\n");

    // The cube's model prototype with a light mask that names no channel: the
    // model is refused.
    const Schema::RecordType* model = Schema::FindRecordType("Model");
    ASSERT_NE(model, nullptr);
    bool damaged = false;
    const Fixtures::ProgramRun run = demo.Run([&](const Tools::GameRoot& root, const fs::path& dir) {
        for (const auto& [pack, places] : root.BlobPlaces())
            for (const Tools::BlobPlace& blob : places)
                if (blob.uid == cubeModel && uint32_t(blob.typeId) == model->key)
                {
                    std::fstream file(dir / pack, std::ios::binary | std::ios::in | std::ios::out);
                    file.seekp(blob.offset + std::streamoff(offsetof(World::ModelPrototypeAsset, lightMask)));
                    const char mask[2] = {0, 99};
                    file.write(mask, 2);
                    damaged = bool(file);
                }
    });
    ASSERT_TRUE(damaged) << "the cube's model blob was found and changed";
    ExpectCleanRunSayingOnce(run, said);
    const nlohmann::json curve = demo.Object(Uid(demo.Blob("curve platform")));
    ASSERT_TRUE(curve.is_object());
    EXPECT_GT(curve["motion"]["curveParameter"].get<float>(), 0.0f) << "it moved";
}

} // namespace DamagedLevelRunTest
