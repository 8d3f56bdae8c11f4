// The SWF reader on movies the tools' SWF writer makes: what each tag of the
// subset becomes, both file forms, skipped tags, and the damaged files it
// refuses.
#include "Platform/SWF/SWFReader.h"
#include "Tools/SWF/SwfWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using Tools::Bytes;

// A movie of every kind of character: a solid square, a gradient, a bitmap
// fill, a sprite with two labelled frames, and placements that use each field.
Bytes EveryTagMovie(bool compress)
{
    // The order of the definitions matters, because ids are handed out from 1 and the reading test
    // looks characters up by number: square 1, gradient 2, bitmap 3, picture 4, sprite 5.
    Tools::SwfWriter w(640, 480, 24);
    w.SetBackground({10, 20, 30, 255});
    Tools::SwfShape square;
    square.fills.push_back({});
    square.fills[0].color = {255, 0, 0, 128};
    // The writer takes pixels and the file holds twips, 20 to a pixel, so this width of 2 is read
    // back as 40.
    square.lines.push_back({2, {0, 0, 255, 255}});
    square.paths.push_back(Tools::SwfShape::Rectangle(0, 0, 100, 50, 1, 1));
    const uint16_t squareId = w.DefineShape(square);

    Tools::SwfShape gradient;
    Tools::SwfFill linear;
    linear.kind = Tools::SwfFill::Linear;
    linear.stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
    gradient.fills.push_back(linear);
    gradient.paths.push_back(Tools::SwfShape::Rectangle(0, 0, 10, 10, 1));
    w.DefineShape(gradient);

    // Four straight RGBA pixels with alpha 255, 128, 0 and 255. The file stores colour multiplied
    // by alpha, so the third pixel's blue is lost and reads back as 0, while the half transparent
    // green can be restored.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    const uint16_t bitmapId = w.DefineBitmap(2, 2, pixels);
    Tools::SwfShape picture;
    Tools::SwfFill bitmapFill;
    bitmapFill.kind = Tools::SwfFill::Bitmap;
    bitmapFill.bitmapId = bitmapId;
    bitmapFill.clipped = true;
    picture.fills.push_back(bitmapFill);
    picture.paths.push_back(Tools::SwfShape::Rectangle(0, 0, 2, 2, 1));
    w.DefineShape(picture);

    Tools::SwfTimeline sprite;
    sprite.Label("first");
    sprite.Place({1, squareId});
    sprite.ShowFrame();
    sprite.Label("second");
    sprite.Remove(1);
    sprite.ShowFrame();
    const uint16_t spriteId = w.DefineSprite(sprite);
    w.Export(spriteId, "Spinner");

    Tools::SwfPlacement place;
    // Each field gets a value other than its neutral one, so a field that is skipped or read out
    // of order shows up in the comparison. The translation is in pixels here and comes back in
    // twips: 10 as 200 and -5 as -100. The scale has no unit and stays 2.
    place.depth = 3;
    place.character = spriteId;
    place.hasMatrix = true;
    place.matrix.a = 2;
    place.matrix.tx = 10;
    place.matrix.ty = -5;
    place.hasCxForm = true;
    place.cxform.mul[3] = 0.5f;
    place.cxform.add[0] = 16;
    place.name = "spin";
    place.clipDepth = 7;
    place.blend = 8;
    w.Root().Label("start");
    w.Root().Place(place);
    w.Root().Action({0x07, 0x00}); // bytes kept as they are
    w.Root().ShowFrame();
    w.Root().Tag(6, {1, 2, 3}); // a JPEG image: not in the subset
    w.Root().ShowFrame();
    return w.Finish(compress);
}

TEST(SWFReader, ReadsEveryTagOfTheSubsetFromBothFileForms)
{
    // Both forms have to give the same movie; of the values checked, only the compressed flag may
    // differ.
    for (bool compress : {false, true})
    {
        SCOPED_TRACE(compress ? "CWS" : "FWS");
        const Bytes file = EveryTagMovie(compress);
        std::string error;
        const auto movie = SWF::ReadMovie(file.data(), file.size(), &error);
        ASSERT_TRUE(movie) << error;
        EXPECT_EQ(movie->compressed, compress);
        EXPECT_EQ(movie->frameSize.xMax, 12800);
        EXPECT_EQ(movie->frameSize.yMax, 9600);
        EXPECT_FLOAT_EQ(movie->frameRate, 24);
        EXPECT_EQ(movie->background, (SWF::Rgba{10, 20, 30, 255}));
        // ASSERT rather than EXPECT where later lines index into the result, since going on with
        // too few frames would read past the end.
        ASSERT_EQ(movie->root.frames.size(), 2u);
        EXPECT_EQ(movie->root.labels.at("start"), 0);
        // A tag outside the subset is not an error: it is counted under its code and reading goes
        // on, as the second frame behind it shows.
        EXPECT_EQ(movie->skippedTags.at(6), 1);
        ASSERT_EQ(movie->root.frames[0].actions.size(), 1u);
        EXPECT_EQ(movie->root.frames[0].actions[0], (std::vector<uint8_t>{0x07, 0x00}));

        const SWF::Character* square = movie->Find(1);
        ASSERT_TRUE(square && square->kind == SWF::Character::Shape);
        EXPECT_EQ(square->shape->fills[0].color, (SWF::Rgba{255, 0, 0, 128}));
        EXPECT_EQ(square->shape->lines[0].width, 40);
        // The bounds include the outline: 100 pixels are 2000 twips, and half of the 40 twip line
        // lies outside the edge.
        EXPECT_EQ(square->shape->bounds.xMax, 2000 + 20);
        const SWF::Character* gradient = movie->Find(2);
        ASSERT_TRUE(gradient && gradient->kind == SWF::Character::Shape);
        EXPECT_EQ(gradient->shape->fills[0].type, SWF::FillStyle::LinearGradient);
        EXPECT_EQ(gradient->shape->fills[0].stops.size(), 2u);
        const SWF::Character* bitmap = movie->Find(3);
        ASSERT_TRUE(bitmap && bitmap->kind == SWF::Character::Bitmap);
        EXPECT_EQ(bitmap->bitmap->width, 2);
        // Premultiplied in the file, straight again after reading (within rounding).
        const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0, 255, 255, 255, 255};
        EXPECT_EQ(bitmap->bitmap->rgba, expected);
        EXPECT_EQ(movie->Find(4)->shape->fills[0].type, SWF::FillStyle::ClippedBitmap);

        const SWF::Character* sprite = movie->Find(5);
        ASSERT_TRUE(sprite && sprite->kind == SWF::Character::Sprite);
        const SWF::Timeline& timeline = sprite->sprite->timeline;
        ASSERT_EQ(timeline.frames.size(), 2u);
        EXPECT_EQ(timeline.labels.at("second"), 1);
        EXPECT_TRUE(timeline.frames[1].commands[0].remove);
        EXPECT_EQ(movie->exports.at("Spinner"), 5);

        const SWF::PlaceCommand& place = movie->root.frames[0].commands.at(0);
        EXPECT_EQ(place.depth, 3);
        EXPECT_EQ(place.characterId, 5);
        EXPECT_FLOAT_EQ(place.matrix.a, 2);
        EXPECT_FLOAT_EQ(place.matrix.tx, 200);
        EXPECT_FLOAT_EQ(place.matrix.ty, -100);
        EXPECT_FLOAT_EQ(place.cxform.mul[3], 0.5f);
        EXPECT_FLOAT_EQ(place.cxform.add[0], 16);
        EXPECT_EQ(place.name, "spin");
        EXPECT_EQ(place.clipDepth, 7);
        EXPECT_EQ(place.blend, 8);
    }
}

// Replaces the 32-bit file length of a header.
Bytes WithLength(Bytes file, uint32_t length)
{
    // The length sits in bytes 4 to 7, lowest byte first: 0x0102 is written as 02 01 00 00. The
    // file is taken by value, so the caller's bytes stay as they were.
    for (int i = 0; i < 4; ++i)
        file[4 + size_t(i)] = uint8_t(length >> (8 * i));
    return file;
}

// Wraps a handmade tag body in a movie that is otherwise well formed. The writer supplies the tag
// header, so the tag's length fits and the reader gets as far as the contents of the body.
Bytes MovieWithTag(uint16_t code, const Bytes& body)
{
    Tools::SwfWriter w(100, 100, 12);
    w.Root().Tag(code, body);
    w.Root().ShowFrame();
    return w.Finish(false);
}

TEST(SWFReader, RefusesDamagedFilesNamingTheFault)
{
    const Bytes good = EveryTagMovie(false);
    const Bytes packed = EveryTagMovie(true);
    // The header's length is rewritten after each cut. Otherwise the reader would stop at the
    // mismatch between header and file size and never reach the fault under test.
    Bytes cut = good;
    cut.resize(good.size() - 40);
    cut = WithLength(cut, uint32_t(cut.size()));
    Bytes noEnd = good;
    // The End tag is the last two bytes of the file, so this removes it and nothing else.
    noEnd.resize(good.size() - 2);
    noEnd = WithLength(noEnd, uint32_t(noEnd.size()));
    const struct
    {
        // The fault is a part of the expected message and not the whole of it, so the text around
        // it, such as an offset, may vary.
        const char* name;
        Bytes file;
        const char* fault;
    } cases[] = {
        {"not a SWF", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a SWF file"},
        {"shorter than its header says", WithLength(good, uint32_t(good.size() + 1)), "shorter than its header"},
        {"a tag cut by the end of the file", cut, "reaches past the end of the file"},
        {"no End tag", noEnd, "without its End tag"},
        {"compressed body shorter than the header says", WithLength(packed, uint32_t(good.size() + 100)),
         "does not inflate"},
        {"a placement cut inside its matrix", MovieWithTag(26, {0x06, 1, 0, 1}), "PlaceObject2 at offset"},
        {"a bitmap whose data is not deflate", MovieWithTag(36, {1, 0, 5, 2, 0, 2, 0, 9, 9, 9}),
         "does not inflate to its size"},
        {"a shape naming a fill it lacks", MovieWithTag(32, {1, 0, 0x00, 0, 0, 0x10, 0x0A}),
         "names a style the shape does not have"},
        {"a fill of unknown kind", MovieWithTag(32, {1, 0, 0x00, 1, 0x33}), "fill style of unknown kind"},
        {"a glyph offset beyond the glyph table", MovieWithTag(75, {1, 0, 0x04, 0, 0, 1, 0, 0x40, 0, 0, 0}),
         "glyph offset"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(SWF::ReadMovie(c.file.data(), c.file.size(), &error)) << c.name;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.name << ": " << error;
    }
}

TEST(SWFReader, ACompressedBodyIsInflatedOnlyUpToTheHeadersLength)
{
    // The file's deflate stream holds more than the header's length: the
    // bytes beyond it (a second End tag here) are never inflated or read.
    const Bytes fws = EveryTagMovie(false);
    // In the compressed form the first 8 bytes stay as they are and only what follows is deflated,
    // so the body starts at offset 8.
    Bytes body(fws.begin() + 8, fws.end());
    body.insert(body.end(), {0, 0, 0, 0});
    // compress2 uses this variable both ways: it takes the room available and leaves the size
    // really written. The buffer keeps its larger size, so only packedSize bytes are copied into
    // the file.
    uLongf packedSize = compressBound(uLong(body.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, body.data(), uLong(body.size()), 9), Z_OK);
    Bytes file = {'C', 'W', 'S', 8};
    file.resize(8);
    file.insert(file.end(), packed.begin(), packed.begin() + long(packedSize));
    // The length in a compressed file counts the 8 header bytes plus the inflated body. Taking the
    // size of the plain file leaves out the four bytes added above.
    file = WithLength(file, uint32_t(fws.size()));
    std::string error;
    const auto movie = SWF::ReadMovie(file.data(), file.size(), &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_EQ(movie->root.frames.size(), 2u);
}

TEST(SWFReader, ADefinitionTwiceUnderOneIdIsRefused)
{
    Tools::SwfWriter w(100, 100, 12);
    Tools::SwfShape s;
    // Style 0 means no fill, so the shape needs no style tables. It also keeps the body short: a
    // tag has a two-byte header only while its body is under 63 bytes, and the copy below skips
    // exactly two.
    s.paths.push_back(Tools::SwfShape::Rectangle(0, 0, 1, 1, 0));
    w.DefineShape(s);
    // The shape's tag again (its body after the two-byte tag header): id 1 twice.
    const Bytes shapeTag = w.Root().Data();
    w.Root().Tag(32, Bytes(shapeTag.begin() + 2, shapeTag.end()));
    w.Root().ShowFrame();
    const Bytes file = w.Finish(false);
    std::string error;
    EXPECT_FALSE(SWF::ReadMovie(file.data(), file.size(), &error));
    EXPECT_NE(error.find("already defined"), std::string::npos) << error;
}

} // namespace
