// The camera pools and their registry.
#include "Game/Cameras/zCamPool.h"

namespace {

// Lends out reusable cameras in turn from fixed arrays. Pools enter themselves in this table when
// constructed, which lets StopAllPools reach them without knowing their names. The table is
// initialised at compile time, so it is ready before any pool constructor runs. Cameras are added
// first, then handed out and stopped repeatedly, and finally released when the scene ends.
constinit zCamPoolBase* gCamPools[zCamPoolBase::kMaxPools] = {};

} // namespace

namespace zCamPools {

zCamPoolBase sCamCurveRailPool;
zCamPoolBase sCamCurvePOIPool;
zCamPoolBase POICamPool;
zCamPoolBase FixedCamPool;
zCamPoolBase DrivableCamPool;
zCamPoolBase mg2pCamPool;

} // namespace zCamPools

// Takes the first free slot, including one left by a destroyed pool. When the table is full the
// pool still lends cameras, but StopAllPools does not reach it.
zCamPoolBase::zCamPoolBase()
{
    for (zCamPoolBase*& entry : gCamPools)
    {
        if (!entry)
        {
            entry = this;
            return;
        }
    }
}

zCamPoolBase::~zCamPoolBase()
{
    for (zCamPoolBase*& entry : gCamPools)
    {
        if (entry == this)
            entry = nullptr;
    }
}

bool zCamPoolBase::AddCamera(xCam* cam, const char*)
{
    // A refused camera is neither created nor stored, and it stays with the caller.
    if (!cam || mNumCameras >= kMaxCameras)
        return false;
    cam->create();
    mCameras[mNumCameras++] = cam;
    return true;
}

xCam* zCamPoolBase::GetCamera(uint64_t owner)
{
    for (int i = 0; i < mNumCameras; ++i)
    {
        // The owner is written before a camera starts, so the started flag is needed to limit the
        // match to running cameras.
        if (mCameras[i]->owner == owner && (mCameras[i]->flags & XCAM_STARTED))
            return mCameras[i];
    }
    return nullptr;
}

xCam* zCamPoolBase::GetNextCamera()
{
    if (mNumCameras <= 0)
        return nullptr;
    for (int tried = 0; tried < mNumCameras; ++tried)
    {
        xCam* cam = mCameras[mNextCamera];
        // The cursor advances before the camera is tested, so the next search begins after the one
        // handed out. With three cameras, cursor 2 and camera 2 busy, it wraps to 0, returns
        // camera 0 if idle and stands at 1.
        if (++mNextCamera >= mNumCameras)
            mNextCamera = 0;
        if (!(cam->flags & XCAM_STARTED))
            return cam;
    }
    // All busy: the oldest use of the pool is cut off.
    StopAll();
    mCameras[0]->stop();
    // Camera 0 is being handed out, so the next search starts at 1, or at 0 again when the pool
    // has just one.
    mNextCamera = mNumCameras > 1 ? 1 : 0;
    return mCameras[0];
}

void zCamPoolBase::StopAll()
{
    for (int i = 0; i < mNumCameras; ++i)
    {
        if (mCameras[i]->flags & XCAM_STARTED)
            mCameras[i]->stop();
    }
}

void zCamPoolBase::SceneExit()
{
    for (int i = 0; i < mNumCameras; ++i)
        mCameras[i]->release();
    for (xCam*& cam : mCameras)
        cam = nullptr;
    // A count of 0 is also what tells the placed objects' creation code to fill the pool again.
    mNumCameras = 0;
    mNextCamera = 0;
}

void zCamPoolBase::StopAllPools()
{
    for (zCamPoolBase* pool : gCamPools)
    {
        if (pool)
            pool->StopAll();
    }
}

zCamPoolBase* const* zCamPoolBase::Registry()
{
    return gCamPools;
}

// Only the cameras go; the pool objects stay registered and can be filled again.
void zCamPoolsSceneExit()
{
    // The mini-game pool is emptied with the others: its cameras live in the
    // scene's memory, which goes with the scene.
    for (zCamPoolBase* pool : {&zCamPools::sCamCurveRailPool, &zCamPools::sCamCurvePOIPool, &zCamPools::POICamPool,
                               &zCamPools::FixedCamPool, &zCamPools::DrivableCamPool, &zCamPools::mg2pCamPool})
        pool->SceneExit();
}
