// The part of a placed world object that stands still where its record puts
// it: its model, turned by the record's Euler angles, and a key-framed body
// from the model's collision mesh on the object's collision layer, with the
// object in the body's user data so that attacks and the hero's queries find
// it. The hit button stands on both until it moves and animates its own; the
// tiki takes its model from here and makes its own body.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Engine/World/ModelInstanceArticle.h"

#include <cstdint>

class hkpRigidBody;
namespace World {
struct ModelInstanceAsset;
}

struct zPlacedObject
{
    // The model of `asset` at `pos`, turned by yaw, pitch and roll (radians),
    // shown and updated every frame; nothing (reported by the model) when the
    // asset has no prototype.
    void Place(World::xOGEntity* owner, const World::ModelInstanceAsset& asset, const xVec3& pos, float yaw,
               float pitch, float roll, World::ModelInstanceArticle::eShadow shadow);
    // The body into the physics world at the model's place (once; the world
    // exists from the scene's set-up on). Without a model there is no body.
    void StartPhysics(World::xOGEntity* owner, const World::ModelInstanceAsset& asset, uint32_t layer);
    // The body out of the world and released; safe after the world has gone
    // (the object keeps a reference of its own on its body).
    void StopPhysics();

    hkpRigidBody* body = nullptr;
};
