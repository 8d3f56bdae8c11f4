// The lighting services' data that the render assets make: the light-sector
// slots of static models and the manager's list of them, and the simple-shadow
// cache of a model instance. What the services do with them each frame comes
// with the services themselves.
#include "Engine/Entities/EntityRef.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace Graphics {

// --- Light sectors ---------------------------------------------------------------------

void LightSectorData::ClearIndices()
{
    std::memset(sceneIndex, 0xFF, size_t(pointCount) + spotCount);
}

void LightSectorData::RenderAttach()
{
    g_lightSectorManager.AddData(this);
}

void LightSectorData::RenderDetach()
{
    g_lightSectorManager.RemoveData(this);
}

void LightSectorManager::AddData(LightSectorData* data)
{
    if (dataCount == kMaxData)
    {
        OSReport("Graphics: %d light sectors are attached; one more is left out\n", kMaxData);
        return;
    }
    dataList[dataCount++] = data;
}

void LightSectorManager::RemoveData(LightSectorData* data)
{
    for (int i = 0; i < dataCount; ++i)
    {
        if (dataList[i] == data)
        {
            dataList[i] = dataList[--dataCount];
            dataList[dataCount] = nullptr;
            return;
        }
    }
}

// --- Simple shadows ---------------------------------------------------------------------

ShadowSimpleCache* const ShadowSimpleCache::kNotListed = reinterpret_cast<ShadowSimpleCache*>(~uintptr_t(0));

void SimpleShadow_CacheInit(ShadowSimpleCache* cache, World::ModelInstanceArticle* article, uint64_t textureUid,
                            const ShadowSimpleParams* params)
{
    std::memset(static_cast<void*>(cache), 0, sizeof *cache);
    cache->shadowLerp = 1.0f;
    cache->shadowHeight = 1.0e38f;
    cache->flags = params->rotate ? 3 : 1;
    cache->length = 0.5f * params->textureLength;
    cache->width = 0.5f * params->textureWidth;
    cache->offsetX = params->textureOffsetX;
    cache->offsetZ = params->textureOffsetZ;
    cache->shadowColor = params->shadowColor;
    cache->textureHandle =
        World::ActivateUid(textureUid, World::RTTID_TEXTURE, nullptr, "the simple shadow's texture");
    cache->castOnPtr = &article->simpleShadowCastOn;
    cache->frameListNext = ShadowSimpleCache::kNotListed;
    cache->firstRenderable = nullptr;
}

} // namespace Graphics
