// Stand-ins for the shadow services until they are built: no projected
// shadows. They do nothing on the screen; render start-up says so once.
#include "Engine/Graphics/LightingServices.h"
#include "Engine/System/StandInReport.h"
#include "Platform/OS/OS.h"

namespace Graphics {

// Projected shadows: no caster gets an atlas tile, so no cache is refreshed.
void ProjectShadowView::CacheCollide(RenderableSceneRef&, unsigned) {}

void ReportLightingStandIns()
{
    System::ReportStandIn("lighting",
                          "Graphics: not built yet, drawn without: projected shadows, the Flash display\n");
}

} // namespace Graphics
