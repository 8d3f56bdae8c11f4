// The default cameras, standing still at the start-up pose until the follow
// camera is built.
#include "Game/Cameras/zCamFollow.h"

#include "Game/Frame/zViewport.h"

namespace zCamFollowNS::tweak {

// Groups in order: target, goal, input, occlude, rest, look.
zCamBlendValues followBlendValues = {
    {0.3f, 15.0f},
    {0.4f, 0.3f, 0.4f, 0.3f, 0.5f, 0.1f, 2.0f, 0.2f, 2.0f, true, true},
    {0.1f, 1.0f, 0.02f, 0.039f, 0.05f, 4.0f, 30.0f, 0.1f, 1.0f},
    {0.5f, 1.0f, 0.0f},
    {0.01f},
    {0.6f, 0.6f, 0.8f, 0.3f, 1.2f, 0.5f},
};

zCamBlendValues aimBlendValues = {
    {1.0f, 15.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 5.0f, 1.0f, 5.0f, 1.0f, 2.0f, true, false},
    {0.1f, 1.0f, 0.02f, 0.039f, 0.05f, 4.0f, 30.0f, 0.1f, 1.0f},
    {0.5f, 1.0f, 0.0f},
    {0.01f},
    {0.6f, 0.6f, 0.8f, 0.3f, 1.2f, 0.5f},
};

} // namespace zCamFollowNS::tweak

namespace zCamNS {

zCamFollow defaultCam[4];

} // namespace zCamNS

xMat4x3 zCamFollow::StillPose()
{
    xMat4x3 pose;
    xMat4x3FromNGMatrix(&pose, zViewportStartupCamera());
    pose.flags = 0;
    pose.pad1 = pose.pad2 = pose.pad3 = 0;
    return pose;
}

void zCamFollow::create()
{
    xCam::create();
    coord_type = XCAM_COORD_CART;
    orient_type = XCAM_ORIENT_QUAT;
}

void zCamFollow::update(xScene&, float)
{
    mat = StillPose();
    coll_mat = mat;
    spatial.coord.cart = mat.pos;
    xQuatFromMat(&spatial.orient.quat, &mat);
    coll_spatial = spatial;
}
