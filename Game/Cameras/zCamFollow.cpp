// The default cameras, standing still at the start-up pose until the follow
// camera is built.
#include "Game/Cameras/zCamFollow.h"

#include "Game/Frame/zViewport.h"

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
