// Stand-ins for the lighting, shadow and screen-effect services until they are
// built: no projected shadows, blob shadows or effect lights, no screen
// effects, dynamic environment maps registered but not drawn. Each does
// nothing on the screen; render start-up says so once.
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/System/StandInReport.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <iterator>

namespace Graphics {

ProjectFXLight* ProjectFXLight::g_current = nullptr;

// Projected shadows: no caster gets an atlas tile, so no cache is refreshed.
void ProjectShadowView::CacheCollide(RenderableSceneRef&, unsigned) {}

// Projected effect lights: none is projected.
void ProjectFXLight::PreProcess()
{
    cacheCount = 0;
}
void ProjectFXLight::CacheCollide(RenderableSceneRef&, unsigned) {}
void ProjectFXLight::DrawReceivers(Viewport*) {}

void PostProcess::AddViewport(Viewport*, float, float, float, float) {}
void PostProcess::Init(int, int, World::GlobalFXEntity*) {}
Texture* WiiDynamicEnvMap::texList[WiiDynamicEnvMap::kSlots] = {};

void WiiDynamicEnvMap::Init(unsigned short) {}
void WiiDynamicEnvMap::Update(Viewport*) {}

void WiiDynamicEnvMap::Register(Texture* texture)
{
    for (Texture*& slot : texList)
    {
        if (!slot)
        {
            slot = texture;
            return;
        }
    }
}

void WiiDynamicEnvMap::Unregister(Texture* texture)
{
    for (Texture*& slot : texList)
    {
        if (slot == texture)
            slot = nullptr;
    }
}

bool ScreenRenderTargetWii::RenderPostEffects()
{
    return false;
}

void ReportLightingStandIns()
{
    System::ReportStandIn("lighting, screen effects",
                          "Graphics: not built yet, drawn without: projected shadows and effect lights, "
                          "screen effects, the dynamic environment maps' pictures, the Flash display\n");
}

} // namespace Graphics
