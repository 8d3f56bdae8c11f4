// The renderer's Flash facade: each of its operations reaches the installed
// coordinator's render-side step with its arguments; without one the stand-in
// takes them.
#include "Engine/Graphics/ScaleformInternalEntity.h"

#include "Engine/Scaleform/Coordinator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records every step as text: "step name view".
class RecordingCoordinator final : public Scaleform::Coordinator
{
public:
    void InstantiateMovie(const char* name) override { Log("InstantiateMovie", name, nullptr); }
    void UnloadMovie(const char* name) override { Log("UnloadMovie", name, nullptr); }
    void GraphicsPlayMovie(Scaleform::ViewNode* view, const char* name) override
    {
        Log("GraphicsPlayMovie", name, view);
    }
    void GraphicsStopMovie(Scaleform::ViewNode* view) override { Log("GraphicsStopMovie", "", view); }
    void GraphicsStopAllMovies() override { Log("GraphicsStopAllMovies", "", nullptr); }

    std::vector<std::string> steps;

private:
    void Log(const char* step, const char* name, const Scaleform::ViewNode* view)
    {
        steps.push_back(std::string(step) + " " + name + " " + (view ? "view" : "-"));
    }
};

TEST(ScaleformInternalEntity, EachOperationForwardsToTheCoordinatorsRenderSideStep)
{
    RecordingCoordinator coordinator;
    Scaleform::Coordinator::SetCoord(&coordinator);
    Graphics::ScaleformInternalEntity facade;
    EXPECT_EQ(facade.GetNodeType(), Graphics::Node::T_Scaleform);
    auto* view = reinterpret_cast<Scaleform::ViewNode*>(&coordinator); // only passed on

    const struct
    {
        std::function<void()> call;
        const char* step;
    } cases[] = {
        {[&] { facade.LoadMovie("hud"); }, "InstantiateMovie hud -"},
        {[&] { facade.UnloadMovie("pause"); }, "UnloadMovie pause -"},
        {[&] { facade.PlayMovie(view, "hud"); }, "GraphicsPlayMovie hud view"},
        {[&] { facade.StopMovie(view); }, "GraphicsStopMovie  view"},
        {[&] { facade.StopAllMovies(); }, "GraphicsStopAllMovies  -"},
    };
    for (const auto& c : cases)
    {
        coordinator.steps.clear();
        c.call();
        EXPECT_EQ(coordinator.steps, std::vector<std::string>{c.step});
    }

    // Without a coordinator the stand-in takes the steps; the recorder hears none.
    Scaleform::Coordinator::SetCoord(nullptr);
    ASSERT_NE(Scaleform::Coordinator::GetCoord(), nullptr);
    EXPECT_NE(Scaleform::Coordinator::GetCoord(), &coordinator);
    coordinator.steps.clear();
    for (const auto& c : cases)
        c.call();
    EXPECT_TRUE(coordinator.steps.empty());
}

} // namespace
