/*
 * Turns the sound mask records of a scene into one shared geometry that occludes sounds. The
 * static registration lets the entity system make a zSoundMask from its asset, and Create only
 * ties the two together. zSoundMask_SceneSetup later walks the masks twice, first to count
 * polygons and then to add them, and keeps the result in the static FmodGeometry.
 * zSoundMask_SceneExit must run before the next set-up, which does nothing while a geometry is
 * still held.
 */
#include "Game/Sound/zSoundMask.h"

#include "Core/x/xGlobals.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zScene.h"
#include "Game/Sound/zSoundModule.h"
#include "Platform/Audio/Audio.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Interface.h"

Audio::Geometry* zSoundMask::FmodGeometry = nullptr;

namespace {

Util::RTTID_CreateRegistration s_maskCreate("SoundMask", &xBaseCreateEntry<Sext::zSoundMaskAsset, &zSoundMask::Create>);

} // namespace

World::Entity* zSoundMask::Create(World::EntityHandleBase* handle, Sext::zSoundMaskAsset* asset)
{
    auto* mask = xBaseNew<zSoundMask>(handle);
    if (!mask)
        return nullptr;
    xBaseInit(mask, &asset->base);
    mask->asset = asset;
    return mask;
}

void zSoundMask_SceneSetup(zScene* scene)
{
    Audio::System* system = zGetSoundSystem();
    if (!scene || !system || zSoundMask::FmodGeometry)
        return;
    // The geometry is sized when it is made, so the polygons are counted first. Those left out
    // below are counted too, which makes the number an upper bound.
    int masks = 0, polygons = 0;
    scene->ForEach<zSoundMask>(zSoundMask::kType, [&](zSoundMask* mask) {
        ++masks;
        polygons += mask->asset ? static_cast<int>(mask->asset->polygons.size()) : 0;
    });
    if (masks == 0)
        return;
    if (system->createGeometry(polygons + 1, zSoundMask::kVerticesPerPolygon, &zSoundMask::FmodGeometry) !=
        Audio::OK)
    {
        zSoundMask::FmodGeometry = nullptr;
        return;
    }
    scene->ForEach<zSoundMask>(zSoundMask::kType, [](zSoundMask* mask) {
        if (!mask->asset)
            return;
        for (const Sext::zSoundMaskAsset::PolygonMask& polygon : mask->asset->polygons)
        {
            if (polygon.vertices.size() < static_cast<uint32_t>(zSoundMask::kVerticesPerPolygon))
            {
                OSReportOncePerCause("SoundMask 0x%016llX: a polygon has %u vertices, fewer than %d; it is left out\n",
                                     static_cast<unsigned long long>(mask->id), polygon.vertices.size(),
                                     zSoundMask::kVerticesPerPolygon);
                continue;
            }
            Audio::Vector quad[zSoundMask::kVerticesPerPolygon];
            for (int k = 0; k < zSoundMask::kVerticesPerPolygon; ++k)
                quad[k] = {polygon.vertices[k].x.get(), polygon.vertices[k].y.get(), polygon.vertices[k].z.get()};
            zSoundMask::FmodGeometry->addPolygon(polygon.directOcclusion.get(), polygon.reverbOcclusion.get(), true,
                                                 zSoundMask::kVerticesPerPolygon, quad, nullptr);
        }
    });
    zSoundMask::FmodGeometry->setActive(true);
}

void zSoundMask_SceneExit()
{
    // With the sound system already gone its objects are not touched; the pointer is dropped
    // either way, so the next scene can build anew.
    if (zSoundMask::FmodGeometry && zGetSoundSystem())
        zSoundMask::FmodGeometry->release();
    zSoundMask::FmodGeometry = nullptr;
}
