// Search maps: the graphs that path finding searches, one per wall net (a node
// per triangle, linked to its neighbours and across navigation links) and one
// per wall-net group (a node per net, linked where a navigation link joins two
// nets), each built by the creator of its source type that navigation
// registers with the scene's depot.
#pragma once

#include "Game/AI/zDepot.h"

#include <cstdint>

class xBase;
struct zSearchMapNode;

struct zSearchMapLink
{
    zSearchMapNode* target;
    xBase* linkData; // null between neighbouring triangles; else the navigation link
};

struct zSearchMapNode
{
    int id; // the triangle's index, or the group's index of the net
    int linkCount;
    zSearchMapLink* links;
};

struct zSearchMap
{
    uint64_t id; // of the wall net or group it was built from
    int nodeCount;
    zSearchMapNode* nodes;
    xBase* source;
};

using zSearchMapDepot = zDepot<zSearchMap, 4>;

// Builds from the k-th live object of its source type in the current scene.
class zSearchMapCreator : public zDepotItemCreator<zSearchMap>
{
public:
    int GetItemCount() const override;

protected:
    ~zSearchMapCreator() = default;
    xBase* Source(int index) const;
};

class zSearchMapCreatorNavMesh final : public zSearchMapCreator
{
public:
    zSearchMap* Create(int index, uint64_t& sourceID) override;
    uint32_t GetSourceAssetType() const override { return 98; }
};

class zSearchMapCreatorNavMeshGroup final : public zSearchMapCreator
{
public:
    zSearchMap* Create(int index, uint64_t& sourceID) override;
    uint32_t GetSourceAssetType() const override { return 177; }
};

// Empties the depot, registers both creators and builds the maps of the
// current scene (in the scene's memory level). False when memory is short.
bool zSearchMapsBuild(zSearchMapDepot& depot);
