// Fuzzes the SWF reader and the player on what it reads: the input, in heap
// memory of exactly its size, is read as a movie file; a movie that is not
// refused is instantiated, advanced for a few frames (with catch-up) and drawn
// into a recording renderer each frame, so that the timeline, the display
// list, masks, texts and the meshes of every shape are all walked. Seeds: the
// tools' writer's movies of every tag (--write-seeds=DIR).
#include "Platform/OS/OS.h"
#include "Platform/SWF/SWFMovie.h"
#include "Platform/SWF/SWFReader.h"
#include "Tests/fixtures/RecordingSwfRenderer.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/SWF/SwfWriter.h"

#include <cstring>
#include <memory>

namespace {

Tools::Bytes SeedMovie(bool compress)
{
    Tools::SwfWriter w(640, 480, 12);
    w.SetBackground({0, 0, 64, 255});
    Tools::SwfShape shape;
    shape.fills.resize(3);
    shape.fills[0].color = {255, 0, 0, 255};
    shape.fills[1].kind = Tools::SwfFill::Linear;
    shape.fills[1].stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 128}}};
    shape.fills[2].kind = Tools::SwfFill::Bitmap;
    shape.fills[2].bitmapId = 1;
    shape.lines.push_back({1, {255, 255, 0, 255}});
    shape.lines.push_back({4, {0, 255, 255, 255}});
    Tools::SwfPath curve;
    curve.fill1 = 2;
    curve.line = 2;
    curve.x = 10;
    curve.y = 10;
    curve.CurveTo(60, -20, 110, 10);
    curve.LineTo(10, 10);
    const uint16_t bitmap = w.DefineBitmap(2, 1, {255, 0, 0, 255, 0, 0, 255, 128});
    (void)bitmap;
    shape.paths = {Tools::SwfShape::Rectangle(0, 0, 50, 30, 1, 1), curve, Tools::SwfShape::Rectangle(5, 5, 9, 9, 3)};
    const uint16_t shapeId = w.DefineShape(shape);
    Tools::SwfTimeline inner;
    inner.Place({1, shapeId});
    inner.ShowFrame();
    inner.Label("two");
    inner.Remove(1);
    inner.ShowFrame();
    const uint16_t sprite = w.DefineSprite(inner);
    Tools::SwfFont font;
    font.name = "seed";
    font.ascent = 800;
    font.descent = 200;
    Tools::SwfGlyph glyph;
    glyph.code = 'A';
    glyph.advance = 600;
    glyph.outline.push_back(Tools::SwfShape::Rectangle(0, -700, 500, 700, 1));
    font.glyphs.push_back(glyph);
    Tools::SwfEditText text;
    text.font = w.DefineFont(font);
    text.width = 200;
    text.height = 40;
    text.text = "AA\nA";
    text.align = 2;
    const uint16_t textId = w.DefineEditText(text);
    w.Export(sprite, "Seed");
    Tools::SwfPlacement mask(1, shapeId);
    mask.clipDepth = 3;
    w.Root().Place(mask);
    Tools::SwfPlacement masked(2, sprite);
    masked.name = "inner";
    masked.blend = 8;
    w.Root().Place(masked);
    w.Root().Place({4, textId});
    w.Root().ShowFrame();
    w.Root().Label("end");
    w.Root().Remove(2);
    w.Root().ShowFrame();
    return w.Finish(compress);
}

void WriteSeeds(FuzzSeedWriter& seeds)
{
    for (bool compress : {false, true})
    {
        const Tools::Bytes movie = SeedMovie(compress);
        if (!SWF::ReadMovie(movie.data(), movie.size(), nullptr))
            seeds.Fail("the seed movie is refused by the reader");
        seeds.Write(compress ? "every-tag.cws.swf" : "every-tag.fws.swf", movie);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    OSSetReportSink([](const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Exactly the file's bytes, so that a read past its end is caught.
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    std::memcpy(file.get(), data, size);
    auto movie = SWF::ReadMovie(file.get(), size, nullptr);
    if (!movie)
        return 0;
    Fixtures::RecordingSwfRenderer renderer;
    GPtr<SWF::MovieDefImpl> def = new SWF::MovieDefImpl(std::move(movie), &renderer, "fuzz.swf");
    GPtr<GFxMovieView> view = def->CreateInstance(GFxMovieMemoryParams(), false);
    GViewport viewport;
    viewport.Width = 640;
    viewport.Height = 480;
    view->SetViewport(viewport);
    view->IsAvailable("_root.inner.x");
    for (int frame = 0; frame < 4; ++frame)
    {
        view->Advance(frame == 0 ? 0.0f : 0.2f, 2);
        view->Display();
        renderer.log.clear();
    }
    if (renderer.badIndices)
        __builtin_trap(); // a mesh index outside its vertices
    return 0;
}
