// A world for the context interactions: a hero-named common player whose
// actions include jump (5), fall (6), the ledge (9) and a double jump (23),
// and ledges, ledge grabs, slopes and curves made from records written by the
// tools, through their create functions, and filed in the scene's lists. The
// driven links record what is attached to what.
#pragma once

#include "Core/x/xOGModel.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Players/zInteractionQV.h"
#include "Game/Players/zLedge.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zSlope.h"
#include "Game/Services/zGameServices.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"
#include "Tools/Records/CurveWriter.h"

#include <vector>

namespace PlayerTests {

class zTestHero : public zCommonPlayer
{
public:
    explicit zTestHero(World::EntityHandleBase* handle)
        : zCommonPlayer(handle), idle(0, "Idle", &log), jump(5, "Jump", &log), fall(6, "Fall", &log),
          ledge(9, "Ledge", &log), doubleJump(23, "DoubleJump", &log)
    {
        eName = PLAYER_TUMBELZUNT;
    }

    void InitActions() override
    {
        actionManager.Init(44);
        for (TestAction* action : {&idle, &jump, &fall, &ledge, &doubleJump})
            actionManager.Add(this, action);
    }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }
    float GetCapsuleHeight() override { return 2.0f; }
    // The current action by id (without its state).
    void Act(uint32_t id) { actionManager.SetCurrentAction(actionManager.GetAction(id)); }
    // Places the model at `pos` facing the unit direction `at` (y up).
    void Place(xVec3 pos, xVec3 at)
    {
        xMat4x3& m = Model()->Mat;
        m.at = at;
        m.up = {0.0f, 1.0f, 0.0f};
        m.left = xVec3::cross(m.up, at);
        m.pos = pos;
    }

    std::vector<std::string> log;
    TestAction idle, jump, fall, ledge, doubleJump;
};

// Driven links that record attachments and removals.
class RecordingDrivenLinks : public zGameDrivenLinksStandIn
{
public:
    struct Attach
    {
        World::xOGEntity* driver;
        World::xOGEntity* passenger;
        uint32_t flags;
    };
    zNeoDrivenLink* AddChild(World::xOGEntity* parent, World::xOGEntity* child, const xMat4x3*, uint32_t flags, float,
                             int) override
    {
        attached.push_back({parent, child, flags});
        return nullptr;
    }
    void RemoveChild(World::xOGEntity* child) override { removed.push_back(child); }

    std::vector<Attach> attached;
    std::vector<World::xOGEntity*> removed;
};

class InteractionWorld : public CommonPlayerWorld
{
protected:
    static constexpr float kFrameTime = 1.0f / 60.0f;
    static constexpr uint64_t kLedge = 0x131000001;
    static constexpr uint64_t kGrab = 0x132000001;
    static constexpr uint64_t kDriver = 0x86000001;
    static constexpr uint64_t kCurve = 0x51000001;

    void SetUp() override
    {
        CommonPlayerWorld::SetUp();
        ASSERT_TRUE(zPlayerFrameworkInstall());
        g_game.drivenLinks = &links;
    }
    void TearDown() override
    {
        g_game.drivenLinks = g_gameStandIns.drivenLinks;
        for (xBase* object : filed)
            scene.baseInfo[object->typeID].Remove(object);
        zPlayerFrameworkRemove();
        CommonPlayerWorld::TearDown();
    }

    zTestHero* MakeHero(int slot = 0)
    {
        zTestHero* hero = BindPlayer<zTestHero>(slot);
        hero->log.clear();
        return hero;
    }

    // The object of a record made live by its create function and filed in
    // the scene's list of its type.
    template <class T>
    T* Make(const char* type, uint64_t uid, nlohmann::json record)
    {
        record["base"] = {{"id", uid}, {"baseFlags", 1}};
        assets.Record(uid, type, record);
        auto* object = dynamic_cast<T*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(object, nullptr) << assets.reports;
        if (object)
        {
            scene.baseInfo[object->typeID].PushBack(object);
            filed.push_back(object);
        }
        return object;
    }
    // A line ledge through the points, set up.
    zLedge* LineLedge(uint64_t uid, std::vector<xVec3> points, bool reverse = false, uint64_t driver = 0)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const xVec3& p : points)
            list.push_back({{"x", p.x}, {"y", p.y}, {"z", p.z}});
        nlohmann::json record = {{"LedgeType", 0}, {"Line", {{"Points", list}}}, {"ReverseDirection", reverse}};
        if (driver)
            record.update({{"DriveType", 1}, {"DrivenByObject", {{"DriverObject", driver}}}});
        zLedge* ledge = Make<zLedge>("Ledge", uid, record);
        if (ledge)
            ledge->Setup();
        return ledge;
    }
    // A curve ledge on the curve `curve`, set up.
    zLedge* CurveLedge(uint64_t uid, uint64_t curve)
    {
        zLedge* ledge = Make<zLedge>("Ledge", uid, {{"LedgeType", 1}, {"Curve", {{"Curve", curve}}}});
        if (ledge)
            ledge->Setup();
        return ledge;
    }
    // A ledge grab of the ledge `ledge`, set up.
    zLedgeGrab* Grab(uint64_t uid, uint64_t ledge)
    {
        zLedgeGrab* grab = Make<zLedgeGrab>("LedgeGrab", uid, {{"Ledge", ledge}});
        if (grab)
            grab->Setup();
        return grab;
    }
    // A live curve through the points.
    void Curve(uint64_t uid, std::vector<std::array<float, 3>> points)
    {
        Tools::CurveDesc desc;
        desc.points = std::move(points);
        assets.Record(uid, "Curve", Tools::CurveRecord(desc, "test curve"));
        EXPECT_NE(assets.Activate<World::Entity>(uid), nullptr) << assets.reports;
    }
    // A simple object of the quad model at `pos`, turned by `yaw` (radians).
    zEntSimpleObj* Platform(uint64_t uid)
    {
        nlohmann::json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                                 {"flags", 1},
                                 {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                                 {"modelInstance", {{"modelPrototypeID", kQuadModel}}}};
        assets.Register(uid, "SimpleObjectOG", Tools::WriteRecord(*Schema::FindRecordType("SimpleObject"), record));
        auto* ent = dynamic_cast<zEntSimpleObj*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(ent, nullptr) << assets.reports;
        return ent;
    }

    RecordingDrivenLinks links;
    std::vector<xBase*> filed;
};

} // namespace PlayerTests
