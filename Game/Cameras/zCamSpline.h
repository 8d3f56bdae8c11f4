// What the viewport camera manager asks of the spline rail camera (a camera
// whose IsSplineCam answers true): its rail record's look curve (percent, 0 to
// 100) and whether its floor mount is off. The rail camera implements it.
#pragma once

#include "Game/Cameras/xCam.h"

class zCamSpline : public xCam
{
public:
    bool IsSplineCam() override { return true; }
    virtual int GetRailAsset_LookCurve() = 0;
    virtual bool GetRailAsset_FloorMountOff() = 0;
};
