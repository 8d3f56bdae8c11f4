// The world objects' destructibles and driven-link tree as the entities reach
// them: each call goes to the installed world objects with its arguments; the
// stand-ins make no record, keep no tree, and are named in the start-up report.
#include "Core/x/xDrivenLink.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Services/zGameServices.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zNeighbourServicesTest {

// One log for both recorders, so entries stand in the order the calls arrived. It outlives a
// single test, which is why SetUp empties it.
std::vector<std::string> s_calls;

// Prints an address as a decimal number, so that tests can pass made-up pointers and spell them
// out in the expected text: 0x100 becomes "256" and null becomes "0".
std::string Ptr(const void* p)
{
    return std::to_string(reinterpret_cast<uintptr_t>(p));
}

class RecordingDestructibles : public zGameDestructibles
{
public:
    void Init(uint64_t uid, zDestructible*& d, World::xOGEntity* e, uint32_t key) override
    {
        s_calls.push_back("init " + std::to_string(uid) + " " + Ptr(e) + " " + std::to_string(key));
        // The parameter is a reference to the caller's pointer, so this hands the caller a real
        // record whose address the later entries can be checked against.
        d = &record;
    }
    void Reset(zDestructible*& d, World::xOGEntity* e) override { s_calls.push_back("reset " + Ptr(d) + " " + Ptr(e)); }
    void SceneExit(zDestructible*& d, World::xOGEntity* e) override
    {
        // Logged before the pointer is cleared; the other way round the entry would show 0 instead
        // of the record.
        s_calls.push_back("exit " + Ptr(d) + " " + Ptr(e));
        d = nullptr;
    }
    void RegisterFX(zDestructible* d) override { s_calls.push_back("fx " + Ptr(d)); }
    void EventCB(xBase* o, xBase* from, zDestructible* d, uint32_t event, Sext::EventAny* params) override
    {
        s_calls.push_back("event " + Ptr(o) + " " + Ptr(from) + " " + Ptr(d) + " " + std::to_string(event) + " " +
                          Ptr(params));
    }
    zDestructible record{};
};

class RecordingLinks : public zGameDrivenLinks
{
public:
    zNeoDrivenLink* AddChild(World::xOGEntity* p, World::xOGEntity* c, const xMat4x3* m, uint32_t flags, float yaw,
                             int bone) override
    {
        // std::to_string writes a float with six decimals, so a yaw of 0.5 is logged as
        // "0.500000".
        s_calls.push_back("add " + Ptr(p) + " " + Ptr(c) + " " + Ptr(m) + " " + std::to_string(flags) + " " +
                          std::to_string(yaw) + " " + std::to_string(bone));
        // A made-up link that is never dereferenced; it only shows that the return value travels
        // back to the caller unchanged.
        return reinterpret_cast<zNeoDrivenLink*>(0x40);
    }
    World::xOGEntity* Driver(const zNeoDrivenLink*) override { return nullptr; }
    void RemoveChild(World::xOGEntity* o) override { s_calls.push_back("remove " + Ptr(o)); }
    void DriveStatus(World::xOGEntity* o, bool on) override
    {
        s_calls.push_back("status " + Ptr(o) + (on ? " on" : " off"));
    }
    void DriveReset(World::xOGEntity* o) override { s_calls.push_back("drivereset " + Ptr(o)); }
    // Only a true pass leaves a mark: "moved 16 pass" against plain "moved 16".
    void Moved(World::xOGEntity* o, bool pass) override { s_calls.push_back("moved " + Ptr(o) + (pass ? " pass" : "")); }
};

class NeighbourServices : public ::testing::Test
{
protected:
    void SetUp() override { s_calls.clear(); }
    // The tests point g_game at recorders that are locals of the test body and are gone by now.
    // The reset replaces those pointers before another test can call through them.
    void TearDown() override { zGameServicesReset(); }
};

TEST_F(NeighbourServices, DestructibleCallsReachTheInstalledWorldObjects)
{
    RecordingDestructibles world;
    g_game.destructibles = &world;
    // These addresses are only passed along and printed, never read through. They appear in the
    // expected log as 256, 512 and 768.
    auto* entity = reinterpret_cast<World::xOGEntity*>(uintptr_t{0x100});
    auto* from = reinterpret_cast<xBase*>(uintptr_t{0x200});
    auto* params = reinterpret_cast<Sext::EventAny*>(uintptr_t{0x300});
    zDestructible* d = nullptr;
    zDestructible_Init(9, d, entity, 0x8D);
    // Stops the test here on failure, since the remaining calls all pass this pointer on.
    ASSERT_EQ(d, &world.record);
    zDestructible_Reset(d, entity);
    zDestructible_RegisterFX(d);
    // The object comes first and the sender second, so the null sender is logged as the 0 after
    // 512. The event 0x130037 is logged as 1245239.
    zDestructible_EventCB(from, nullptr, d, 0x130037, params);
    zDestructible_SceneExit(d, entity);
    EXPECT_EQ(d, nullptr);
    // The record's address differs from run to run, so the expected entries are built around it
    // instead of being written out.
    const std::string r = Ptr(&world.record);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"init 9 256 141", "reset " + r + " 256", "fx " + r,
                                                 "event 512 0 " + r + " 1245239 768", "exit " + r + " 256"}));
}

TEST_F(NeighbourServices, TheDestructiblesStandInMakesNoRecord)
{
    zDestructible record{};
    zDestructible* d = &record;
    zDestructible_Init(9, d, nullptr, 0);
    EXPECT_EQ(d, nullptr);
}

TEST_F(NeighbourServices, DrivenLinkCallsReachTheInstalledWorldObjects)
{
    RecordingLinks links;
    g_game.drivenLinks = &links;
    auto* driver = reinterpret_cast<World::xOGEntity*>(uintptr_t{0x10});
    auto* rider = reinterpret_cast<World::xOGEntity*>(uintptr_t{0x20});
    auto* mat = reinterpret_cast<const xMat4x3*>(uintptr_t{0x30});
    EXPECT_EQ(zNeoDrivenLinkAddChild(driver, rider, mat, 3, 0.5f, -1), reinterpret_cast<zNeoDrivenLink*>(0x40));
    zNeoDrivenLinkRemoveChild(rider);
    zNeoDrivenLinkDriveStatus(driver, false);
    zNeoDrivenLinkDriveReset(driver);
    zNeoDrivenLinkMoved(driver, true);
    zNeoDrivenLinkMoved(driver, false);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"add 16 32 48 3 0.500000 -1", "remove 32", "status 16 off",
                                                 "drivereset 16", "moved 16 pass", "moved 16"}));

    zGameServicesReset();
    EXPECT_EQ(zNeoDrivenLinkAddChild(driver, rider, mat, 3, 0.5f, -1), nullptr) << "the stand-in keeps no tree";
}

TEST_F(NeighbourServices, TheStartUpReportNamesEachStandInUntilItsSubsystemIsInstalled)
{
    {
        // The inner block ends this capture before the recorders are installed, so the names found
        // here cannot turn up in the second capture's text.
        Fixtures::ReportCapture reports;
        zGameServicesReport();
        for (const char* name : {"destructibles", "driven links", "sounds of models and physics bodies"})
            EXPECT_NE(reports.text.find(name), std::string::npos) << name << ": " << reports.text;
    }
    RecordingDestructibles world;
    RecordingLinks links;
    g_game.destructibles = &world;
    g_game.drivenLinks = &links;
    Fixtures::ReportCapture reports;
    zGameServicesReport();
    // Only the two installed subsystems are checked for absence. The sounds stay uninstalled in
    // this test, so nothing is claimed about them here.
    EXPECT_EQ(reports.text.find("destructibles"), std::string::npos) << reports.text;
    EXPECT_EQ(reports.text.find("driven links"), std::string::npos) << reports.text;
}

} // namespace zNeighbourServicesTest
