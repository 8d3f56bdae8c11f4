// Descriptions whose data qx could not use as written: the tools refuse each
// before anything is written, naming the place of the fault.
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using Tools::Json;

// One triangle, with normals; skinned by one joint on request.
Fixtures::GltfSpec Triangle(bool skinned = false)
{
    // The three vectors must stay the same length, one entry to a vertex. Cases below name these
    // vertices by their index from zero.
    Fixtures::GltfSpec spec;
    spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    spec.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    spec.indices = {0, 1, 2};
    if (skinned)
    {
        // One entry to each of the three vertices. The whole weight is on the first of four
        // influences, so each vertex follows joint 0 alone; the skeleton must therefore hold at
        // least one joint.
        spec.joints.assign(3, {0, 0, 0, 0});
        spec.weights.assign(3, {1, 0, 0, 0});
        spec.skeleton = {Fixtures::GltfJoint{"root"}};
    }
    return spec;
}

// The triangle with one morph target whose weight a channel moves.
Fixtures::GltfSpec Smiling()
{
    Fixtures::GltfSpec spec = Triangle();
    // One offset to each vertex: only vertex 1 moves, half a unit up at full weight.
    spec.morphTargets = {{{0, 0, 0}, {0, 0.5f, 0}, {0, 0, 0}}};
    // There is one target, so each key needs one value: weight 0 at time 0 and weight 1 at time 1.
    spec.channels.push_back({-1, "weights", {0, 1}, {0, 1}});
    return spec;
}

// The glTF text of `spec`, its JSON changed by `edit`.
std::string EditedGltf(const Fixtures::GltfSpec& spec, const std::function<void(nlohmann::json&)>& edit)
{
    // The edit works on a parsed copy, so the spec itself stays as it was and can describe only
    // sound files. Faults the fixture has no field for, such as a wrong accessor type, go in here.
    nlohmann::json gltf = nlohmann::json::parse(Fixtures::WriteGltf(spec));
    edit(gltf);
    return gltf.dump();
}

// A quad in OBJ form with three texture coordinates and three normals, its
// faces given by `faces` (the file's lines 8 and on).
std::string Obj(const std::string& vertex, const std::string& faces)
{
    return "v 0 0 0\n" + vertex + "\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n" + faces;
}

// A description of one pack "a.pak" whose one parcel holds `parcel`.
Json PackOf(const Json& parcel)
{
    // The JSON library takes a braced list for an object when each element is a pair that starts
    // with a string, and for an array otherwise. The extra pair of braces around the pack and
    // around the domain therefore makes each an array of one; dropping it would change the
    // description's structure.
    return {{"packs", {{{"path", "a.pak"}, {"domains", {{{"name", "a"}, {"parcels", {parcel}}}}}}}}};
}

// The uid 0x100 is fixed because the case of a mesh and a blob with one uid gives its blob the
// same number. The name "mesh" also appears in the expected refusals.
Json MeshParcel(const std::string& file, Json model = nullptr)
{
    Json mesh = {{"file", file}, {"uid", 0x100}, {"name", "mesh"}};
    // A null model leaves the key out altogether, so the description is that of a mesh with no
    // settings and not of one whose model is null.
    if (!model.is_null())
        mesh["model"] = model;
    return {{"meshes", {mesh}}};
}

// Each case gets a directory with at most one source file, and building must throw. The error has
// to begin with the place in the description and contain the case's own text, so a refusal for
// some other reason does not pass.
TEST(UnusableDescription, IsRefusedWithThePlaceOfTheFault)
{
    // Both kinds are tried since they behave differently in comparisons: a NaN compares false with
    // everything, so a test against limits can let it through where it would stop an infinity.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    Fixtures::GltfSpec notFinite = Triangle();
    // Index 1 here and index 2 below are the vertex numbers the two refusals must name.
    notFinite.positions[1] = {infinity, 0, 0};
    Fixtures::GltfSpec notANumber = Triangle();
    notANumber.positions[2] = {0, nan, 0};
    // The fixture's bounds of such positions are no numbers; the importer reads none.
    const auto dropBounds = [](nlohmann::json& gltf) {
        // Accessor 0 holds the positions, which is why the bounds are taken from it alone.
        gltf["accessors"][0].erase("min");
        gltf["accessors"][0].erase("max");
    };
    const struct Case
    {
        const char* what;
        const char* file;     // a source file of the description, or null
        std::string contents; // its text
        Json description;
        // Only a part is compared, so a case can stop before text that depends on how the fixture
        // numbers its accessors.
        std::string refusal; // a part of the error
    } cases[] = {
        {"an infinite position", "m.gltf", EditedGltf(notFinite, dropBounds), PackOf(MeshParcel("m.gltf")),
         "m.gltf: vertex 1 of mesh \"mesh\" has a position that is not a finite number"},
        {"a position that is no number", "m.gltf", EditedGltf(notANumber, dropBounds), PackOf(MeshParcel("m.gltf")),
         "m.gltf: vertex 2 of mesh \"mesh\" has a position that is not a finite number"},
        {"a position that is no number in OBJ", "m.obj", Obj("v nan 0 0", "f 1 2 3\n"), PackOf(MeshParcel("m.obj")),
         "m.obj: vertex 1 of mesh"},
        {"a texture coordinate index past those given", "m.obj", Obj("v 1 0 0", "f 1/1/1 2/2/1 3/4/1\n"),
         PackOf(MeshParcel("m.obj")),
         "m.obj: line 8: the texture coordinate index 4 of corner \"3/4/1\" names none of the 3 given before it"},
        {"a relative texture coordinate index before the first", "m.obj", Obj("v 1 0 0", "f 1/-4 2/-2 3/-1\n"),
         PackOf(MeshParcel("m.obj")), "m.obj: line 8: the texture coordinate index -4"},
        {"a normal index past those given", "m.obj", Obj("v 1 0 0", "f 1/1/1 2/2/1 3/3/1\nf 1//1 2//2 3//1\n"),
         PackOf(MeshParcel("m.obj")), "m.obj: line 9: the normal index 2 of corner \"2//2\" names none of the 1"},
        {"a normal accessor of two components", "m.gltf",
         EditedGltf(Triangle(), [](nlohmann::json& gltf) { gltf["accessors"][1]["type"] = "VEC2"; }),
         PackOf(MeshParcel("m.gltf")),
         "m.gltf: meshes[0].primitives[0].attributes.NORMAL is accessor 1, VEC2 of component type 5126; it must be VEC3"},
        {"indices of floats", "m.gltf",
         EditedGltf(Triangle(), [](nlohmann::json& gltf) { gltf["accessors"][2]["componentType"] = 5126; }),
         PackOf(MeshParcel("m.gltf")),
         "m.gltf: meshes[0].primitives[0].indices is accessor 2, SCALAR of component type 5126; it must be SCALAR of "
         "component type 5121, 5123 or 5125"},
        {"an attribute naming no accessor", "m.gltf",
         EditedGltf(Triangle(), [](nlohmann::json& gltf) {
             // The triangle has three accessors, numbered 0 to 2, so 9 lies past the end.
             gltf["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 9;
         }),
         PackOf(MeshParcel("m.gltf")), "m.gltf: meshes[0].primitives[0].attributes.NORMAL names accessor 9 of 3"},
        {"a negative view offset", "m.gltf",
         EditedGltf(Triangle(), [](nlohmann::json& gltf) { gltf["bufferViews"][1]["byteOffset"] = -12; }),
         PackOf(MeshParcel("m.gltf")), "m.gltf: bufferViews[1].byteOffset is negative (-12)"},
        {"a negative accessor offset", "m.gltf",
         EditedGltf(Triangle(), [](nlohmann::json& gltf) { gltf["accessors"][0]["byteOffset"] = -4; }),
         PackOf(MeshParcel("m.gltf")), "m.gltf: accessors[0].byteOffset is negative (-4)"},
        {"a skin without joints", "m.gltf",
         EditedGltf(Triangle(true), [](nlohmann::json& gltf) { gltf["skins"][0]["joints"] = nlohmann::json::array(); }),
         PackOf(MeshParcel("m.gltf")), "m.gltf: skins[0] has no joints"},
        {"inverse binds that are no matrices", "m.gltf",
         EditedGltf(Triangle(true), [](nlohmann::json& gltf) {
             // The accessor's number is looked up in the skin, as it depends on the order in which
             // the fixture writes its data. The refusal above stops before that number for the
             // same reason.
             gltf["accessors"][gltf["skins"][0]["inverseBindMatrices"].get<size_t>()]["type"] = "VEC4";
         }),
         PackOf(MeshParcel("m.gltf")), "m.gltf: skins[0].inverseBindMatrices is accessor"},
        {"morph weights that are no floats", "m.gltf",
         EditedGltf(Smiling(), [](nlohmann::json& gltf) {
             // The path runs from channel to sampler to output accessor. Only the declared type
             // changes; the component type stays float, so the refusal must come from the type.
             gltf["accessors"][gltf["animations"][0]["samplers"][0]["output"].get<size_t>()]["type"] = "VEC3";
         }),
         PackOf(MeshParcel("m.gltf")),
         "m.gltf: animations[0].channels[0] weights is accessor 5, VEC3 of component type 5126; it must be SCALAR of "
         "component type 5126"},
        {"morph weights without keys", "m.gltf",
         EditedGltf(Smiling(), [](nlohmann::json& gltf) {
             // The times are emptied and the weights left, so the channel still names a complete
             // sampler and fails only for having no keys.
             gltf["accessors"][gltf["animations"][0]["samplers"][0]["input"].get<size_t>()]["count"] = 0;
         }),
         PackOf(MeshParcel("m.gltf")), "m.gltf: animations[0].channels[0] has no keys"},
        {"a weight channel naming no sampler", "m.gltf",
         EditedGltf(Smiling(), [](nlohmann::json& gltf) { gltf["animations"][0]["channels"][0]["sampler"] = 3; }),
         PackOf(MeshParcel("m.gltf")), "m.gltf: animations[0].channels[0] names no sampler with an input and an output"},
        {"two blobs of one uid in a parcel", nullptr, "",
         PackOf({{"blobs", {{{"uid", 7}, {"hex", "01"}}, {{"uid", 8}, {"hex", "02"}}, {{"uid", 7}, {"hex", "03"}}}}}),
         "packs[0].domains[0].parcels[0]: two blobs have the uid 0x0000000000000007"},
        {"a mesh's blob of a uid a blob has", "m.gltf", Fixtures::WriteGltf(Triangle()),
         PackOf({{"blobs", {{{"uid", 0x100}, {"hex", "01"}}}}, {"meshes", MeshParcel("m.gltf")["meshes"]}}),
         "parcels[0]: two blobs have the uid 0x0000000000000100"},
        {"a directory entry naming a pack not written", nullptr, "",
         [] {
             // The directory is a member beside the packs, which PackOf does not write, so it is
             // added in a lambda called on the spot.
             Json description = PackOf({{"blobs", {{{"uid", 1}, {"hex", "01"}}}}});
             // The first entry names the pack that is written and is sound; the refusal has to
             // point at entry 1.
             description["directory"] = {{{"domain", "a"}, {"pack", "a.pak"}}, {{"domain", "b"}, {"pack", "b.pak"}}};
             return description;
         }(),
         "directory[1].pack: no pack of the description is written to \"b.pak\""},
        {"an effect whose shader reads a parameter that is no sampler as a texture", nullptr, "",
         PackOf({{"blobs",
                  {{{"uid", 1}, {"name", "shader"}, {"shader", {{"material", {{"diffuseMapParamIndex", 1}}}}}},
                   {{"uid", 2},
                    {"type", "Effect"},
                    {"record",
                     {{"paramFormats",
                       {{{"entries", {{{"id", "diffuseMap"}, {"type", 3}}, {{"id", "uvMatrix"}, {"type", 0}}}}}}},
                      {"shaders", {{{"shaderID", "shader"}, {"materialParamIndices", {0, 1}}}}}}}}}}}),
         "blobs[1].record.shaders[0]: shader \"shader\" reads its material parameter 1 (\"uvMatrix\") as a texture "
         "(diffuseMapParamIndex), but it is no sampler"},
        {"a mesh's light mask of no channel", "m.gltf", Fixtures::WriteGltf(Triangle()),
         PackOf(MeshParcel("m.gltf", {{"lightMask", 17}})),
         "parcels[0].meshes[0].model.lightMask: light mask 17 names no light channel"},
        {"a mesh's sector slot past its sector lights", "m.gltf", Fixtures::WriteGltf(Triangle()),
         [] {
             Json parcel = MeshParcel("m.gltf");
             // One point and one spot make two sector lights, numbered 0 and 1. Slot 0 is accepted
             // and slot 2 is one too high, so the refusal names slots[1].
             parcel["meshes"][0]["lightSectors"] = {{"points", {{1, 2, 3, 4}}}, {"spots", {{0, 5, 0, 6}}},
                                                    {"slots", {0, 2}}};
             return PackOf(parcel);
         }(),
         "parcels[0].meshes[0].lightSectors.slots[1]: slot 2 is not one of the model's 2 sector lights"},
        {"a mesh's sector light without its radius", "m.gltf", Fixtures::WriteGltf(Triangle()),
         [] {
             Json parcel = MeshParcel("m.gltf");
             // Three numbers where a light takes four: the radius is left out.
             parcel["meshes"][0]["lightSectors"] = {{"points", {{1, 2, 3}}}};
             return PackOf(parcel);
         }(),
         "parcels[0].meshes[0].lightSectors.points[0]: a sector light is [x, y, z, radius]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so that a file of the same name from an earlier case
        // cannot be read in place of this one.
        Fixtures::TempDir source;
        // Without a file the directory stays empty, and the fault must be found in the description
        // alone.
        if (c.file)
            source.Write(c.file, Fixtures::FileText(c.contents));
        try
        {
            Tools::BuildGameRoot(c.description, Tools::BuildContext{source.path});
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "built";
        }
        catch (const std::runtime_error& error)
        {
            // The place: the description's member, then for a fault of a source file the
            // file and the place in it.
            const std::string message = error.what();
            // The cases with a directory have their fault there; all others have it inside the
            // first domain of the one pack.
            const std::string place = c.description.contains("directory") ? "directory[" : "packs[0].domains[0]";
            // Position 0 means the message begins with the place; finding it further on would not
            // do.
            EXPECT_EQ(message.find(place), 0u) << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        }
    }
}

// This guards the refusals above against passing for the wrong reason: if the fixtures' plain
// triangle or OBJ text were refused too, those cases would prove nothing.
TEST(UnusableDescription, TheSameSourcesWellFormedBuild)
{
    // The faults above are the only difference from sources that build.
    const struct
    {
        const char* file;
        // Values at the edge of what is allowed: light masks 16 and 0 build where 17 is refused,
        // and the relative index -3 names the first of three texture coordinates where -4 names
        // none.
        std::string contents;
        Json model;
    } cases[] = {
        {"m.gltf", Fixtures::WriteGltf(Triangle()), Json{{"lightMask", 16}}},
        {"m.gltf", Fixtures::WriteGltf(Triangle(true)), nullptr},
        {"m.obj", Obj("v 1 0 0", "f 1/1/1 2/2/1 3/3/1\nf 1/-3/-1 2/-2/-1 3/-1/-1\n"), Json{{"lightMask", 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        Fixtures::TempDir source;
        source.Write(c.file, Fixtures::FileText(c.contents));
        Json description = PackOf(MeshParcel(c.file, c.model));
        // The counterpart of the refused directory: its one entry names the pack that is written.
        description["directory"] = {{{"domain", "a"}, {"pack", "a.pak"}}};
        EXPECT_NO_THROW(Tools::BuildGameRoot(description, Tools::BuildContext{source.path}));
    }
}

} // namespace
