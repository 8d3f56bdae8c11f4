// Records of navigation and of the player characters' AI: wall nets with their
// packed arrays, groups of wall nets, navigation markers and links, and the
// commands that tell the AI-driven players what to do.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

// A closed polygon of `verticesNum` vertices from `firstVertex`: bound 0 is the
// outline, every further bound a hole.
struct zWallNetBound
{
    be<uint8_t> firstVertex;
    be<uint8_t> verticesNum;
    be<uint8_t> minZVertex;
    be<uint8_t> maxZVertex;

    QX_FIELDS(firstVertex, verticesNum, minZVertex, maxZVertex)
};
static_assert(sizeof(zWallNetBound) == 4);

struct zWallNetEdge
{
    be<uint8_t> srcVertex;
    be<uint8_t> dstVertex;
    be<uint16_t> flags;
    be<float> lengthXZ; // length in the floor plane

    QX_FIELDS(srcVertex, dstVertex, flags, lengthXZ)
};
static_assert(sizeof(zWallNetEdge) == 8);

// Three edge indices; bit k of flags: on which side of edge k the triangle lies.
struct zWallNetTriangle
{
    be<uint16_t> edges[3];
    be<uint16_t> flags;

    QX_FIELDS(edges, flags)
};
static_assert(sizeof(zWallNetTriangle) == 8);

// The triangle across each edge (kNoTriangle: a boundary edge).
struct zWallNetTriConx
{
    be<uint8_t> conx[3];
    be<uint8_t> extraData;

    QX_FIELDS(conx, extraData)
};
static_assert(sizeof(zWallNetTriConx) == 4);

// The walkable area of a region (type WallNet): an 80-byte header followed by
// its arrays, packed in order. The address slots are not read from the blob:
// the fix points each at its array as the counts lay them out, or sets it null
// when its count is 0 (the triangles, their connections and the tree are all
// null without triangles). Triangle ids are bytes and kNoTriangle means none, so
// a net has at most 255 triangles.
struct zWallNetAsset
{
    static constexpr int32_t kMaxTriangles = 255;
    static constexpr uint8_t kNoTriangle = 255;

    // The shortest-path tree: sptSizePerTri bytes per triangle after the
    // connections (read unsigned: a negative size is one no blob holds).
    struct zShortestPathTree
    {
        be<uint32_t> sptSizePerTri;
        Pointer32<be<uint8_t>> spt;
    };

    static World::Entity* Create(World::EntityHandleBase* handle, zWallNetAsset* asset);

    xBaseAsset base;
    be<int32_t> assetSize; // the header with its arrays, in bytes
    be<int32_t> numBounds;
    be<int32_t> numVertices;
    be<int32_t> numEdges;
    be<int32_t> numBoundEdges; // the first numBoundEdges edges are the boundary
    be<int32_t> numTriangles;
    be<float> upperYTol; // how far above the surface a point still stands on it
    be<float> lowerYTol; // how far below
    be<uint32_t> flags;  // bit 0 on at start, bit 1 only NPCs use it
    Pointer32<zWallNetBound> bounds;
    Pointer32<vec3> vertices;
    Pointer32<zWallNetEdge> edges;
    Pointer32<zWallNetTriangle> triangles;
    Pointer32<zWallNetTriConx> connections;
    zShortestPathTree shortestPathTree;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("numBoundEdges", numBoundEdges);
        v("upperYTol", upperYTol);
        v("lowerYTol", lowerYTol);
        v("flags", flags);
        v("sptSizePerTri", shortestPathTree.sptSizePerTri);
        v.Require("numTriangles", numTriangles.get() <= kMaxTriangles, "more than 255 triangles");
        Fields::Tail tail(*this);
        v.Following("bounds", tail.Of<zWallNetBound>(), numBounds, bounds);
        v.Following("vertices", tail.Of<vec3>(), numVertices, vertices);
        v.Following("edges", tail.Of<zWallNetEdge>(), numEdges, edges);
        v.Following("triangles", tail.Of<zWallNetTriangle>(), numTriangles, triangles);
        v.Following("connections", tail.Of<zWallNetTriConx>(), TriangleCount(), connections);
        v.Following("shortestPathTree", tail.Of<be<uint8_t>>(), TreeBytes(), shortestPathTree.spt);
        v.RecordSize("assetSize", assetSize, tail);
    }

private:
    // Counts as stored; a negative one is taken as more than any blob holds.
    uint64_t TriangleCount() const
    {
        return numTriangles.get() < 0 ? UINT64_MAX : static_cast<uint64_t>(numTriangles.get());
    }
    uint64_t TreeBytes() const
    {
        if (numTriangles.get() < 0)
            return UINT64_MAX;
        return uint64_t(shortestPathTree.sptSizePerTri.get()) * static_cast<uint64_t>(numTriangles.get());
    }
};
static_assert(sizeof(zWallNetAsset) == 80 && offsetof(zWallNetAsset, bounds) == 52 &&
              offsetof(zWallNetAsset, connections) == 68 && offsetof(zWallNetAsset, shortestPathTree) == 72);

// The wall nets that the path finder searches together (type WallNetGroup).
struct WallNetGroup
{
    static World::Entity* Create(World::EntityHandleBase* handle, WallNetGroup* asset);

    xBaseScene base;
    Array32<uid> WallNets;

    QX_FIELDS(base, WallNets)
};
static_assert(sizeof(WallNetGroup) == 24);

// A place NPCs navigate to (type NavMarker).
struct NavMarker
{
    static World::Entity* Create(World::EntityHandleBase* handle, NavMarker* asset);

    xBaseScene base;
    vec3 Pos;
    be<float> Radius;
    be<bool> DrivenBy;
    be<uint8_t> pad[7];

    QX_FIELDS(base, Pos, Radius, DrivenBy, pad)
};
static_assert(sizeof(NavMarker) == 40 && offsetof(NavMarker, DrivenBy) == 32);

// A link between two navigation markers (type NavLink).
struct NavLink
{
    static World::Entity* Create(World::EntityHandleBase* handle, NavLink* asset);

    xBaseScene base;
    uid Start;
    uid End;
    be<uint32_t> Flags;
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, Start, End, Flags, EventLinksNew, pad)
};
static_assert(sizeof(NavLink) == 48 && offsetof(NavLink, Flags) == 32 && offsetof(NavLink, EventLinksNew) == 36);

// What an AI-driven player is told to do when the command's trigger fires
// (type PlayerAICommand): sets of actions and events, each a record fixed by
// its own key.
struct PlayerAICommand
{
    struct CommandAction
    {
        be<uint32_t> unread0;
        EventWithParams Action;

        QX_FIELDS(unread0, Action)
    };
    static_assert(sizeof(CommandAction) == 12);

    struct CommandActionSet
    {
        be<uint32_t> unread0;
        Array32<CommandAction> Actions;
        Array32<EventWithParams> Events;

        QX_FIELDS(unread0, Actions, Events)
    };
    static_assert(sizeof(CommandActionSet) == 20);

    xBaseScene base;
    be<bool> TriggeredByOdrow;
    be<bool> TriggeredByWimbly;
    be<bool> TriggeredByTobbin;
    be<bool> TriggeredBySkawk;
    be<uint8_t> SendTo;
    be<uint8_t> pad[3];
    uid Trigger;
    Array32<CommandActionSet> CommandActionSets;

    QX_FIELDS(base, TriggeredByOdrow, TriggeredByWimbly, TriggeredByTobbin, TriggeredBySkawk, SendTo, pad, Trigger,
              CommandActionSets)
};
static_assert(sizeof(PlayerAICommand) == 40 && offsetof(PlayerAICommand, CommandActionSets) == 32);

// The commands a trigger hands out (type PlayerAICommandGroup).
struct PlayerAICommandGroup
{
    xBaseScene base;
    uid Trigger;
    Array32<uid> Commands;

    QX_FIELDS(base, Trigger, Commands)
    static World::Entity* Create(World::EntityHandleBase* handle, PlayerAICommandGroup* asset);
};
static_assert(sizeof(PlayerAICommandGroup) == 32);

} // namespace Sext
