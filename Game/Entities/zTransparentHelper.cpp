// The camera transparency of platforms, simple objects and hammers.
#include "Game/Entities/zTransparentHelper.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <iterator>

// Fades objects that block the view of the player by scaling the alpha of their whole model. The
// camera's ray reports its hits to the collector, which finds each body's helper through
// zTransparentHelperAt and marks it; the helper's next Update spends that mark. An object
// therefore stays faded only while the ray keeps marking it between updates. A kind has to install
// its accessor before its objects can be found. The alpha reaches the model through this
// replaceable pointer.
void (*zTransparentHelper::setColorMulAlpha)(World::xOGModel*, float) = [](World::xOGModel* model, float alpha) {
    model->SetColorMulAlpha(alpha);
};

namespace {

constexpr float kTransparentMinAlpha = 0.1f;
// The ray ends this far above the player's model position.
constexpr float kTransparentTargetRaise = 0.5f;
constexpr unsigned int kTransparentRayLayerMask = 16;

// Runs parallel to kTransparentKinds, entry for entry. An entry stays null until its kind installs
// an accessor.
zTransparentHelperOf s_helperOf[std::size(kTransparentKinds)] = {};

// Gives the position in kTransparentKinds, so type 90 gives 1, and -1 for a type that is not
// listed.
int zTransparentKindIndex(uint32_t type)
{
    const auto* at = std::find(std::begin(kTransparentKinds), std::end(kTransparentKinds), type);
    return at == std::end(kTransparentKinds) ? -1 : static_cast<int>(at - std::begin(kTransparentKinds));
}

void zTransparentApply(const zTransparentHelper& helper, World::xOGEntity* entity)
{
    if (entity && entity->ogModel.IsSet() && zTransparentHelper::setColorMulAlpha)
        zTransparentHelper::setColorMulAlpha(entity->ogModel.data, helper.CurrentMulAlpha);
}

} // namespace

// The owner value is only compared with the addresses of live objects and never dereferenced,
// because it may not be a pointer at all. The price is a walk over the scene's objects of the
// installed kinds for each lookup.
zTransparentHelper* zTransparentHelperAt(uintptr_t owner)
{
    zScene* scene = globals.sceneCur;
    if (!scene || !owner)
        return nullptr;
    for (size_t i = 0; i < std::size(kTransparentKinds); ++i)
    {
        if (!s_helperOf[i])
            continue;
        zTransparentHelper* found = nullptr;
        // The walk is not stopped at a match, so the test of `found` spares the remaining objects
        // the comparison.
        scene->ForEach(kTransparentKinds[i], [&](xBase* object) {
            if (!found && reinterpret_cast<uintptr_t>(object) == owner)
                found = s_helperOf[i](object);
        });
        if (found)
            return found;
    }
    return nullptr;
}

void zTransparentHelper::Reset(World::xOGEntity* entity, bool goTransparent)
{
    isGoTransparent = goTransparent;
    collidingWithCamera = false;
    CurrentMulAlpha = 1.0f;
    // Applied even if the alpha was already 1, so a model left faded by earlier use becomes opaque
    // again.
    zTransparentApply(*this, entity);
}

void zTransparentHelper::Update(float dt, World::xOGEntity* entity)
{
    if (collidingWithCamera)
    {
        // With dt = 0.25 a marked object goes from 1 to 0.75, 0.5, 0.25 and then 0.1, where the
        // limit holds it. From there the model is not written again until the alpha rises.
        if (CurrentMulAlpha > kTransparentMinAlpha)
        {
            CurrentMulAlpha = std::max(CurrentMulAlpha - dt, kTransparentMinAlpha);
            zTransparentApply(*this, entity);
        }
        // Cleared even at the lowest alpha; a mark left standing would keep the object faded after
        // the ray had stopped hitting it.
        collidingWithCamera = false;
    }
    else if (CurrentMulAlpha < 1.0f)
    {
        CurrentMulAlpha = std::min(CurrentMulAlpha + dt, 1.0f);
        zTransparentApply(*this, entity);
    }
}

bool zTransparentInstallKind(uint32_t type, zTransparentHelperOf helperOf)
{
    const int index = zTransparentKindIndex(type);
    if (index < 0)
    {
        OSReport("zTransparentInstallKind: objects of type %u carry no transparency helper; refused\n", type);
        return false;
    }
    s_helperOf[index] = helperOf;
    return true;
}

void zTransparentCheckingHitCollector::addRayHit(const hkpWorldRayCastOutput& hit)
{
    // A hit without a root collidable or an owner gives no helper and is passed over.
    const hkpWorldObject* body = hit.m_rootCollidable ? hit.m_rootCollidable->getOwner() : nullptr;
    zTransparentHelper* helper = body ? zTransparentHelperAt(body->getUserData()) : nullptr;
    if (helper && helper->isGoTransparent)
        helper->collidingWithCamera = true;
}

void zTransparentCameraRay(zScene*, float)
{
    xVec3 target;
    if (!zPlayers().ModelPosition(0, target))
        return;
    const xVec3& camera = zViewportGetCamera(0).camGroup.mat.pos;
    zTransparentCheckingHitCollector collector;
    // Only the height is raised: a player at y = 1 is aimed at y = 1.5.
    xHavok_TestRayInSimWorld(hkVector4(camera.x, camera.y, camera.z),
                             hkVector4(target.x, target.y + kTransparentTargetRaise, target.z), collector,
                             kTransparentRayLayerMask, nullptr);
}
