// Movie instances of the player on movies the tools' SWF writer makes: the
// timeline and sprites advancing at the frame rate with catch-up, goto, stop
// and play, the display list by depth, dotted paths and variables, and what a
// Display asks of the renderer (stage placement, masks, blend modes, missing
// characters), recorded by a fake renderer.
#include "Platform/SWF/SWFMovie.h"
#include "Platform/SWF/SWFReader.h"
#include "Tests/fixtures/RecordingSwfRenderer.h"
#include "Tools/SWF/SwfWriter.h"

#include <gtest/gtest.h>

namespace {

using Tools::Bytes;
using Tools::SwfPlacement;
using Tools::SwfTimeline;

// A failed read is recorded with EXPECT and gives an empty pointer, because the ASSERT macros
// can't be used in a function that returns a value. On success the definition takes over the
// parsed data. Tests that never call Display pass a null renderer.
GPtr<SWF::MovieDefImpl> Load(const Bytes& file, GRenderer* renderer)
{
    std::string error;
    auto data = SWF::ReadMovie(file.data(), file.size(), &error);
    EXPECT_TRUE(data) << error;
    if (!data)
        return {};
    return new SWF::MovieDefImpl(std::move(data), renderer, "test.swf");
}

// The cast relies on CreateInstance making a MovieInstance. The new instance has nothing on its
// display list yet, so a test calls Advance(0, 0) before it looks anything up.
SWF::MovieInstance* Instance(SWF::MovieDefImpl* def)
{
    return static_cast<SWF::MovieInstance*>(def->CreateInstance(GFxMovieMemoryParams(), false));
}

// Paths name fills counting from 1, with 0 for none, so the last argument of Rectangle picks
// fills[0]. Returns the character id that placements use.
uint16_t Square(Tools::SwfWriter& w, Tools::SwfColor colour, float size = 10)
{
    Tools::SwfShape s;
    s.fills.push_back({});
    s.fills[0].color = colour;
    s.paths.push_back(Tools::SwfShape::Rectangle(0, 0, size, size, 1));
    return w.DefineShape(s);
}

// Root: 5 frames at 8 a second (frame times exact in binary), labelled "a" (0) and "c" (2); a 3-frame
// sprite "spin" (holding "inner") placed on the first frame.
Bytes TimelineMovie()
{
    Tools::SwfWriter w(640, 480, 8);
    const uint16_t square = Square(w, {255, 0, 0, 255});
    Tools::SwfTimeline inner;
    for (int f = 0; f < 3; ++f)
    {
        SwfPlacement p{1, square};
        p.name = "inner";
        // Placed on the first frame only: the display list carries an entry from frame to frame
        // until it is removed, so "inner" is there on all three.
        if (f == 0)
            inner.Place(p);
        inner.ShowFrame();
    }
    const uint16_t sprite = w.DefineSprite(inner);
    SwfTimeline& root = w.Root();
    root.Label("a");
    SwfPlacement spin{2, sprite};
    spin.name = "spin";
    root.Place(spin);
    root.ShowFrame();
    // Depth 5 is filled on frame 1 and emptied on frame 2, so its presence tells whether a goto
    // built the right display list.
    root.Place({5, square});
    root.ShowFrame();
    root.Label("c");
    root.Remove(5);
    root.ShowFrame();
    root.ShowFrame();
    root.ShowFrame();
    return w.Finish(true);
}

// Lists the displayed entries as (depth, level) pairs in visiting order; level is 0 for what the
// root places and 1 for what a sprite on the root places. The lambda captures nothing and reaches
// the vector through the context pointer.
std::vector<std::pair<int, unsigned>> Entries(const SWF::MovieInstance& movie)
{
    std::vector<std::pair<int, unsigned>> out;
    movie.VisitDisplayList(
        [](void* context, const GFxDisplayEntry& e) {
            static_cast<std::vector<std::pair<int, unsigned>>*>(context)->emplace_back(e.depth, e.level);
        },
        &out);
    return out;
}

TEST(SWFMovie, AdvancesAtTheFrameRateWithAtMostTheCatchUpFramesGiven)
{
    GPtr<SWF::MovieDefImpl> def = Load(TimelineMovie(), nullptr);
    ASSERT_TRUE(def);
    GPtr<SWF::MovieInstance> movie = Instance(def.Get());
    movie->Advance(0, 0);
    EXPECT_EQ(movie->GetCurrentFrame(), 0) << "the first advance shows the first frame";
    auto* spin = movie->Find("_root.spin")->AsSprite();
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->CurrentFrame(), 0);

    // The steps build on each other, as time short of a frame is kept: at 0.125 seconds a frame,
    // the first 0.0625 shows no change and the second completes the frame. An advance runs at most
    // one due frame plus catchUp more.
    const struct
    {
        float dt;
        unsigned catchUp;
        int rootFrame, spriteFrame;
    } steps[] = {
        {0.0625f, 2, 0, 0}, // half a frame: nothing yet
        {0.0625f, 2, 1, 1}, // a whole frame
        {1.25f, 2, 4, 1},   // ten frames late: one and two catching up (root 1 -> 4, sprite 1 -> 4 mod 3)
        {0.125f, 0, 0, 2},  // the root wraps to its first frame; the sprite runs on
    };
    for (const auto& step : steps)
    {
        movie->Advance(step.dt, step.catchUp);
        EXPECT_EQ(movie->GetCurrentFrame(), step.rootFrame) << step.dt;
        // In the last step the root goes back to the frame that places "spin", yet the sprite
        // moves from 1 to 2 and does not restart at 0: placing the same character again leaves the
        // running instance alone.
        spin = movie->Find("spin")->AsSprite();
        EXPECT_EQ(spin->CurrentFrame(), step.spriteFrame) << step.dt;
    }
}

TEST(SWFMovie, GotoStopAndPlayDriveATimelineAndItsDisplayList)
{
    GPtr<SWF::MovieDefImpl> def = Load(TimelineMovie(), nullptr);
    GPtr<SWF::MovieInstance> movie = Instance(def.Get());
    movie->Advance(0, 0);
    SWF::SpriteInstance& root = movie->Root();
    root.GotoFrame(1);
    // Depths count within their own timeline, which is why the pair {1, 1} stands between root
    // depths 2 and 5: it belongs to the sprite at depth 2.
    EXPECT_EQ(Entries(*movie.Get()), (std::vector<std::pair<int, unsigned>>{{2, 0}, {1, 1}, {5, 0}}))
        << "depth order, the sprite's own entries after it";
    EXPECT_TRUE(root.GotoLabel("c"));
    EXPECT_EQ(root.CurrentFrame(), 2);
    EXPECT_EQ(root.AtDepth(5), nullptr) << "removed on frame c";
    EXPECT_FALSE(root.GotoLabel("missing"));
    // Going backwards can't just apply one frame's commands; the list has to match what frame 0
    // alone builds, with depth 2 filled and depth 5 empty.
    root.GotoFrame(0);
    EXPECT_EQ(root.AtDepth(5), nullptr);
    ASSERT_NE(root.AtDepth(2), nullptr) << "replayed from the first frame";

    root.Stop();
    // Stop holds only the timeline it is called on. 0.375 seconds is three frames, the one due and
    // two of catch-up, so the child goes 0, 1, 2 and back to 0 while the root stays.
    movie->Advance(0.375f, 2);
    EXPECT_EQ(root.CurrentFrame(), 0) << "stopped";
    EXPECT_EQ(movie->Find("spin")->AsSprite()->CurrentFrame(), 0) << "the sprite ran three frames and wrapped";
    root.Play();
    movie->Advance(0.125f, 0);
    EXPECT_EQ(root.CurrentFrame(), 1);
}

TEST(SWFMovie, DottedPathsAndVariables)
{
    GPtr<SWF::MovieDefImpl> def = Load(TimelineMovie(), nullptr);
    GPtr<SWF::MovieInstance> movie = Instance(def.Get());
    EXPECT_FALSE(movie->IsAvailable("_root.spin")) << "nothing is placed before the first advance";
    // Setting a variable on a path that doesn't resolve yet returns false in both modes, but the
    // outcome differs: the normal value is dropped, while the sticky one is kept and applied once
    // the sprite is placed. The table below shows it, with "sticky" available and "count" not.
    EXPECT_FALSE(movie->SetVariable("_root.spin.count", GFxValue(3.0), GFxMovieView::SV_Normal));
    EXPECT_FALSE(movie->SetVariable("_root.spin.sticky", GFxValue(false), GFxMovieView::SV_Sticky));
    EXPECT_FALSE(movie->SetVariable("_root.spin.sticky", GFxValue(true), GFxMovieView::SV_Sticky)) << "replaces the first";
    movie->Advance(0, 0);
    const struct
    {
        // A path may start at _root, at _level0 or directly with a child of the root, and its last
        // part may name a variable as well as a character. An empty part between two dots makes
        // the whole path fail.
        const char* path;
        bool available;
    } paths[] = {
        {"_root.spin", true},         {"_level0.spin.inner", true}, {"spin.inner", true},
        {"_root.spin.inner._parent", true}, {"_root.missing", false}, {"_root.spin.sticky", true},
        {"_root.spin.count", false},  {"_root..spin", false},       {"_level1.spin", false},
    };
    for (const auto& p : paths)
        EXPECT_EQ(movie->IsAvailable(p.path), p.available) << p.path;
    EXPECT_TRUE(movie->SetVariable("_root.spin.count", GFxValue(3.0), GFxMovieView::SV_Normal));
    EXPECT_TRUE(movie->IsAvailable("_root.spin.count"));
    EXPECT_EQ(movie->Find("spin")->variables.at("count").n, 3.0);
    EXPECT_TRUE(movie->Find("spin")->variables.at("sticky").b) << "the last sticky set applied";
    const GFxValue values[2] = {GFxValue(1.0), GFxValue("two")};
    // The two values go to indices 1 and 2, so the array grows to three elements, with element 0
    // there but not given by the caller.
    EXPECT_TRUE(movie->SetVariableArray(GFxMovieView::SA_Value, "list", 1, values, 2, GFxMovieView::SV_Normal));
    const SWF::ScriptValue& list = movie->Root().variables.at("list");
    ASSERT_EQ(list.elements.size(), 3u);
    EXPECT_EQ(list.elements[2].s, "two");
}

TEST(SWFMovie, DisplayCentresTheStageWithoutScaling)
{
    Tools::SwfWriter w(640, 480, 10);
    w.SetBackground({1, 2, 3, 255});
    w.Root().Place({1, Square(w, {0, 255, 0, 255})});
    w.Root().ShowFrame();
    Fixtures::RecordingSwfRenderer renderer;
    GPtr<SWF::MovieDefImpl> def = Load(w.Finish(false), &renderer);
    GPtr<SWF::MovieInstance> movie = Instance(def.Get());
    const struct
    {
        // BeginDisplay is given the visible stage area as left, right, top, bottom in twips, 20 to
        // a pixel. At 800x600 the window is 160 pixels wider than the stage, 80 on each side, so
        // the range runs from -1600 to 12800 + 1600 = 14400. At 320x240 it is 160 pixels narrower
        // on each side, so 3200 to 9600 remains and the stage is cropped, not shrunk. The
        // background alpha becomes the top byte of the colour and leaves the other three as they
        // are.
        int width, height;
        float backgroundAlpha;
        const char* begin;
    } cases[] = {
        {640, 480, 1, "BeginDisplay FF010203 0 12800 0 9600"},
        {800, 600, 0, "BeginDisplay 00010203 -1600 14400 -1200 10800"},
        {320, 240, 0, "BeginDisplay 00010203 3200 9600 2400 7200"},
    };
    movie->Advance(0, 0);
    for (const auto& c : cases)
    {
        GViewport viewport;
        viewport.Width = c.width;
        viewport.Height = c.height;
        movie->SetViewport(viewport);
        movie->SetBackgroundAlpha(c.backgroundAlpha);
        movie->Display();
        // Take also empties the record, so each case compares only its own calls.
        EXPECT_EQ(renderer.Take(),
                  (std::vector<std::string>{c.begin, "Triangles 2 #00ff00ff", "EndDisplay"}));
    }
    // The counts belong to the last Display alone: three were made, yet there are two triangles
    // and not six.
    EXPECT_EQ(movie->GetLastDisplayStats().Triangles, 2u);
    EXPECT_EQ(movie->GetLastDisplayStats().Primitives, 1u);
    EXPECT_FALSE(renderer.badIndices);
    movie->SetVisible(false);
    movie->Display();
    EXPECT_TRUE(renderer.Take().empty()) << "an invisible movie draws nothing";
}

TEST(SWFMovie, ClipDepthsOpenNestedMasksAndBlendModesArePushed)
{
    // Depth 1 masks 2-5; inside it depth 2 masks 3-4; depth 3 is drawn with
    // Add; depth 5 under the first mask only; depth 6 unmasked; depth 7 names
    // a character the movie lacks.
    Tools::SwfWriter w(640, 480, 10);
    const uint16_t red = Square(w, {255, 0, 0, 255});
    const uint16_t blue = Square(w, {0, 0, 255, 255});
    Tools::SwfTimeline& root = w.Root();
    SwfPlacement outer{1, red};
    outer.clipDepth = 5;
    SwfPlacement inner{2, red};
    inner.clipDepth = 4;
    SwfPlacement added{3, blue};
    added.blend = 8;
    root.Place(outer);
    root.Place(inner);
    root.Place(added);
    root.Place({5, blue});
    root.Place({6, blue});
    // Character 99 is defined nowhere. The movie still loads and displays, and this placement adds
    // no call to the record.
    root.Place({7, 99});
    root.ShowFrame();
    Fixtures::RecordingSwfRenderer renderer;
    GPtr<SWF::MovieDefImpl> def = Load(w.Finish(false), &renderer);
    GPtr<SWF::MovieInstance> movie = Instance(def.Get());
    movie->Advance(0, 0);
    GViewport viewport;
    viewport.Width = 640;
    viewport.Height = 480;
    movie->SetViewport(viewport);
    movie->Display();
    // Masks nest like a stack. Clear starts the first one and Increment adds the inner one. At
    // depth 5 the inner mask has ended but the outer still holds, so the inner shape is submitted
    // again with Decrement to step back one level. At depth 6 no mask is left and DisableMask
    // suffices. Mask shapes go out in white whatever their fill.
    const std::vector<std::string> expected = {
        "BeginDisplay FFFFFFFF 0 12800 0 9600",
        "BeginSubmitMask Clear",     "Triangles 2 #ffffffff", "EndSubmitMask",
        "BeginSubmitMask Increment", "Triangles 2 #ffffffff", "EndSubmitMask",
        "PushBlendMode 8",           "Triangles 2 #0000ffff", "PopBlendMode",
        "BeginSubmitMask Decrement", "Triangles 2 #ffffffff", "EndSubmitMask",
        "Triangles 2 #0000ffff", // depth 5, inside the first mask
        "DisableMask",
        "Triangles 2 #0000ffff", // depth 6
        "EndDisplay",
    };
    EXPECT_EQ(renderer.Take(), expected);
    // Counts submissions, not masking placements: two placements give three, since the inner shape
    // is submitted once more to end its mask.
    EXPECT_EQ(movie->GetLastDisplayStats().Masks, 3u);
}

TEST(SWFMovie, ASpriteThatPlacesItselfIsCutAtTheNestingDepth)
{
    Tools::SwfWriter w(640, 480, 10);
    // The sprite will be character 1: it places character 1, twice.
    Tools::SwfTimeline self;
    self.Place({1, 1});
    self.Place({2, 1});
    self.ShowFrame();
    // Ids are handed out from 1 in order of definition, and the placements above already rely on
    // that. With another id the sprite would not contain itself and the test would prove nothing.
    ASSERT_EQ(w.DefineSprite(self), 1);
    w.Root().Place({1, 1});
    w.Root().ShowFrame();
    GPtr<SWF::MovieDefImpl> def = Load(w.Finish(false), nullptr);
    GPtr<SWF::MovieInstance> movie = Instance(def.Get());
    movie->Advance(0, 0);
    movie->Advance(1, 2);
    const auto entries = Entries(*movie.Get());
    unsigned deepest = 0;
    for (const auto& e : entries)
        deepest = std::max(deepest, e.second);
    // Two limits are needed because each sprite places two more: the number of entries doubles
    // with every level, so a bound on nesting alone could still allow a huge tree. Levels 0 to 9
    // hold 1 + 2 + ... + 512 = 1023 entries, so more than 1000 means that the tree got at least
    // that deep.
    EXPECT_LT(deepest, SWF::kMaxSpriteNesting);
    EXPECT_LE(entries.size(), SWF::kMaxInstances);
    EXPECT_GT(entries.size(), 1000u) << "the tree grows until a limit cuts it";
}

} // namespace
