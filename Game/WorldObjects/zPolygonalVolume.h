// Polygonal volumes (type PolygonalVolume): a prism over a polygon in the
// horizontal plane, standing from the lowest of its corners up by its height.
// It answers whether a point lies inside and whether a movement segment enters
// it; polygon shape triggers use one as their volume.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"

#include <cstdint>

namespace Sext {
struct zPolygonalVolumeAsset;
}

class zPolygonalVolume : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 102;

    explicit zPolygonalVolume(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zPolygonalVolumeAsset* asset);

    // The header, the corner count and the vertex array (corners are read by
    // Reset).
    virtual void Init(Sext::zPolygonalVolumeAsset* asset);
    // The height from the record, then Reset.
    virtual void Setup();
    // The corners flattened onto the lowest of them, and the bounding box.
    virtual void Reset();
    // The record again by the volume's uid, then Reset.
    virtual void DebugReset();
    virtual void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    // Inside: between minY and minY + height (both included) and inside the
    // polygon by the even-odd rule in XZ. A volume without corners holds nothing.
    bool IsPointInVolume(const xVec3* p) const;
    // The segment from `start` to `end` enters the volume (see the steps in the
    // source); `endInside` tells whether `end` lies in it.
    bool RayHitsVolume(const xVec3& start, const xVec3& end, bool& endInside) const;
    // The middle of the bounding box.
    xVec3 BoundsCenter() const { return (upper + lower) * 0.5f; }

    void DumpState(System::JsonWriter& json) const override;

    Sext::zPolygonalVolumeAsset* asset = nullptr;
    int vertexCount = 0;
    xVec3* vertices = nullptr; // vertexCount corners with y = minY (tag eMemMgrTag_Volume)
    int vertexCapacity = 0;    // corners the array holds
    float minY = 0.0f;
    float height = 0.0f;
    xVec3 upper{}; // the bounding box: x and z of the corners, y from minY to minY + height
    xVec3 lower{};
};

// The point where the segment from `start` to `end` crosses the plane through
// `onPlane` with normal `normal`, moving along the normal; false for a segment
// moving against it or along the plane (normal . (end - start) < 1e-5), and for
// a crossing outside the segment.
bool LineSegmentIntersectsPlane(const xVec3& start, const xVec3& end, const xVec3& normal, const xVec3& onPlane,
                                xVec3& hit);
