// The state dump's "players" section: each player of the game's list (its
// character, class, place, actions, playing animation state, flags, control,
// hit points, input, floor and driver; for a common player also its hit
// reaction, movement, ledge, automatic walk, interaction and safe floors; its
// pool of context actions), the gesture table, the mapping entry of the
// current scene and the costume inventory.
#include "Core/x/xAnimPlay.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Engine/System/StateDump.h"
#include "Game/Combat/zCombat.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zGrumwickPlayer.h"
#include "Game/Players/zShootingPlayer.h"
#include "Game/Players/zInteractionQV.h"
#include "Game/Players/zPlayerAirActions.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerSpecialActions.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Players/zPlayerInventory.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Players/zWiiGestureMap.h"

namespace {

// Null until a writer is set through zPlayerDumpSetCharacterWriter. WritePlayer calls it last, for
// each player it writes.
zPlayerDumpWriter s_characterWriter = nullptr;

void WriteTag(System::JsonWriter& json, uint32_t tag)
{
    // The highest byte comes first, so 0x44464C54 is written as "DFLT". The fifth byte ends the
    // string.
    const char text[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    json.String(text);
}

void WriteVec(System::JsonWriter& json, const xVec3& v)
{
    json.BeginArray();
    json.Float(v.x);
    json.Float(v.y);
    json.Float(v.z);
    json.EndArray();
}

// The class the roster makes for the player's animation-set type.
const char* ClassName(const zPlayer& player)
{
    // The first row with the player's type wins. A type that is not in the table falls back to the
    // base name, so the key always has a value.
    for (const zPlayerKind& kind : zPlayerRoster::kKindTable)
    {
        if (kind.animSetType == player.playerAnimSetType)
            return kind.className;
    }
    return "zPlayer";
}

void WriteCommonPlayer(System::JsonWriter& json, const zCommonPlayer& player)
{
    // Adds keys to the object WritePlayer has open and opens none itself, so it can only be called
    // between that object's start and end.
    json.Key("hitTimer");
    json.Float(player.hitTimer);
    json.Key("currentHitType");
    json.Int(player.currentHitType);
    json.Key("speed");
    json.Int(player.speed);
    json.Key("lastMag");
    json.Float(player.lastMag);
    json.Key("walkLerp");
    json.Float(player.walkLerp);
    json.Key("leanLerp");
    json.Float(player.leanLerp);
    json.Key("autoMoveMode");
    json.Int(player.autoMoveMode);
    json.Key("ledgeState");
    json.Int(player.ledge.state);
    json.Key("safePositions");
    json.BeginArray();
    // The positions carry no index; a reader knows them by their order in the array.
    for (const xVec3& safe : player.floor_safe_vec)
        WriteVec(json, safe);
    json.EndArray();
    json.Key("lastGoodY");
    json.Float(player.lastGoodY.mCurrent);
    json.Key("interactionState");
    json.Int(player.interactionManager.state);
    json.Key("interaction");
    // The key is written either way, with null for no interaction, so its absence does not have to
    // be interpreted.
    if (const zInteractionQV* current = player.interactionManager.currentInteraction)
        json.Hex(current->id);
    else
        json.Null();
    json.Key("extraIdleTimer");
    json.Float(player.extraIdleTimer);
    // The common actions' own state, for the actions the character has.
    const zPlayerActionManager& actions = player.actionManager;
    // The cast gives null when the character lacks the action or has one of another class under
    // that id. The keys are then left out altogether, unlike the values above, which are written
    // for every common player.
    if (const auto* dash = dynamic_cast<const zCommonPlayerDash*>(actions.GetAction(PLAYER_ACTION_DASH)))
    {
        json.Key("dashAmount");
        json.Float(dash->dashAmount);
    }
    if (const auto* triggered = dynamic_cast<const zPlayerTriggered*>(actions.GetAction(PLAYER_ACTION_TRIGGERED)))
    {
        json.Key("triggeredAnimIndex");
        json.Int(triggered->triggeredAnimIndex);
    }
    if (const auto* fall = dynamic_cast<const zPlayerFall*>(actions.GetAction(PLAYER_ACTION_FALL)))
    {
        json.Key("fallYPos");
        json.Float(fall->fallYPos);
    }
    // The custom sequence's next entry; -1 while no sequence runs.
    if (const auto* custom = dynamic_cast<const zPlayerCustomAnim*>(actions.GetAction(PLAYER_ACTION_CUSTOM_ANIM)))
    {
        json.Key("customEntry");
        // The cast to a signed 64-bit type keeps -1 intact. Mixed with the unsigned nextEntry, it
        // would turn into 4294967295. The number is the entry prepared to play next, one ahead of
        // the one on screen.
        json.Int(custom->currSeq ? static_cast<int64_t>(custom->nextEntry) : -1);
    }
}

// The pool's offers of the last collection and its choice per category
// (navigation, activity, presence): the context action, its reach and the
// offering interaction.
void WriteContextActions(System::JsonWriter& json, const zQvContextActionManager& pool)
{
    json.Key("contextActions");
    json.BeginObject();
    json.Key("taken");
    json.Int(pool.lastTaken);
    json.Key("chosen");
    json.BeginArray();
    // The position in the array stands for the category. A category without a choice is written as
    // null, not skipped, so that the later ones keep their places.
    for (const zQvContextActionManager::Choice& choice : pool.lastChoice)
    {
        if (!choice.made)
        {
            json.Null();
            continue;
        }
        json.BeginObject();
        json.Key("id");
        json.Int(choice.id);
        json.Key("volumeType");
        json.Int(choice.volumeType);
        json.Key("object");
        if (choice.object)
            json.Hex(choice.object);
        else
            json.Null();
        json.EndObject();
    }
    json.EndArray();
    json.Key("lastHudAction");
    json.Int(pool.lastHudAction);
    json.EndObject();
}

// The gesture table's entries that hold a gesture, by context action.
void WriteGestures(System::JsonWriter& json)
{
    json.Key("gestures");
    json.BeginArray();
    // The loop index is the context action id itself, as the table is indexed by it. Empty entries
    // are skipped, so the position in the written array says nothing and each object carries its
    // id.
    for (int id = 0; id < Sext::END_eContextActionID_ENUM; ++id)
    {
        const GestureData& gesture = WiiGestureMap[id];
        if (gesture.inputType == Sext::ePadInput::ePadInput_None)
            continue;
        json.BeginObject();
        json.Key("id");
        json.Int(id);
        json.Key("input");
        json.Int(static_cast<int64_t>(gesture.inputType));
        // inputType tells which of the entry's data members to read, and only that one is read. An
        // input type without a case here still gives an object, with just its id and input.
        switch (gesture.inputType)
        {
        case Sext::ePadInput::ePadInput_Button:
            json.Key("button");
            json.Int(gesture.buttonData.button);
            json.Key("type");
            json.Int(gesture.buttonData.type);
            break;
        case Sext::ePadInput::ePadInput_Tilt:
            json.Key("pad");
            json.Int(static_cast<int64_t>(gesture.tiltData.pad));
            json.Key("tilt");
            json.Int(static_cast<int64_t>(gesture.tiltData.tilt));
            json.Key("angle");
            json.Float(gesture.tiltData.tiltAngle);
            break;
        case Sext::ePadInput::ePadInput_Swing:
            json.Key("pad");
            json.Int(static_cast<int64_t>(gesture.swingData.pad));
            json.Key("swing");
            json.Int(static_cast<int64_t>(gesture.swingData.swing));
            json.Key("magnitude");
            json.Float(gesture.swingData.swingMag);
            break;
        case Sext::ePadInput::ePadInput_ShakeSpeed:
            json.Key("pad");
            json.Int(static_cast<int64_t>(gesture.shakeSpeedData.pad));
            json.Key("shake");
            json.Int(static_cast<int64_t>(gesture.shakeSpeedData.shake));
            json.Key("speed");
            json.Float(gesture.shakeSpeedData.shakeSpeed);
            break;
        case Sext::ePadInput::ePadInput_ShakeCount:
            json.Key("pad");
            json.Int(static_cast<int64_t>(gesture.shakeCountData.pad));
            json.Key("count");
            json.Int(gesture.shakeCountData.shakeCount);
            break;
        default: break;
        }
        json.EndObject();
    }
    json.EndArray();
}

void WriteVec2(System::JsonWriter& json, const xVec2& v)
{
    json.BeginArray();
    json.Float(v.x);
    json.Float(v.y);
    json.EndArray();
}

// Writes only the value, so the caller must have written the key. A missing object becomes null,
// which keeps key and value paired.
void WriteUid(System::JsonWriter& json, const xBase* object)
{
    if (object)
        json.Hex(object->id);
    else
        json.Null();
}

// The shake manager's entity and the state it shares.
void WriteShakeManager(System::JsonWriter& json, const zGrumwickShakeManager& manager)
{
    // Opens and closes an object of its own, so it serves as the value of a key, unlike
    // WritePointerBody, which adds to an object already open.
    json.BeginObject();
    json.Key("entity");
    WriteUid(json, manager.currentEnt);
    const zGrumwickShakeState& s = manager.currentShakeState;
    json.Key("swingPos");
    WriteVec2(json, s.swingPos);
    json.Key("swingVel");
    WriteVec2(json, s.swingVel);
    json.Key("x");
    json.Float(s.x);
    json.Key("y");
    json.Float(s.y);
    json.Key("shakeCount");
    json.BeginArray();
    // The two counts go into one array, x before y.
    json.Int(s.shakeCountX);
    json.Int(s.shakeCountY);
    json.EndArray();
    json.Key("performSlam");
    json.Bool(s.performSlam);
    json.Key("performingAutoShake");
    json.Bool(s.performingAutoShake);
    json.EndObject();
}

// A hovering pointer player's body (whether it is shown, the spot beside the
// hero it flies to) and its pointer's energies (the keys of an open object).
template <class Player>
void WritePointerBody(System::JsonWriter& json, const Player& p)
{
    // Written as a template because the two pointer players are reached through their own types,
    // each with members of these names. Renaming one of these members in either class stops this
    // from compiling.
    json.Key("currentState");
    json.Int(p.currentState);
    json.Key("appearBlend");
    json.Float(p.appearance.appearBlend);
    json.Key("visible");
    json.Bool(p.appearance.visible);
    json.Key("ownerType");
    json.Int(p.owner.currentOwnerType);
    json.Key("hoverSide");
    // Tells which of the two hover places is in use; hoverSpot below is the target position
    // itself.
    json.String(p.hover.usingMirrorHoverPosition ? "mirror" : "hover");
    json.Key("hoverSpot");
    WriteVec(json, p.hover.target);
    json.Key("emitterPos");
    WriteVec(json, p.emitterPos);
    json.Key("lookAtPos");
    WriteVec(json, p.lookAtPos);
    // Both helpers' energies must bind to this one type, so a different energy type for one of the
    // players would need its own code here.
    const zGrumwickShakeEnergy& e = p.shakeHelper.energy;
    json.Key("energyShake");
    json.Float(e.energyShake);
    json.Key("energyStun");
    json.Float(e.energyStun);
    json.Key("zapAmmo");
    json.Int(e.zapAmmo);
    json.Key("zapDelayTime");
    json.Float(e.zapDelayTime);
    json.Key("shakeEnt");
    WriteUid(json, p.shakeHelper.shakeEnt);
}

// The villain's body and its pointer work.
void WriteGrumwick(System::JsonWriter& json, const zGrumwickPlayer& p)
{
    json.Key("pointer");
    json.BeginObject();
    // The shared keys go first into the same "pointer" object, followed by those that only this
    // player has.
    WritePointerBody(json, p);
    const zGrumwickPlayerShakeHelper& h = p.shakeHelper;
    json.Key("aimTarget");
    WriteUid(json, h.aimAssistTarget);
    json.Key("reticleActualPos");
    WriteVec2(json, h.reticleActualPos);
    json.Key("reticleAssistedPos");
    WriteVec2(json, h.reticleAssistedPos);
    json.Key("projectile");
    // The projectile's fields are read only while it is active. Otherwise the key holds null, so
    // values left from an earlier shot do not look current.
    if (h.projectileManager.isProjectileActive)
    {
        const auto& projectile = h.projectileManager.projectile;
        json.BeginObject();
        json.Key("position");
        WriteVec(json, projectile.flight.currentPosition);
        json.Key("speed");
        json.Float(projectile.flight.speed);
        json.Key("target");
        WriteUid(json, projectile.targetBase);
        json.Key("damage");
        json.Bool(projectile.damage);
        json.EndObject();
    }
    else
        json.Null();
    json.Key("shakeManager");
    // The shake manager is a global and not part of the player, so two players of this class would
    // show the same one.
    WriteShakeManager(json, g_grumwickShakeManager);
    json.EndObject();
}

// The shooting player's body and its pointer work (no projectile: its zaps
// are arcs fired at once).
void WriteShooting(System::JsonWriter& json, const zShootingPlayer& p)
{
    json.Key("pointer");
    json.BeginObject();
    // Gives the same leading keys as for the other pointer player, so a reader can treat the two
    // alike up to this point.
    WritePointerBody(json, p);
    const zShootingPlayerShakeHelper& h = p.shakeHelper;
    json.Key("inDamageMode");
    json.Bool(h.inDamageMode);
    json.Key("aimTarget");
    WriteUid(json, h.targettedBase);
    json.Key("targettedPosition");
    WriteVec(json, h.targettedPosition);
    json.Key("reticleActualPos");
    WriteVec2(json, h.reticleActualPos);
    json.Key("reticleAssistedPos");
    WriteVec2(json, h.reticleAssistedPos);
    json.Key("pulledCollectible");
    WriteUid(json, h.targettedCollectible);
    json.Key("shakeManager");
    // This class has its own global manager, apart from the one WriteGrumwick reads.
    WriteShakeManager(json, g_shootingShakeManager);
    json.EndObject();
}

// Writes one complete object: first what each player has, then the parts that depend on its class,
// then whatever the character writer adds. Values that may be missing are written as null, so the
// common keys are the same for every player.
void WritePlayer(System::JsonWriter& json, zPlayer& player)
{
    json.BeginObject();
    json.Key("index");
    json.Int(player.playerIndex);
    json.Key("uid");
    json.Hex(player.id);
    json.Key("eName");
    json.Int(player.eName);
    json.Key("class");
    json.String(ClassName(player));
    // The model may be missing. Position, yaw and animation state all come from it and are then
    // null, while the rest is still written.
    const World::xOGModel* model = player.Model();
    json.Key("position");
    if (model)
        WriteVec(json, model->Mat.pos);
    else
        json.Null();
    json.Key("yaw");
    // Taken from the model's forward vector with x as the first argument, so facing along +z gives
    // 0 and facing along +x a quarter turn.
    if (model)
        json.Float(xatan2(model->Mat.at.x, model->Mat.at.z));
    else
        json.Null();
    json.Key("action");
    // Written as a signed number, so an id with all bits set would show as -1.
    json.Int(static_cast<int32_t>(player.actionManager.GetCurrentActionID()));
    json.Key("previousAction");
    json.Int(player.actionManager.prevActionID);
    json.Key("state");
    const xAnimPlay* play = model ? model->Anim : nullptr;
    // Each step is tested before the next is used: the model, its animation and the number of
    // singles. Only the first single is reported, so other singles playing beside it do not show
    // up here.
    const xAnimState* state = play && play->NumSingle ? play->Single[0].State : nullptr;
    if (state && state->Name)
        json.String(state->Name);
    else
        json.Null();
    json.Key("zPlayerFlags");
    json.Hex(player.zPlayerFlags);
    json.Key("controlOff");
    json.Hex(player.controlOff);
    json.Key("hitPoints");
    if (const zCombat* combat = player.GetCombat())
    {
        // Current points first, then the maximum. A player without combat data gets null instead
        // of the pair.
        json.BeginArray();
        json.Float(combat->currentHitPoints);
        json.Float(combat->maximumHitPoints);
        json.EndArray();
    }
    else
        json.Null();
    json.Key("input");
    // The missing input is tested first, as the call after it needs an object. Any answer from
    // IsAI other than 1 is written as "human".
    json.String(!player.playerInput ? "none" : player.playerInput->IsAI() == 1 ? "ai" : "human");
    json.Key("port");
    const unsigned int port = zPlayerInputNS::padManager.GetGamePort(player.playerInput);
    // The marker for no port is turned into -1, which a reader can tell from a real port number.
    json.Int(port == zPlayerInputNS::kNoPort ? -1 : static_cast<int>(port));
    json.Key("floor");
    if (player.floor_object.pointer)
        json.Hex(player.floor_object.pointer->id);
    else
        json.Null();
    json.Key("driver");
    if (player.drv.driver)
        json.Hex(player.drv.driver->id);
    else
        json.Null();
    // Every player has the pool, so this key is written before the class tests begin.
    WriteContextActions(json, player.actionManager.contextManager);
    // The three casts are independent of each other. A player gets the keys of each class it
    // belongs to, and one of none of them has just the common part.
    if (const auto* common = dynamic_cast<const zCommonPlayer*>(&player))
        WriteCommonPlayer(json, *common);
    if (const auto* villain = dynamic_cast<const zGrumwickPlayer*>(&player))
        WriteGrumwick(json, *villain);
    if (const auto* shooter = dynamic_cast<const zShootingPlayer*>(&player))
        WriteShooting(json, *shooter);
    // Runs before the object is closed, so its keys land in this player's object. The writer must
    // therefore add whole pairs of key and value and close whatever it opens.
    if (s_characterWriter)
        s_characterWriter(json, player);
    json.EndObject();
}

void PlayersDumpState(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("players");
    json.BeginArray();
    // Only the installed set's players are ours to read: without it the
    // container holds whatever the pad manager's other users put there.
    for (int i = 0; zPlayerFrameworkInstalled() && i < globals.players.numPlayers; ++i)
    {
        // An empty place is skipped and leaves no null behind, so the position in the array can
        // differ from the place in the game's list. The "index" key identifies the player.
        if (zPlayer* player = zPlayerAt(i))
            WritePlayer(json, *player);
    }
    json.EndArray();

    // The gestures, the mapping and the inventory belong to no single player, so they are written
    // once beside the array. They appear even when no players are listed.
    WriteGestures(json);

    // Both the current scene's tag and that of the entry found for it are written, so the dump
    // shows whether the two agree.
    const uint32_t scene = g_playerRoster.GetCurrentSceneID();
    const zPlayerResourcesSceneEntry& entry = g_playerRoster.GetSceneEntry(scene);
    json.Key("mapping");
    json.BeginObject();
    json.Key("scene");
    WriteTag(json, scene);
    json.Key("entry");
    WriteTag(json, entry.sceneID);
    json.Key("players");
    json.BeginArray();
    // Stops at the fourth slot whatever the entry's count says: a count of 6 still reads slots 0
    // to 3, and a count of 2 only 0 and 1.
    for (uint32_t slot = 0; slot < entry.count && slot < 4; ++slot)
    {
        // The slot's value is an index into the kind table, so one outside the table is left out
        // instead of read. The array can then be shorter than the count, and its positions need
        // not match the slots.
        if (entry.players[slot] < static_cast<uint32_t>(zPlayerRoster::kKinds))
            WriteTag(json, zPlayerRoster::kKindTable[entry.players[slot]].tag);
    }
    json.EndArray();
    json.EndObject();

    const zPlayerInventory& inventory = zPlayer::inventory;
    json.Key("inventory");
    json.BeginObject();
    json.Key("initialized");
    json.Bool(inventory.initialized);
    json.Key("owned");
    json.BeginArray();
    // The outer array runs over characters and the inner one over each character's costumes.
    // Neither has names; the order of the stored arrays is the only key.
    for (const auto& character : inventory.costumeBought)
    {
        json.BeginArray();
        // The stored bytes go through Int, so they appear as numbers and not as characters.
        for (const int8_t owned : character)
            json.Int(owned);
        json.EndArray();
    }
    json.EndArray();
    json.Key("worn");
    json.BeginArray();
    for (const int8_t worn : inventory.selectedCostume)
        json.Int(worn);
    json.EndArray();
    json.EndObject();
    json.EndObject();
}

// A static object: its constructor runs during the program's static initialisation and is handed
// the section's name and writer. PlayersDumpState is not called directly in this code, so dropping
// this line would leave it unused.
const System::StateDumpSection s_playersDumpSection("players", PlayersDumpState);

} // namespace

// There is room for one writer, and a new one replaces the old. The old one is returned so that a
// caller can put it back later or call it from its own; passing null turns the extra output off.
zPlayerDumpWriter zPlayerDumpSetCharacterWriter(zPlayerDumpWriter writer)
{
    const zPlayerDumpWriter before = s_characterWriter;
    s_characterWriter = writer;
    return before;
}
