// The camera group: creation with its iCamera and blend cameras, the switch to
// a camera (a cut or a blend), the frame step, the camera shake and the camera's
// phantom in the physics world.
#include "Game/Cameras/xCamGroup.h"

#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Cameras/iCamera.h"
#include "Game/Cameras/xCamTransition.h"
#include "Game/Frame/zGlobals.h"
#include "Platform/Physics/hkpPhantom.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <new>

namespace {

iCamera* NewICamera()
{
    void* block = Memory::AllocGlobalHeap(sizeof(iCamera), Memory::GlobalHeap, 16, eMemMgrTag_Camera, false);
    return block ? new (block) iCamera() : nullptr;
}

void DeleteICamera(iCamera* camera)
{
    if (!camera)
        return;
    camera->~iCamera();
    Memory::FreeGlobalHeap(camera, Memory::GlobalHeap);
}

// The camera phantom's box: 0.1 on each side around the position.
hkAabb PhantomBox(const xVec3& p)
{
    return {hkVector4(p.x - 0.05f, p.y - 0.05f, p.z - 0.05f), hkVector4(p.x + 0.05f, p.y + 0.05f, p.z + 0.05f)};
}

// A random fraction in [0, 1).
float RandomFraction()
{
    return static_cast<float>(static_cast<double>(xrand_GenRandInt32()) * 0x1p-32);
}

void ReleasePhantom(hkpAabbPhantom*& phantom)
{
    if (!phantom)
        return;
    xHavok_RemoveFromSimWorld(phantom);
    phantom->removeReference();
    phantom = nullptr;
}

} // namespace

// --- Creation and reset ---------------------------------------------------------------

void xCamGroup::create(xCamGroup* share)
{
    if (share)
    {
        if (!isExternalICam)
            DeleteICamera(iCam);
        isExternalICam = true;
        iCam = share->iCam;
        viewport = share->viewport;
        viewportIndex = share->viewportIndex;
        fov_default = iCam ? iCam->fov : globals.settings.CameraFOV;
    }
    else
    {
        if (!isExternalICam)
            DeleteICamera(iCam);
        isExternalICam = false;
        iCam = NewICamera();
        fov_default = globals.settings.CameraFOV;
        if (iCam)
        {
            iCam->SetViewport(viewport);
            iCam->SetFOV(fov_default);
        }
    }
    for (xCamBlend*& blend : blend_cam)
        blend = create_blend();
    isCreated = true;
}

void xCamGroup::destroy()
{
    if (primary)
        stop(*primary);
    primary = nullptr;
    for (xCamBlend*& blend : blend_cam)
    {
        // Their memory goes with the scene's.
        if (blend)
            blend->release();
        blend = nullptr;
    }
    if (!isExternalICam)
        DeleteICamera(iCam);
    iCam = nullptr;
    isExternalICam = false;
    ReleasePhantom(phantomCamera);
    isCreated = false;
}

void xCamGroup::Forget()
{
    primary = nullptr;
    std::fill(std::begin(blend_cam), std::end(blend_cam), nullptr);
    iCam = nullptr;
    isExternalICam = false;
    phantomCamera = nullptr;
    isCreated = false;
}

void xCamGroup::reset()
{
    if (primary)
        stop(*primary);
    primary = nullptr;
    fov = fov_default;
    child_flags = 0;
    child_flags_mask = -1;
    coll_mat = g_I3;
    mat = g_I3;
    coll_atXZ = g_I3.at;
}

xCamBlend* xCamGroup::create_blend()
{
    void* block = xMemAlloc(Memory::GlobalHeap, sizeof(xCamBlend), 16, eMemMgrTag_Camera);
    if (!block)
        return nullptr;
    auto* blend = new (block) xCamBlend();
    blend->timeBias.mIsBiDirectional = false;
    blend->create();
    blend->owner = kCamOwnerBlend;
    blend->cfg_common.priority = 255;
    return blend;
}

xCamBlend* xCamGroup::grab_blend_cam()
{
    for (xCamBlend* blend : blend_cam)
    {
        if (blend && !blend->group)
            return blend;
    }
    return nullptr;
}

// --- Switching ----------------------------------------------------------------------

void xCamGroup::stop(xCam& cam)
{
    if (cam.flags & XCAM_STARTED)
        cam.stop();
    cam.group = nullptr;
}

bool xCamGroup::transition_to(xCam& cam, const xCamTransitionParams* params, bool cut, bool force)
{
    if (!isCreated)
        return false;
    cam.viewportIndex = viewportIndex;
    cam.transitionID = params && params->mTransitionObject ? params->mTransitionObject->id : 0;
    if (!cut && primary && primary->owner == cam.owner)
    {
        // Refused: the primary runs on (a switch to the primary itself must
        // not stop it).
        if (&cam != primary)
            cam.stop();
        cam.transitionID = 0;
        return false;
    }
    if (cut || !params)
        set_primary(&cam, force);
    else
        set_primary(get_blend(params->mTransitionObject, cam), false);
    return true;
}

xCam* xCamGroup::get_blend(xCamTransition* transition, xCam& cam)
{
    const bool cut = !primary || (transition ? transition->IsCut() : cam.cfg_common.blend_time <= 0.0f);
    if (!cut && (cam.group_flags & XCAM_GROUP_BLENDING))
    {
        // Back towards the camera: each blend on the way that is not heading
        // for the link below it turns round.
        const xCam* link = &cam;
        for (xCamBlend* b = cam.blender; b; link = b, b = b->blender)
        {
            if (b->dst != link)
                b->reverse();
        }
        return primary;
    }
    xCamBlend* blend = cut ? nullptr : grab_blend_cam();
    if (!blend)
    {
        // A cut: nothing runs that the transition would hear the end of.
        if (transition)
            transition->mActive = false;
        return &cam;
    }
    blend->blender = nullptr;
    blend->attach(primary, &cam);
    cam.group = this;
    if (transition)
        blend->bias = xCamBias::GetBiasObject(transition, blend->timeBias);
    else
    {
        blend->timeBias.blendTime = cam.cfg_common.blend_time;
        blend->bias = &blend->timeBias;
    }
    blend->transition = transition;
    return blend;
}

void xCamGroup::set_primary(xCam* cam, bool force)
{
    if (!force && cam == primary)
        return;
    if (primary && !(primary->group_flags & XCAM_GROUP_BLENDING))
    {
        // The group keeps where the old camera was; a camera that is a blend's
        // source runs on inside the blend.
        stop(*primary);
        mat = primary->mat;
        coll_mat = primary->coll_mat;
        coll_atXZ = xCamHorizontalAt(coll_mat);
    }
    if (!cam)
        return;
    primary = cam;
    cam->group = this;
    cam->mat = mat;
    cam->coll_mat = coll_mat;
    cam->fov = fov_default;
    cam->start();
}

// --- The frame --------------------------------------------------------------------

void xCamGroup::update(xScene& scene, float dt)
{
    primary = xCam::do_transient_replacement(primary);
    if (primary)
    {
        primary->analog = analog;
        primary->pre_update(scene);
        primary->update(scene, dt);
        primary->post_update(scene);
        primary->FinalAdjust(dt);
        mat = primary->mat;
        primary->refresh_dof_effect();
        coll_mat = primary->coll_mat;
        coll_atXZ = xCamHorizontalAt(coll_mat);
        fov = primary->fov;
    }
    if (shake.isActive)
        shake.Update(dt, mat);
}

void xCamGroup::RefreshRawCamera(bool force)
{
    if (!iCam)
        return;
    if (force || fov != iCam->fov)
        iCam->SetFOV(fov);
    iCam->SetMatrix(shake.isActive ? shake.mat : mat);
}

void xCamGroup::CreatePhantom()
{
    ReleasePhantom(phantomCamera);
    auto* phantom = new hkpAabbPhantom(PhantomBox(mat.pos), 0);
    phantom->addProperty(kCameraPhantomProperty, hkpPropertyValue{1});
    // The world takes over one reference when it takes the phantom; the group
    // keeps its own, so that a world made anew at scene exit leaves it valid.
    phantom->addReference();
    xHavok_AddToSimWorld(phantom);
    if (!phantom->getWorld())
        phantom->removeReference();
    phantomCamera = phantom;
}

void xCamGroup::UpdatePhantom()
{
    if (phantomCamera)
        phantomCamera->setAabb(PhantomBox(mat.pos));
}

// --- Shake ------------------------------------------------------------------------

void xCamShake::Start(float time, float size, float cycle, float rotateSize, float range, const xVec3* epicentre,
                      const xVec3* playerPos, bool vertical)
{
    maxTime = time;
    magnitude = size;
    cycleMax = cycle;
    rotate_magnitude = rotateSize;
    radius = range;
    dir.x = vertical ? 0.0f : 1.0f;
    dir.y = vertical ? 1.0f : 0.0f;
    cycleTime = 0.0f;
    dampen = 0.0f;
    elapsedTime = 0.0f;
    dampenRate = time > 0.0f ? 1.0f / time : 0.0f;
    epicenterP = epicentre;
    if (epicentre)
        epicenter = *epicentre;
    player = playerPos;
    // A shake of no time (or less) is over before it starts: its fade would
    // grow instead of falling.
    isActive = time > 0.0f;
}

void xCamShake::Update(float dt, const xMat4x3& m)
{
    if (!isActive)
        return;
    elapsedTime += dt;
    if (maxTime > 0.0f && elapsedTime > maxTime)
    {
        isActive = false;
        return;
    }
    mat = m;
    cycleTime += dt;
    // Without a swing time there is no swing.
    if (!(cycleMax > 0.0f))
        return;
    if (cycleTime > cycleMax)
    {
        // Each whole swing passed turns the direction round; the time left lies
        // in (0, cycleMax]. Counted, not looped: a swing too short to subtract
        // from the time would loop for ever.
        float left = std::fmod(cycleTime, cycleMax);
        float turns = std::floor(cycleTime / cycleMax);
        if (left == 0.0f)
        {
            left = cycleMax;
            turns -= 1.0f;
        }
        cycleTime = left;
        if (std::fmod(turns, 2.0f) != 0.0f)
        {
            dir.x = -dir.x;
            dir.y = -dir.y;
        }
    }
    float fade = maxTime == FLT_MAX ? 1.0f : dampenRate * (maxTime - elapsedTime);
    if (radius > 0.0f && epicenterP)
    {
        const xVec3& from = player ? *player : m.pos;
        const float d = xVec3::Distance(epicenter, from);
        if (d > radius)
            fade = 0.0f;
        else
        {
            const float near = 1.0f - d / radius;
            fade *= near * near;
        }
    }
    const float phase = cycleTime / cycleMax;
    const float s = std::sin(PI * phase);
    const float jitterRight = 0.1f * (RandomFraction() - 0.5f);
    const float jitterUp = 0.1f * (RandomFraction() - 0.5f);
    const float right = cycleTime * fade * dir.x * (magnitude + jitterRight) / cycleMax * s;
    const float up = cycleTime * fade * dir.y * (magnitude + jitterUp) / cycleMax * s;
    xMat4x3MoveLocalRight(&mat, right);
    xMat4x3MoveLocalUp(&mat, up);
    xVec3 euler;
    xMat3x3GetEuler(&mat, &euler);
    euler.z += rotate_magnitude * fade * 0.1f * 0.63661975f * (phase - 0.5f);
    xMat3x3Euler(&mat, euler.x, euler.y, euler.z);
}
