// The render loop over whole frames: batches and the views and viewports they
// start, runs of shader keys, the special draw-order markers, the distance
// sort, renderables seen by two spaces, projected-shadow views, full-screen
// movies and the Flash display, temporary nodes, a skinned model built and
// bounded each frame, and the light kits at render shutdown.
#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/MaterialDepot.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/Scaleform/FlashDisplay.h"
#include "Engine/System/Globals.h"
#include "Engine/System/StateDump.h"
#include "Engine/Video/MoviePlayer.h"
#include "Schema/World/TextureAsset.h"
#include "Platform/GX/GXState.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/BuildHalves.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Graphics::Viewport;

// A shader that notes, with each draw, whether depth writes were on.
class DepthNotingShader : public Fixtures::RecordingShader
{
public:
    using RecordingShader::RecordingShader;
    // The base class logs the draw first, so the last log entry is this draw's own. The depth
    // state is read at that moment, as the render loop left it for this run.
    void Render(const Graphics::Effect* effect, uint8_t refIndex, Graphics::Renderable** list, int count,
                Graphics::Viewport* viewport) override
    {
        RecordingShader::Render(effect, refIndex, list, count, viewport);
        // The note is appended to the existing entry instead of pushed as a new one, so a draw
        // still takes three entries: begin, render, end. The checks that index into the log count
        // on that.
        log->back() += GX::State().zUpdate ? " depth-write" : " no-depth-write";
    }
};

// The Flash player's display, recorded.
class RecordingFlashDisplay : public Scaleform::FlashDisplay
{
public:
    explicit RecordingFlashDisplay(std::vector<std::string>* out) : log(out) {}
    // The mask is written in decimal, so a viewport of mask 0x10 shows up as "flash 16".
    void display(unsigned mask) override { log->push_back("flash " + std::to_string(mask)); }
    void skipDisplay() override { log->push_back("flash skip"); }
    // Not owned: this points at the fixture's log, which is also handed to targets and shaders, so
    // the entries keep the order of steps across all of them.
    std::vector<std::string>* log;
};

// Fixture that starts the scene graph, render state, material depot and one scene, and drives them
// a frame at a time. Targets, shaders and the Flash display write into one log, and most tests
// compare that log with the expected order of steps. Tests add their views and renderables first,
// then call AttachAll, then Frame.
class RenderLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread stack of 1 MiB comes before everything else here and goes last in TearDown,
        // so it is there for the whole life of the scene graph.
        Memory::CreateThreadStack(1 << 20, 0);
        // Frame memory comes from the fixture's own 32 KiB array. Frame() resets it after every
        // frame, so the array has to hold one frame's needs, not a whole test's.
        Memory::updateFrameAllocator = {frameMemory, int(sizeof frameMemory), 0};
        Graphics::SceneGraph::Startup();
        GX::ResetState();
        Graphics::RenderState::Startup();
        depot = std::make_unique<Graphics::MaterialDepot>();
        // The test materials carry their passes and buckets: nothing to rebuild.
        depot->dirty = false;
        // The global is a plain pointer to the depot that the fixture owns. TearDown clears it
        // before the depot is destroyed.
        Graphics::MaterialDepot::g_instance = depot.get();
        scene = std::make_unique<Fixtures::TestScene>();
        Scaleform::SetFlashDisplay(&flash);
    }
    void TearDown() override
    {
        // The display is a member of the fixture, so it is unregistered before the fixture goes
        // away. The rest is taken down while the scene graph is still running.
        Scaleform::SetFlashDisplay(nullptr);
        Graphics::ClearMovieQueue();
        // The scene graph has to let go of the scene before the next line destroys it.
        Graphics::SceneGraph::RemoveRenderScene(&scene->scene);
        scene.reset();
        Graphics::MaterialDepot::g_instance = nullptr;
        Graphics::SceneGraph::Shutdown();
        // The shadow test changes this global, so it is put back to 0 for whichever test runs
        // next.
        Graphics::gperf_shadows = 0;
        Memory::updateFrameAllocator = {};
        Memory::DestroyThreadStack();
    }

    // One frame as the frame step draws it, then its end.
    void Frame()
    {
        // The order matters: the frame allocator is rewound last, so what the frame took from it
        // stays valid through RenderFrameEnd.
        Graphics::SceneGraph::RenderFrame();
        Graphics::SceneGraph::RenderFrameEnd();
        Memory::updateFrameAllocator.Reset();
    }

    // A 3D renderable of `geometry` at (x, y, z), in the scene.
    Graphics::Renderable3D& Place(Graphics::Geometry& geometry, float x, float y, float z, uint16_t mask = 1)
    {
        // Held through a pointer, so the address given to the scene and the reference returned
        // stay valid when the vector grows.
        placed.push_back(std::make_unique<Fixtures::PlacedRenderable>(geometry, Math::Vector(x, y, z), mask));
        scene->scene.AddRenderable(&placed.back()->rend);
        return placed.back()->rend;
    }

    alignas(32) uint8_t frameMemory[0x8000];
    std::unique_ptr<Graphics::MaterialDepot> depot;
    std::unique_ptr<Fixtures::TestScene> scene;
    // TearDown destroys the scene while these still exist, so the scene does not outlive its
    // renderables.
    std::vector<std::unique_ptr<Fixtures::PlacedRenderable>> placed;
    std::vector<std::string> log;
    // Takes the address of log, which is declared just above and so is constructed first.
    RecordingFlashDisplay flash{&log};
};

// A target that notes, when a viewport is set, the colour format the viewport's
// start chose.
class FormatNotingTarget : public Fixtures::RecordingTarget
{
public:
    using RecordingTarget::RecordingTarget;
    void SetViewport(Graphics::Viewport* viewport) override
    {
        RecordingTarget::SetViewport(viewport);
        // Appended to the entry the base class has just pushed. Any format other than RGBA6 with
        // 24-bit depth is noted as rgb8.
        log->back() += GX::State().config.pixelFmt == GX_PF_RGBA6_Z24 ? " rgba6" : " rgb8";
    }
};

TEST_F(RenderLoop, ABatchWithoutEntriesStillStartsAndFinishesItsViewportAndView)
{
    FormatNotingTarget target(&log);
    scene->AddView(target);
    scene->viewports[0]->wiiRGBA6 = true; // seen in the format while the viewport is started
    scene->scene.AttachAll();
    Frame();
    // Nothing was placed in the scene, yet the full sequence runs. The "rgba6" shows that the
    // viewport's format was chosen before the target was given the viewport.
    EXPECT_THAT(log, ElementsAre("target start", "target viewport rgba6", "flash skip", "target finish"));
    EXPECT_EQ(GX::State().config.pixelFmt, GX_PF_RGB8_Z24) << "the viewport's finish restores the format";
    EXPECT_EQ(Graphics::Display::GetViewport(), nullptr);
    EXPECT_EQ(Graphics::SceneGraph::framesRendered, 1);
}

TEST_F(RenderLoop, ConsecutiveBatchesOfOneViewAndTargetStartItOnce)
{
    Fixtures::RecordingTarget first(&log, "first"), second(&log, "second");
    // The last argument orders the views: this one has 1 and the view added later has 0, so the
    // later one is drawn first.
    Graphics::View& view = scene->AddView(first, Viewport::VIEWPORT_3D, 1, 1);
    // A second viewport of the same view: one start for both.
    auto extra = std::make_unique<Viewport>(Viewport::VIEWPORT_3D);
    extra->Create();
    view.AddViewport(extra.get());
    // An earlier view drawing into another target.
    scene->AddView(second, Viewport::VIEWPORT_3D, 1, 0);
    scene->scene.AttachAll();
    Frame();
    // "second" is complete before "first" starts. "first" has one start and one finish around its
    // two viewports, while the Flash step follows each viewport separately.
    EXPECT_THAT(log, ElementsAre("second start", "second viewport", "flash skip", "second finish", "first start",
                                 "first viewport", "flash skip", "first viewport", "flash skip", "first finish"));

    // A view that is not ready, or a scene that asks for no batches, draws nothing.
    log.clear();
    for (auto& v : scene->views)
        v->ready = false;
    Frame();
    EXPECT_TRUE(log.empty());
    for (auto& v : scene->views)
        v->ready = true;
    // The views are ready again, so an empty log now can come only from the scene asking for no
    // batches. Both flags are cleared for that.
    scene->scene.autoRefresh = scene->scene.needRefresh = false;
    Frame();
    // The log needs no clearing before this frame, since the check above has just found it empty.
    EXPECT_THAT(log, ElementsAre()) << "no batches: no view is started";
}

TEST_F(RenderLoop, RunsOfEqualKeysShareOneShaderCall)
{
    Fixtures::RecordingTarget target;
    scene->AddView(target);
    Fixtures::RecordingShader a(&log, "a"), b(&log, "b");
    // Two materials in buckets 1 and 2; keys that differ only in their low byte
    // make one run with the first entry's reference.
    Fixtures::TestMaterial m1(&a, {{1, 0, 0, 0x200}}), m1b(&a, {{1, 0, 0, 0x201}}), m2(&b, {{2, 0, 0, 0x301}});
    Fixtures::TestGeometry g1(m1, 1), g1b(m1b, 1), g2(m2, 1);
    // The two entries that share a run are placed with the other material between them, so they
    // end up side by side only if the list is sorted.
    Place(g1, 0, 0, 10);
    Place(g2, 0, 0, 10);
    Place(g1b, 0, 0, 10);
    scene->scene.AttachAll();
    Frame();
    // The numbers are the reference and the count. Keys 0x200 and 0x201 agree above the low byte,
    // so they make one call with reference 0 and count 2. Key 0x301 gives reference 1 and count 1.
    EXPECT_THAT(log, ElementsAre("a begin", "a render 0 2", "a end", "b begin", "b render 1 1", "b end", "flash skip"));
}

TEST_F(RenderLoop, TheTransparentCheckpointTurnsDepthWritesOffUntilTheDefaultBlend)
{
    Fixtures::RecordingTarget target;
    scene->AddView(target);
    DepthNotingShader shader(&log, "s");
    // The first number of a pass is its bucket. Buckets 1, 3 and 5 leave room for the markers at 2
    // and 4 to fall between the draws.
    Fixtures::TestMaterial opaque(&shader, {{1, 0, 0, 0x100}}), glass(&shader, {{3, 0, 0, 0x200}}),
        overlay(&shader, {{5, 0, 0, 0x300}});
    Fixtures::TestGeometry g1(opaque, 1), g2(glass, 1), g3(overlay, 1);
    Place(g1, 0, 0, 10);
    Place(g2, 0, 0, 10);
    Place(g3, 0, 0, 10);
    // The transparent marker sits at bucket 2, the receivers at 4 and the
    // default blend at 4 too (after the receivers).
    depot->bucketCheckpoints[4] = 2;
    depot->bucketCheckpoints[5] = 4;
    depot->bucketCheckpoints[6] = 4;
    scene->scene.AttachAll();
    Frame();
    // Bucket 1 comes before the marker at 2 and writes depth, bucket 3 lies between 2 and 4 and
    // does not, and bucket 5 comes after the default blend at 4 and writes again.
    EXPECT_THAT(log, ElementsAre("s begin", "s render 0 1 depth-write", "s end", "s begin", "s render 0 1 no-depth-write",
                                 "s end", "s begin", "s render 0 1 depth-write", "s end", "flash skip"));

    // A viewport that keeps depth writes for transparent draws.
    log.clear();
    scene->viewports[0]->hackTransparentDepthWrite = true;
    Frame();
    // With three entries a draw, index 4 is the render entry of the second draw, the one in bucket
    // 3 that had no depth writes before.
    EXPECT_EQ(log[4], "s render 0 1 depth-write");
}

TEST_F(RenderLoop, DistanceSortOrdersTransparentFarFirstOccludersNearFirstScreenByDescendingZ)
{
    Fixtures::RecordingTarget target;
    scene->AddView(target);
    Fixtures::RecordingShader far(&log, "far"), nearFirst(&log, "near"), screen(&log, "screen");
    // The second number of a pass selects the distance sort: 2 draws far first, 1 near first, and
    // 3 by descending z.
    Fixtures::TestMaterial transparent(&far, {{1, 2, 0, 0x100}}), occluder(&nearFirst, {{2, 1, 0, 0x200}}),
        ui(&screen, {{3, 3, 0, 0x300}});
    Fixtures::TestGeometry gt(transparent, 1), go(occluder, 1), gu(ui, 1), wide(transparent, 2);
    // These depths are in neither rising nor falling order, so the order of placement cannot pass
    // for a sorted one.
    const float depths[] = {30, 10, 50, 20};
    std::vector<Graphics::Renderable*> byDepth[3];
    for (float z : depths)
    {
        byDepth[0].push_back(&Place(gt, 0, 0, z));
        byDepth[1].push_back(&Place(go, 0, 0, z));
        byDepth[2].push_back(&Place(gu, 1, 1, z));
    }
    // Centred behind the camera but reaching in front of it: drawn after
    // everything in front.
    Graphics::Renderable3D& behind = Place(wide, 0, 0, -0.5f);
    scene->scene.AttachAll();
    Frame();

    const auto depthOf = [](Graphics::Renderable* r) {
        // The cast holds because the renderables in this test all come from Place, which makes 3D
        // ones.
        return static_cast<Graphics::Renderable3D*>(r)->GetWorldMatrix().GetPos().z();
    };
    // Turns a shader's list of drawn renderables, kept in draw order, into their depths, so that
    // the sort can be read straight from the numbers.
    const auto depthsDrawn = [&](const Fixtures::RecordingShader& s) {
        std::vector<float> out;
        for (Graphics::Renderable* r : s.drawn)
            out.push_back(depthOf(r));
        return out;
    };
    EXPECT_THAT(depthsDrawn(far), ElementsAre(50, 30, 20, 10, -0.5f));
    EXPECT_THAT(depthsDrawn(nearFirst), ElementsAre(10, 20, 30, 50));
    EXPECT_THAT(depthsDrawn(screen), ElementsAre(50, 30, 20, 10));
    // The depth list above already ends in -0.5; this checks that the last one drawn is that very
    // renderable.
    EXPECT_EQ(far.drawn.back(), &behind);
}

TEST_F(RenderLoop, ARenderableInTwoSpacesIsLitAndBuiltOncePerFrame)
{
    Fixtures::RecordingTarget target;
    // Two 3D views drawing one renderable through viewports of masks 1 and 8:
    // only the first sees the light.
    scene->AddView(target, Viewport::VIEWPORT_3D, 0x1, 0);
    scene->AddView(target, Viewport::VIEWPORT_3D, 0x8, 1);
    Graphics::LightPointSpot light;
    light.SetPosition({0, 0, 10});
    light.SetRadius(20);
    light.SetColor({1, 1, 1});
    light.SetLightMask(1);
    // Matches the first viewport's mask 0x1 and not the second's 0x8, so the two spaces would
    // light the renderable differently if each did it anew.
    light.SetViewportVisibleMask(0x1);
    scene->scene.AddLightPointSpot(&light);

    Fixtures::RecordingShader shader(&log);
    Fixtures::TestMaterial material(&shader, {{1, 0, 0, 0x100}});
    Fixtures::CountingBuilder builder;
    Fixtures::TestDynamicGeometry geometry(material, 1, &builder);
    // Mask 0x9 is 0x1 | 0x8, which puts the renderable in both viewports.
    Graphics::Renderable3D& rend = Place(geometry, 0, 0, 10, 0x9);
    // Shares bit 1 with the light's own mask, so the light may reach this renderable.
    rend.lightState.lightMask = 1;
    scene->scene.AttachAll();
    for (int frame = 1; frame <= 2; ++frame)
    {
        Frame();
        // Two spaces draw it in a frame, so building once per space would give 2 after the first
        // frame and 4 after the second.
        EXPECT_EQ(builder.builds, frame) << "built once a frame";
        // A count of 1 means the second space neither added the light again nor cleared what the
        // first one found.
        EXPECT_EQ(rend.lightState.pointSpotCount, 1) << "lit by the first viewport only, frame " << frame;
    }
    EXPECT_EQ(shader.drawn.size(), 4u) << "drawn by both spaces in both frames";
    // The light is a local of this test, so the scene has to drop it before it goes out of scope.
    scene->scene.RemoveLightPointSpot(&light);
}

TEST_F(RenderLoop, ShadowViewsAreSkippedUnlessShadowsAreZeroOrOne)
{
    Fixtures::RecordingTarget target(&log, "shadow");
    Graphics::ProjectShadowView view;
    Graphics::MaterialDepotSpace space;
    space.spaceFilter = 1;
    space.scene = &scene->scene;
    space.target = &target;
    Viewport viewport(Viewport::VIEWPORT_PROJECTSHADOW);
    viewport.Create();
    view.AddSpace(&space);
    view.AddViewport(&viewport);
    // Set by hand because this view is put together without the scene helper; a view that is not
    // ready is not drawn.
    view.ready = true;
    scene->scene.AddView(&view);
    scene->scene.AttachAll();
    for (int setting : {0, 1, 2, -1})
    {
        log.clear();
        Graphics::gperf_shadows = setting;
        Frame();
        // Both the target and the Flash display write to this log, so an empty log means that
        // neither was reached. That is expected for 2 and -1, not for 0 and 1.
        EXPECT_EQ(log.empty(), setting != 0 && setting != 1) << "gperf_shadows " << setting;
    }
}

// The movies' callbacks, recorded; the next result of a full-screen play.
std::vector<std::string>* g_movieLog = nullptr;
// A global that outlives the test, so a test that changes it has to set it back to eMovieEnd.
Graphics::movieEndCode g_movieResult = Graphics::eMovieEnd;

// The movie queue takes a plain function, which cannot carry a log of its own, so the log is
// reached through g_movieLog. A test has to set that before the frame in which a movie plays.
Graphics::movieEndCode PlayRecordedMovie(Graphics::MovieData* movie)
{
    // Reads, for example, "movie w2 last at 1". The number is the surface index, which is -1 for
    // the full-screen movie and counts from 0 for windowed ones.
    g_movieLog->push_back(std::string("movie ") + movie->movie + (movie->last ? " last" : "") + " at " +
                          std::to_string(movie->surfaceIndex));
    return g_movieResult;
}

TEST_F(RenderLoop, AFullScreenMovieCountsDownWithoutTheFlashDisplayThenPlaysOutsideTheView)
{
    g_movieLog = &log;
    Fixtures::RecordingTarget target(&log);
    scene->AddView(target, Viewport::VIEWPORT_UI, 0x10);
    scene->scene.AttachAll();
    Graphics::RenderMovie(PlayRecordedMovie, "m001", 0, true, Graphics::eNotSkippable, nullptr, nullptr, 0, nullptr,
                          nullptr);
    Graphics::RenderMovie(PlayRecordedMovie, "m002", 0, true, Graphics::eNotSkippable, nullptr, nullptr, 0, nullptr,
                          nullptr);
    Frame(); // the start countdown: no Flash display
    // The view is still started and finished during the countdown, and no movie entry appears yet.
    EXPECT_THAT(log, ElementsAre("target start", "target viewport", "flash skip", "target finish"));
    log.clear();
    Frame(); // the first movie plays after its view is finished
    // There is no Flash step inside the view this time. It comes after the movie, with the
    // viewport's mask 0x10 written as 16.
    EXPECT_THAT(log, ElementsAre("target start", "target viewport", "target finish", "movie m001 at -1", "flash 16"));
    log.clear();
    // Set only now, after the first movie has ended normally, so that the abort comes from the
    // second one.
    g_movieResult = Graphics::eMovieAbortAll;
    Frame(); // the second one's countdown
    Frame(); // it plays and aborts the rest
    EXPECT_FALSE(Graphics::HasMovie());
    g_movieResult = Graphics::eMovieEnd;
    g_movieLog = nullptr;
}

TEST_F(RenderLoop, WithoutTheMoviePlayerAFullScreenMovieEndsAtOnceAndSaysSo)
{
    Fixtures::RecordingTarget target(&log);
    scene->AddView(target, Viewport::VIEWPORT_UI, 0x10);
    scene->scene.AttachAll();
    Fixtures::ReportCapture report;
    Graphics::RenderMovie(PlayMovieTemp, "V12", 0, true, Graphics::eNotSkippable, nullptr, nullptr, 0, nullptr,
                          nullptr);
    Frame(); // the start countdown
    // The countdown frame does not call the movie's callback, so the movie is still queued here.
    EXPECT_TRUE(Graphics::HasMovie());
    Frame();
    EXPECT_FALSE(Graphics::HasMovie());
    // Searches for the sentence within the captured text, so anything else reported in these
    // frames does not matter.
    EXPECT_NE(report.text.find("Movie \"V12\": there is no movie player yet; the movie ends at once"),
              std::string::npos)
        << report.text;
}

TEST_F(RenderLoop, WindowedMoviesAreDrawnOverTheFinishedScreenView)
{
    g_movieLog = &log;
    Fixtures::RecordingTarget target(&log);
    scene->AddView(target, Viewport::VIEWPORT_UI, 0x10);
    scene->scene.AttachAll();
    for (const char* name : {"w1", "w2"})
        Graphics::RenderMovie(PlayRecordedMovie, name, 0, false, Graphics::eNotSkippable, nullptr, nullptr, 0,
                              nullptr, nullptr);
    Frame();
    // Windowed movies have no countdown: both play in the first frame, after the target is
    // finished. They take surfaces 0 and 1, and the second alone is marked last. The Flash display
    // is drawn inside the view, unlike with a full-screen movie.
    EXPECT_THAT(log, ElementsAre("target start", "target viewport", "flash 16", "target finish", "movie w1 at 0",
                                 "movie w2 last at 1"));
    g_movieLog = nullptr;
}

TEST_F(RenderLoop, TheStateDumpShowsTheScenesAndWhatEachSpaceDrewLastFrame)
{
    Fixtures::RecordingTarget target;
    scene->AddView(target, Viewport::VIEWPORT_3D, 0x1, 0);
    scene->AddView(target, Viewport::VIEWPORT_UI, 0x10, 1);
    // The corners are fractions of the 640 x 456 target, so 0.5 to 1 gives x 320, y 228, width 320
    // and height 228.
    scene->viewports[1]->SetRelativeCorner(0.5f, 0.5f, 1.0f, 1.0f);
    Fixtures::RecordingShader shader(&log);
    // Two passes of one renderable count it once.
    Fixtures::TestMaterial twoPass(&shader, {{1, 0, 0, 0x100}, {2, 0, 1, 0x200}});
    Fixtures::TestGeometry geometry(twoPass, 1);
    Place(geometry, 0, 0, 10);
    Place(geometry, 2, 0, 10);
    Place(geometry, 0, 0, -50); // behind the camera: culled
    Place(geometry, 0, 0, 10, 0x4 | 0x1); // a shadow caster, in the second 3D list
    Place(geometry, 0, 0, 10, 0x10);      // user interface
    scene->scene.AttachAll();
    Frame();
    Frame(); // the counts are the last frame's, not a sum

    const nlohmann::json render = nlohmann::json::parse(System::BuildStateDump())["render"];
    EXPECT_EQ(render["framesRendered"], 2);
    ASSERT_EQ(render["scenes"].size(), 1u);
    const nlohmann::json& s = render["scenes"][0];
    EXPECT_EQ(s["renderableSlots"], nlohmann::json::parse(R"({"3D": 64, "other": 16})"));
    // Counts what is in the scene's lists, drawn or not. The first list's 3 includes the culled
    // one, the shadow caster is in the second, and the user interface one is in the last.
    EXPECT_EQ(s["renderables"], nlohmann::json::parse("[3, 1, 0, 1]"));
    ASSERT_EQ(s["views"].size(), 2u);
    const struct
    {
        const char* viewport;
        const char* drawn;
        const char* rect;
    } expected[] = {
        {"3D", R"({"3D": 3, "UI": 0, "other": 0})", R"([0, 0, 640, 456])"},
        {"UI", R"({"3D": 0, "UI": 1, "other": 0})", R"([320, 228, 320, 228])"},
    };
    // The expected entries follow the views' draw order: 3D first, UI second. The 3 drawn in 3D
    // are the two in view and the shadow caster; counting passes would give 6.
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const nlohmann::json& view = s["views"][i];
        EXPECT_EQ(view["type"], "ScreenView");
        ASSERT_EQ(view["spaces"].size(), 1u);
        EXPECT_EQ(view["spaces"][0]["target"]["width"], 640);
        EXPECT_EQ(view["spaces"][0]["drawn"], nlohmann::json::parse(expected[i].drawn)) << "view " << i;
        ASSERT_EQ(view["viewports"].size(), 1u);
        const nlohmann::json& vp = view["viewports"][0];
        EXPECT_EQ(vp["index"], expected[i].viewport);
        EXPECT_EQ(nlohmann::json({vp["x"], vp["y"], vp["width"], vp["height"]}), nlohmann::json::parse(expected[i].rect))
            << "view " << i;
    }
}

int g_tempDetached = 0;
// Starts as true so that the test's check for false fails if the callback never runs.
bool g_tempWasAttached = true;

void NoteTempDetach(Graphics::Node* node)
{
    ++g_tempDetached;
    // Records the node's state at the moment of the call, which is how the test learns that the
    // detach came first.
    g_tempWasAttached = node->Attached();
}

TEST_F(RenderLoop, TemporaryNodesAreDetachedAtTheEndOfTheFrameThenCalledBack)
{
    Graphics::Renderable node;
    node.AttachTemporary(NoteTempDetach);
    EXPECT_TRUE(node.Attached());
    // The two halves of a frame are called separately here, so that the node can be checked
    // between them.
    Graphics::SceneGraph::RenderFrame();
    EXPECT_TRUE(node.Attached()) << "drawn in this frame";
    Graphics::SceneGraph::RenderFrameEnd();
    EXPECT_FALSE(node.Attached());
    EXPECT_EQ(g_tempDetached, 1);
    EXPECT_FALSE(g_tempWasAttached) << "the callback comes after the detach";
    // A further frame shows that the node has left the list of temporaries: the count stays at 1.
    Frame();
    EXPECT_EQ(g_tempDetached, 1) << "once";
}

TEST_F(RenderLoop, AShownSkinnedModelIsBuiltIntoEachFramesHalfAndBoundedByItsBones)
{
    Fixtures::RecordingTarget target(&log);
    scene->AddView(target);
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    // Ten units along z puts the model in front of the camera, and the bound's z is checked
    // against the same 10.
    Graphics::Model& model = loaded.NewModel(MathTesting::Translation(0, 0, 10));
    model.CommitWorldTransformAttached();
    model.Show(&scene->scene);
    scene->scene.AttachAll();
    Fixtures::BuildHalves memory(4096, 32);
    // Hands the build buffer this test's own memory, so that the address of each half is known and
    // can be compared.
    Graphics::g_renderBuildBuffer.Init(memory.vertices, 4096, memory.indices, 32);
    const auto& anim = imported.Held(imported.OfType("ComboAnimBlob").uid).As<World::ComboAnimBlobAssetV2>();
    const Graphics::SkinBuilder& builder = *loaded.skinBuilders.at(0);
    const Graphics::Geometry& geometry = *model.geoms[0];

    const float tipHeights[] = {0.5f, 1.0f}; // at rest, and turned up by 90 degrees
    for (int frame = 0; frame < 2; ++frame)
    {
        // Moved on before each evaluation, so the two poses belong to different update frames.
        ++Globals::updateFrameNumber;
        ASSERT_TRUE(loaded.skeleton.Evaluate(model, anim, float(frame)));
        Frame();
        // Swapped after the frame is drawn, so frame 0 is built into half 0 and frame 1 into half
        // 1.
        Graphics::g_renderBuildBuffer.Swap();
        // bufferMap gives the slot of the geometry's vertex buffer that the builder fills. Its
        // handle has to be the very start of the half.
        EXPECT_EQ(geometry.vertexBuffers[builder.bufferMap[0]].handle, memory.vertices[frame])
            << "frame " << frame << " is built into its half";
        ASSERT_EQ(loaded.shader.drawn.size(), size_t(frame + 1));
        EXPECT_EQ(loaded.shader.drawn.back(), model.renderables[0]);
        const Math::Vector4& bound = *model.renderables[0]->GetBoundSphere();
        EXPECT_NEAR(bound.z(), 10.0f, 1e-3f) << "frame " << frame;
        // The sphere's centre plus its radius is its highest point. It may lie above the tip, so
        // this checks a lower limit and not an exact height.
        EXPECT_GE(bound.y() + bound.w(), tipHeights[frame] - 1e-3f) << "frame " << frame << ": the bound holds the tip";
    }
    // The model and the build memory are locals, so the scene and the global build buffer let go
    // of them before the test returns.
    model.Hide(&scene->scene);
    Graphics::g_renderBuildBuffer.Clear();
}

// Render shutdown frees the default look-up texture while the scenes and the
// loaded kits live on until the modules shut down: none of them keeps it, and
// a kit refilled from a scene's neutral kit afterwards loads nothing.
TEST_F(RenderLoop, RenderShutdownLeavesNoKitOnTheFreedDefaultLookup)
{
    Graphics::Scene& s = scene->scene;
    Graphics::SceneGraph::AddUpdateScene(&s);
    const World::LightKitAsset asset{};
    Graphics::LightKit loose, own;
    Graphics::Texture ownLookup;
    // No look-up is given, so RenderAttach fills in the default one; the kit below brings its own
    // and keeps it.
    loose.Create(asset, nullptr);
    own.Create(asset, &ownLookup);
    loose.RenderAttach();
    own.RenderAttach();
    // A copy, because shutdown clears the global. Afterwards it is only compared with other
    // pointers and never followed.
    const Graphics::Texture* defaultTex = Graphics::LightKitData::g_defaultTex;
    // Without this, a null default would make the "not the default" checks further down pointless.
    ASSERT_NE(defaultTex, nullptr);
    ASSERT_EQ(s.initialKit.lookup, defaultTex);
    ASSERT_EQ(s.kitArray[1].lookup, defaultTex);
    ASSERT_EQ(loose.data.lookup, defaultTex);
    // The position in the array is the kit slot: the kit on the default look-up goes to slot 1,
    // and the one with its own to slot 2.
    const Graphics::LightKitData* const applied[Graphics::Scene::kKitCount] = {nullptr, &loose.data, &own.data,
                                                                               nullptr, nullptr};
    s.ApplyLightKitScene(applied);

    Graphics::SceneGraph::RenderShutdownKits();
    EXPECT_EQ(Graphics::LightKitData::g_defaultTex, nullptr);
    EXPECT_EQ(Graphics::LightKitData::g_defaultData, nullptr);
    for (const Graphics::LightKitData& kit : s.kitArray)
        EXPECT_NE(kit.lookup, defaultTex) << "slot " << (&kit - s.kitArray);
    EXPECT_EQ(s.kitArray[2].lookup, &ownLookup) << "a kit's own look-up stays";
    EXPECT_EQ(own.data.lookup, &ownLookup);
    EXPECT_EQ(loose.data.lookup, nullptr);
    EXPECT_EQ(s.initialKit.lookup, nullptr);
    // Slot 2 still had the kit's own look-up. Unapplying copies the neutral kit over it, whose
    // look-up is null since the shutdown.
    s.UnapplyLightKitScene();
    EXPECT_EQ(s.kitArray[2].lookup, nullptr) << "refilled from the neutral kit";
    s.kitArray[2].EnableLookupTexture(7); // loads nothing, reads nothing freed

    // The kits are detached after the default texture is gone, the same order as when loaded kits
    // outlive render shutdown.
    loose.RenderDetach();
    own.RenderDetach();
}

} // namespace
