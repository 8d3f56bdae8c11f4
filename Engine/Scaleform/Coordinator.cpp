// The installed Flash coordinator, and the stand-in used until the Flash player
// is built.
#include "Engine/Scaleform/Coordinator.h"

namespace Scaleform {

namespace {

class NoCoordinator final : public Coordinator
{
public:
    void InstantiateMovie(const char*) override {}
    void UnloadMovie(const char*) override {}
    void GraphicsPlayMovie(ViewNode*, const char*) override {}
    void GraphicsStopMovie(ViewNode*) override {}
    void GraphicsStopAllMovies() override {}
};

NoCoordinator s_noCoordinator;
Coordinator* s_coordinator = &s_noCoordinator;

} // namespace

Coordinator* Coordinator::GetCoord()
{
    return s_coordinator;
}

void Coordinator::SetCoord(Coordinator* coordinator)
{
    s_coordinator = coordinator ? coordinator : &s_noCoordinator;
}

} // namespace Scaleform
