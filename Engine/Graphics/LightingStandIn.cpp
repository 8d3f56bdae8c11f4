// Stand-ins for the lighting, shadow and screen-effect services until they are
// built: no projected shadows, no screen effects. Each does nothing on the
// screen; render start-up says so once.
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/System/StandInReport.h"
#include "Platform/OS/OS.h"

namespace Graphics {

// Projected shadows: no caster gets an atlas tile, so no cache is refreshed.
void ProjectShadowView::CacheCollide(RenderableSceneRef&, unsigned) {}

void PostProcess::AddViewport(Viewport*, float, float, float, float) {}
void PostProcess::Init(int, int, World::GlobalFXEntity*) {}

bool ScreenRenderTargetWii::RenderPostEffects()
{
    return false;
}

void ReportLightingStandIns()
{
    System::ReportStandIn("lighting, screen effects",
                          "Graphics: not built yet, drawn without: projected shadows, screen effects, "
                          "the Flash display\n");
}

} // namespace Graphics
