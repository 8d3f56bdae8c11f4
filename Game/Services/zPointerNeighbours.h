// What the pointer players ask of world objects and sounds that are not built:
// the floating collectibles they zap and pull, the tikis they zap, and the
// remote's speaker. The stand-ins know no collectible or tiki (nothing answers
// as one, so nothing of theirs is zapped or pulled) and play no sound; the
// world objects and the sound install their own, tests install fakes.
#pragma once

#include "Core/x/xVec3.h"
#include "Game/Services/zServiceSeam.h"

#include <cstdint>

class xBase;
struct zDestructible;

class zPointerWorldObjects
{
public:
    virtual ~zPointerWorldObjects() = default;
    // A floating collectible's state (1 floating, 2 turned unhappy; 0: none
    // known) and whether it was collected.
    virtual int CollectibleState(xBase*) = 0;
    virtual bool CollectibleCollected(xBase*) = 0;
    // zFloatingCollectible::TurnUnhappy and StartCollecting(player).
    virtual void TurnUnhappy(xBase*) = 0;
    virtual void StartCollecting(xBase*, xBase* /*player*/) = 0;
    // A tiki's destructible record and centre (zTiki::GetCenter).
    virtual zDestructible* TikiDestructible(xBase*) = 0;
    virtual xVec3 TikiCenter(xBase*) = 0;
};

// The stand-in: no collectible or tiki.
class zPointerWorldObjectsStandIn : public zPointerWorldObjects
{
public:
    int CollectibleState(xBase*) override { return 0; }
    bool CollectibleCollected(xBase*) override { return false; }
    void TurnUnhappy(xBase*) override {}
    void StartCollecting(xBase*, xBase* /*player*/) override {}
    zDestructible* TikiDestructible(xBase*) override { return nullptr; }
    xVec3 TikiCenter(xBase*) override { return {}; }
};

// zSoundWiimoteSpeakerList::Play: a sound of the remote speaker for a player.
class zRemoteSpeaker
{
public:
    virtual ~zRemoteSpeaker() = default;
    virtual void Play(uint32_t /*sound*/, xBase* /*player*/) = 0;
};

// The stand-in: plays nothing.
class zRemoteSpeakerStandIn : public zRemoteSpeaker
{
public:
    void Play(uint32_t /*sound*/, xBase* /*player*/) override {}
};

// The Flash movie a widget object plays (its script's functions are called on
// it). The stand-in knows no widget's movie: the reticle keeps its state and
// calls nothing.
class zScaleform;
class zPointerFlashWidgets
{
public:
    virtual ~zPointerFlashWidgets() = default;
    virtual zScaleform* MovieOf(xBase* /*widget*/) = 0;
    // The movie is loaded and may be called.
    virtual bool Loaded(zScaleform*) = 0;
};

// The stand-in: no widget has a movie.
class zPointerFlashWidgetsStandIn : public zPointerFlashWidgets
{
public:
    zScaleform* MovieOf(xBase* /*widget*/) override { return nullptr; }
    bool Loaded(zScaleform*) override { return false; }
};

inline zServiceSeam<zPointerWorldObjects, zPointerWorldObjectsStandIn> g_pointerWorldObjects{
    zSubsystems::worldObjects, "the floating collectibles and tikis the pointer zaps and pulls"};
inline zServiceSeam<zPointerFlashWidgets, zPointerFlashWidgetsStandIn> g_pointerFlashWidgets{
    zSubsystems::userInterface, "the pointer reticle's Flash movie"};
inline zServiceSeam<zRemoteSpeaker, zRemoteSpeakerStandIn> g_remoteSpeaker{zSubsystems::sound,
                                                                           "the remote speaker's sounds"};

// zFloatingCollectible::unhappyNuggetsInProgress: nuggets being turned
// unhappy by a zap in flight, which count against the ammunition cap.
inline int g_unhappyNuggetsInProgress = 0;
