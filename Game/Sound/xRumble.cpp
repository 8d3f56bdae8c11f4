/*
 * Turns rumble events and direct requests into one motor strength per controller port. Emitters
 * wrap an effect record and answer how strong it is at a position; Manager::Add puts an emitter in
 * a slot of a port, and Manager::Update, run per player, ages the slots, picks one exclusive
 * effect or sums them all, and drives the motor. Slots hold plain pointers to emitters, so an
 * emitter must outlive its slot or the slot must be cleared first. The service at the end gives
 * the same singleton manager to players, scene duties and the save, through hooks set by
 * xRumbleInstall.
 */
#include "Game/Sound/xRumble.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xTRCPad.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Services/zRumbleEmitters.h"

#include <cmath>
#include <numbers>

namespace xRumble {

namespace {

constexpr uint32_t kEventStartRumbleEffect = Util::EventId("StartRumbleEffect");
constexpr uint32_t kEventStopRumbleEffect = Util::EventId("StopRumbleEffect");
constexpr uint32_t kEventRumbleOnePort = 0xEF9C3793;
constexpr uint32_t kTypeRumble = 224;
// A player whose flags carry this bit is the one a floor-only sphere checks.
constexpr uint32_t kPlayerFlagSecondChecked = 0x40000;

// Shared event callback of the three placed emitter kinds. A target that is no rumble emitter is
// answered with 1, the same value HandleEvent returns on its own paths.
int RumbleEmitterEvent(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* emitter = dynamic_cast<emitterBase*>(to);
    return emitter ? emitter->HandleEvent(event, params) : 1;
}

// The effect record a placed emitter names, or null.
effectAsset* FindRumbleEffect(uint64_t id)
{
    World::EntityManager* manager = World::GetEntityManager();
    void* record = manager ? manager->FindAssetOfType(id, kTypeRumble) : nullptr;
    return static_cast<effectAsset*>(record);
}

// Common part of the three Create functions: allocates the entity, ties it to the record's base
// and links, and routes its events to RumbleEmitterEvent. Returns null when allocation fails, so
// callers must test before setting their own fields.
template <class Emitter, class Record>
Emitter* MakeRumbleEmitter(World::EntityHandleBase* handle, Record* asset)
{
    Emitter* emitter = xBaseNew<Emitter>(handle);
    if (!emitter)
        return nullptr;
    xBaseInit(emitter, &asset->base);
    emitter->linkArray = &asset->EventLinksNew;
    emitter->eventFunc = RumbleEmitterEvent;
    return emitter;
}

// These static registrations tie each record type name to its Create function during static
// initialisation, before any level data can ask for one.
Util::RTTID_CreateRegistration s_effectCreate("Rumble", &xBaseCreateEntry<Sext::Rumble, &effect::Create>);
Util::RTTID_CreateRegistration s_sphereCreate(
    "Rumble_Spherical_Emitter", &xBaseCreateEntry<Sext::Rumble_Spherical_Emitter, &sphericalEmitter::Create>);
Util::RTTID_CreateRegistration s_boxCreate("Rumble_Box_Emitter",
                                           &xBaseCreateEntry<Sext::Rumble_Box_Emitter, &boxEmitter::Create>);

// An empty player slot also answers false, so callers test that the player exists before reading
// "not dead" as "alive".
bool PlayerIsDead(int player)
{
    zPlayer* p = zPlayerAt(player);
    return p && p->IsDead();
}

} // namespace

// --- Effects and emitters ---------------------------------------------------------------

float EnvelopeAt(const effectAsset& asset, float elapsed, float total)
{
    // param1 changes meaning with the type: pulse length for 1, cycles per second for 2, fade-out
    // length for 3 and fade-in length for 4.
    const float p1 = asset.param1.get();
    switch (asset.rumbleType.get())
    {
    case 0: return 1.0f;
    case 1:
    {
        const float period = p1 + asset.param2.get();
        if (period <= 0.0f)
            return 0.0f; // no pulse of any length
        // Takes whole periods off the elapsed time. With param1 0.2 and param2 0.3 the period is
        // 0.5, so at 1.1 seconds two periods go, the phase is 0.1 and the pulse is on; at 1.3 the
        // phase is 0.3 and it is off.
        const float phase = elapsed - period * std::trunc(elapsed / period);
        return phase < p1 ? 1.0f : 0.0f;
    }
    // A raised cosine between 0 and 1, starting at 0. With param1 at 2, it peaks at 0.25 seconds
    // and is back to 0 at 0.5.
    case 2: return (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * p1 * elapsed)) * 0.5f;
    case 3:
    {
        const float remaining = total - elapsed;
        // Full strength until the last param1 seconds, then a straight line down: total 2, param1
        // 0.5, elapsed 1.75 leaves 0.25 and gives 0.5. The inner test avoids dividing by a zero
        // fade length.
        return remaining <= p1 ? (p1 > 0.0f ? remaining / p1 : 0.0f) : 1.0f;
    }
    // Rises over the first param1 seconds. A param1 of 0 takes the second branch for any elapsed
    // time from 0 up, so nothing is divided by zero.
    case 4: return elapsed < p1 ? elapsed / p1 : 1.0f;
    default: return 0.0f;
    }
}

bool HasShake(const effectAsset& asset)
{
    return asset.Screen_Shake.magnitude.get() != 0.0f || asset.Screen_Shake.rotational_magnitude.get() != 0.0f;
}

bool emitterBase::GetIntensity(const xVec3&, float& out)
{
    out = pEffectAsset ? pEffectAsset->intensity.get() : 0.0f;
    return pEffectAsset != nullptr;
}

// Writes into the effect record, not into the emitter, so other emitters that point at the same
// record change with it.
void emitterBase::SetIntensity(float intensity)
{
    if (pEffectAsset)
        pEffectAsset->intensity = intensity;
}

float emitterBase::GetShakeMagnitude() const
{
    return pEffectAsset ? pEffectAsset->Screen_Shake.magnitude.get() : 0.0f;
}

void emitterBase::SetShakeMagnitude(float magnitude)
{
    if (pEffectAsset)
        pEffectAsset->Screen_Shake.magnitude = magnitude;
}

// Returns 1 on every path, handled or not. The first event parameter picks the viewport or port,
// and the record's focusType decides which players are reached: 0 for those of the viewport, 1 to
// 4 for one fixed player.
int emitterBase::HandleEvent(uint32_t event, Sext::EventAny* params)
{
    if (event != kEventStartRumbleEffect && event != kEventStopRumbleEffect && event != kEventRumbleOnePort)
        return 1;
    float number = 0.0f;
    if (!pEffectAsset || !zEntEventParam(params, 0, number))
        return 1;
    // The cast drops the fraction before the range test, so 1.9 counts as 1 and 0.5 becomes 0 and
    // is ignored.
    const int n = static_cast<int>(number);
    // The viewport (or port) is numbered from 1; anything outside is ignored.
    if (n < 1 || n > zViewportNS::kViewportCount)
        return 1;
    const auto viewport = static_cast<unsigned int>(n - 1);
    const uint8_t focus = pEffectAsset->focusType.get();
    Manager& manager = Manager::Get();
    const zPlayerQueries& players = zPlayers();
    if (event == kEventRumbleOnePort)
    {
        if (focus != 0)
            return 1;
        // The game port goes through the port map first, so the pad found follows the current
        // assignment of players to ports.
        zPlayerInput* pad = zPlayerInputNS::GetPadAtGamePort(xTRCPadGetPortPlayerMapOfPort(n - 1));
        if (pad && !pad->IsPadDisabled())
            manager.Add(viewport, pad, this);
        return 1;
    }
    const bool start = event == kEventStartRumbleEffect;
    if (focus == 0)
    {
        // The search is seeded with -1 and continues from the last player found until a negative
        // index says the viewport has no more.
        for (int p = zViewportGetNextPlayer(n - 1, -1); p >= 0; p = zViewportGetNextPlayer(n - 1, p))
        {
            zPlayerInput* input = players.PlayerInput(p);
            if (!input || input->IsPadDisabled())
                continue;
            // Stopping skips the AI and hidden tests on purpose of order: a player hidden after
            // the start can still have the effect stopped, while a new one is not started for
            // them.
            if (!start)
                manager.Stop(viewport, input, this);
            else if (!players.IsAI(p) && !players.IsHidden(p))
                manager.Add(viewport, input, this);
        }
    }
    else if (focus <= 4)
    {
        for (int p = 0; p < zPlayer::kMaxPlayers; ++p)
        {
            // The focus is numbered from 1, so focus 2 reaches player index 1 only. The viewport
            // still matters here, as it picks the camera that shakes. A null input needs no test,
            // since Add and Stop both refuse it.
            if (!players.Player(p) || p != focus - 1)
                continue;
            if (start)
                manager.Add(viewport, players.PlayerInput(p), this);
            else
                manager.Stop(viewport, players.PlayerInput(p), this);
            break;
        }
    }
    return 1;
}

World::Entity* effect::Create(World::EntityHandleBase* handle, Sext::Rumble* asset)
{
    effect* e = MakeRumbleEmitter<effect>(handle, asset);
    if (e)
        e->pEffectAsset = asset;
    return e;
}

World::Entity* sphericalEmitter::Create(World::EntityHandleBase* handle, Sext::Rumble_Spherical_Emitter* asset)
{
    sphericalEmitter* e = MakeRumbleEmitter<sphericalEmitter>(handle, asset);
    if (!e)
        return nullptr;
    e->pAsset = asset;
    // The effect may be missing, leaving null; the emitter still exists, but GetIntensity and
    // HandleEvent then do nothing.
    e->pEffectAsset = FindRumbleEffect(asset->effect.Get());
    // Cached so that the range test needs no square root. It is computed only here, so a later
    // change of the record's radius would not move the boundary unless this is updated too.
    e->radiusSqrd = asset->radius.get() * asset->radius.get();
    return e;
}

bool sphericalEmitter::GetIntensity(const xVec3& pos, float& out)
{
    out = 0.0f;
    if (!pEffectAsset)
        return false;
    const xVec3 centre{pAsset->position.x.get(), pAsset->position.y.get(), pAsset->position.z.get()};
    const xVec3 d = pos - centre;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (d2 > radiusSqrd)
        return false;
    // The flags are the record's bytes 40, 41 and 42, the high bytes of its word.
    const uint32_t flags = pAsset->flags.get();
    // Each flag is a whole byte, and any non-zero value in it counts as set.
    const bool onlyRumbleOnY = (flags >> 24) & 0xFF;
    const bool fallOff = (flags >> 16) & 0xFF;
    const bool onlyOnFloor = (flags >> 8) & 0xFF;
    // Kept as it behaves: at a height of 0 the ratio is never within range.
    if (onlyRumbleOnY && !(std::fabs(centre.y / pos.y - 1.0f) <= 0.1f))
        return false;
    if (onlyOnFloor)
    {
        const zPlayerQueries& players = zPlayers();
        // Player 1 is checked only if present, flagged, alive and not hidden; otherwise the floor
        // test falls to player 0, whichever player's position was passed in.
        const bool second = players.Player(1) && (players.PlayerFlags(1) & kPlayerFlagSecondChecked) &&
                            !PlayerIsDead(1) && !players.IsHidden(1);
        if (!players.IsFloorColliding(second ? 1 : 0))
            return false;
    }
    const float intensity = pEffectAsset->intensity.get();
    const float radius = pAsset->radius.get();
    // Linear fall-off: intensity 0.8, radius 10 and distance 2.5 give 0.8 * 0.75 = 0.6. The square
    // root is left until here, after the cheaper rejections. The radius test keeps a zero radius
    // from dividing.
    out = fallOff && radius > 0.0f ? intensity * (1.0f - std::sqrt(d2) / radius) : intensity;
    return true;
}

// Moves the record itself. GetIntensity reads the centre from there on each call, so the new place
// counts from the next query.
void sphericalEmitter::UpdatePosition(const xVec3& pos)
{
    pAsset->position.x = pos.x;
    pAsset->position.y = pos.y;
    pAsset->position.z = pos.z;
}

World::Entity* boxEmitter::Create(World::EntityHandleBase* handle, Sext::Rumble_Box_Emitter* asset)
{
    boxEmitter* e = MakeRumbleEmitter<boxEmitter>(handle, asset);
    if (!e)
        return nullptr;
    e->pAsset = asset;
    e->pEffectAsset = FindRumbleEffect(asset->effect.Get());
    return e;
}

bool boxEmitter::GetIntensity(const xVec3& pos, float& out)
{
    out = 0.0f;
    // Kept as it behaves: a box marked only-on-floor gives no strength anywhere.
    if (!pEffectAsset || pAsset->flags.get() != 0)
        return false;
    const Sext::vec3& lo = pAsset->min_Corner;
    const Sext::vec3& hi = pAsset->max_Corner;
    if (pos.x < lo.x.get() || pos.x > hi.x.get() || pos.y < lo.y.get() || pos.y > hi.y.get() || pos.z < lo.z.get() ||
        pos.z > hi.z.get())
        return false;
    out = pEffectAsset->intensity.get();
    return true;
}

compositeEffect::compositeEffect() : emitterBase(nullptr)
{
    // Points at this object's own member, so the base class code works unchanged on a record made
    // in code. The object must stay at its address while a slot uses it.
    pEffectAsset = &asset;
}

// --- Slots and pads ---------------------------------------------------------------------

float effectInternal::GetIntensity(const xVec3& pos)
{
    float s = 0.0f;
    if (!pEmitter || !pEmitter->GetIntensity(pos, s))
        return 0.0f;
    const effectAsset& a = *pEmitter->pEffectAsset;
    const float total = a.time.get();
    // Elapsed time is derived from what is left: a 2 second effect with 0.5 to live is 1.5 seconds
    // in. A forever effect has both values at 0, so its elapsed time stays 0.
    const float strength = s * EnvelopeAt(a, total - timeToLive, total);
    const float intensity = a.intensity.get();
    // Stored as a fraction of the record's intensity, which Dump multiplies back. Strength 0.25
    // from intensity 0.5 stores 0.5; a zero intensity stores 0 instead of dividing.
    prevMagFraction = intensity != 0.0f ? strength / intensity : 0.0f;
    return strength;
}

void padInfo::Clear()
{
    for (effectInternal& slot : m_effects)
        slot = effectInternal{};
    // Must go with the slots: it points into m_effects, and a reset slot has no emitter to read.
    m_currentExclusive = nullptr;
}

// Picks the live slot of highest priority. Starting from 0 with a strict comparison means priority
// 0 is never exclusive and the earliest slot wins a tie: priorities 0, 3, 3 give the second slot.
void padInfo::FindNewExclusive()
{
    m_currentExclusive = nullptr;
    int best = 0;
    for (effectInternal& slot : m_effects)
    {
        if (!slot.Alive() || !slot.pEmitter->pEffectAsset)
            continue;
        const int priority = slot.pEmitter->pEffectAsset->priority.get();
        if (priority > best)
        {
            best = priority;
            m_currentExclusive = &slot;
        }
    }
}

// --- The manager ------------------------------------------------------------------------

Manager& Manager::Get()
{
    static Manager manager;
    return manager;
}

// Gate for requests made for a player: applies the global switch and the alive test, then hands
// the player's port to the other overload. Calls that go to that overload directly skip both
// tests.
bool Manager::Add(unsigned int viewport, zPlayerInput* input, emitterBase* e)
{
    if (!rumbleEnabledAll || !input || !e || !e->pEffectAsset)
        return false;
    const zPlayerQueries& players = zPlayers();
    bool anyoneAlive = false;
    for (int p = 0; p < zPlayer::kMaxPlayers && !anyoneAlive; ++p)
        anyoneAlive = players.Player(p) && !PlayerIsDead(p) && !players.IsHidden(p);
    const uint64_t vibrationSet = xUIDMgrFindUID(xStrHash("VibrationSet"));
    // With nobody alive and visible, only the effect whose id is that of "VibrationSet" gets
    // through. If that name has no id (0), there is no exception.
    if (!anyoneAlive && (vibrationSet == 0 || e->pEffectAsset->effectId.get() != vibrationSet))
        return false;
    return Add(viewport, static_cast<int>(input->GetPlayerInputPort()), e);
}

void Manager::Store(padInfo& pad, effectInternal& slot, emitterBase* e, float time, bool forever)
{
    slot.pEmitter = e;
    slot.timeToLive = time;
    slot.rumbleForever = forever;
    // Takes the exclusive place only when it is vacant. Weighing priorities against a current
    // holder is done by Add before this call.
    if (!pad.m_currentExclusive && e->pEffectAsset->priority.get() > 0)
        pad.m_currentExclusive = &slot;
}

// Finds a slot on the port in this order: the exclusive slot if it has the same id, any slot with
// the same id, then the first dead one. Reusing by id restarts an effect rather than stacking
// copies of it.
bool Manager::Add(unsigned int viewport, int pad, emitterBase* e)
{
    // A pad outside the four ports (none, or an AI slot) has no motor.
    if (pad < 0 || pad >= kPads || !e || !e->pEffectAsset)
        return false;
    const effectAsset& a = *e->pEffectAsset;
    const float time = a.time.get();
    // A time of 0 marks an endless effect. Its timer is 0 as well, so Alive has to rely on the
    // flag.
    const bool forever = time == 0.0f;
    const uint32_t id = a.effectId.get();
    const uint8_t priority = a.priority.get();
    padInfo& p = m_padInfo[pad];
    // Shared by two of the paths below. The viewport is unsigned, so a -1 passed by a caller turns
    // into a large number and fails the range test too.
    const auto shake = [&] {
        if (HasShake(a) && viewport < static_cast<unsigned int>(zViewportNS::kViewportCount))
            zViewportGetCamera(static_cast<int>(viewport))
                .FXShake(time, a.Screen_Shake.magnitude.get(), a.Screen_Shake.cycleMax.get(),
                         a.Screen_Shake.rotational_magnitude.get(), 0.0f, nullptr, nullptr,
                         a.Screen_Shake.flags.get() != 0);
    };

    if (effectInternal* ex = p.m_currentExclusive)
    {
        const effectAsset* exAsset = ex->pEmitter ? ex->pEmitter->pEffectAsset : nullptr;
        // An id of 0 never matches, so effects without an id each take a slot of their own. A
        // match restarts the exclusive slot in place, without shaking the camera again.
        if (id != 0 && exAsset && exAsset->effectId.get() == id)
        {
            ex->pEmitter = e;
            ex->timeToLive = time;
            ex->rumbleForever = forever;
            p.m_currentExclusive = nullptr;
            if (priority == 0)
                p.FindNewExclusive();
            return true;
        }
        const int exPriority = exAsset ? exAsset->priority.get() : 0;
        // A live exclusive effect of priority 3 refuses newcomers of 0 to 3, equals included; a 4
        // goes on to the slot search. An expired one refuses nobody.
        if ((priority == 0 || priority <= exPriority) && ex->Alive())
            return false;
    }

    effectInternal* dead = nullptr;
    for (effectInternal& slot : p.m_effects)
    {
        if (id != 0 && slot.pEmitter && slot.pEmitter->pEffectAsset &&
            slot.pEmitter->pEffectAsset->effectId.get() == id)
        {
            shake();
            Store(p, slot, e, time, forever);
            return true;
        }
        // Only remembered for now: a slot with the same id may still follow, and taking the dead
        // one at once would leave the effect in two slots.
        if (!dead && !slot.Alive())
            dead = &slot;
    }
    if (dead)
        Store(p, *dead, e, time, forever);
    shake();
    return true;
}

// Matches on the effect record, not the emitter, so an emitter can stop what another one naming
// the same record started. One slot is stopped per call, and the motor itself follows at the next
// Update.
bool Manager::Stop(unsigned int viewport, zPlayerInput* input, emitterBase* e)
{
    if (!input || !e)
        return false;
    const unsigned int port = input->GetPlayerInputPort();
    if (port >= static_cast<unsigned int>(kPads))
        return false;
    for (effectInternal& slot : m_padInfo[port].m_effects)
    {
        if (!slot.pEmitter || slot.pEmitter->pEffectAsset != e->pEffectAsset)
            continue;
        // Both must be cleared, as either one keeps the slot alive. The emitter pointer stays, and
        // the slot counts as free through Alive.
        slot.timeToLive = 0.0f;
        slot.rumbleForever = false;
        if (e->pEffectAsset && HasShake(*e->pEffectAsset) &&
            viewport < static_cast<unsigned int>(zViewportNS::kViewportCount))
            zViewportGetCamera(static_cast<int>(viewport)).FXShake(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, false);
        return true;
    }
    return false;
}

void Manager::Update(zPlayerInput* input, const xVec3& pos, float dt, bool paused)
{
    if (!input)
        return;
    const unsigned int port = input->GetPlayerInputPort();
    if (port >= static_cast<unsigned int>(kPads))
        return;
    padInfo& p = m_padInfo[port];
    // While paused, only effects with non-zero record flags go on. It reads through the emitter
    // and its record without testing them, so the loops below call it last, after their null
    // checks.
    const auto runs = [paused](const effectInternal& slot) {
        return !paused || slot.pEmitter->pEffectAsset->flags.get() != 0;
    };
    // Every slot ages here, also those silenced by an exclusive effect, so they are not held back
    // for later. A timer may end slightly below 0, which Alive treats as over; endless slots sit
    // at 0 and are not touched.
    for (effectInternal& slot : p.m_effects)
    {
        if (slot.pEmitter && slot.pEmitter->pEffectAsset && slot.timeToLive > 0.0f && runs(slot))
            slot.timeToLive -= dt;
    }
    float strength = 0.0f;
    // Chosen anew each frame so that an expired exclusive gives way to the next priority, or to
    // the mix below if none is left.
    if (p.m_currentExclusive && !p.m_currentExclusive->rumbleForever)
        p.FindNewExclusive();
    // An exclusive effect replaces the mix entirely: if pause holds it, the strength is 0 and the
    // other slots stay unheard.
    if (effectInternal* ex = p.m_currentExclusive)
        strength = runs(*ex) ? ex->GetIntensity(pos) : 0.0f;
    else
    {
        for (effectInternal& slot : p.m_effects)
        {
            if (slot.Alive() && slot.pEmitter->pEffectAsset && runs(slot))
                strength += slot.GetIntensity(pos);
        }
    }
    // The sum can exceed full strength: 0.7 and 0.6 make 1.3, sent as 1.
    strength = std::fmin(strength, 1.0f);
    if (input->IsGamecubeControllerEnabled() || input->IsWiiClassicControllerEnabled())
        strength = 0.0f;
    // The pad's switch is tested only at the output, so timers keep running while it is off and an
    // effect still alive is felt when it is turned back on.
    if (globals.runningCinematic || std::fabs(strength) <= 0.00001f || !rumbleEnabled[port])
    {
        input->StopRumble();
        lastStrength[port] = 0.0f;
    }
    else
    {
        input->StartRumble(strength);
        lastStrength[port] = strength;
    }
}

void Manager::Reset()
{
    rumbleEnabledAll = true;
    ClearRumbling();
    // Needed after ClearRumbling, which clears slots only for ports that have a pad. The per-pad
    // switches are left as the player set them; only the global one is turned on.
    for (padInfo& pad : m_padInfo)
        pad.Clear();
}

// Silences motors but keeps the slots, so a live effect starts the motor again at the next Update.
// Callers that want it gone must clear the slots as well.
void Manager::StopRumbling()
{
    for (int port = 0; port < kPads; ++port)
    {
        zPlayerInput* input = zPlayerInputNS::GetPadAtGamePort(port);
        if (input && !input->IsAI())
        {
            input->StopRumble();
            lastStrength[port] = 0.0f;
        }
    }
}

void Manager::ClearRumbling()
{
    for (int port = 0; port < kPads; ++port)
    {
        if (zPlayerInput* input = zPlayerInputNS::GetPadAtGamePort(port))
        {
            input->StopRumble();
            lastStrength[port] = 0.0f;
            ClearRumbling(port);
        }
    }
}

void Manager::ClearRumbling(int pad)
{
    if (pad >= 0 && pad < kPads)
        m_padInfo[pad].Clear();
}

void Manager::EnableRumbling(unsigned int pad, bool on)
{
    if (pad < static_cast<unsigned int>(kPads))
        rumbleEnabled[pad] = on;
}

void Manager::RumbleSave(xSerial* serial) const
{
    // One byte is saved, the switch of the current player's port. A port outside the four is saved
    // as off.
    const int port = globals.playerPort;
    const char on = port >= 0 && port < kPads && rumbleEnabled[port] ? 1 : 0;
    serial->Write(&on, 1, 1);
}

void Manager::RumbleLoad(xSerial* serial)
{
    char on = 0;
    serial->Read(&on, 1, 1);
    // The single saved byte is applied to all four pads, so differences between them do not
    // survive a load.
    for (bool& enabled : rumbleEnabled)
        enabled = on != 0;
}

void Manager::Dump(System::JsonWriter& json) const
{
    json.BeginArray();
    for (int pad = 0; pad < kPads; ++pad)
    {
        const padInfo& p = m_padInfo[pad];
        json.BeginObject();
        json.Key("enabled");
        json.Bool(rumbleEnabled[pad]);
        json.Key("exclusive");
        // Written as a slot index, from the pointer's distance to the first slot; -1 means no
        // exclusive effect.
        json.Int(p.m_currentExclusive ? static_cast<int>(p.m_currentExclusive - p.m_effects) : -1);
        json.Key("lastStrength");
        json.Float(lastStrength[pad]);
        json.Key("slots");
        json.BeginArray();
        for (int i = 0; i < padInfo::kSlots; ++i)
        {
            const effectInternal& slot = p.m_effects[i];
            if (!slot.Alive())
                continue;
            json.BeginObject();
            json.Key("slot");
            json.Int(i);
            json.Key("asset");
            json.Hex(slot.pEmitter->id);
            json.Key("timeToLive");
            json.Float(slot.timeToLive);
            json.Key("forever");
            json.Bool(slot.rumbleForever);
            json.Key("strength");
            const effectAsset* a = slot.pEmitter->pEffectAsset;
            json.Float(a ? slot.prevMagFraction * a->intensity.get() : 0.0f);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
}

} // namespace xRumble

namespace {

using xRumble::Manager;

// The rumble as the players, combat and the game loop reach it. The players'
// composite effects each get an emitter of their own, found by their id.
class RumbleService final : public zRumbleEmitters
{
public:
    void SetShakeMagnitude(xBase* emitter, float magnitude) override
    {
        if (auto* e = dynamic_cast<xRumble::emitterBase*>(emitter))
            e->SetShakeMagnitude(magnitude);
    }
    void Add(unsigned viewportIndex, int gamePort, xBase* emitter) override
    {
        // An object that is no rumble emitter casts to null, which the manager's Add refuses.
        Manager::Get().Add(viewportIndex, gamePort, dynamic_cast<xRumble::emitterBase*>(emitter));
    }
    void AddComposite(unsigned viewportIndex, zPlayerInput* input, const zRumbleCompositeEffect& effect) override
    {
        xRumble::compositeEffect* composite = CompositeFor(effect.id);
        if (!composite)
            return;
        // The record is refilled on each call, and a slot already playing this composite reads the
        // same record, so it changes at once even if Add then refuses. Priority is not set and
        // stays 0, so composites never become exclusive.
        xRumble::effectAsset& a = composite->asset;
        a.effectId = effect.id;
        a.time = effect.time;
        a.intensity = effect.intensity;
        a.rumbleType = static_cast<uint8_t>(effect.type);
        a.param1 = effect.param1;
        a.Screen_Shake.magnitude = effect.shakeMagnitude;
        a.Screen_Shake.cycleMax = effect.shakeCycleMax;
        a.Screen_Shake.rotational_magnitude = effect.shakeRotationalMagnitude;
        Manager::Get().Add(viewportIndex, input, composite);
    }
    void Update(zPlayerInput* input, const xVec3& position, float dt, bool paused) override
    {
        Manager::Get().Update(input, position, dt, paused);
    }
    void Reset() override { Manager::Get().Reset(); }
    void StopRumbling() override { Manager::Get().StopRumbling(); }

private:
    static constexpr int kComposites = 8;

    // The emitter of a composite id: the one already made for it, else a free
    // one; null when every one is taken by another id.
    xRumble::compositeEffect* CompositeFor(uint32_t id)
    {
        for (int i = 0; i < kComposites; ++i)
        {
            // Entries are taken from the front and never given back, so no used entry follows a
            // free one and the first hit is right. A ninth different id finds nothing.
            if (compositeIds[i] == id || !compositeUsed[i])
            {
                compositeIds[i] = id;
                compositeUsed[i] = true;
                return &composites[i];
            }
        }
        return nullptr;
    }

    xRumble::compositeEffect composites[kComposites];
    uint32_t compositeIds[kComposites] = {};
    bool compositeUsed[kComposites] = {};
};

// Created once and kept after removal, because manager slots may still point at the composite
// emitters inside it.
RumbleService* s_rumbleService = nullptr;

void WriteRumble(System::JsonWriter& json)
{
    Manager::Get().Dump(json);
}

const System::StateDumpSection s_rumbleSection("rumble", WriteRumble);

// Unlike ClearRumbling without a port, this clears ports that have no pad too, and leaves the
// motors alone.
void ClearAllPorts()
{
    for (int port = 0; port < Manager::kPads; ++port)
        Manager::Get().ClearRumbling(port);
}

} // namespace

void xRumbleInstall()
{
    if (!s_rumbleService)
        s_rumbleService = new RumbleService;
    g_rumbleEmitters.Install(s_rumbleService);
    g_saveStateCalls.rumbleOnPort = [](int port, bool on) {
        // A negative port becomes a large unsigned number and is rejected by the manager's range
        // test.
        Manager::Get().EnableRumbling(static_cast<unsigned int>(port), on);
    };
    // Tested first so that a repeated install does not add the save part twice.
    if (!zSavePartInstalled(SAVE_PART_RUMBLE))
        zSaveInstallPart(
            SAVE_PART_RUMBLE, [](xSerial* serial) { Manager::Get().RumbleSave(serial); },
            [](xSerial* serial, bool) { Manager::Get().RumbleLoad(serial); });
    // The scene's rumble: a reset when the scene switches, resets and is
    // left; once a reset is done every motor stopped and every port's slots
    // cleared; once the scene is gone every port's slots cleared.
    const zSceneDutyFn reset = [](zScene*, float) { Manager::Get().Reset(); };
    zSceneInstallDuty(SCENE_DUTY_SWITCH_RUMBLE_RESET, SCENE_OWNER_RUMBLE, reset);
    zSceneInstallDuty(SCENE_DUTY_RESET_RUMBLE, SCENE_OWNER_RUMBLE, reset);
    zSceneInstallDuty(SCENE_DUTY_EXIT_RUMBLE_RESET, SCENE_OWNER_RUMBLE, reset);
    zSceneInstallDuty(SCENE_DUTY_RESET_RUMBLE_STOP, SCENE_OWNER_RUMBLE, [](zScene*, float) {
        // Both steps are needed: clearing slots does not stop a running motor, and with slots left
        // alive the next Update would start it again.
        Manager::Get().StopRumbling();
        ClearAllPorts();
    });
    zSceneInstallDuty(SCENE_DUTY_EXIT_RUMBLE_CLEAR, SCENE_OWNER_RUMBLE, [](zScene*, float) { ClearAllPorts(); });
}

// Takes back the hooks set by xRumbleInstall. The manager keeps its slots and switches, so this
// alone does not silence a running motor.
void xRumbleRemove()
{
    g_rumbleEmitters.Install(nullptr);
    g_saveStateCalls.rumbleOnPort = nullptr;
    zSaveRemovePart(SAVE_PART_RUMBLE);
    zSceneRemoveDuties(SCENE_OWNER_RUMBLE);
}
