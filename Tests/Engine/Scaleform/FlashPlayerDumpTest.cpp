// The Flash host over the project's own player (the installed one): a movie
// written by the tools' SWF writer is loaded, played and stepped by the Flash
// module, and the state dump shows its view's frame and display list.
#include "Engine/Scaleform/Coordinator.h"
#include "Engine/Scaleform/ScaleformModule.h"
#include "Engine/System/Globals.h"
#include "Engine/System/StateDump.h"
#include "Tests/fixtures/FlashHost.h"
#include "Tools/Records/ScaleformBlobWriter.h"
#include "Tools/SWF/SwfWriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(FlashPlayerDump, AViewsFrameAndDisplayListAreInTheStateDump)
{
    ASSERT_TRUE(SWF::GetPlayer().CanPlay()) << "the project's player is installed";
    Tools::SwfWriter w(640, 480, 30);
    Tools::SwfShape square;
    square.fills.resize(1);
    square.paths.push_back(Tools::SwfShape::Rectangle(0, 0, 10, 10, 1));
    const uint16_t shape = w.DefineShape(square);
    Tools::SwfTimeline inner;
    inner.Place({1, shape});
    inner.ShowFrame();
    inner.ShowFrame();
    inner.ShowFrame();
    Tools::SwfPlacement spin(5, w.DefineSprite(inner));
    spin.name = "spin";
    w.Root().Place(spin);
    w.Root().ShowFrame();
    Tools::ScaleformBlobDesc desc;
    desc.name = "dumped";
    desc.movie = w.Finish(true);
    const Tools::Bytes blob = Tools::WriteScaleformBlob(desc, "dumped");

    auto coordinator = std::make_unique<Scaleform::Coordinator>();
    Scaleform::Coordinator::SetCoord(coordinator.get());
    Globals::dt = 1.0f / 60.0f;
    ASSERT_TRUE(coordinator->LoadMovie(nullptr, reinterpret_cast<const World::ScaleformAsset*>(blob.data()),
                                       int(blob.size())));
    Scaleform::ScaleformModule module;
    module.Startup(2);
    coordinator->LoadTextures();
    Fixtures::RecordingMoviePlayer unused; // the listener's log only
    Fixtures::FakeFlashListener listener(unused, "l", 0, {0, 0, 640, 480});
    coordinator->PlayMovie("dumped", &listener, "", 4, {0, 0, 640, 480}, false);
    // The first update switches lists, the next starts the view; then 8 video frames: 4 movie frames.
    for (int i = 0; i < 2 + 8; ++i)
    {
        module.Update(3);
        module.SwapUpdate(2);
    }
    const nlohmann::json flash = nlohmann::json::parse(System::BuildStateDump())["flash"];
    coordinator.reset();
    Scaleform::Coordinator::SetCoord(nullptr);

    ASSERT_EQ(flash["views"].size(), 1u);
    const nlohmann::json& view = flash["views"][0];
    EXPECT_EQ(view["frame"], 0) << "a root of one frame";
    EXPECT_EQ(view["displayList"], nlohmann::json::parse(R"([
        {"level": 0, "depth": 5, "character": 2, "name": "spin", "visible": true},
        {"level": 1, "depth": 1, "character": 1, "name": "", "visible": true}])"));
    EXPECT_EQ(view["renderStats"], nlohmann::json::parse(R"({"triangles": 0, "lines": 0, "primitives": 0, "masks": 0})"))
        << "nothing drawn yet";
}

} // namespace
