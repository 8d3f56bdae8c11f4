// The lighting services' data that the render assets make: the light-sector
// slots of static models, the manager's list of them with the per-viewport
// matching of dynamic lights to authored slots, and the simple-shadow cache of
// a model instance.
#include "Engine/Entities/EntityRef.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Math/MathUtil.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace Graphics {

LightSectorManager g_lightSectorManager;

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

void LightSectorManager::ClearAllIndices()
{
    for (int i = 0; i < dataCount; ++i)
        dataList[i]->ClearIndices();
    filledCount = 0;
}

namespace {

// An authored slot takes a light at its position with its reach, to the
// precision the exporter wrote them in.
constexpr float kSectorMatchEps = 1e-5f;

bool SectorSlotMatches(const Math::Vector4& bound, const LightPointSpot& light)
{
    return Math::feq(bound.x(), light.posInvRadius.x(), kSectorMatchEps) &&
           Math::feq(bound.y(), light.posInvRadius.y(), kSectorMatchEps) &&
           Math::feq(bound.z(), light.posInvRadius.z(), kSectorMatchEps) &&
           Math::feq(bound.w(), light.boundData.x(), kSectorMatchEps);
}

} // namespace

// Each sector gives the light its first matching slot; `first` is where the
// slots of the kind start in the sector's index list, `stride` how many bound
// vectors each slot has.
bool LightSectorManager::SectorLight(const LightPointSpot& light, uint8_t sceneIdx, bool spot)
{
    bool taken = false;
    for (int i = 0; i < dataCount; ++i)
    {
        LightSectorData& sector = *dataList[i];
        const int count = spot ? sector.spotCount : sector.pointCount;
        const int first = spot ? sector.pointCount : 0;
        for (int j = 0; j < count; ++j)
        {
            const Math::Vector4& bound = spot ? sector.spotBound[2 * j] : sector.pointBound[j];
            if (!SectorSlotMatches(bound, light))
                continue;
            if (sector.sceneIndex[first + j] == 0xFF)
                ++filledCount;
            sector.sceneIndex[first + j] = sceneIdx;
            taken = true;
            break;
        }
    }
    return taken;
}

bool LightSectorManager::SectorLightPoint(const LightPointSpot* light, uint8_t sceneIdx)
{
    return SectorLight(*light, sceneIdx, false);
}

bool LightSectorManager::SectorLightSpot(const LightPointSpot* light, uint8_t sceneIdx)
{
    return SectorLight(*light, sceneIdx, true);
}

} // namespace Graphics
