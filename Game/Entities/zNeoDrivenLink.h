// The driven-link tree: one link per (driver, passenger) pair, all links in
// one pool that grows by blocks of 128, arranged into a tree (a link's parent
// is the link in which its driver rides; links with the same driver are
// siblings) so that a chain of carriers moves its riders in order: the arm,
// then the platform on the arm, then the player on the platform. Drivers
// attach passengers and mark their links when they move; once a frame, paused
// or not, ProcessMoves asks every passenger of a marked link to follow.
#pragma once

#include "Core/x/xMath3.h"
#include "Engine/Util/BlockAllocatorArray.h"

#include <cstdint>

namespace World {
class xOGEntity;
}
namespace System {
class JsonWriter;
}

// Bits of zNeoDrivenLink::flags.
enum : uint32_t
{
    DRIVENLINK_ROTATE = 0x01,    // attach option: the passenger turns with the carrier
    DRIVENLINK_YAW = 0x02,       // attach option: the passenger turns by the carrier's yaw
    DRIVENLINK_EXCLUSIVE = 0x04, // attach option: an active link cannot be taken over
    DRIVENLINK_MOVED = 0x08,     // the driver moved this frame
    DRIVENLINK_ACTIVE = 0x10,
    DRIVENLINK_KEEP_LAST = 0x20, // lastMat is kept (the passenger's DrivePrep answered true)
    DRIVENLINK_BONE = 0x40,      // carried by a bone of the driver
};

class zNeoDrivenLink
{
public:
    static constexpr int kBlockSize = 128;

    xMat4x3 relativeMat;          // the inverse of the driver's carrying matrix at attach time
    xMat4x3 passengerOriginalMat; // the passenger's matrix at attach time
    xMat4x3 lastMat;              // the inverse of the carrying matrix after the last move
    World::xOGEntity* driver;
    World::xOGEntity* passenger;
    zNeoDrivenLink* quickLinks[4];
    int totalQuickLinks;
    unsigned int flags;
    unsigned int bone; // the carrying bone; -1 for the driver's own matrix
    float yaw;         // the driver's first Euler angle at attach time
    zNeoDrivenLink* parentLink;       // the link in which this link's driver rides
    zNeoDrivenLink* olderSiblingLink; // previous link of the same chain
    zNeoDrivenLink* siblingLink;      // next link of the same chain
    zNeoDrivenLink* childLink;        // oldest link whose driver is this link's passenger

    bool Active() const { return (flags & DRIVENLINK_ACTIVE) != 0; }

    // The pool. Links are never freed one by one: a removed link stays,
    // inactive, and is handed out again.
    static Util::BlockAllocatorArray<zNeoDrivenLink> neoDriveList;

    // Block size 128 and the first block, once.
    static void Init();
    // Attaches `passenger` to `driver` with the inverse of the driver's
    // carrying matrix; the passenger's link, or null when none was made.
    static zNeoDrivenLink* AddChild(World::xOGEntity* driver, World::xOGEntity* passenger, const xMat4x3* inverseCarrier,
                                    unsigned int flags, int bone, float yaw);
    static void RemoveChild(World::xOGEntity* passenger);
    static void DriveStatus(World::xOGEntity* passenger, bool on);
    static void DriveReset(World::xOGEntity* passenger);
    // Marks links moved: with `pass` every active link the entity drives;
    // without, the link in which it rides.
    static void Moved(World::xOGEntity* entity, bool pass);
    // Every marked link's chain follows its driver, parents before children.
    static void ProcessMoves(float dt);
    // Clear, then Init.
    static void Reset();
    // Every block but the first released; no links in use.
    static void Clear();

    // The driver of a link of the pool in use; null for anything else.
    static World::xOGEntity* DriverOf(const zNeoDrivenLink* link);
    // The links in use with a driver: driver uid, passenger uid, flags.
    static void DumpState(System::JsonWriter& json);

    static zNeoDrivenLink* openSpot(World::xOGEntity* passenger);
    static zNeoDrivenLink* findPassenger(World::xOGEntity* passenger);
    static zNeoDrivenLink* OldestSibling(zNeoDrivenLink* link);
    static void SetParentDriverLink(World::xOGEntity* driver, zNeoDrivenLink* link);
    static void MOVE(zNeoDrivenLink* link, float dt);
};

// The tree installed as the game's driven links (g_game.drivenLinks) with its
// scene duties: the pool made at scene start, the moves of each frame, reset
// with the scene and cleared at its exit.
void zNeoDrivenLinkInstallSceneServices();
// The stand-in put back (the duties stay: the scene's duties are saved and
// restored whole, zSceneSaveDuties).
void zNeoDrivenLinkRemoveSceneServices();
