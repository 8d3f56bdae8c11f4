/*
 * Checks the way from a JSON description to a game root: BuildGameRoot turns the parsed JSON into
 * named files held in memory, WriteTo puts them on disk, and PackReader or the engine's own
 * readers load them again. Expected blob bytes mostly come from calling the lower-level writers
 * directly, so these tests pin how a description maps onto those writers rather than the byte
 * formats themselves. Bad input has to throw std::runtime_error with a text that names the
 * mistake, usually with its place in the JSON. Files the tests write go into TempDir folders,
 * which live as long as the test body.
 */
#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/AssetManager/INIFile.h"
#include "Engine/Graphics/Texture.h"
#include "Platform/GX/TexDecode.h"
#include "Core/x/xStrHash.h"
#include "Engine/Util/StringHash.h"
#include "Platform/HBM/HBMLayout.h"
#include "Schema/RecordType.h"
#include "Schema/World/ScaleformAsset.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/PackReader.h"
#include "Tools/Mesh/MeshWriter.h"
#include "Tools/Records/ModelParamsWriter.h"
#include "Tools/Records/ScaleformBlobWriter.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Root/Description.h"
#include "Tools/Shading/ShaderDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace Loader;
using Fixtures::Buffer;
using Tools::Json;
namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed afterwards.
struct TempDir
{
    // The folder's name joins the tag, the process id and the running test's name, so test
    // processes running side by side don't share one. Two folders in the same test need different
    // tags, or the second constructor would delete the first one's files.
    explicit TempDir(const char* tag)
    {
        // current_test_info() is null when no test is running, so a TempDir has to be made inside
        // a test body, not as a global.
        path = fs::temp_directory_path() / ("qx-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed skips the destructor, and process ids are reused, so an old folder of
        // the same name may still hold files.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// A file that can't be opened gives an empty buffer rather than an error; a missing output
// therefore shows up at the caller's next check, such as Open or Validate.
Buffer ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Buffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Mixes the ways to say the same thing: uids as numbers and as hex text, types as numbers and by
// name, parcels with "slices" and with plain "blobs", a domain with an empty parcel and one with
// no parcels at all. The expectations in the test below repeat these values, so the two change
// together.
const char* const kDescription = R"({
  "bootIni": { "FirstDomain": "Level01", "Options": { "LockFramerate": 2 } },
  "gameIni": { "BOOT": "MNUS", "Scene Dependencies": { "XY01": "XY00" } },
  "packs": [
    { "path": "packs/level.pak", "sectorSize": 512,
      "domains": [
        { "name": "Level01",
          "parcels": [
            { "kind": "PFST", "blobs": [ { "uid": "0x10", "type": 5, "hex": "de ad be ef" } ] },
            { "kind": "P", "lang": "EN_US", "slices": [
                { "blobs": [ { "uid": 17, "name": "hero", "type": "xBaseAsset", "flags": 1,
                               "record": { "id": "hero", "baseFlags": 3 } },
                             { "uid": 18, "type": 5, "zeros": 5 } ] },
                { "discard": 100 },
                { "blobs": [ { "uid": "0xFFFFFFFFFFFFFFFF", "type": -1, "subType": 255, "file": "data.bin" } ] } ] },
            { "kind": "PTEX", "userKey": 0, "blobs": [ { "uid": 19, "type": 9, "text": "texture zero", "blobSize": 7 } ] },
            { "kind": "PTEX", "userKey": 1, "blobs": [ { "uid": 20, "type": 9, "text": "texture one" } ] } ] },
        { "name": "hub", "parcels": [ { "kind": "P", "blobs": [] } ] } ] },
    { "path": "other.pak", "domains": [ { "name": "extra" } ] } ]
})";

// Builds kDescription, writes it out and reads every kind of output back: the two ini files, the
// domain directory, then the parcels of both packs.
TEST(Description, AGameRootReadsBackWithEveryBlobByteIdentical)
{
    TempDir source("source");
    const Buffer fileData = {0, 1, 2, 3, 250, 251, 252, 253, 254, 255};
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the build reads the file.
    std::ofstream(source.path / "data.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(fileData.data()), std::streamsize(fileData.size()));

    TempDir out("root");
    // The folder list is where a blob's "file" is looked up; "data.bin" is found in the source
    // folder, apart from the output folder.
    Tools::BuildGameRoot(Json::parse(kDescription), {source.path}).WriteTo(out.path);

    // boot.ini, as the engine reads it.
    Buffer boot = ReadFile(out.path / "boot.ini");
    Configs::INIFile ini{};
    ASSERT_TRUE(ini.Parse(reinterpret_cast<char*>(boot.data()), int(boot.size())));
    // FirstDomain stands outside any section in the description, and the parser files such entries
    // under "Default". Numbers arrive as text: LockFramerate 2 is read as "2".
    EXPECT_STREQ(ini.FindSection(Util::StringHash("Default"))->FindEntry(Util::StringHash("FirstDomain"))->valueString,
                 "Level01");
    EXPECT_STREQ(ini.FindSection(Util::StringHash("Options"))->FindEntry(Util::StringHash("LockFramerate"))->valueString,
                 "2");
    ini.FreeTree();
    const Buffer game = ReadFile(out.path / "qx09.ini");
    // Comparing the whole text pins the layout: entries outside a section come first, then a blank
    // line and the section's header.
    EXPECT_EQ(std::string(game.begin(), game.end()), "BOOT = MNUS\n\n[Scene Dependencies]\nXY01 = XY00\n");

    // The directory names every domain's pack.
    const Buffer dir = ReadFile(out.path / "domainUID.dir");
    // The Directory constructor gets no size, so the bytes are validated against their length
    // before it reads them.
    ASSERT_TRUE(Directory::Validate(dir.data(), int(dir.size())));
    const Directory directory(dir.data());
    // "LEVEL01" finds the domain described as "Level01", so the lookup ignores case. Level01 and
    // hub share one pack and must name the same file.
    for (const auto& [domain, pack] : {std::pair{"LEVEL01", "packs/level.pak"}, {"hub", "packs/level.pak"},
                                       {"extra", "other.pak"}})
    {
        const MAPEntry* entry = directory.FindEntry(domain);
        ASSERT_NE(entry, nullptr) << domain;
        EXPECT_STREQ(directory.PackFileName(*entry), pack);
    }

    // Every parcel's blobs, as given.
    Fixtures::PackReader pack(ReadFile(out.path / "packs/level.pak"));
    ASSERT_TRUE(pack.Open());
    EXPECT_EQ(pack.sectorSize, 512);
    // The description gives the id as "hero", the name of the blob with uid 17, so the expected
    // record is written with 17 itself. That makes the byte comparison a check of name resolution
    // too.
    const Buffer record = Tools::WriteRecord(*Schema::FindRecordType("xBaseAsset"),
                                             nlohmann::json{{"id", 17}, {"baseFlags", 3}});
    const int32_t baseAsset = int32_t(Schema::FindRecordType("xBaseAsset")->key);
    // Blob values are uid, type, sub type, flags and bytes. The language parcel's two blob slices
    // come back as one list of three blobs in order, and the slice that discards 100 bytes adds
    // none. "EN_US" becomes 0x409, "zeros": 5 becomes five zero bytes, and "blobSize": 7 cuts
    // "texture zero" down to "texture". The two PTEX parcels differ just in userKey, so mixing
    // them up would swap their texts.
    const struct
    {
        uint32_t kind;
        uint16_t lang;
        int userKey;
        std::vector<Fixtures::ReadBlob> blobs;
    } parcels[] = {
        {SECTION_TYPE_MEMFAST, 0, 0, {{0x10, 5, 0, 0, {0xDE, 0xAD, 0xBE, 0xEF}}}},
        {SECTION_TYPE_PARCEL,
         0x409,
         0,
         {{17, baseAsset, 0, 1, record}, {18, 5, 0, 0, Buffer(5, 0)}, {~0ull, -1, 255, 0, fileData}}},
        {SECTION_TYPE_TEXTURE, 0, 0, {{19, 9, 0, 0, Buffer({'t', 'e', 'x', 't', 'u', 'r', 'e'})}}},
        {SECTION_TYPE_TEXTURE, 0, 1, {{20, 9, 0, 0, Buffer({'t', 'e', 'x', 't', 'u', 'r', 'e', ' ', 'o', 'n', 'e'})}}},
    };
    for (const auto& p : parcels)
    {
        // The domain is asked for in lower case, so the pack's own lookup has to ignore case as
        // well.
        const auto blobs = pack.Parcel("level01", Fixtures::ParcelKey(p.kind, p.lang, p.userKey));
        ASSERT_TRUE(blobs) << std::hex << p.kind << " " << p.lang;
        EXPECT_EQ(*blobs, p.blobs) << std::hex << p.kind << " " << p.lang;
    }
    // The P parcel was described with a language, so asking with language 0 must find nothing
    // rather than fall back to it.
    EXPECT_FALSE(pack.Parcel("level01", Fixtures::ParcelKey(SECTION_TYPE_PARCEL))) << "no neutral plain parcel";
    const auto hub = pack.Parcel("hub", Fixtures::ParcelKey(SECTION_TYPE_PARCEL));
    // An empty "blobs" list still makes a parcel: it is found and holds nothing, unlike the
    // neutral parcel above, which isn't found.
    ASSERT_TRUE(hub);
    EXPECT_TRUE(hub->empty());

    Fixtures::PackReader other(ReadFile(out.path / "other.pak"));
    ASSERT_TRUE(other.Open());
    // "extra" has no parcels, yet its domain must be present in the pack.
    EXPECT_TRUE(other.DomainTable("extra"));
}

// Each description holds one mistake and is paired with a part of the error it must raise, often
// the path to the bad value, such as packs[0].domains[0].parcels[0].blobs[0]. Several cases sit
// right past a limit: userKey 4294967296 is one more than 32 bits hold, uvMapping 256 one more
// than a byte, and a fourth uv set one more than three.
TEST(Description, MistakesAreReportedWithTheirPlace)
{
    // Some cases also pin rules and order. "Speed" and "SPEED", like domains "a" and "A", clash
    // because case is ignored. No test here writes m.gltf, so the cases that name it expect
    // "skinning" and "model" to be refused before the mesh file is read.
    const struct
    {
        const char* description;
        const char* message; // part of the error
    } cases[] = {
        {R"({"pack": []})", "unknown key \"pack\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"hex": "00"}]}]}]}]})",
         "packs[0].domains[0].parcels[0].blobs[0]: a blob needs its \"uid\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "hex": "0g"}]}]}]}]})",
         "not a hex digit"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "hex": "00", "text": "x"}]}]}]}]})",
         "one of hex, text, file, zeros, record, texture, shader, collisionMesh, behaviorTree, behaviorSet, wallNet, "
         "modelParams, curve, soundBank, strings, glyphs and flashMovie"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "flashMovie": {"name": "m", "textures": [{"name": "t", "texture": "nobody"}]}}]}]}]}]})",
         "flashMovie.textures[0].texture: no blob is named \"nobody\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "flashMovie": {"name": "a/m"}}]}]}]}]})",
         "blobs[0].flashMovie: the movie name \"a/m\" holds no NUL and no \"/\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "modelParams": ["x"]}]}]}]}]})",
         "blobs[0].modelParams: expected an object of parameter names"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "modelParams": {"Speed": 3.5}}]}]}]}]})",
         "blobs[0].modelParams.Speed: expected a string"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "modelParams": {"Speed": "1", "SPEED": "2"}}]}]}]}]})",
         "modelParams.SPEED: has the name hash of \"Speed\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "modelParams": {"": "1"}}]}]}]}]})",
         "blobs[0].modelParams: a model parameter needs a name"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "modelParams": {"A": "x\u0000y"}}]}]}]}]})",
         "modelParams.A: a value is text without NUL characters"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "type": "NoSuchType"}]}]}]}]})",
         "no record type or type is named \"NoSuchType\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "type": 3, "record": {}}]}]}]}]})",
         "a record needs the blob's \"type\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "type": "xBaseAsset", "record": {"id": "nobody"}}]}]}]}]})",
         "no blob is named \"nobody\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"lang": "XX"}]}]}]})",
         "unknown language"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"userKey": 4294967296}]}]}]})",
         "out of range"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "file": "../x"}]}]}]}]})",
         "\"..\" part"},
        {R"({"packs": [{"path": "/abs.pak"}]})", "must be relative"},
        {R"({"packs": [{"path": "a.pak"}, {"path": "a.pak"}]})", "written twice"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a"}, {"name": "A"}]}]})", "packs[0]: domain \"A\""},
        {R"({"bootIni": {"FirstDomain": "missing"}})", "bootIni.FirstDomain"},
        {R"({"bootIni": {"k": "a;b"}})", "bootIni.k"},
        {R"({"directory": [{"domain": "", "pack": "a.pak"}]})", "directory"},
        {R"({"homeMenu": {"XYZ": {}}})", "homeMenu.XYZ: a language is JPN"},
        {R"({"homeMenu": {"ENG": {"close": {"x": 400}}}})", "homeMenu.ENG: the home menu's layout is refused: line 3"},
        {R"({"homeMenu": {"ENG": {"title": "\u65e5"}}})", "homeMenu.ENG.title: \"\u65e5\" has a character"},
        {R"({"homeMenu": {"ENG": {"menu": {"colour": 1}}}})", "homeMenu.ENG.menu: unknown key \"colour\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"meshes": [{"uid": 1, "name": "m"}]}]}]}]})",
         "parcels[0].meshes[0]: a mesh needs its \"file\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"meshes": [{"file": "none.gltf", "uid": 1, "name": "m"}]}]}]}]})",
         "parcels[0].meshes[0]: ./none.gltf: cannot be read"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"meshes": [{"file": "m.gltf", "uid": 1, "name": "m", "skinning": "fast"}]}]}]}]})",
         "skinning: expected \"positions\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"meshes": [{"file": "m.gltf", "uid": 1, "name": "m", "model": 3}]}]}]}]})",
         "parcels[0].meshes[0].model: expected an object"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "shader": {"colour": 1}}]}]}]}]})",
         "blobs[0].shader: unknown key \"colour\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "shader": {"flags": ["SHINY"]}}]}]}]}]})",
         "blobs[0].shader.flags: unknown shader flag \"SHINY\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "shader": {"matSource": "2D"}}]}]}]}]})",
         "shader.matSource: matSource is \"3D\", \"screen\" or \"shadowCaster\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "shader": {"uvMapping": 256}}]}]}]}]})",
         "shader.uvMapping: expected a number from 0 to 255"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "shader": {"materialFlags": "x"}}]}]}]}]})",
         "shader.materialFlags: expected a number from 0 to 255"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "shader": {"geometry": {"tex": {}}}}]}]}]}]})",
         "shader.geometry: unknown key \"tex\""},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "shader": {"geometry": {"uv": [{}, {}, {}, {}]}}}]}]}]}]})",
         "shader.geometry.uv: more than 3 elements"},
        {R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [{"uid": 1, "shader": {"featureFlags": "x"}}]}]}]}]})",
         "blobs[0].shader"},
    };
    for (const auto& c : cases)
    {
        try
        {
            // The root is built but not written, so no case leaves files behind.
            Tools::BuildGameRoot(Json::parse(c.description), {"."});
            // This records a failure and goes on, so the remaining descriptions are still tried.
            ADD_FAILURE() << "accepted: " << c.description;
        }
        catch (const std::runtime_error& error)
        {
            // Looking for a part of the message leaves the wording around it free to change. An
            // error raised for another reason still fails, because the expected text is missing
            // from it.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << "message \"" << error.what() << "\" lacks \"" << c.message << "\"";
        }
    }
}

// Two languages are described and their layouts parsed from the built root without touching the
// disk. What a language leaves out has to come from the default layout.
TEST(Description, TheHomeMenusLayoutsAreWrittenPerLanguage)
{
    // FRA sets a title and two members of one button, JPN a title alone, so both whole and partial
    // overrides are covered.
    const Tools::GameRoot root = Tools::BuildGameRoot(
        Json::parse(R"({"homeMenu": {"FRA": {"title": "Menu HOME", "reset": {"label": "Redémarrer", "y": -100}},
                                     "JPN": {"title": "ホーム"}}})"),
        {"."});
    const struct
    {
        // The Japanese file carries no language suffix, while the French one ends in _FRA.
        const char* file;
        const char* title;
        // Strings are stored in the language's single or double byte encoding, not as the
        // description's UTF-8: the é of the French label becomes the one byte E9, and the Japanese
        // title becomes Shift-JIS pairs such as 83 7A. In the literals a hex escape ends at the
        // first character that isn't a hex digit, which is why "z", "[" and "m" can follow
        // directly.
        const char* reset;
        // 20 is the default's position, expected for JPN because that language describes no reset
        // button.
        int resetY;
    } cases[] = {
        {"hbm/HomeButton2/homeBtn_FRA.arc", "Menu HOME", "Red\xE9marrer", -100},
        {"hbm/HomeButton2/homeBtn.arc", "\x83z\x81[\x83\x80", "Reset", 20},
    };
    for (const auto& c : cases)
    {
        // Find hands back a pointer, null if no such file was built, so it is checked before the
        // layout is parsed from its bytes.
        const Tools::Bytes* file = root.Find(c.file);
        ASSERT_NE(file, nullptr) << c.file;
        HBM::Layout layout;
        std::string error;
        ASSERT_TRUE(HBM::ParseLayout(file->data(), file->size(), &layout, &error)) << c.file << ": " << error;
        EXPECT_EQ(layout.title, c.title) << c.file;
        EXPECT_EQ(layout.buttons[HBM::LAYOUT_RESET].label, c.reset) << c.file;
        EXPECT_EQ(layout.buttons[HBM::LAYOUT_RESET].y, c.resetY) << c.file;
        EXPECT_EQ(layout.buttons[HBM::LAYOUT_CLOSE].label, "Close") << "the default's where not given";
    }
}

// Deep input has to end in an ordinary error on both ways in: building from a file, and parsing a
// stream before building. Readers that recurse once per level could run out of stack here, which
// ends the whole test program instead of throwing.
TEST(Description, NestingTooDeepForItsReadersIsRefused)
{
    // 200,000 levels inside a blob's record, where the readers recurse.
    constexpr size_t kLevels = 200000;
    // The brackets are balanced and the JSON is well formed, so its depth is the one thing wrong
    // with it.
    const std::string text = R"({"packs": [{"path": "a.pak", "domains": [{"name": "a", "parcels": [{"blobs": [)"
                             R"({"uid": 1, "type": "Timer", "record": )" +
                             std::string(kLevels, '[') + std::string(kLevels, ']') + "}]}]}]}]}";
    TempDir dir("deep");
    const fs::path file = dir.path / "deep.json";
    // The text is written once and closed here, as both builds below open the same file.
    std::ofstream(file) << text;
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have two
    // different types, and a braced list needs one common element type.
    for (const auto& build : {+[](const fs::path& f) { Tools::BuildGameRootFromFile(f); },
                              +[](const fs::path& f) {
                                  std::ifstream in(f);
                                  Tools::BuildGameRoot(Json::parse(in), {"."});
                              }})
    {
        try
        {
            build(file);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& error)
        {
            // 256 is the deepest nesting accepted; both ways in must report the same limit.
            EXPECT_NE(std::string(error.what()).find("nested more than 256 levels deep"), std::string::npos)
                << error.what();
        }
    }
}

// tri.gltf in `dir`: one triangle.
void WriteTriangle(const fs::path& dir)
{
    Fixtures::GltfSpec triangle;
    // Plain positions without normals, joints or materials are enough, since the tests compare the
    // tools' output with itself and need no particular shape.
    triangle.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.indices = {0, 1, 2};
    std::ofstream(dir / "tri.gltf") << Fixtures::WriteGltf(triangle);
}

// The blobs the tools write for that triangle as mesh "tri", uid 0x100,
// skinning "palettes", with `modelPatch` merged into its model prototype.
std::vector<Tools::MeshBlob> TriangleBlobs(const fs::path& dir, const nlohmann::json& modelPatch = nullptr)
{
    // Name, uid and skinning must match what the descriptions below say about the mesh, as they
    // feed into the bytes compared. A skinConfig of -1 is the counterpart of "palettes".
    Tools::MeshImportSpec spec;
    spec.name = "tri";
    spec.uid = 0x100;
    spec.skinConfig = -1;
    // Null stands for a mesh described without a "model" member, and is the default.
    spec.modelPatch = modelPatch;
    // The file is imported again on every call, so the expected blobs don't depend on anything the
    // build kept.
    return Tools::WriteMeshBlobs(Tools::ImportMeshFile(dir / "tri.gltf"), spec);
}

// Places a Basic3D blob whose model is given by the mesh's name, then checks that the parcel holds
// that blob followed by the mesh's blobs, byte for byte as the mesh writer makes them.
TEST(Description, AMeshBecomesItsModelsBlobsAndItsNameNamesTheModel)
{
    TempDir source("mesh");
    WriteTriangle(source.path);
    // The blob refers to "tri" although the mesh comes later in the same parcel, so names have to
    // be collected before records are written.
    const char* const description = R"({
      "packs": [ { "path": "m.pak", "domains": [ { "name": "m", "parcels": [ { "blobs": [
          { "uid": 5, "name": "placed", "type": "Basic3D", "record": { "model": { "modelPrototypeID": "tri" } } } ],
        "meshes": [ { "file": "tri.gltf", "uid": "0x100", "name": "tri", "skinning": "palettes" } ] } ] } ] } ]
    })";
    TempDir out("meshroot");
    Tools::BuildGameRoot(Json::parse(description), {source.path}).WriteTo(out.path);

    const std::vector<Tools::MeshBlob> mesh = TriangleBlobs(source.path);
    Fixtures::PackReader pack(ReadFile(out.path / "m.pak"));
    ASSERT_TRUE(pack.Open());
    const auto blobs = pack.Parcel("m", Fixtures::ParcelKey(SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs);
    // The number of blobs a mesh makes is left to the writer. The assertion also keeps the indices
    // in the loop below in range.
    ASSERT_EQ(blobs->size(), 1 + mesh.size()) << "the placed model, then the mesh's blobs";
    // Written with the uid 0x100 where the description says "tri"; equal bytes mean the name was
    // resolved to that uid.
    const Buffer placed = Tools::WriteRecord(*Schema::FindRecordType("Basic3D"),
                                             nlohmann::json{{"model", {{"modelPrototypeID", 0x100}}}});
    EXPECT_EQ((*blobs)[0].data, placed) << "the mesh's name is its model prototype's uid";
    for (size_t i = 0; i < mesh.size(); ++i)
    {
        // Index 0 is the placed model, so mesh blob i lies at i + 1.
        EXPECT_EQ((*blobs)[i + 1].uid, mesh[i].uid);
        EXPECT_EQ((*blobs)[i + 1].typeId, int32_t(xStrHash(mesh[i].type.c_str()))) << mesh[i].name;
        EXPECT_EQ((*blobs)[i + 1].data, mesh[i].data) << mesh[i].name;
    }
}

// Covers three things in one parcel: a shader described by its members, a blob whose type name has
// no record, and a mesh with flags and changed model members. The blobs come back in that order,
// with the mesh's from index 2 on.
TEST(Description, ShadersTypeNamesAndAMeshsFlagsAndModelMembersAreWrittenAsDescribed)
{
    TempDir source("render");
    WriteTriangle(source.path);
    // Kept apart from the description because it is used twice: put into the blob to build, and
    // handed to GenericShaderRecord for the expected bytes.
    const nlohmann::json shader = {{"flags", {"USES_PIPE", "DIFFUSE"}},
                                   {"uvMapping", 1},
                                   {"material", {{"diffuseMapParamIndex", 0}}},
                                   {"geometry", {{"pos", {{"vtype", 4}, {"vcmp", 1}, {"ifmt", 3}, {"vindex", 0},
                                                          {"voffset", 0}, {"vstride", 12}}}}}};
    Json description = Json::parse(R"({
      "packs": [ { "path": "r.pak", "domains": [ { "name": "r", "parcels": [ { "blobs": [
          { "uid": 1, "name": "shader" },
          { "uid": 2, "type": "RawBlob", "hex": "01 02 03" } ],
        "meshes": [ { "file": "tri.gltf", "uid": "0x100", "name": "tri", "skinning": "palettes", "flags": 1,
                      "model": { "shadowPriority": 7, "shadowColor": 287454020 } } ] } ] } ] } ]
    })");
    // The shader goes through text to become a Tools::Json value. It has to be in place before the
    // build below, as the first blob is listed above with nothing but its uid and name.
    description["packs"][0]["domains"][0]["parcels"][0]["blobs"][0]["shader"] = Json::parse(shader.dump());
    TempDir out("renderroot");
    Tools::BuildGameRoot(description, {source.path}).WriteTo(out.path);

    Fixtures::PackReader pack(ReadFile(out.path / "r.pak"));
    ASSERT_TRUE(pack.Open());
    const auto blobs = pack.Parcel("r", Fixtures::ParcelKey(SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs);
    // Indices 0 to 2 are read before the exact count is known, so at least three blobs must be
    // there.
    ASSERT_GE(blobs->size(), 3u);
    const Schema::RecordType& shaderType = *Schema::FindRecordType("GenericShader");
    // The blob gives no "type"; describing a shader is enough to get the GenericShader key.
    EXPECT_EQ((*blobs)[0].typeId, int32_t(shaderType.key)) << "a shader blob is a generic shader";
    EXPECT_EQ((*blobs)[0].data, Tools::WriteRecord(shaderType, Tools::GenericShaderRecord(shader, "shader")));
    EXPECT_EQ((*blobs)[1].typeId, int32_t(xStrHash("RawBlob"))) << "a type without a record, by its name";
    EXPECT_EQ((*blobs)[1].data, (Buffer{1, 2, 3}));

    // The same patch as the "model" member in the description. 287454020 is 0x11223344, four
    // different bytes, so a wrong byte order would change the value read back.
    const std::vector<Tools::MeshBlob> mesh =
        TriangleBlobs(source.path, {{"shadowPriority", 7}, {"shadowColor", 287454020}});
    ASSERT_EQ(blobs->size(), 2 + mesh.size());
    // The model is read from a copy, so the blob compared byte for byte in the loop is still as
    // the pack gave it.
    Buffer modelBytes = (*blobs)[2].data;
    const nlohmann::json model = Tools::ReadRecord(*Schema::FindRecordType("Model"), modelBytes.data());
    EXPECT_EQ(model["shadowPriority"], 7);
    EXPECT_EQ(model["shadowColor"], 287454020);
    for (size_t i = 0; i < mesh.size(); ++i)
    {
        EXPECT_EQ((*blobs)[i + 2].flags, 1) << mesh[i].name << ": every blob of the mesh takes its flags";
        EXPECT_EQ((*blobs)[i + 2].data, mesh[i].data) << mesh[i].name;
    }
}

// Builds the same two packs twice, once with the first pack in a file of its own and once written
// in place, and compares the pack files. Then come includes that must be refused.
TEST(Description, AnIncludedPackBuildsAsIfWrittenInPlaceAndABadIncludeIsNamed)
{
    TempDir source("include");
    // One string serves both builds, so a difference in the output can come from the include
    // alone. Its "file" is "sub/data.bin" although the included pack lies in sub itself: paths
    // start from the source folder, not from the including file.
    const std::string pack =
        R"({ "path": "packs/i.pak", "domains": [ { "name": "inc", "parcels": [ { "blobs": [
             { "uid": 5, "name": "five", "type": "xBaseAsset", "record": { "id": "five" } },
             { "uid": 6, "file": "sub/data.bin" } ] } ] } ] })";
    fs::create_directories(source.path / "sub");
    std::ofstream(source.path / "sub/pack.json") << pack;
    std::ofstream(source.path / "sub/data.bin") << "bytes";
    std::ofstream(source.path / "sub/list.json") << "[1, 2]";
    // An include that leads to another include; the last case expects it to be refused, so
    // includes don't nest.
    std::ofstream(source.path / "sub/nested.json") << R"({ "include": "sub/pack.json" })";
    // The JSON stops in the middle of a member, so parsing this file fails and the error has to
    // name the file.
    std::ofstream(source.path / "sub/broken.json") << "{ \"path\": ";
    // A blob of another pack names the included pack's blob.
    const std::string other = R"({ "path": "o.pak", "domains": [ { "name": "o", "parcels": [ { "blobs": [
                                   { "uid": 7, "type": "xBaseAsset", "record": { "id": "five" } } ] } ] } ] })";
    // The second pack names "five", a blob that lives in the included pack. Names must therefore
    // be known across packs, however the pack came in.
    const Tools::GameRoot included = Tools::BuildGameRoot(
        Json::parse(R"({ "packs": [ { "include": "sub/pack.json" }, )" + other + "] }"), {source.path});
    const Tools::GameRoot inPlace = Tools::BuildGameRoot(Json::parse("{ \"packs\": [" + pack + ", " + other + "] }"),
                                                         {source.path});
    for (const char* file : {"packs/i.pak", "o.pak"})
    {
        ASSERT_NE(included.Find(file), nullptr) << file;
        ASSERT_NE(inPlace.Find(file), nullptr) << file;
        // The pointers were checked above; this compares the files' whole contents, not the
        // addresses.
        EXPECT_EQ(*included.Find(file), *inPlace.Find(file)) << file;
    }

    // Each include is dropped in as the single pack of a description. A file that is missing,
    // leaves the folder, isn't a pack or doesn't parse is reported at packs[0].include, while an
    // extra key beside "include" is reported at packs[0].
    const struct
    {
        const char* include;
        const char* message; // part of the error
    } cases[] = {
        {R"({ "include": "sub/none.json" })", "packs[0].include: cannot read \"sub/none.json\""},
        {R"({ "include": "../pack.json" })", "packs[0].include: path \"../pack.json\" has an empty"},
        {R"({ "include": 3 })", "packs[0].include: expected a string"},
        {R"({ "include": "sub/pack.json", "path": "x.pak" })", "packs[0]: unknown key \"path\""},
        {R"({ "include": "sub/list.json" })", "packs[0].include: sub/list.json: expected a pack"},
        {R"({ "include": "sub/broken.json" })", "packs[0].include: sub/broken.json: "},
        {R"({ "include": "sub/nested.json" })", "packs[0]: unknown key \"include\""},
    };
    for (const auto& c : cases)
    {
        try
        {
            // The source folder is the same as for the accepted builds, so the files named by the
            // cases exist, except for none.json and the path outside it.
            Tools::BuildGameRoot(Json::parse(std::string(R"({ "packs": [ )") + c.include + " ] }"), {source.path});
            ADD_FAILURE() << "accepted: " << c.include;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << "message \"" << error.what() << "\" lacks \"" << c.message << "\"";
        }
    }
}

// The expected blob lists the parameters as the description does: RunSpeed, Name, Lives. That
// isn't alphabetical order, so a JSON type that sorts its keys, as nlohmann::json does, would
// change the bytes and fail here.
TEST(Description, ModelParametersAreARawBlobWithTheirValuesInOrder)
{
    const Json description = Json::parse(R"({
      "packs": [ { "path": "m.pak", "domains": [ { "name": "m", "parcels": [ { "blobs": [
          { "uid": 7, "modelParams": { "RunSpeed": "3.5", "Name": "Yard Hero", "Lives": "true" } },
          { "uid": 8, "type": "xBaseAsset", "modelParams": {} } ] } ] } ] } ]
    })");
    TempDir out("paramsroot");
    Tools::BuildGameRoot(description, {"."}).WriteTo(out.path);
    Fixtures::PackReader pack(ReadFile(out.path / "m.pak"));
    ASSERT_TRUE(pack.Open());
    const auto blobs = pack.Parcel("m", Fixtures::ParcelKey(SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs);
    ASSERT_EQ(blobs->size(), 2u);
    Tools::ModelParamsDesc expected;
    // Values stay text: "3.5" and "true" are stored as written and not turned into a number or a
    // flag.
    expected.params = {{"RunSpeed", "3.5"}, {"Name", "Yard Hero"}, {"Lives", "true"}};
    EXPECT_EQ((*blobs)[0].typeId, int32_t(xStrHash("RawBlob"))) << "a raw blob unless a type is given";
    EXPECT_EQ((*blobs)[0].data, Tools::WriteModelParamsBlob(expected, "expected"));
    EXPECT_EQ((*blobs)[1].typeId, int32_t(Schema::FindRecordType("xBaseAsset")->key)) << "the type given";
    // An empty object is allowed, and gives the same bytes as a description with no parameters.
    EXPECT_EQ((*blobs)[1].data, Tools::WriteModelParamsBlob({}, "expected")) << "the header alone";
}

// One texture is named by a blob's name and the other by its uid, and both must end up as uids in
// the movie blob.
TEST(Description, AFlashMovieIsAMovieBlobNamingItsTexturesByBlobOrUid)
{
    // No blob here has the uid 99, so a uid given directly is taken as it is, while a name has to
    // belong to a blob: "button" becomes 40.
    const Json description = Json::parse(R"({
      "packs": [ { "path": "f.pak", "domains": [ { "name": "f", "parcels": [ { "blobs": [
          { "uid": 40, "name": "button", "type": 9, "text": "tex" },
          { "uid": 41, "flashMovie": { "name": "menu", "font": true, "file": "movie.bin",
                                       "textures": [ { "name": "b", "texture": "button" },
                                                     { "name": "c", "uid": 99 } ] } } ] } ] } ] } ]
    })");
    // Two folders in one test, kept apart by their tags.
    TempDir out("flashroot");
    TempDir source("flashsource");
    // The hex escape ends at "m", which isn't a hex digit, so the fourth byte is 9 and the word
    // "movie" follows.
    std::ofstream(source.path / "movie.bin", std::ios::binary) << "FWS\x09movie";
    Tools::BuildGameRoot(description, {source.path}).WriteTo(out.path);
    Fixtures::PackReader pack(ReadFile(out.path / "f.pak"));
    ASSERT_TRUE(pack.Open());
    const auto blobs = pack.Parcel("f", Fixtures::ParcelKey(SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs);
    ASSERT_EQ(blobs->size(), 2u);
    EXPECT_EQ((*blobs)[1].typeId, int32_t(xStrHash("ScaleformAsset")));
    Tools::ScaleformBlobDesc expected;
    expected.name = "menu";
    expected.isFont = true;
    // Each pair is the texture's uid and the name the movie uses for it, in the order described.
    expected.textures = {{40, "b"}, {99, "c"}};
    const std::string movie = "FWS\x09movie";
    // Copied by length, so no closing NUL gets into the expected movie bytes.
    expected.movie.assign(movie.begin(), movie.end());
    EXPECT_EQ((*blobs)[1].data, Tools::WriteScaleformBlob(expected, "expected"));
    // Equal bytes show that the description reached the writer intact; this asks the schema's own
    // check whether the result is well formed.
    EXPECT_TRUE(World::CheckScaleformBlob((*blobs)[1].data.data(), (*blobs)[1].data.size(), nullptr));
}

// Bakes a lookup texture from an ambient colour and two light colours, loads it through the
// engine's texture class and compares four decoded texels with values worked out by hand.
TEST(Description, ALightKitsLookUpTextureIsBakedByTheRenderersTexelRule)
{
    const Json description = Json::parse(R"({
      "packs": [ { "path": "k.pak", "domains": [ { "name": "k", "parcels": [ { "blobs": [
          { "uid": 7, "type": "RawBlob",
            "texture": { "lightKitLookup": { "ambient": [0.2, 0.3, 0.4], "color0": [1, 0.5, 0],
                                             "color1": [0, 0, 1] } } } ] } ] } ] } ]
    })");
    TempDir out("lookuproot");
    Tools::BuildGameRoot(description, {"."}).WriteTo(out.path);
    Fixtures::PackReader pack(ReadFile(out.path / "k.pak"));
    ASSERT_TRUE(pack.Open());
    const auto blobs = pack.Parcel("k", Fixtures::ParcelKey(SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs);
    ASSERT_EQ(blobs->size(), 1u);
    Graphics::Texture texture;
    ASSERT_TRUE(texture.SetImageFromFileInMemory((*blobs)[0].data.data(), (*blobs)[0].data.size(), "lookup"));
    // The decode call below has the size and format written in, so both are asserted before it
    // runs.
    ASSERT_EQ(texture.width, 16);
    ASSERT_EQ(GXGetTexObjFmt(&texture.tex[0]), GX_TF_RGBA8);
    // Clamping keeps a lookup at the last column from blending with the first one, which holds the
    // opposite end of the light's range.
    EXPECT_EQ(texture.tex[0].wrapS, GX_CLAMP);
    // RGBA8 takes four bytes a texel in the encoded image as well, and 16 is a whole number of
    // 4-texel tiles, so the 1,024 bytes here are also the size passed for the source.
    uint8_t rgba[16 * 16 * 4];
    ASSERT_TRUE(GX::DecodeTexture(texture.tex[0].image, sizeof rgba, 16, 16, GX_TF_RGBA8, nullptr, 0, 0, rgba));
    // Columns along light 0, rows along light 1, 1.0 stored as 127.5 over the
    // ambient; alpha 0.
    const struct
    {
        // Ambient 0.2, 0.3, 0.4 times 127.5 gives 25.5, 38.25, 51, stored as 26, 38, 51 where
        // neither light adds anything, as at (8, 8). At (15, 0) the full first light adds 127.5,
        // 63.75, 0, which makes 153, 102, 51. At (0, 15) the second light adds 127.5 to blue:
        // 178.5, stored as 179. The corner (15, 15) has both.
        int x, y;
        uint8_t r, g, b;
    } texels[] = {{15, 0, 153, 102, 51}, {0, 15, 26, 38, 179}, {15, 15, 153, 102, 179}, {8, 8, 26, 38, 51}};
    for (const auto& t : texels)
    {
        // Rows follow each other, 16 texels of 4 bytes: (15, 0) starts at byte 60 and (0, 15) at
        // byte 960.
        const uint8_t* p = rgba + (t.y * 16 + t.x) * 4;
        EXPECT_EQ(p[0], t.r) << t.x << ", " << t.y;
        EXPECT_EQ(p[1], t.g) << t.x << ", " << t.y;
        EXPECT_EQ(p[2], t.b) << t.x << ", " << t.y;
        EXPECT_EQ(p[3], 0) << t.x << ", " << t.y;
    }
}

// Two limits are tested: the length of one value, from both sides, and the total size of the
// parameters, which has to fit in 16 bits.
TEST(Description, ModelParameterValuesAndAreasTooLongForTheirFieldsAreRefused)
{
    // 1,022 characters and the NUL fill the value area of the largest record.
    const std::string longest(1022, 'v');
    // The longest value must pass, so that the first case below, one character more, shows exactly
    // where the limit lies.
    EXPECT_NO_THROW(Tools::WriteModelParamsBlob({0, {{"Text", longest}}}, "params"));
    const struct
    {
        Tools::ModelParamsDesc desc;
        const char* message;
    } cases[] = {
        {{0, {{"Text", longest + "v"}}}, "params.Text: a value is at most 1022 characters, not 1023"},
        // 64 records of 1,028 bytes pass the 16-bit area size.
        {{0, [&] {
              // A lambda builds the list inside the initializer. The names P0 to P63 all differ,
              // so the size is what gets refused and not a repeated name. 64 times 1,028 is
              // 65,792; 63 such records would take 64,764 and still fit.
              std::vector<std::pair<std::string, std::string>> list;
              for (int i = 0; i < 64; ++i)
                  list.emplace_back("P" + std::to_string(i), longest);
              return list;
          }()},
         "params: the parameters take 65792 bytes, more than the 65535"},
    };
    for (const auto& c : cases)
    {
        try
        {
            // "params" is the place the writer puts in front of its messages, and the expected
            // texts start with it.
            Tools::WriteModelParamsBlob(c.desc, "params");
            ADD_FAILURE() << "accepted: " << c.message;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Builds the demo shipped with the sources, then uses the reported blob places to look straight
// into the pack's bytes. It needs QX_SOURCE_DIR to point at the source tree.
TEST(Description, TheDemoDescriptionBuilds)
{
    const char* root = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    // Nothing is written to disk; the files are looked up in the root held in memory.
    const Tools::GameRoot built = Tools::BuildGameRootFromFile(fs::path(root) / "Content/demo/demo.json");
    for (const char* file : {"boot.ini", "domainUID.dir"})
        EXPECT_NE(built.Find(file), nullptr) << file;

    // Every record of the level lies where the blob places say: a platform's
    // bytes there begin with its own id, as its base header does.
    const auto places = built.BlobPlaces().find("packs/level01.pak");
    // The iterator is used right after this, so a pack without recorded places has to stop the
    // test here.
    ASSERT_NE(places, built.BlobPlaces().end());
    const Tools::Bytes& pack = *built.Find("packs/level01.pak");
    const Schema::RecordType* platform = Schema::FindRecordType("Platform");
    ASSERT_NE(platform, nullptr);
    int platforms = 0;
    for (const Tools::BlobPlace& blob : places->second)
    {
        // Checked for blobs of every type, before the others are skipped, so a place that runs
        // past the pack's end is caught whatever the blob is.
        ASSERT_LE(blob.offset + blob.size, int64_t(pack.size())) << std::hex << blob.uid;
        if (uint32_t(blob.typeId) != platform->key)
            continue;
        ++platforms;
        // The id takes eight bytes, so a shorter blob would make the loop read into its neighbour.
        ASSERT_GE(blob.size, 8);
        uint64_t id = 0;
        // Puts the id together from its most significant byte down, as the pack stores it: the
        // bytes 00 00 00 00 00 00 25 90 give 0x2590. Doing it by shifts gives the same result
        // whatever the byte order of the machine running the test.
        for (int i = 0; i < 8; ++i)
            id = id << 8 | pack[size_t(blob.offset + i)];
        EXPECT_EQ(id, blob.uid);
    }
    // Without a count, a pack in which no platform was found would pass the loop with nothing
    // compared. The number follows the demo's content, so adding or removing a platform there
    // means changing it here.
    EXPECT_EQ(platforms, 6) << "the demo's three platforms of the yard, the course's riding platform, its lift and "
                               "the lamp effect's orbit";
}

} // namespace
