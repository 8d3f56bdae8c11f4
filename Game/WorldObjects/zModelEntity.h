// Entities that are where their model is: effects and sounds attach to the
// model's matrix, and (for the rideable ones) riders ride it and the entity
// keeps its own driven link.
#pragma once

#include "Core/x/xEffectAttachIntf.h"

class zModelEntity : public xEffectAttachIntf
{
public:
    using xEffectAttachIntf::xEffectAttachIntf;

    World::xOGModelRef* GetAttachModel() override { return &ogModel; }
    // The model's matrix; null while it has no model.
    xMat4x3* GetAttachMat() override;
    xVec3* GetAttachDPos() override { return nullptr; }
    const xVec3* GetSoundPosition() const override;
    const Sext::SurfaceGamePlay* GetSurface() const override { return nullptr; }
};

class zRideableModelEntity : public zModelEntity
{
public:
    using zModelEntity::zModelEntity;

    xMat4x3* DriveGetCurMat(int) override { return GetAttachMat(); }
    bool DriveKeepsLink() const override { return true; }
    zNeoDrivenLink* DriveGetDriver() override { return neoDriver; }
    void DriveSetDriver(zNeoDrivenLink* link) override { neoDriver = link; }

    zNeoDrivenLink* neoDriver = nullptr; // the link it rides in (or the oldest it drives)
};
