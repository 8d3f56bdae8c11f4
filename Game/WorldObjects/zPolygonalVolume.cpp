// Polygonal volumes: the prism's vertex data and its point and segment tests.
#include "Game/WorldObjects/zPolygonalVolume.h"

#include "Core/x/xEvent.h"
#include "Core/x/xMemMgr.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Triggers.h"

namespace {

Util::RTTID_CreateRegistration s_volumeCreate("PolygonalVolume",
                                        &xBaseCreateEntry<Sext::zPolygonalVolumeAsset, &zPolygonalVolume::Create>);

int VolumeEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    static_cast<zPolygonalVolume*>(to)->HandleEvent(from, event, params);
    return 1;
}

xVec3 VolumeCorner(const Sext::vec3& p)
{
    return {p.x.get(), p.y.get(), p.z.get()};
}

// The edge from corner j to corner i straddles the line z = p.z and p lies on
// its left in x (at or before the edge's x there).
bool EdgeToggles(const xVec3& vi, const xVec3& vj, const xVec3& p)
{
    const bool straddles = (vi.z <= p.z && p.z < vj.z) || (vj.z <= p.z && p.z < vi.z);
    return straddles && p.x <= vi.x + (p.z - vi.z) * (vj.x - vi.x) / (vj.z - vi.z);
}

} // namespace

World::Entity* zPolygonalVolume::Create(World::EntityHandleBase* handle, Sext::zPolygonalVolumeAsset* asset)
{
    zPolygonalVolume* volume = xBaseNew<zPolygonalVolume>(handle);
    if (volume)
        volume->Init(asset);
    return volume;
}

void zPolygonalVolume::Init(Sext::zPolygonalVolumeAsset* a)
{
    // The corner list is a reference the blob's fix has made good and checked
    // against the blob, so it is read where it lies.
    xBaseInit(this, &a->base);
    asset = a;
    vertexCount = static_cast<int>(a->Bounds.Points.size());
    if (!vertices && vertexCount > 0)
    {
        vertices = static_cast<xVec3*>(
            xMemAlloc(Memory::GlobalHeap, static_cast<unsigned>(vertexCount) * sizeof(xVec3), 0, eMemMgrTag_Volume));
        vertexCapacity = vertices ? vertexCount : 0;
    }
    if (vertexCount > vertexCapacity)
        vertexCount = vertexCapacity;
    eventFunc = VolumeEventWrapper;
}

void zPolygonalVolume::Setup()
{
    height = asset->Height.get();
    Reset();
}

void zPolygonalVolume::Reset()
{
    if (vertexCount <= 0)
    {
        minY = 0.0f;
        lower = upper = xVec3{};
        return;
    }
    const auto& points = asset->Bounds.Points;
    const xVec3 first = VolumeCorner(points[0]);
    minY = first.y;
    lower = upper = first;
    for (int i = 0; i < vertexCount; ++i)
    {
        const xVec3 p = VolumeCorner(points[static_cast<uint32_t>(i)]);
        vertices[i] = p;
        if (p.y < minY)
            minY = p.y;
        if (p.x < lower.x)
            lower.x = p.x;
        else if (p.x > upper.x)
            upper.x = p.x;
        if (p.z < lower.z)
            lower.z = p.z;
        else if (p.z > upper.z)
            upper.z = p.z;
    }
    for (int i = 0; i < vertexCount; ++i)
        vertices[i].y = minY;
    lower.y = minY;
    upper.y = minY + height;
}

void zPolygonalVolume::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (auto* again = static_cast<Sext::zPolygonalVolumeAsset*>(manager ? manager->FindAssetOfType(id, kType) : nullptr))
        asset = again;
    const int count = static_cast<int>(asset->Bounds.Points.size());
    if (count > vertexCapacity)
    {
        // Scene memory is not given back one block at a time: the old array
        // stays with the scene's level and a larger one takes its place.
        vertices = static_cast<xVec3*>(
            xMemAlloc(Memory::GlobalHeap, static_cast<unsigned>(count) * sizeof(xVec3), 0, eMemMgrTag_Volume));
        vertexCapacity = vertices ? count : 0;
    }
    vertexCount = count <= vertexCapacity ? count : vertexCapacity;
    height = asset->Height.get();
    Reset();
}

void zPolygonalVolume::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (event == eEventReset)
        Reset();
    else if (event == eEventDebugReset)
        DebugReset();
}

bool zPolygonalVolume::IsPointInVolume(const xVec3* p) const
{
    if (vertexCount <= 0 || p->y < minY || p->y > minY + height)
        return false;
    bool inside = false;
    for (int i = 0, j = vertexCount - 1; i < vertexCount; j = i++)
    {
        if (EdgeToggles(vertices[i], vertices[j], *p))
            inside = !inside;
    }
    return inside;
}

bool zPolygonalVolume::RayHitsVolume(const xVec3& start, const xVec3& end, bool& endInside) const
{
    endInside = false;
    if (vertexCount <= 0)
        return false;
    const float top = minY + height;
    // 1. Wholly above or wholly below.
    if ((start.y > top && end.y > top) || (start.y < minY && end.y < minY))
        return false;
    // 2. Either end inside.
    if (IsPointInVolume(&end))
    {
        endInside = true;
        return true;
    }
    if (IsPointInVolume(&start))
        return true;
    // 3, 4. Through the floor or the top; both planes face up, so only a rising
    // segment can cross them.
    const xVec3 up{0.0f, 1.0f, 0.0f};
    const auto spans = [&](float y) { return !(start.y > y && end.y > y) && !(start.y < y && end.y < y); };
    xVec3 hit;
    if (spans(minY) && LineSegmentIntersectsPlane(start, end, up, vertices[0], hit) && IsPointInVolume(&hit))
        return true;
    const xVec3 onTop{vertices[0].x, top, vertices[0].z};
    if (spans(top) && LineSegmentIntersectsPlane(start, end, up, onTop, hit) && IsPointInVolume(&hit))
        return true;
    // 5. Through a wall, each facing along +Y x its edge.
    for (int i = 0, j = vertexCount - 1; i < vertexCount; j = i++)
    {
        xVec3 normal = xVec3::cross(up, vertices[i] - vertices[j]);
        normal.NormalizeSafe();
        if (LineSegmentIntersectsPlane(start, end, normal, vertices[i], hit) && IsPointInVolume(&hit))
            return true;
    }
    return false;
}

void zPolygonalVolume::DumpState(System::JsonWriter& json) const
{
    json.Key("corners");
    json.Int(vertexCount);
    json.Key("minY");
    json.Float(minY);
    json.Key("height");
    json.Float(height);
}

bool LineSegmentIntersectsPlane(const xVec3& start, const xVec3& end, const xVec3& normal, const xVec3& onPlane,
                                xVec3& hit)
{
    const xVec3 d = end - start;
    const float denom = normal.dot(d);
    if (denom < 1e-5f)
        return false;
    const float t = normal.dot(onPlane - start) / denom;
    if (t < 0.0f || t > 1.0f)
        return false;
    hit = start + d * t;
    return true;
}
