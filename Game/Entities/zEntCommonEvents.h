// The events that several game entity kinds (simple objects, platforms)
// answer alike: the update-culling distance, camera-relative rendering, the
// light kit, the render-customizer masks, waking and sleeping the body, and
// the offer of every event to the entity's destructible with the model swap
// it may ask for.
#pragma once

#include <cstdint>

class xBase;
class xEnt;
struct zDestructible;
namespace Sext {
struct EventAny;
}
namespace World {
class xOGEntity;
class xOGModel;
} // namespace World

// Events without a name of their own in the program, by id.
enum : uint32_t
{
    eEventSetUpdateDistance = 0x6A2568C4,
    eEventCameraRelativeRender = 0x06C193EE,
    eEventSetLightkit = 0x5F75C64E,
    eEventCustomizerMask18On = 0xF710FEC4,
    eEventCustomizerMask18Off = 0x2CE0E3F8,
    eEventCustomizerMask19On = 0x911FB962,
    eEventCustomizerMask19Off = 0x14A66082,
    eEventPhysicsWake = 0x90A29826,
    eEventPhysicsSleep = 0xCE1BA8CF,
    eEventVisible = 0x27858BA2,
    eEventInvisible = 0xAE72E9E5,
    eEventResetInPlace = 0xE0F3EC23,
    eEventCollisionReset = 0x880538A1,
    eEventCameraCollideOn = 0x8115B82C,
    eEventCameraCollideOff = 0x0E1D3AB2,
    eEventDrivenbyOn = 0x3954A566,
    eEventDrivenbyOff = 0x56509F60,
    eEventDrivenbyDestroy = 0xF9090A3B,
    eEventSetSurface = 0x5F4D75CF,
    eEventSetTextureBlend = 0x37B8CA1C,
};

// The update-culling rule of the entity: a distance of 0 or less keeps it
// always updated, any other is compared squared. Nothing without the scene's
// culling manager.
void zEntSetUpdateDistance(xBase* ent, float distance);

// Every renderable of the model drawn in camera-relative mode `flags`.
void zEntSetCameraRelative(World::xOGModel* model, int flags);

// The camera-locked translation event: the model follows the camera's
// position in all three axes (both flags), its height only (the first) or its
// ground position only (the second), drawn at every distance.
void zEntCameraRelativeRenderEvent(xEnt* ent, const Sext::EventAny* params);

// "Set Lightkit": the light kit of the uid in the parameters onto the model;
// nothing when the uid names no light kit.
void zEntSetLightKitEvent(xEnt* ent, const Sext::EventAny* params);
// The light kit of `id` onto the entity's model; nothing when the id names no
// live light kit or the entity has no model.
void zEntApplyLightKit(xEnt* ent, uint64_t id);

// The customizer-mask events and the body's wake and sleep; false when
// `event` is none of them.
bool zEntModelMaskEvent(World::xOGModel* model, uint32_t event);
bool zEntWakeSleepEvent(xEnt* ent, uint32_t event);

// Whether the destructible sent the event itself: its flag byte at the start
// of the parameters ("Collision Off", the hide event, "Disable", "Destroy"),
// or the hit's own flag.
bool zEntSentByDestructible(uint32_t event, const Sext::EventAny* params);

// The destructible's look at an event (unless the destructible sent it
// itself), then the broken model swapped in when it asks: the bodies made
// again keeping the first body's motion, collision filter and (unless fixed)
// velocities. With storeLayer the filter also becomes the stored collision
// layer.
void zEntOfferToDestructible(xEnt* ent, zDestructible*& destructible, xBase* from, uint32_t event,
                             Sext::EventAny* params, bool storeLayer);

// The attach request of a "DrivenBy" event (Sext::EventActionDrivenBy): the
// attach flags from its three option bytes (bits 0, 1 and 2) and the
// passenger it names, else the sender; without parameters the sender with no
// flags. Null when that is no object that can ride.
World::xOGEntity* zEntDrivenByPassenger(xBase* from, const Sext::EventAny* params, unsigned& flags);

// The riding events an object answers alike: "DrivenBy" attaches the
// passenger it names (zEntDrivenByPassenger) with bone -1, "Drivenby On",
// "Drivenby Off" and "Drivenby Destroy" switch or end the object's own ride.
// False when `event` is none of them.
bool zEntDriveEvent(World::xOGEntity* ent, xBase* from, uint32_t event, const Sext::EventAny* params);
