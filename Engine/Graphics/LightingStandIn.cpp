// Stand-ins for the lighting, shadow and screen-effect services until they are
// built: no projected shadows or blob shadows, no screen effects; the scene
// collider walks the scene for the effect lights alone. Render start-up says
// so once.
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/System/StandInReport.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <iterator>

namespace Graphics {

ProjectShadowView* ProjectShadowView::g_current = nullptr;

void ProjectShadowView::DrawReceivers(Viewport*) {}
// Until the collider's own pass is built: the effect lights' part of it alone,
// every renderable of the scene offered to them once.
void RenderSceneCollider::Collide()
{
    if (!pfxLight || !pfxLight->parentScene)
        return;
    unsigned mask = 0;
    for (uint32_t i = 0; i < viewportCount; ++i)
    {
        if (viewportList[i]->rendering)
            mask |= viewportList[i]->visibleMask;
    }
    pfxLight->PreProcess();
    if (pfxLight->cacheCount == 0)
        return;
    Scene& scene = *pfxLight->parentScene;
    for (int list = 0; list < Scene::kListCount; ++list)
    {
        for (int i = 0; i < scene.rendCounts[list]; ++i)
            pfxLight->CacheCollide(scene.rendLists[list][i], mask);
    }
}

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
void PostProcess::Init(int, int, World::GlobalFXEntity*) {}
bool ScreenRenderTargetWii::RenderPostEffects()
{
    return false;
}

void ReportLightingStandIns()
{
    System::ReportStandIn("lighting, screen effects",
                          "Graphics: not built yet, drawn without: projected and blob shadows, the scene collider's "
                          "shadow clients, screen effects, the Flash display\n");
}

} // namespace Graphics
