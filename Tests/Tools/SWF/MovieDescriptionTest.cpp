// Movie descriptions to SWF files: what the player reads back from a
// description of every kind of character, a font movie made with FreeType from
// DejaVu Sans, and the faults a description is refused for.
#include "Platform/SWF/SWFReader.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/SWF/MovieDescription.h"

#include "Platform/PNG/PNG.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// A failed read is recorded with its error but does not stop the test, and null is returned;
// callers assert on the result before they use it.
std::unique_ptr<SWF::MovieData> Read(const Tools::Bytes& file)
{
    std::string error;
    auto movie = SWF::ReadMovie(file.data(), file.size(), &error);
    EXPECT_TRUE(movie) << error;
    return movie;
}

// One description holds all the kinds, so the test also covers the references between them: a
// shape to its image, a text to its font, a sprite to a shape and an export to a sprite.
TEST(MovieDescription, WritesEveryKindOfCharacterThePlayerReadsBack)
{
    Fixtures::TempDir dir;
    Platform::RgbaImage image;
    image.width = 4;
    image.height = 2;
    // Four bytes to a pixel, 4 x 2 x 4 = 32 in all, each 200.
    image.pixels.assign(4 * 2 * 4, 200);
    std::string error;
    // The picture has to be on disk before the description is written, since the fill named
    // "pic.png" is looked up under the directory passed there.
    ASSERT_TRUE(Platform::WritePng((dir.path / "pic.png").string().c_str(), image, &error)) << error;
    const Json description = Json::parse(R"({
        "stage": [320, 240], "frameRate": 15, "background": "#102030",
        "fonts": {"sans": {"family": "DejaVu Sans", "name": "$font_bodyText", "chars": "Hi"}},
        "characters": [
            {"name": "box", "shape": {"rect": [0, 0, 20, 10], "fill": {"color": "#ff000080"},
                                      "line": {"width": 2, "color": "#00ff00"}}},
            {"name": "ramp", "shape": {"rect": [0, 0, 20, 10],
                                       "fill": {"linear": [[0, "#000000"], [255, "#ffffff"]], "from": [0, 0], "to": [20, 0]}}},
            {"name": "glow", "shape": {"rect": [0, 0, 20, 20],
                                       "fill": {"radial": [[0, "#ffffff"], [255, "#00000000"]], "centre": [10, 10], "radius": 10}}},
            {"name": "pic", "shape": {"rect": [0, 0, 4, 2], "fill": {"image": "pic.png", "clipped": true}}},
            {"name": "arch", "shape": {"fills": [{"color": "#0000ff"}],
                                       "paths": [{"fill": 1, "d": "M 0 0 Q 10 -10 20 0 Z"}]}},
            {"name": "spin", "sprite": {"frames": [{"label": "a", "place": [{"depth": 1, "character": "box"}]},
                                                   {"move": [{"depth": 1, "rotate": 90}]}]}},
            {"name": "hello", "text": {"font": "sans", "size": 20, "color": "#ffffff", "rect": [0, 0, 100, 30],
                                       "text": "Hi", "align": "centre", "variable": "greeting"}}
        ],
        "frames": [
            {"label": "start", "place": [
                {"depth": 1, "character": "box", "clipDepth": 3},
                {"depth": 2, "character": "spin", "at": [160, 120], "name": "spinner", "blend": "add", "alpha": 0.5},
                {"depth": 4, "character": "hello"}]},
            {"remove": [2]}
        ],
        "exports": {"spin": "Spinner"}
    })");
    const Tools::Bytes file = Tools::WriteMovieDescription(description, dir.path, "movie");
    // An SWF file starts with "CWS" when its body is compressed with zlib and with "FWS" when it
    // is not, so the first byte tells them apart.
    EXPECT_EQ(file[0], 'C') << "compressed unless asked otherwise";
    const auto movie = Read(file);
    ASSERT_TRUE(movie);
    // SWF measures in twips, twenty to a pixel: a stage 320 wide ends at 6400.
    EXPECT_EQ(movie->frameSize.xMax, 320 * 20);
    EXPECT_FLOAT_EQ(movie->frameRate, 15);
    // The description gives no alpha, so the colour must come back opaque.
    EXPECT_EQ(movie->background, (SWF::Rgba{0x10, 0x20, 0x30, 255}));
    ASSERT_EQ(movie->root.frames.size(), 2u);
    EXPECT_EQ(movie->root.labels.at("start"), 0);

    // Looking up a kind that did not occur gives 0, so a missing kind fails its comparison below
    // and does not throw.
    std::map<SWF::Character::Kind, int> kinds;
    for (const auto& [id, character] : movie->characters)
        ++kinds[character.kind];
    EXPECT_EQ(kinds[SWF::Character::Font], 1);
    // The shapes are box, ramp, glow, pic and arch. Only pic's fill adds a character of its own,
    // the one bitmap; the two gradients add none.
    EXPECT_EQ(kinds[SWF::Character::Shape], 5);
    EXPECT_EQ(kinds[SWF::Character::Bitmap], 1);
    EXPECT_EQ(kinds[SWF::Character::Sprite], 1);
    EXPECT_EQ(kinds[SWF::Character::EditText], 1);

    // The commands keep the order of the description, so the depths 1, 2 and 4 are at indices 0, 1
    // and 2.
    const SWF::PlaceCommand& spinner = movie->root.frames[0].commands.at(1);
    EXPECT_EQ(spinner.name, "spinner");
    // SWF's number for the blend mode "add".
    EXPECT_EQ(spinner.blend, 8);
    // The fourth multiplier is alpha's; the description's 0.5 goes there.
    EXPECT_FLOAT_EQ(spinner.cxform.mul[3], 0.5f);
    // 160 pixels are 3200 twips.
    EXPECT_FLOAT_EQ(spinner.matrix.tx, 3200);
    EXPECT_EQ(movie->root.frames[0].commands.at(0).clipDepth, 3);
    // An export maps its name to a character id, which Find then resolves.
    const SWF::Character* sprite = movie->Find(movie->exports.at("Spinner"));
    ASSERT_TRUE(sprite && sprite->kind == SWF::Character::Sprite);
    // The sprite's second frame changes what the first placed at depth 1, so it must carry the
    // Move flag and no new placing.
    const SWF::PlaceCommand& turn = sprite->sprite->timeline.frames.at(1).commands.at(0);
    EXPECT_TRUE(turn.flags & SWF::PlaceCommand::Move);
    // For a rotation b is the sine of the angle, 1 at 90 degrees. The comparison leaves room for
    // the rounding of the file's fixed-point numbers.
    EXPECT_NEAR(turn.matrix.b, 1.0f, 1e-4f) << "rotated a quarter turn";

    const SWF::Character* text = movie->Find(movie->root.frames[0].commands.at(2).characterId);
    ASSERT_TRUE(text && text->kind == SWF::Character::EditText);
    EXPECT_EQ(text->editText->variableName, "greeting");
    EXPECT_EQ(text->editText->runs.size(), 2u) << "both characters have glyphs";
}

// There is no stage and no frame here: the font is reached through its export alone, under the
// name the description gives it.
TEST(MovieDescription, AFontMovieHoldsFreeTypeOutlinesOfTheCharactersAsked)
{
    // The string is raw, so the JSON parser and not the C++ compiler turns the two escapes into
    // characters. They take the test beyond ASCII, to Latin and Cyrillic letters.
    const Json description = Json::parse(R"({
        "fonts": {"body": {"family": "DejaVu Sans", "name": "$font_bodyText", "chars": "Ag\u00e9\u0416"}}
    })");
    const auto movie = Read(Tools::WriteMovieDescription(description, ".", "fonts"));
    ASSERT_TRUE(movie);
    const SWF::Character* font = movie->Find(movie->exports.at("$font_bodyText"));
    ASSERT_TRUE(font && font->kind == SWF::Character::Font);
    // Glyphs and advances are parallel to the codes, so the order matters as much as the contents.
    EXPECT_EQ(font->font->codes, (std::vector<uint16_t>{'A', 'g', 0xE9, 0x416}));
    ASSERT_EQ(font->font->glyphs.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // An empty glyph would have no triangles and a plain rectangle two; more than four shows
        // that an outline was filled.
        EXPECT_GT(font->font->glyphs[i].mesh.TriangleCount(), 4u) << i;
        EXPECT_GT(font->font->advances[i], 0) << i;
    }
    EXPECT_GT(font->font->ascent, 0);
}

// Each case has one fault. The places begin with "m" because that is the movie name passed to the
// writer below.
TEST(MovieDescription, RefusesFaultsNamingTheirPlace)
{
    const struct
    {
        const char* json;
        // Only a part of the error is compared. Style numbers count from 1, as the arch of the
        // first test shows, so with an empty list of fills even 1 names none.
        const char* message;
    } cases[] = {
        {R"({"stage": [640, 480], "colour": 1})", "m.colour: not a key"},
        {R"({"frames": [{"place": [{"depth": 1, "character": "ghost"}]}]})",
         "m.frames[0].place[0].character: no character \"ghost\""},
        {R"({"characters": [{"name": "a", "shape": {"rect": [0, 0, 1, 1], "fill": {"color": "red"}}}]})",
         "m.characters[0].shape.fill.color: expected a colour"},
        {R"({"characters": [{"name": "a", "shape": {"fills": [], "paths": [{"fill": 1, "d": "M 0 0 L 1 1"}]}}]})",
         "m.characters[0].shape.paths[0].fill: a style number"},
        {R"({"characters": [{"name": "a", "shape": {"paths": [{"d": "L 1 1"}]}}]})", "a path starts with \"M\""},
        {R"({"frames": [{"place": [{"depth": 2, "character": "a"}]}], "characters": [{"name": "a", "sprite": {}}, {"name": "a", "sprite": {}}]})",
         "a second character named \"a\""},
        {R"({"fonts": {"f": {"family": "DejaVu Sans"}}})", "a font needs its \"name\""},
    };
    for (const auto& c : cases)
    {
        try
        {
            Tools::WriteMovieDescription(Json::parse(c.json), ".", "m");
            ADD_FAILURE() << "accepted: " << c.json;
        }
        catch (const std::exception& e)
        {
            // Every standard exception arrives here, one from parsing the case's text included, so
            // it is the comparison that shows the description itself was refused for the fault
            // meant.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
