// The renderer installed for the player (see GRenderer.h).
#include "Platform/SWF/GRenderer.h"

#include <atomic>

namespace SWF {
namespace {

std::atomic<GRenderer*> s_renderer{nullptr};

} // namespace

GRenderer* GetRenderer()
{
    return s_renderer.load(std::memory_order_acquire);
}

void SetRenderer(GRenderer* renderer)
{
    s_renderer.store(renderer, std::memory_order_release);
}

} // namespace SWF
