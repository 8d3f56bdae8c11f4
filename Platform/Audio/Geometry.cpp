// Occluding geometry: flat convex polygons that muffle the direct path from
// listener 0 to a 3D event crossing them.
#include "Platform/Audio/AudioInternal.h"

#include <cmath>

namespace Audio {

namespace Detail {

namespace {

// Tests the straight line from the listener to a sound against flat polygons and turns the hits
// into two occlusion amounts, direct and reverb. Each geometry sits on the event system's linked
// list and owns two arrays sized at creation, one of polygons and one of their vertices.
// OcclusionAt walks that list and multiplies what every crossed polygon lets through. The public
// calls take the shared lock before they touch a geometry, and switching or releasing one
// reapplies the voices at once.
GeometryImpl* GeometryOf(Geometry* g)
{
    return static_cast<GeometryImpl*>(g);
}

Vector Sub(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The polygon's normal by its winding (Newell's sum, good for any flat polygon).
Vector Normal(const GeometryPolygon& p)
{
    // The triangle (0,0,0), (1,0,0), (0,1,0) gives (0,0,1): only its second edge adds to z, by (1
    // - 0) * (0 + 1). The length grows with the area and is not normalised, since the callers need
    // only signs and ratios.
    Vector n{0, 0, 0};
    for (int k = 0; k < p.vertexCount; ++k)
    {
        const Vector& a = p.vertices[k];
        const Vector& b = p.vertices[(k + 1) % p.vertexCount];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// The segment from `from` to `to` passes through the polygon (its plane
// between the two ends, the crossing point inside every edge).
bool Crosses(const GeometryPolygon& p, const Vector& from, const Vector& to)
{
    if (p.vertexCount < 3)
        return false;
    const Vector n = Normal(p);
    // Both distances are scaled by the normal's length, which cancels out in the division below.
    const float dFrom = Dot(n, Sub(from, p.vertices[0]));
    const float dTo = Dot(n, Sub(to, p.vertices[0]));
    if (!p.doubleSided && dFrom <= 0.0f)
        return false; // heard from behind a one-sided polygon
    // An end lying on the plane counts with the negative side. Past this test exactly one distance
    // is above zero, so the divisor below cannot be zero. A polygon without area has a zero normal
    // and stops here too.
    if ((dFrom > 0.0f) == (dTo > 0.0f) || dFrom == dTo)
        return false;
    // With dFrom 3 and dTo -1 the crossing is at 3 / 4 = 0.75 of the way to the sound.
    const float t = dFrom / (dFrom - dTo);
    const Vector at{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
    for (int k = 0; k < p.vertexCount; ++k)
    {
        const Vector& a = p.vertices[k];
        const Vector& b = p.vertices[(k + 1) % p.vertexCount];
        // The point must lie on the inner side of each edge as seen along the normal. A point
        // exactly on an edge gives zero and still counts as a hit. One failing edge settles it,
        // which holds only for convex polygons.
        if (Dot(Cross(Sub(b, a), Sub(at, a)), n) < 0.0f)
            return false;
    }
    return true;
}

} // namespace

void OcclusionAt(const EventSystemImpl& system, const Vector& at, float& direct, float& reverb)
{
    // Shares let through are multiplied, so stacked walls never exceed full occlusion: two of 0.5
    // let 0.25 through and give 0.75. Without a hit both results are 0.
    float directThrough = 1.0f, reverbThrough = 1.0f;
    for (const GeometryImpl* g = system.geometries; g; g = g->next)
    {
        if (!g->active)
            continue;
        for (int k = 0; k < g->polygonCount; ++k)
        {
            const GeometryPolygon& p = g->polygons[k];
            if (Crosses(p, system.system.listenerPosition, at))
            {
                directThrough *= 1.0f - p.direct;
                reverbThrough *= 1.0f - p.reverb;
            }
        }
    }
    direct = 1.0f - directThrough;
    reverb = 1.0f - reverbThrough;
}

void ReleaseGeometries(EventSystemImpl& system)
{
    while (GeometryImpl* g = system.geometries)
    {
        // The head moves on before the delete, as the next pointer is lost with the object.
        system.geometries = g->next;
        DeleteArray(g->polygons, size_t(g->maxPolygons));
        DeleteArray(g->vertices, size_t(g->maxPolygons) * size_t(g->maxVertices));
        Delete(g);
    }
}

} // namespace Detail

using namespace Detail;

Result System::createGeometry(int maxPolygons, int maxVertices, Geometry** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!out)
        return ERR_INVALID_PARAM;
    *out = nullptr;
    EventSystemImpl* system = TheSystem();
    if (!system)
        return ERR_UNINITIALIZED;
    // The upper limits bound the vertex array at 65536 * 64 = 4194304 entries.
    if (maxPolygons < 1 || maxVertices < 3 || maxPolygons > (1 << 16) || maxVertices > 64)
        return ERR_INVALID_PARAM;
    GeometryImpl* g = New<GeometryImpl>();
    if (!g)
        return ERR_MEMORY;
    // Both arrays get their full capacity now and never grow, so the vertex pointers kept in the
    // polygons stay valid.
    g->polygons = NewArray<GeometryPolygon>(size_t(maxPolygons));
    g->vertices = NewArray<Vector>(size_t(maxPolygons) * size_t(maxVertices));
    if (!g->polygons || !g->vertices)
    {
        DeleteArray(g->polygons, size_t(maxPolygons));
        DeleteArray(g->vertices, size_t(maxPolygons) * size_t(maxVertices));
        Delete(g);
        return ERR_MEMORY;
    }
    g->maxPolygons = maxPolygons;
    g->maxVertices = maxVertices;
    // Linked only once it is complete, so the failure path above has nothing to unlink.
    g->next = system->geometries;
    system->geometries = g;
    *out = g;
    return OK;
}

Result Geometry::addPolygon(float directOcclusion, float reverbOcclusion, bool doubleSided, int numVertices,
                            const Vector* vertices, int* polygonIndex)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    GeometryImpl& g = *GeometryOf(this);
    // The comparisons are written negated so that a NaN occlusion fails them and is refused.
    if (!vertices || numVertices < 3 || numVertices > g.maxVertices || !(directOcclusion >= 0.0f) ||
        !(directOcclusion <= 1.0f) || !(reverbOcclusion >= 0.0f) || !(reverbOcclusion <= 1.0f))
        return ERR_INVALID_PARAM;
    if (g.polygonCount == g.maxPolygons)
        return ERR_MEMORY;
    for (int k = 0; k < numVertices; ++k)
    {
        if (!std::isfinite(vertices[k].x) || !std::isfinite(vertices[k].y) || !std::isfinite(vertices[k].z))
            return ERR_INVALID_PARAM;
    }
    // The slot is claimed after every check, so a refused polygon leaves the geometry unchanged.
    const int index = g.polygonCount++;
    GeometryPolygon& p = g.polygons[index];
    p.direct = directOcclusion;
    p.reverb = reverbOcclusion;
    p.doubleSided = doubleSided;
    p.vertexCount = numVertices;
    // Each polygon owns a fixed stretch of maxVertices entries, used or not: with 8 per polygon,
    // index 2 starts at entry 16. The vertices are copied there, so the caller may drop its array.
    p.vertices = g.vertices + size_t(index) * size_t(g.maxVertices);
    for (int k = 0; k < numVertices; ++k)
        p.vertices[k] = vertices[k];
    if (polygonIndex)
        *polygonIndex = index;
    return OK;
}

Result Geometry::getNumPolygons(int* count)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!count)
        return ERR_INVALID_PARAM;
    *count = GeometryOf(this)->polygonCount;
    return OK;
}

Result Geometry::setActive(bool active)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    GeometryOf(this)->active = active;
    if (EventSystemImpl* system = TheSystem())
        ApplyVoices(*system, nullptr);
    return OK;
}

Result Geometry::getActive(bool* active)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!active)
        return ERR_INVALID_PARAM;
    *active = GeometryOf(this)->active;
    return OK;
}

Result Geometry::release()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    GeometryImpl* g = GeometryOf(this);
    EventSystemImpl* system = TheSystem();
    // `at` points at the link itself, so the head and later entries are unlinked alike. The handle
    // is only compared until it is found in the list.
    for (GeometryImpl** at = system ? &system->geometries : nullptr; at && *at; at = &(*at)->next)
    {
        if (*at != g)
            continue;
        *at = g->next;
        DeleteArray(g->polygons, size_t(g->maxPolygons));
        DeleteArray(g->vertices, size_t(g->maxPolygons) * size_t(g->maxVertices));
        Delete(g);
        ApplyVoices(*system, nullptr);
        return OK;
    }
    return ERR_INVALID_HANDLE; // not the running system's: gone with its system
}

} // namespace Audio
