// The viewports' camera managers forward to the installed camera services; the
// services installed until the camera subsystem exists do nothing.
#include "Game/Services/zCam.h"

namespace {

// Passes each camera request on to the one services object that s_zCamServices points at, so a
// single object answers for every viewport. The zCam methods hand over themselves, and that
// reference is how the services tell the managers apart; the two camera group functions give a
// viewport index instead, and StopAllPools gives neither. The pointer is never null, which is why
// no call tests it.
class zCamNoServices final : public zCamServices
{
public:
    void SceneEnter(zCam&, zScene&) override {}
    void SceneExit(zCam&) override {}
    void SceneSetup(zCam&) override {}
    void Reset(zCam&, bool) override {}
    void Update(zCam&, float) override {}
    void AddPlayerTarget(zCam&, int) override {}
    void RemovePlayerTarget(zCam&, int) override {}
    void SetStartOrientation(zCam&, uint64_t) override {}
    void AttachConsoleCamera(zCam&) override {}
    void StopAllPools() override {}
    void SetDepthOfField(zCam&, const zCamDepthOfField&) override {}
    void SetPrimaryFlags(zCam&, int, bool) override {}
};

zCamNoServices s_zCamNoServices;
zCamServices* s_zCamServices = &s_zCamNoServices;

} // namespace

void zCamSetServices(zCamServices* services)
{
    s_zCamServices = services ? services : &s_zCamNoServices;
}

bool zCamServicesStandIn()
{
    // Compares addresses, so another object whose methods are all empty still counts as installed.
    return s_zCamServices == &s_zCamNoServices;
}

xCam* xCamGroupActiveCamera(int viewport)
{
    return s_zCamServices->GetActiveCamera(viewport);
}

void xCamGroupTransitionTo(int viewport, xCam* camera)
{
    s_zCamServices->TransitionTo(viewport, camera);
}

void zCam::SceneEnter(zScene& scene)
{
    s_zCamServices->SceneEnter(*this, scene);
}

void zCam::SceneExit()
{
    s_zCamServices->SceneExit(*this);
}

void zCam::zCamSceneSetup()
{
    s_zCamServices->SceneSetup(*this);
}

void zCam::zCamReset(bool start)
{
    s_zCamServices->Reset(*this, start);
}

void zCam::zCamUpdate(float dt)
{
    s_zCamServices->Update(*this, dt);
}

void zCam::AddPlayerTarget(int player)
{
    s_zCamServices->AddPlayerTarget(*this, player);
}

void zCam::RemovePlayerTarget(int player)
{
    s_zCamServices->RemovePlayerTarget(*this, player);
}

void zCam::zCamSetStartOrientation(uint64_t id)
{
    s_zCamServices->SetStartOrientation(*this, id);
}

void zCam::AttachConsoleCamera()
{
    s_zCamServices->AttachConsoleCamera(*this);
}

void zCam::SetDepthOfField(const zCamDepthOfField& dof)
{
    s_zCamServices->SetDepthOfField(*this, dof);
}

void zCam::SetPrimaryFlags(int flags, bool on)
{
    s_zCamServices->SetPrimaryFlags(*this, flags, on);
}

void zCamPoolBase::StopAllPools()
{
    s_zCamServices->StopAllPools();
}
