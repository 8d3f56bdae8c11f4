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
    virtual int CollectibleState(xBase*) { return 0; }
    virtual bool CollectibleCollected(xBase*) { return false; }
    // zFloatingCollectible::TurnUnhappy and StartCollecting(player).
    virtual void TurnUnhappy(xBase*) {}
    virtual void StartCollecting(xBase*, xBase* /*player*/) {}
    // A tiki's destructible record and centre (zTiki::GetCenter).
    virtual zDestructible* TikiDestructible(xBase*) { return nullptr; }
    virtual xVec3 TikiCenter(xBase*) { return {}; }
};

// zSoundWiimoteSpeakerList::Play: a sound of the remote speaker for a player.
class zRemoteSpeaker
{
public:
    virtual ~zRemoteSpeaker() = default;
    virtual void Play(uint32_t /*sound*/, xBase* /*player*/) {}
};

// The Flash movie a widget object plays (its script's functions are called on
// it). The stand-in knows no widget's movie: the reticle keeps its state and
// calls nothing.
class zScaleform;
class zPointerFlashWidgets
{
public:
    virtual ~zPointerFlashWidgets() = default;
    virtual zScaleform* MovieOf(xBase* /*widget*/) { return nullptr; }
    // The movie is loaded and may be called.
    virtual bool Loaded(zScaleform*) { return false; }
};

inline zServiceSeam<zPointerWorldObjects> g_pointerWorldObjects;
inline zServiceSeam<zPointerFlashWidgets> g_pointerFlashWidgets;
inline zServiceSeam<zRemoteSpeaker> g_remoteSpeaker;

// zFloatingCollectible::unhappyNuggetsInProgress: nuggets being turned
// unhappy by a zap in flight, which count against the ammunition cap.
inline int g_unhappyNuggetsInProgress = 0;
