// A world for player tests: the entity world with a scene (gravity 30, a pool
// of animation players) and players of a small test class with two actions
// ("Idle", id 0, which makes itself current at reset, and "Walk", id 1), made
// from "Player" records written by the tools and bound through the record's
// create function as a scene binds them. Triggers are fakes that record what
// the players ask of them; events the players send to themselves
// and to test objects are recorded. The pad manager gives the players their
// inputs.
#pragma once

#include "Core/x/xAnimPlay.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xST.h"
#include "Core/x/xStrHash.h"
#include "Game/Combat/zCombat.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Services/zTriggerList.h"
#include "Schema/Sext/Entities.h"
#include "Tests/fixtures/EntityWorld.h"
#include "Tools/Records/RecordJson.h"
#include "Schema/RecordType.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace PlayerTests {

// One event an observed object received.
struct Heard
{
    xBase* from;
    xBase* to;
    uint32_t event;
    bool operator==(const Heard&) const = default;
};

inline std::vector<Heard>& HeardEvents()
{
    static std::vector<Heard> events;
    return events;
}

// The events `to` heard, in order.
inline std::vector<uint32_t> EventsTo(const xBase* to)
{
    std::vector<uint32_t> ids;
    for (const Heard& h : HeardEvents())
    {
        if (h.to == to)
            ids.push_back(h.event);
    }
    return ids;
}

// An object that records what it receives and does nothing else.
inline int RecordOnly(xBase* from, xBase* to, uint32_t event, Sext::EventAny*)
{
    HeardEvents().push_back({from, to, event});
    return 0;
}

// A player that records what it receives, then handles it.
inline int RecordThenHandle(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    HeardEvents().push_back({from, to, event});
    return zPlayerEventCB(from, to, event, params);
}

// A test action: one looping state of its name; its calls go to the log.
class TestAction : public zPlayerAction
{
public:
    TestAction(uint32_t id, const char* state, std::vector<std::string>* log) : id_(id), state_(state), log_(log) {}

    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions) override
    {
        AddActionTransition(table, fromName, state_, conditional, nullptr, callback, priority, blendTime, flags,
                            userFlags);
    }
    uint32_t GetID() override { return id_; }
    void AddStates(xAnimTable* table) override
    {
        NewState(table, state_, 0x10, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    void AddActionTransitions(xAnimTable*) override {}
    void Reset() override
    {
        Log("reset");
        if (id_ == 0)
            manager->SetCurrentAction(this);
    }
    void Setup() override { Log("setup"); }
    void Begin() override { Log("begin"); }
    void End() override { Log("end, next " + std::to_string(manager->nextActionID)); }
    void Timestep(float) override { Log("timestep"); }
    void BeginUpdate(float dt) override
    {
        Log("begin update");
        zPlayerAction::BeginUpdate(dt);
    }
    void Exit() override { Log("exit"); }

    const char* StateName() const { return state_; }

private:
    void Log(const std::string& what) { log_->push_back(std::string(state_) + ": " + what); }

    uint32_t id_;
    const char* state_;
    std::vector<std::string>* log_;
};

class zTestPlayer : public zPlayer
{
public:
    explicit zTestPlayer(World::EntityHandleBase* handle)
        : zPlayer(handle), idle(0, "Idle", &log), walk(1, "Walk", &log)
    {
        eName = PLAYER_TUMBELZUNT;
    }
    ~zTestPlayer() override { ++destroyed; }

    void InitActions() override
    {
        actionManager.Init(2);
        actionManager.Add(this, &idle);
        actionManager.Add(this, &walk);
    }
    void Reset() override
    {
        zPlayer::Reset();
        actionManager.Reset();
    }
    bool Damage(const zCombatDamageInfo& info) override
    {
        hits.push_back(info);
        if (combat)
            combat->currentHitPoints -= info.damage;
        return zPlayer::Damage(info);
    }
    bool IsUsingPhysicsDrive(zPlatform*) override { return physicsDrive; }
    // Gives the player a combat record with these hit points.
    void GiveCombat(float hitPoints)
    {
        combatRecord.currentHitPoints = combatRecord.maximumHitPoints = hitPoints;
        combat = &combatRecord;
    }

    // Test players destroyed so far.
    static inline int destroyed = 0;

    std::vector<std::string> log;
    TestAction idle, walk;
    std::vector<zCombatDamageInfo> hits;
    zCombat combatRecord{};
    bool physicsDrive = false; // the platforms it stands on drive it through the physics
};

// An input that records the pad types switched off and on.
class RecordingInput : public zPlayerInput
{
public:
    struct Switch
    {
        std::string what; // "off" or "on"
        zPlayerInputNS::PadType padType;
        bool operator==(const Switch&) const = default;
    };

    void DisablePadType(PadType type) override { switches.push_back({"off", type}); }
    void EnablePadType(PadType type) override { switches.push_back({"on", type}); }

    std::vector<Switch> switches;
};

class PlayerWorld : public Fixtures::EntityWorld
{
protected:
    void SetUp() override
    {
        EntityWorld::SetUp();
        scene.gravity = 30.0f; // a downward magnitude, as the game's ini gives it
        scene.sceneID = 0x54455354; // "TEST"
        xAnimTempTransitionInit(8);
        xAnimTempStateInit(8);
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        globals.sceneCur = &scene;
        globals.players = {};
        globals.player2Port = -1;
        zPlayerInputNS::padManager.ShutDown();
        zPlayerInputNS::padManager.StartUp();
        HeardEvents().clear();
    }
    void TearDown() override
    {
        for (int i = 0; i < zPlayer::kMaxPlayers; ++i)
            globals.players.playerArray[i] = nullptr;
        globals.players.numPlayers = 0;
        if (namePack_ && namePack_->scnid == kNamePack)
            XST_unlock(namePack_);
        namePack_ = nullptr;
        for (World::EntityHandleBase* handle : nameHandles_)
            handle->Deactivate();
        assets.ReleaseAll();
        for (zPlayer* player : players)
            zPlayerDestroy(player);
        zPlayerInputNS::padManager.ShutDown();
        g_triggerList.Install(nullptr);
        globals.sceneCur = nullptr;
        HeardEvents().clear();
        EntityWorld::TearDown();
    }

    // A player in `slot` bound to a "Player" record of the quad model (the
    // record's fields overridden by `fields`), initialised and reset; it
    // records the events it receives.
    zTestPlayer* MakePlayer(int slot, nlohmann::json fields = nlohmann::json::object())
    {
        zTestPlayer* player = BindPlayer<zTestPlayer>(slot, std::move(fields));
        player->log.clear();
        return player;
    }

    // A player of class T made as the roster makes them and bound like
    // MakePlayer's; the fixture destroys it.
    template <class T>
    T* BindPlayer(int slot, nlohmann::json fields = nlohmann::json::object())
    {
        return static_cast<T*>(Bind(zPlayerNew<T>(), slot, std::move(fields)));
    }
    // A player made elsewhere (a roster's create function) bound the same way.
    zPlayer* Bind(zPlayer* player, int slot, nlohmann::json fields = nlohmann::json::object())
    {
        players.push_back(player);
        player->playerIndex = slot;
        player->viewportIndex = slot;
        globals.players.playerArray[slot] = player;
        if (globals.players.numPlayers < slot + 1)
            globals.players.numPlayers = slot + 1;
        player->CreateAnimTable();

        const uint64_t uid = 0x5000 + static_cast<uint64_t>(slot);
        nlohmann::json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                                 {"flags", 1},
                                 {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                                 {"modelInstance", {{"modelPrototypeID", kQuadModel}}},
                                 {"PlayerIndex", slot + 1}};
        record.update(fields);
        assets.Register(uid, "PlayerOG", Tools::WriteRecord(*Schema::FindRecordType("Player"), record));
        World::Entity* bound = assets.Activate<World::Entity>(uid);
        EXPECT_EQ(bound, player) << assets.reports;
        const World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(uid);
        player->Init(static_cast<const Sext::xEntPlayerAsset*>(handle->BlobData()));
        zPlayerReset(player);
        player->eventFunc = RecordThenHandle;
        return player;
    }

    // Gives `target` a name (a "UIDReference" record in the test's name pack).
    void Name(uint64_t target, const char* name)
    {
        const uint64_t uid = 0x7100 + nameHandles_.size();
        assets.Record(uid, "UIDReference", {{"nameHash", xStrHash(name)}, {"target", target}});
        World::EntityHandleBase* handle = assets.Handle(uid);
        handle->Activate();
        nameHandles_.push_back(handle);
        if (namePack_ && namePack_->scnid == kNamePack)
            XST_unlock(namePack_);
        namePack_ = xSTRegisterHandles(kNamePack, nameHandles_.data(), static_cast<int>(nameHandles_.size()));
        EXPECT_NE(namePack_, nullptr);
    }

    // A test object of a type that records what it receives.
    xBase* Object(uint32_t type, uint64_t id)
    {
        auto* object = xBaseNew<World::xOGEntity>(nullptr);
        object->baseType = type;
        object->typeID = type;
        object->id = id;
        object->baseFlags = XBASE_ENABLED;
        object->eventFunc = RecordOnly;
        objects.push_back(object);
        return object;
    }

    ~PlayerWorld() override
    {
        for (World::xOGEntity* object : objects)
            object->Deactivate();
    }

    static constexpr uint32_t kNamePack = 0x4E414D45; // "NAME"
    std::vector<World::EntityHandleBase*> nameHandles_;
    st_STRAN_SCENE* namePack_ = nullptr;

    zScene scene;
    std::vector<zPlayer*> players;
    std::vector<World::xOGEntity*> objects;
};

} // namespace PlayerTests
