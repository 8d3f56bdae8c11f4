// Stand-ins for the lighting, shadow and screen-effect services until they are
// built: no light sectors (every light is dynamic), no projected shadows or
// effect lights, no screen effects, no dynamic environment map, no default
// light-kit look-up texture. Each does nothing on the screen; render start-up
// says so once.
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <iterator>

namespace Graphics {

LightSectorManager g_lightSectorManager;
ProjectShadowView* ProjectShadowView::g_current = nullptr;
ProjectFXLight* ProjectFXLight::g_current = nullptr;

void LightSectorManager::ClearAllIndices() {}

bool LightSectorManager::SectorLightPoint(const LightPointSpot*, uint8_t)
{
    return false;
}

bool LightSectorManager::SectorLightSpot(const LightPointSpot*, uint8_t)
{
    return false;
}

void ProjectShadowView::DrawReceivers(Viewport*) {}
void ProjectFXLight::DrawReceivers(Viewport*) {}
void RenderSceneCollider::Collide() {}

void RenderSceneCollider::AddViewport(Viewport* viewport)
{
    Viewport** end = viewportList + viewportCount;
    if (std::find(viewportList, end, viewport) != end)
        return;
    if (viewportCount == std::size(viewportList))
    {
        OSReport("Graphics: the scene collider holds %u viewports; one more is not added\n", viewportCount);
        return;
    }
    viewportList[viewportCount++] = viewport;
}
void PostProcess::AddViewport(Viewport*, float, float, float, float) {}
void WiiDynamicEnvMap::Init(unsigned short) {}
void WiiDynamicEnvMap::Update(Viewport*) {}
void LightKitData::Startup() {}
void LightKitData::RenderStartup() {}
void LightKitData::RenderShutdown() {}

bool ScreenRenderTargetWii::RenderPostEffects()
{
    return false;
}

void ReportLightingStandIns()
{
    OSReport("Graphics: not built yet, drawn without: the generic shaders' pipe set-up, light sectors, projected "
             "shadows and effect lights, screen effects, the dynamic environment map, light-kit look-up textures, the "
             "Flash display\n");
}

} // namespace Graphics
