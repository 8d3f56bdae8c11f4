// Pools of runtime cameras for placed camera objects: each kind of placed
// camera draws a camera from the pool of its kind when it is activated and
// gives it back by stopping it. A pool holds up to six cameras, hands them out
// round-robin and takes back the oldest when all are busy (started). Every
// pool registers itself so that all can be stopped together.
#pragma once

#include "Game/Cameras/xCam.h"

#include "Core/x/xMemMgr.h"

#include <new>

class zCamPoolBase
{
public:
    static constexpr int kMaxCameras = 6;
    static constexpr int kMaxPools = 8;

    // Registered in the first free entry of the registry (a ninth pool is not).
    zCamPoolBase();
    ~zCamPoolBase();
    zCamPoolBase(const zCamPoolBase&) = delete;
    zCamPoolBase& operator=(const zCamPoolBase&) = delete;

    // Creates `cam` and keeps it; false, the camera not kept, when the pool
    // holds six already or there is no camera. The name is not used.
    bool AddCamera(xCam* cam, const char* name);
    // The started camera that belongs to `owner`; null when none.
    xCam* GetCamera(uint64_t owner);
    // The next camera that is not started, round-robin; when all are started,
    // every one is stopped and the first is handed out again. Null when the
    // pool holds none.
    xCam* GetNextCamera();
    // Stops every started camera.
    void StopAll();
    // Releases every camera and forgets them (their memory goes with the
    // scene's).
    void SceneExit();

    // StopAll of every registered pool.
    static void StopAllPools();
    // The registered pools (null entries are free).
    static zCamPoolBase* const* Registry();

    xCam* mCameras[kMaxCameras] = {};
    int32_t mNumCameras = 0;
    int32_t mNextCamera = 0;
};

// A new camera of type T in the scene's memory, kept by `pool` unless it is
// full. The pool never destroys its cameras: T keeps no resources of its own.
template <class T>
bool zCamPoolAddCamera(zCamPoolBase& pool, const char* name)
{
    if (pool.mNumCameras >= zCamPoolBase::kMaxCameras)
        return false;
    void* block = xMemAlloc(Memory::GlobalHeap, sizeof(T), 16, eMemMgrTag_Camera);
    return block && pool.AddCamera(new (block) T(), name);
}

// A pool of cameras of type T.
template <class T>
class zCamPool : public zCamPoolBase
{
public:
    bool AddCamera(const char* name) { return zCamPoolAddCamera<T>(*this, name); }
};

// The pools of the placed cameras: curve rail, curve point of interest, point of
// interest, fixed, drivable and mini-game two-player cameras. The placed
// cameras add their cameras to them as they are created.
namespace zCamPools {

extern zCamPoolBase sCamCurveRailPool;
extern zCamPoolBase sCamCurvePOIPool;
extern zCamPoolBase POICamPool;
extern zCamPoolBase FixedCamPool;
extern zCamPoolBase DrivableCamPool;
extern zCamPoolBase mg2pCamPool;

} // namespace zCamPools

// SceneExit of every placed cameras' pool, in the order curve rail, curve point
// of interest, point of interest, fixed, drivable, mini-game two-player.
void zCamPoolsSceneExit();
