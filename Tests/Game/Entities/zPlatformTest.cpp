// Platforms made by their create function from records written by the tools,
// over quad models with and without a box collision mesh: collision layers and
// check bits, the events a mechanism, a curve and the movement test send, the
// matrix clean-up of the translate callback, riders carried through the
// driven-link tree, reset, the state dump and the scene's rows; and over the
// tools' skinned, animated strip: riders carried by a bone, "Anim End", the
// keyframed body following bone 0, and the shake.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEntDrive.h"
#include "Core/x/xEvent.h"
#include "Core/x/xFFX.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Anim/zAnimList.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Entities/zNeoDrivenLink.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Schema/Sext/Entities.h"
#include "Core/x/xMovePoint.h"
#include "Game/Entities/zMovePointScene.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/MissingModelName.h"
#include "Tests/fixtures/MovePointWorld.h"
#include "Tests/fixtures/PlatformWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tools/Records/CurveWriter.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zPlatformTest {

using nlohmann::json;

constexpr uint64_t kModel = Fixtures::PlatformWorld::kQuadModel;
// Unlike kModel, this one is registered with a collision mesh, so a solid platform made from it
// gets a rigid body; SetUp registers both the mesh and the model.
constexpr uint64_t kBoxModel = 0x5000, kBoxMesh = 0x401;
constexpr uint64_t kCurve = 0x900;
// Thirty frames make one second, so the frame counts in the tests read as times: 60 frames are 2
// s, 15 are half a second.
constexpr float kDt = 1.0f / 30;

// The halfway pair belongs to the far end of a there-and-back move: kArriveHalfway on getting
// there, kStartMovingHalfway on leaving it again. kArrive is sent for the end of the whole
// journey.
constexpr uint32_t kArriveHalfway = 0x26E73755, kStartMovingHalfway = 0x1B6D6B98, kArrive = 0x870BB3A3;
constexpr uint32_t kStartMoving = 0xDD0E1B4C, kStopMoving = 0x55976F8C;

// The move points told of an arrival, in order.
std::vector<xBase*> s_arrivals;

// A uid as the reports print it, sixteen hex digits.
std::string Hex16(uint64_t uid)
{
    // Sixteen digits and the terminating zero. The cast below is needed because uint64_t is plain
    // unsigned long on some platforms, while %llX takes unsigned long long.
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(uid));
    return text;
}

// PointLoop hangs this on its points as their eventFunc. The signature has no room for a test's
// own data, so arrivals go to the file-wide list, which SetUp empties before each test. Events
// other than kArrive are dropped.
int RecordArrival(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    if (event == kArrive)
        s_arrivals.push_back(to);
    return 0;
}

// The first player as the platforms see it: its ride on moving platforms, the
// entity it stands on and its position.
class OnePlayer : public zGamePlayersStandIn, public zPlayerQueriesNone
{
public:
    // Hands out the address of the member, so what a test writes into `drive` is what the platform
    // reads on its next update. Players other than the first have no drive.
    xEntDrive* PlatformDrive(int i) override { return i == 0 ? &drive : nullptr; }
    xEnt* FloorEntity(int i) override { return i == 0 ? floor : nullptr; }
    // The position is written for whatever index is asked; the return value tells whether that
    // player exists, and callers must go by it.
    bool ModelPosition(int i, xVec3& p) const override
    {
        p = position;
        return i == 0;
    }

    xEntDrive drive{};
    xEnt* floor = nullptr;
    xVec3 position{0, 0, 0};
};

// The fixture adds to the platform world what a moving platform needs round it: the driven links
// that carry riders, the platforms' scene rows, and a model with a collision mesh. Tests make
// platforms from JSON motions, step them with Frame and then read the matrices, or the events the
// world recorded. The scene's duties are saved before the services go in and put back after they
// come out, so that tests do not affect one another.
class Platforms : public Fixtures::PlatformWorld
{
protected:
    void SetUp() override
    {
        PlatformWorld::SetUp();
        BoxMesh(kBoxMesh, 0);
        QuadModel(kBoxModel, kBoxMesh);
        // Saved before the next line empties the set; TearDown could not put back the duties that
        // were there if the two were swapped.
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zNeoDrivenLinkInstallSceneServices();
        zPlatformInstallSceneServices();
        zNeoDrivenLink::Init();
        s_arrivals.clear();
    }
    void TearDown() override
    {
        // The points are taken out of the scene's lists before PlatformWorld::TearDown runs, so
        // that the scene is not left with entries of this test.
        for (xMovePoint* point : filedPoints)
            scene.baseInfo[point->typeID].Remove(point);
        // The fallback was made over `assets`, so it is ended here by hand. Left to the member's
        // own destructor, it would go only after PlatformWorld::TearDown.
        fallback.reset();
        zSetPlayerQueries(nullptr);
        zNeoDrivenLink::Reset();
        // The services come out in the reverse of the order SetUp put them in, and only then are
        // the saved duties restored.
        zPlatformRemoveSceneServices();
        zNeoDrivenLinkRemoveSceneServices();
        zSceneRestoreDuties(saved);
        PlatformWorld::TearDown();
    }

    static json Mech(json fields)
    {
        // The defaults give a slide of 2 along X in 1 s and a wait of 0.5 s before the return.
        // With a return as long as the way out, a platform at 2 s has been going back for 0.5 s
        // and stands at x = 1.
        json mech = {{"SlideAxis", 0}, {"SlideDistance", 2}, {"SlideDuration", 1}, {"ReturnDelay", 0.5}};
        // `Mech({})` passes a null json, not an empty object, and update() throws on anything but
        // an object. With null the defaults stand as they are. A given field replaces the default
        // of the same name.
        if (fields.is_object())
            mech.update(fields);
        return {{"type", "Mech"}, {"Mech", mech}};
    }

    // A prop at `pos` to ride on platforms: a simple object made by its
    // create function.
    xEnt* Rider(xVec3 pos)
    {
        // A fresh uid each time lets one test make several riders without a clash in the asset
        // table.
        const uint64_t uid = nextUid++;
        const json value = {{"flags", 1},
                            {"base", {{"id", uid}, {"baseFlags", 1}}},
                            {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                            {"Pos", {{"x", pos.x}, {"y", pos.y}, {"z", pos.z}}},
                            {"modelInstance", {{"modelPrototypeID", kModel}}}};
        assets.Register(uid, "SimpleObjectOG", Tools::WriteRecord(*Schema::FindRecordType("SimpleObject"), value));
        auto* ent = dynamic_cast<xEnt*>(assets.Activate<World::Entity>(uid));
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. A
        // failed rider comes back as null, and the next check allows for that.
        EXPECT_NE(ent, nullptr) << assets.reports;
        EXPECT_NE(ent ? ent->frame : nullptr, nullptr);
        return ent;
    }

    // One frame of the scene's platform row (for `only`, or every platform
    // made), then the frame's rider moves.
    void Frame(zPlatform* only = nullptr)
    {
        // The update is called through the row the platform services installed, not on the class,
        // so each frame also tests that the row is there. An ASSERT failing here leaves this
        // helper only; the test itself goes on.
        const zSceneUpdateKind* row = zSceneFindUpdateKind(zPlatform::kType);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->update, nullptr);
        for (zPlatform* p : made)
        {
            if (!only || p == only)
                row->update(p, &scene, kDt);
        }
        // Runs after the platforms have moved, since riders are carried by the move their platform
        // has just made. It runs once a frame, whether one platform or all of them were updated.
        zNeoDrivenLink::ProcessMoves(kDt);
    }

    static uint32_t Layer(zPlatform* p)
    {
        // A platform without a body answers 0xFF. The mask keeps five bits, so real layers lie in
        // 0 to 31 and cannot be mistaken for it.
        const hkpRigidBody* body = p->physicsObject.GetNumRigidBodies() ? p->physicsObject.GetRigidBody(0) : nullptr;
        return body ? body->getCollisionFilterInfo() & 31 : 0xFF;
    }

    // A loop of move points at `places` (uids from 0x700, each leading to the
    // next), filed in the scene and set up; each records the arrivals it is
    // told of. Taken out of the scene at the end.
    std::vector<xMovePoint*> PointLoop(const std::vector<xVec3>& places)
    {
        std::vector<xMovePoint*> points;
        const auto count = uint32_t(places.size());
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint64_t uid = 0x700 + i;
            // The last point leads back to the first: with three places, 0x700 leads to 0x701,
            // that to 0x702, and (2 + 1) % 3 = 0 gives 0x700 again.
            assets.Register(uid, "MovePoint",
                            Tools::WriteRecord(*Schema::FindRecordType("MovePoint"),
                                               Fixtures::MovePointRecord({uid, places[i], {0x700u + (i + 1) % count}})));
            auto* point = dynamic_cast<xMovePoint*>(assets.Activate<World::Entity>(uid));
            EXPECT_NE(point, nullptr) << assets.reports;
            // An empty result makes the caller's check of the size fail before it indexes the
            // points.
            if (!point)
                return {};
            point->eventFunc = RecordArrival;
            point->baseFlags |= XBASE_ENABLED;
            scene.baseInfo[point->typeID].PushBack(point);
            points.push_back(point);
            // Noted as soon as the point is in the scene, so TearDown takes it out even if a later
            // point fails and the function returns early.
            filedPoints.push_back(point);
        }
        // Set up after the loop, when the whole set is filed, because a point may lead to one made
        // after it.
        xSceneMovePointSetup(&scene);
        return points;
    }

    // The player seam answered by `player`.
    void InstallPlayer()
    {
        // The one object answers through two separate interfaces, the game's player services and
        // the player queries, so it has to be installed in both places.
        g_game.players = &player;
        zSetPlayerQueries(&player);
    }

    // Optional because most tests want no missing-model name set; the test that does creates it
    // halfway through.
    std::optional<Fixtures::MissingModelName> fallback;
    std::vector<xMovePoint*> filedPoints;
    OnePlayer player;
    zSceneDutySet saved{};
};

TEST_F(Platforms, ASolidPlatformIsOnTheKeyframedLayerWithCheckBitsAndCollisionOffEmptiesIt)
{
    const struct
    {
        const char* what;
        int motionFlags;
        uint32_t layer;
        uint8_t chkby;
    } cases[] = {
        {"solid", 0x80, eKeyFrameObjLayer, 0x18},
        {"not solid", 0, 0xFF, 0},
    };
    for (const auto& c : cases)
    {
        // Both cases use the model with the box mesh, so the difference in layer and check bits
        // comes from motion flag 0x80 alone.
        zPlatform* p = Make(Mech({{"MotionFlags", c.motionFlags}}), {{"modelInstance", {{"modelPrototypeID", kBoxModel}}}});
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Layer(p), c.layer) << c.what;
        EXPECT_EQ(p->chkby, c.chkby) << c.what;
        EXPECT_EQ(p->collType, XENT_COLLTYPE_DYN) << c.what;
        // The platform that is not solid has no body (layer 0xFF), so there is nothing to switch
        // off and on again.
        if (!c.chkby)
            continue;
        EXPECT_EQ(p->storedCollisionLayer, uint32_t(eKeyFrameObjLayer)) << c.what;
        p->CollisionOff();
        EXPECT_EQ(Layer(p), uint32_t(eNoCollisionLayer)) << c.what;
        // The stored layer must follow the body's own layer, and the check bits must go to 0 as
        // well; CollisionOn then has to bring back both the layer and 0x18.
        EXPECT_EQ(p->storedCollisionLayer, uint32_t(eNoCollisionLayer)) << c.what;
        EXPECT_EQ(p->chkby, 0) << c.what;
        p->CollisionOn();
        EXPECT_EQ(Layer(p), uint32_t(eKeyFrameObjLayer)) << c.what;
        EXPECT_EQ(p->chkby, 0x18) << c.what;
        EXPECT_EQ(p->collisionByte & 0x40, 0x40) << c.what;
    }
}

TEST_F(Platforms, APlatformWithoutAModelTakesTheMissingModelOrNone)
{
    const json noModel = {{"modelInstance", {{"modelPrototypeID", 0}}}};
    // Made before the fallback is named below. The order matters: the same record gives no model
    // here and the fallback model there.
    zPlatform* bare = Make(Mech(json::object()), noModel);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->Model(), nullptr) << "no fallback named: no model";
    Frame(bare);
    // The argument is a bone index, and -1 asks for the platform as a whole. Without a model that
    // is the platform's own matrix, which is what riders are then carried by.
    EXPECT_EQ(bare->DriveGetCurMat(-1), &bare->ownMat) << "riders ride its own placement";

    fallback.emplace(assets, kModel);
    zPlatform* p = Make(Mech(json::object()), noModel);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->Model(), nullptr) << assets.reports;
    EXPECT_EQ(static_cast<World::Entity*>(p->Model()->GetPrototype()), assets.Handle(kModel)->entity);
}

// A platform whose model is missing or refused moves its own placement with
// every motion kind, says so once, and tells of its moves and arrivals as the
// same platform with a model does.
TEST_F(Platforms, APlatformWhoseModelCannotBeMadeMovesUnseenAndSaysSoOnce)
{
    // A straight curve of length 1, so the end the curve case expects is x = 1.
    assets.Record(kCurve, "Curve", Tools::CurveRecord({{{0, 0, 0}, {1, 0, 0}}, false}, "curve"));
    ASSERT_NE(assets.Activate<World::CurveEntity>(kCurve), nullptr) << assets.reports;
    // Two points leading to each other. At 0.4 units a second the platform has gone 0.8 after 2 s
    // and is still on its first side, as the third case expects.
    ASSERT_EQ(PointLoop({{0, 0, 0}, {1, 0, 0}}).size(), 2u);

    const json unknownModel = {{"modelInstance", {{"modelPrototypeID", 0xDEAD}}}};
    const struct
    {
        const char* what;
        json motion;
        xVec3 at; // where both are after 60 frames (2 s)
    } cases[] = {
        {"mechanism", Mech({{"flags", 0x03}}), {1, 0, 0}}, // half way back
        {"curve", {{"type", "Spline"}, {"Spline", {{"StartingCurve", kCurve}, {"Speed", 2}}}}, {1, 0, 0}},
        {"move points", {{"type", "MP"}, {"MP", {{"StartingMovePoint", 0x700}, {"Speed", 0.4}}}}, {0.8f, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The platform with a model runs first and serves as the measure; the one without is then
        // put through the same motion for the same number of frames.
        zPlatform* seen = Make(c.motion);
        ASSERT_NE(seen, nullptr);
        for (int f = 0; f < 60; ++f)
            Frame(seen);
        const std::vector<uint32_t> seenEvents = EventsTo(seen);

        // Capturing starts once the first platform is finished, so the text holds reports from the
        // making and running of the second.
        Fixtures::ReportCapture capture;
        zPlatform* p = Make(c.motion, unknownModel);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->Model(), nullptr);
        for (int f = 0; f < 60; ++f)
            Frame(p);
        const std::string said =
            "zPlatform 0x" + Hex16(p->id) + ": its model cannot be made; it moves its own placement, unseen\n";
        EXPECT_NE(capture.text.find(said), std::string::npos) << capture.text;
        // The first and the last place found being the same means the line occurs once. If it were
        // missing, both would be npos and equal, which is why the check before this one is needed.
        EXPECT_EQ(capture.text.find(said), capture.text.rfind(said)) << "said once";

        // Two empty lists would also compare equal, so this makes sure the next check has
        // something to compare.
        EXPECT_FALSE(seenEvents.empty());
        EXPECT_EQ(EventsTo(p), seenEvents);
        EXPECT_NEAR(xVec3::Distance(p->Mat()->pos, seen->Mat()->pos), 0.0f, 1e-5f);
        EXPECT_NEAR(xVec3::Distance(p->Mat()->pos, c.at), 0.0f, 1e-4f);
        EXPECT_EQ(p->DriveGetCurMat(-1), &p->ownMat);
        // The state dump shows where it is.
        System::JsonWriter writer;
        writer.BeginObject();
        p->DumpState(writer);
        writer.EndObject();
        const json dump = json::parse(writer.Text());
        EXPECT_NEAR(dump["position"][0].get<float>(), c.at.x, 1e-4f);
    }
}

// A mechanism type the record does not define is no motion: the platform
// stays where it is placed, sends nothing, and neither "Run", "Forward" nor
// "Reverse" starts it.
TEST_F(Platforms, AMechanismTypeOutsideTheKindsIsNoMotion)
{
    // 7 is the first value past the valid range of 0 to 6, and 255 the largest that fits in a
    // byte.
    for (const int type : {7, 255})
    {
        SCOPED_TRACE(type);
        // Started before Make, because the report is expected as soon as the platform has been
        // made. The whole text is compared, so a second report would fail the test too.
        Fixtures::ReportCapture capture;
        zPlatform* p = Make(Mech({{"MechType", type}, {"RotationDistance", 90}}));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->subType, XENT_MOTION_NONE);
        EXPECT_EQ(capture.text, "xEntMotion 0x" + Hex16(p->id) + ": mechanism type " + std::to_string(type) +
                                    " is none of 0-6; it does not move\n");
        // A copy, since Mat() gives the live matrix and comparing that with itself would prove
        // nothing.
        const xMat4x3 placed = *p->Mat();
        for (const uint32_t event : {eEventRun, 0xB1C7DAF5u /* Forward */, 0x9ACE0F1Eu /* Reverse */})
        {
            zEntEvent(nullptr, p, event, nullptr);
            // One second for each event, as long as the whole slide takes, so a platform that had
            // been started would be well away from its place.
            for (int f = 0; f < 30; ++f)
                Frame(p);
        }
        EXPECT_EQ(p->Mat()->pos, placed.pos);
        // The position alone would miss a platform that turns on the spot; the left row would show
        // such a turn.
        EXPECT_EQ(p->Mat()->left, placed.left);
        for (const uint32_t sent : {kStartMoving, kArrive, kArriveHalfway})
            EXPECT_EQ(Count(p, sent), 0) << std::hex << sent;
    }
}

TEST_F(Platforms, CollisionOnWithoutABodyLeavesTheCollisionBitClear)
{
    zPlatform* p = Make(Mech({}));
    ASSERT_NE(p, nullptr);
    // The default model has no box mesh, so there is no body to switch on. Bit 0x40 has to stay
    // clear here, while it is set for the solid platform in the first test.
    p->CollisionOn();
    EXPECT_EQ(p->collisionByte & 0x40, 0) << "no collision mesh, no body";
}

TEST_F(Platforms, AMechanismAnnouncesItsHalfwayStopItsReturnAndItsArrival)
{
    zPlatform* p = Make(Mech({{"flags", 0x03}}));
    ASSERT_NE(p, nullptr);
    // Four seconds, against 1 s out, 0.5 s of waiting and 1 s back, 2.5 s in all. The time left
    // over shows that nothing follows the final stop.
    for (int f = 0; f < 120; ++f)
        Frame();
    // The whole list is compared, so order counts and extra events fail. On the way back
    // kStartMovingHalfway comes before the ordinary kStartMoving.
    EXPECT_EQ(EventsTo(p), (std::vector<uint32_t>{kStartMoving, kArriveHalfway, kStopMoving, kStartMovingHalfway,
                                               kStartMoving, kArrive, kStopMoving}));
    EXPECT_EQ(p->state, XENT_MECH_STOPPED_START);
    EXPECT_NEAR(p->Model()->Mat.pos.x, 0.0f, 1e-4f) << "back at the start";
}

TEST_F(Platforms, AMechanismWithQuietStartsAnnouncesOnlyItsFinalStop)
{
    // Returning for ever: "Arrive" at each new cycle unless flag 0x02 keeps it
    // quiet; with 0x02 the mechanism stops at the start and says it once.
    const struct
    {
        const char* what;
        int flags;
        int arrivals;
    } cases[] = {{"cycling", 0x01, 2}, {"stopping at the start", 0x03, 1}};
    for (const auto& c : cases)
    {
        zPlatform* p = Make(Mech({{"flags", c.flags}, {"EndCycleDelay", 0.2}}));
        ASSERT_NE(p, nullptr);
        // A cycle takes 1 + 0.5 + 1 + 0.2 = 2.7 s. The 200 frames last 6.67 s, which holds two
        // whole cycles; a third would end at 8.1 s.
        for (int f = 0; f < 200; ++f)
            Frame(p);
        EXPECT_EQ(Count(p, kArrive), c.arrivals) << c.what;
    }
}

TEST_F(Platforms, ACurvePlatformAnnouncesItsArrivalOnce)
{
    assets.Record(kCurve, "Curve", Tools::CurveRecord({{{0, 0, 0}, {1, 0, 0}}, false}, "curve"));
    ASSERT_NE(assets.Activate<World::CurveEntity>(kCurve), nullptr) << assets.reports;
    zPlatform* p = Make({{"type", "Spline"}, {"Spline", {{"StartingCurve", kCurve}, {"Speed", 2}}}});
    ASSERT_NE(p, nullptr);
    // Two seconds at speed 2 are more than a curve of length 1 needs. The frames left over would
    // show an arrival sent again while the platform rests at the end.
    for (int f = 0; f < 60; ++f)
        Frame();
    EXPECT_EQ(Count(p, kArrive), 1);
    EXPECT_TRUE(p->motion.spline.arrivedSent);
    EXPECT_NEAR(p->Model()->Mat.pos.x, 1.0f, 1e-4f);
    EXPECT_EQ(EventsTo(p).back(), kStopMoving);
}

TEST_F(Platforms, AMovePointPlatformTellsEachPointItReachesInNetworkOrder)
{
    // A loop of three points 1 apart; each point records what it is told.
    const std::vector<xMovePoint*> points = PointLoop({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
    // ASSERT, because PointLoop returns an empty list on failure and points[0] is read below.
    ASSERT_EQ(points.size(), 3u);
    zPlatform* p = Make({{"type", "MP"}, {"MP", {{"StartingMovePoint", 0x700}, {"Speed", 3}}}});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->src, points[0]);
    for (int f = 0; f < 60; ++f)
        Frame(p);
    const std::vector<xBase*>& arrivals = s_arrivals;
    // 2 s at 3 units a second: six sides of the loop's 3.41 units.
    ASSERT_GE(arrivals.size(), 4u);
    // The platform starts on points[0], so the first point it reaches is points[1]; then come
    // points[2] and points[0], and the fourth arrival is points[1] again.
    for (size_t i = 0; i < arrivals.size(); ++i)
        EXPECT_EQ(arrivals[i], points[(i + 1) % 3]) << "arrival " << i;
}

TEST_F(Platforms, TheTranslateCallbackCleansTheMatrixEvery128TranslationsKeepingRowLengths)
{
    zPlatform* p = Make(Mech({{"MotionFlags", 0x04}}));
    ASSERT_NE(p, nullptr);
    // The counter starts anywhere from 0 to 127. The test therefore sets it by hand below instead
    // of counting translations from the start.
    EXPECT_GE(p->num_updates, 0);
    EXPECT_LT(p->num_updates, 128) << "a random phase";
    xMat4x3& m = p->Model()->Mat;
    const auto skew = [&] {
        // The left and up rows are not at right angles (their dot product is 2 * 0.1 = 0.2) and
        // have lengths of 2 and sqrt(0.01 + 9). A clean-up that also normalised the rows would
        // show in the lengths.
        m.left = {2, 0, 0};
        m.up = {0.1f, 3, 0};
        m.at = {0, 0, 1};
    };
    for (int n : {127, 128, 129, 256})
    {
        // Skewed afresh for each count, because a cleaned matrix would otherwise go on into the
        // next round and look clean there too.
        skew();
        p->num_updates = n;
        xVec3 dpos{1, 0, 0};
        const xVec3 before = m.pos;
        zPlatformTranslate(p, &dpos, nullptr);
        EXPECT_EQ(p->num_updates, n + 1);
        EXPECT_FLOAT_EQ(m.pos.x, before.x + 1) << n;
        // The count before the call decides. 128 and 256 are cleaned; 127 is not, although the
        // call raises it to 128.
        const bool cleaned = n % 128 == 0;
        EXPECT_EQ(std::fabs(m.left.dot(m.up)) < 1e-4f, cleaned) << n;
        EXPECT_NEAR(m.left.length(), 2.0f, 1e-5f) << n;
        EXPECT_NEAR(m.up.length(), std::sqrt(9.01f), 1e-4f) << n;
    }
}

TEST_F(Platforms, ARiderKeepsItsPlaceInTheFrameOfASlidingTurningPlatform)
{
    // The slide and a quarter turn about Y take the same second, so the rider is moved and swung
    // round at once. It is placed off the axis, where a missed turn would change its local
    // position.
    zPlatform* p = Make(Mech({{"MechType", XENT_MECH_SLIDE_ROTATE},
                              {"RotationAxis", 1},
                              {"RotationDistance", 90},
                              {"RotationDuration", 1}}));
    ASSERT_NE(p, nullptr);
    xEnt* crate = Rider({0.5f, 1, 0.25f});
    p->DriveAttach(crate, 0, -1);
    EXPECT_TRUE(p->isDriving);
    xVec3 start;
    // The crate's place as seen from the platform. If the crate is carried rightly, this stays the
    // same however the platform moves, so each frame is compared with it.
    xMat4x3ToLocal(&start, &p->Model()->Mat, &crate->Model()->Mat.pos);
    float turned = 0;
    // Three seconds take in the way out, the wait and the way back, so the crate is checked in
    // both directions.
    for (int f = 0; f < 90; ++f)
    {
        Frame();
        xVec3 local;
        xMat4x3ToLocal(&local, &p->Model()->Mat, &crate->Model()->Mat.pos);
        ASSERT_NEAR(local.x, start.x, 1e-3f) << "frame " << f;
        ASSERT_NEAR(local.y, start.y, 1e-3f) << "frame " << f;
        ASSERT_NEAR(local.z, start.z, 1e-3f) << "frame " << f;
        // After a turn by some angle about Y, the X part of the at row has the size of its sine,
        // so it nears 1 at 90 degrees. The maximum is kept because the platform has turned back by
        // the end.
        turned = std::max(turned, std::fabs(p->Model()->Mat.at.x));
    }
    EXPECT_GT(turned, 0.9f) << "the platform did turn";
}

TEST_F(Platforms, ResetShowsAHiddenPlatformAndPutsItBackOnItsStart)
{
    zPlatform* p = Make(Mech({}));
    ASSERT_NE(p, nullptr);
    for (int f = 0; f < 10; ++f)
        Frame();
    // Makes sure the platform has left its start; otherwise the position check after Reset would
    // pass without Reset doing anything.
    EXPECT_GT(p->Model()->Mat.pos.x, 0.1f);
    xEntHide(p);
    // Clears PLATFORM_ON along with the other bits, so finding it set afterwards shows that Reset
    // put it there.
    p->plat_flags = 0;
    p->Reset();
    EXPECT_TRUE(p->flags & 0x01);
    EXPECT_EQ(p->plat_flags & PLATFORM_ON, PLATFORM_ON);
    EXPECT_EQ(p->Model()->Mat.pos, xVec3(0, 0, 0));
    EXPECT_EQ(p->moving, 0);
    EXPECT_EQ(p->state, XENT_MECH_SLIDING_FORTH);
}

TEST_F(Platforms, TheDumpAddsTheMotionStateRotationAndRiders)
{
    zPlatform* p = Make(Mech({}));
    ASSERT_NE(p, nullptr);
    xEnt* crate = Rider({0, 1, 0});
    p->DriveAttach(crate, 0, -1);
    // A tenth of a second, so the platform is still on its way out: not stopped, in the forth
    // state, and with x above 0.
    for (int f = 0; f < 3; ++f)
        Frame();
    System::JsonWriter writer;
    writer.BeginObject();
    p->DumpState(writer);
    writer.EndObject();
    const json dump = json::parse(writer.Text());
    EXPECT_EQ(dump["motion"]["kind"], PLATFORM_MOTION_MECH);
    EXPECT_EQ(dump["motion"]["stopped"], false);
    EXPECT_EQ(dump["motion"]["mechState"], XENT_MECH_SLIDING_FORTH);
    // A mechanism follows no curve, so the key is there but holds null.
    EXPECT_TRUE(dump["motion"]["curveParameter"].is_null());
    EXPECT_EQ(dump["rotation"].size(), 3u);
    // The expected uid is written by the same writer and parsed back, so the test does not fix how
    // uids look in a dump.
    System::JsonWriter uid;
    uid.Hex(crate->id);
    EXPECT_EQ(dump["riders"], json::array({json::parse(uid.Text())}));
    EXPECT_GT(dump["position"][0].get<float>(), 0.0f);
}

TEST_F(Platforms, TheSceneRowsAreInstalledAndTakenOut)
{
    EXPECT_NE(zSceneFindUpdateKind(zPlatform::kType)->update, nullptr);
    EXPECT_NE(zSceneFindResetKind(zPlatform::kType)->operation, nullptr);
    EXPECT_NE(zSceneFindSaveKind(zPlatform::kType)->save, nullptr);
    EXPECT_TRUE(zSceneDutyInstalled(SCENE_DUTY_EXIT_PLATFORMS));
    zPlatformRemoveSceneServices();
    // Removal empties the function in the row and leaves the row itself findable, which is why the
    // row can be followed here without a check.
    EXPECT_EQ(zSceneFindUpdateKind(zPlatform::kType)->update, nullptr);
    EXPECT_EQ(zSceneFindResetKind(zPlatform::kType)->operation, nullptr);
    EXPECT_EQ(zSceneFindSaveKind(zPlatform::kType)->save, nullptr);
    // Put back because TearDown removes the services again and expects to find them as SetUp left
    // them.
    zPlatformInstallSceneServices();
}

TEST_F(Platforms, AConveyorPushesItsRidersAlongItsAxisByTheirShareOfTheRide)
{
    InstallPlayer();
    const struct
    {
        const char* what;
        int axis;
        bool reverse;
        bool oldDriver;
        xVec3 push; // per second at full share
    } cases[] = {
        {"axis 0: local X forwards", 0, false, false, {2, 0, 0}},
        {"axis 1: local X backwards", 1, false, false, {-2, 0, 0}},
        {"axis 2: local Z forwards", 2, false, false, {0, 0, 2}},
        {"axis 3: local Z backwards", 3, false, false, {0, 0, -2}},
        {"axis 0 reversed", 0, true, false, {-2, 0, 0}},
        {"axis 3 reversed, the driver being left", 3, true, true, {0, 0, 2}},
    };
    for (const auto& c : cases)
    {
        // With no rotation the belt's local axes are the world's, so the expected pushes can be
        // written as world vectors.
        zPlatform* p = Make({{"type", "ConvBelt"}, {"ConvBelt", {{"BeltSpeed", 2}, {"MotionAxis", c.axis}}}},
                            {{"Orientation", {{"yaw", 0}, {"pitch", 0}, {"roll", 0}}}});
        ASSERT_NE(p, nullptr);
        p->motion.conv.reverse = c.reverse;
        xEnt* rider = Rider({0, 1, 0});
        // Cleared for each case, so that a driver or a share from the case before does not push
        // the rider as well.
        player.drive = {};
        player.drive.driven = rider;
        (c.oldDriver ? player.drive.oldDriver : player.drive.driver) = p;
        (c.oldDriver ? player.drive.influenceOfOldDriver : player.drive.influenceOfDriver) = 0.5f;
        Frame(p);
        // The belt's speed times the rider's share times the frame: 2 * 0.5 / 30 gives 0.033 along
        // the axis.
        const xVec3 expected = c.push * (0.5f * kDt);
        EXPECT_NEAR(rider->Model()->Mat.pos.x, expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(rider->Model()->Mat.pos.z, expected.z, 1e-5f) << c.what;
        // The push must also be added to the frame's movement, not just to the model's position.
        EXPECT_NEAR(rider->frame->dpos.x, expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(rider->frame->dpos.z, expected.z, 1e-5f) << c.what;
    }

    // A stopped belt pushes nobody.
    zPlatform* p = Make({{"type", "ConvBelt"}, {"ConvBelt", {{"BeltSpeed", 2}, {"MotionFlags", 0x04}}}});
    ASSERT_NE(p, nullptr);
    xEnt* rider = Rider({0, 1, 0});
    player.drive = {};
    player.drive.driven = rider;
    player.drive.driver = p;
    // At full share a running belt would move the rider by 2 / 30 = 0.067 in this frame, so an
    // unmoved rider shows that the belt is stopped.
    player.drive.influenceOfDriver = 1;
    Frame(p);
    EXPECT_EQ(rider->Model()->Mat.pos, xVec3(0, 1, 0));
}

TEST_F(Platforms, ATeeterTiltsUnderThePlayerWithinItsLimitAndWithoutTiltBackStaysTiltedWhenLeft)
{
    InstallPlayer();
    zPlatform* p = Make({{"type", "Teeter"},
                         {"Teeter",
                          {{"InitialTilt", {{"Degrees", 0}}},
                           {"MaxTilt", {{"Degrees", 10}}},
                           {"MaxIdleTilt", {{"Degrees", 1}}},
                           {"Speed", 30},
                           {"SpeedIdle", 5},
                           {"TiltBack", false}}}});
    ASSERT_NE(p, nullptr);
    const float maxTilt = 10 * 3.14159265f / 180;
    player.floor = p;
    // One unit to the +X side. Weight there turns the platform clockwise about Z, so the tilt is
    // expected to be negative.
    player.position = {1, 1, 0}; // right of the pivot
    float tilt = 0;
    for (int f = 0; f < 60; ++f)
    {
        Frame(p);
        // `tilt` still holds the last frame's angle here, so this fails if the platform swings
        // back even once on its way to the limit.
        ASSERT_LE(p->frame->rot.axis.z, tilt + 1e-6f) << "tilts one way, frame " << f;
        tilt = p->frame->rot.axis.z;
        ASSERT_GE(tilt, -maxTilt - 1e-5f) << "frame " << f;
    }
    EXPECT_NEAR(tilt, -maxTilt, 1e-4f) << "held at the limit";
    EXPECT_FALSE(p->idle);
    xVec3 euler;
    xMat3x3 unit;
    // The Euler angles are taken from a matrix with unit rows, so that scale in the model's matrix
    // does not disturb them.
    xMat3x3Normalize(&unit, &p->Model()->Mat);
    xMat3x3GetEuler(&unit, &euler);
    // The two angles may differ by a full turn: -0.1745 and 6.1087 are the same roll of 10
    // degrees. The remainder folds such a difference back to 0.
    EXPECT_NEAR(std::remainder(euler.z - tilt, 2 * 3.14159265f), 0.0f, 1e-4f) << "the model is rolled by the tilt";

    player.floor = nullptr;
    // Two seconds with nobody on it, time enough for a return to show. TiltBack is false, so the
    // platform becomes idle but keeps its angle.
    for (int f = 0; f < 60; ++f)
        Frame(p);
    EXPECT_NEAR(p->frame->rot.axis.z, tilt, 1e-5f) << "left tilted";
    EXPECT_TRUE(p->idle);
}

// Platforms on the tools' skinned strip (bones: the scene's root, the strip's
// root at the origin and its tip 1 along x, which turns a quarter about z over
// the one-second animation), playing it through an animation list: looping as
// the idle state "stop00", once as "stop01" (which returns to the idle).
class SkinnedPlatforms : public Platforms
{
protected:
    static constexpr uint64_t kStrip = 0x6000, kList = 0x6100;
    static constexpr uint32_t kAnimEnd = 0x8F751D76;

    // The platform world comes first, because the pools are set up in its scene.
    void SetUp() override
    {
        Platforms::SetUp();
        Memory::CreateThreadStack(256 * 1024, 0);
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        xAnimTempTransitionInit(2); // blended "AnimPlay"
    }
    void TearDown() override
    {
        // The platforms go first, while the pools and the thread stack their animations may use
        // are still there.
        Platforms::TearDown();
        xAnimTempTransitionInit(0);
        Memory::DestroyThreadStack();
    }

    // The strip of `spec` as model kStrip and its animation as both entries
    // of the list.
    void Strip(const Fixtures::GltfSpec& spec)
    {
        // The one glTF file yields several records. The animation's uid is picked out by type and
        // kept in `anim`, so a test can also name it in a list of its own.
        for (const Tools::MeshBlob& blob : assets.MeshFile(kStrip, "strip.gltf", Fixtures::WriteGltf(spec), kModel + 0x100,
                                                           {{"collmeshID", kBoxMesh}}))
        {
            if (blob.type == "ComboAnimBlob")
                anim = blob.uid;
        }
        ASSERT_NE(anim, 0u) << "the strip's animation";
        // The same animation twice: its place in the list makes it the looping idle or the
        // one-shot, so both have the same length and the same poses.
        assets.Record(kList, "AnimList", {{"EntryList", json::array({{{"AnimID", anim}}, {{"AnimID", anim}}})}});
        ASSERT_NE(assets.Activate<zAnimList>(kList), nullptr) << assets.reports;
    }

    uint64_t anim = 0; // the strip's animation

    // A platform of `motion` on the strip, playing `list`.
    zPlatform* MakeSkinned(json motion, uint64_t list = kList)
    {
        json fields = {{"modelInstance", {{"modelPrototypeID", kStrip}}}, {"animListID", list}};
        zPlatform* p = Make(std::move(motion), fields);
        EXPECT_TRUE(p && p->Model() && p->Model()->Anim) << "an animation player from the list";
        // Null is returned unless the model has an animation player, so the caller's check stops
        // the test before it reads bones or states.
        return p && p->Model() && p->Model()->Anim ? p : nullptr;
    }

    // "AnimPlay" of the list's entry `entry` (from 1), blended over `blend`
    // seconds (below 0: at once).
    static void Play(zPlatform* p, int entry, float blend)
    {
        // `play` owns the bytes the event points to, so it has to live until zEntEvent has
        // returned.
        Fixtures::RecordBlob play("EventActionAnimPlay", {{"param0", entry}, {"param3", blend}});
        zEntEvent(nullptr, 0, p, eEventAnimPlay, &play.As<Sext::EventAny>(), uint32_t(play.stored.size()), FE_NO);
    }

    static xMat4x3 Bone(zPlatform* p, int bone)
    {
        xMat4x3 m;
        xModelGetBoneMatNoScale(&m, p->Model(), bone);
        return m;
    }
};

TEST_F(SkinnedPlatforms, ARiderOnABoneFollowsTheBoneAsTheAnimationPlays)
{
    Strip(Fixtures::SkinnedStrip());
    const struct
    {
        const char* what;
        json motion;
    } cases[] = {
        {"standing still", Mech({{"MotionFlags", 0x04}})},
        {"sliding", Mech({{"SlideDistance", 1}, {"SlideDuration", 2}})},
        {"free motion, standing still", json{{"type", "FM"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zPlatform* p = MakeSkinned(c.motion);
        ASSERT_NE(p, nullptr);
        // The tip is the strip's last bone. It must not be bone 0, because the test needs a bone
        // that moves against the model.
        const int tip = xModelGetBoneCount(p->Model()) - 1;
        ASSERT_GE(tip, 1);
        xEnt* rider = Rider({2, 0.5f, 0}); // the strip's far corner, a metre past the tip
        p->DriveAttach(rider, 0, tip);
        const zNeoDrivenLink* link = zNeoDrivenLink::findPassenger(rider);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->bone, unsigned(tip));
        EXPECT_EQ(link->flags & DRIVENLINK_BONE, unsigned(DRIVENLINK_BONE));

        xVec3 start;
        const xMat4x3 attachedTo = Bone(p, tip);
        xMat4x3ToLocal(&start, &attachedTo, &rider->Model()->Mat.pos);
        // At 29 frames the tip has turned by about 87 degrees. One frame more would reach the
        // loop's end, where the pose jumps back to the start.
        for (int f = 0; f < 29; ++f) // not quite the idle loop's second
        {
            Frame(p);
            const xMat4x3 bone = Bone(p, tip);
            xVec3 local;
            xMat4x3ToLocal(&local, &bone, &rider->Model()->Mat.pos);
            ASSERT_NEAR(xVec3::Distance(local, start), 0.0f, 1e-3f) << "frame " << f;
        }
        EXPECT_GT(Bone(p, tip).left.y, 0.9f) << "the tip did turn a quarter";
        // From the tip the rider lies 1 along X and 0.5 up. A quarter turn takes that to -0.5
        // along X and 1 up, so its height goes from 0.5 to about 1.
        EXPECT_GT(rider->Model()->Mat.pos.y - p->Model()->Mat.pos.y, 0.95f) << "the rider swung up from 0.5 with it";
    }
}

TEST_F(SkinnedPlatforms, AttachingToABoneOutsideTheSkeletonRidesOnTheModel)
{
    Strip(Fixtures::SkinnedStrip());
    zPlatform* p = MakeSkinned(Mech({{"MotionFlags", 0x04}}));
    ASSERT_NE(p, nullptr);
    // One below the valid indices, the first past their end, and one far beyond. In all three the
    // link must hold no bone and lack the bone flag.
    for (int bone : {-1, xModelGetBoneCount(p->Model()), 1000})
    {
        xEnt* rider = Rider({0, 1, 0});
        p->DriveAttach(rider, 0, bone);
        const zNeoDrivenLink* link = zNeoDrivenLink::findPassenger(rider);
        ASSERT_NE(link, nullptr) << bone;
        EXPECT_EQ(link->bone, unsigned(-1)) << bone;
        EXPECT_EQ(link->flags & DRIVENLINK_BONE, 0u) << bone;
    }
}

TEST_F(SkinnedPlatforms, AnimEndTellsOfAStateThatHeldItsEndOrWasLeftForABlend)
{
    Strip(Fixtures::SkinnedStrip());
    // A list whose first entry names no animation: no idle, and "stop01"
    // plays once and holds its last frame.
    constexpr uint64_t kHoldingList = 0x6101, kNoAnimation = 0x7999;
    assets.Record(kHoldingList, "AnimList", {{"EntryList", json::array({{{"AnimID", kNoAnimation}}, {{"AnimID", anim}}})}});
    ASSERT_NE(assets.Activate<zAnimList>(kHoldingList), nullptr) << assets.reports;
    zPlatform* holding = MakeSkinned(Mech({{"MotionFlags", 0x04}}), kHoldingList);
    zPlatform* idling = MakeSkinned(Mech({{"MotionFlags", 0x04}}));
    ASSERT_TRUE(holding && idling);
    // A reference, so that after the later frames it shows the state being played by then.
    const xAnimSingle& idle = idling->Model()->Anim->Single[0];

    Play(holding, 2, -1.0f);
    // Updates both platforms, so the idle one runs for the same time and its silence can be
    // checked beside the other's event.
    for (int f = 0; f < 27; ++f) // 0.9 s of the one-second animation
        Frame();
    EXPECT_EQ(Count(holding, kAnimEnd), 0);
    // This brings the total to 45 frames, 1.5 s, which is past the end of the animation, so a
    // repeated event would be counted too.
    for (int f = 0; f < 18; ++f)
        Frame();
    EXPECT_EQ(Count(holding, kAnimEnd), 1) << "the one-shot reached its end and holds";
    EXPECT_EQ(Count(idling, kAnimEnd), 0) << "the idle loop never ends";

    // Left for a blend, the idle state ends; the one-shot's own return to the
    // idle is taken without a blend, which tells no end (the animation's rules).
    Play(idling, 2, 0.2f);
    // No frame has run since Play: the event is sent while the transition is being started.
    EXPECT_EQ(Count(idling, kAnimEnd), 1) << "the idle was left";
    // 1.5 s let the one-second animation finish and the idle take over again.
    for (int f = 0; f < 45; ++f)
        Frame();
    EXPECT_STREQ(idle.State->Name, "stop00") << "back to the idle";
    EXPECT_EQ(Count(idling, kAnimEnd), 1);
    EXPECT_EQ(Count(holding, kAnimEnd), 1) << "once while it holds";
    for (const Received& r : received())
    {
        if (r.event == kAnimEnd)
        {
            EXPECT_EQ(r.from, nullptr) << "sent by no one to the platform itself";
        }
    }
}

TEST_F(SkinnedPlatforms, TheKeyframedBodyFollowsBoneZeroOfAnAnimatedModel)
{
    // The strip's root joint as the first bone, walking 2 along x in the
    // animation while the platform stands still.
    Fixtures::GltfSpec spec = Fixtures::SkinnedStrip();
    spec.meshUnderFirstJoint = true;
    // Keys at 0 s and 1 s for joint 0, from the origin to x = 2. After the test's 15 frames, half
    // a second, the bone stands near x = 1.
    spec.channels.push_back({0, "translation", {0, 1}, {0, 0, 0, 2, 0, 0}});
    Strip(spec);
    // The first flag keeps the platform still, so movement of the body can come from the bone
    // alone; the second asks for the body.
    zPlatform* p = MakeSkinned(Mech({{"MotionFlags", 0x04 | PLATFORM_MOTION_SOLID}}));
    ASSERT_NE(p, nullptr);
    hkpRigidBody* body = p->physicsObject.GetNumRigidBodies() ? p->physicsObject.GetRigidBody(0) : nullptr;
    ASSERT_NE(body, nullptr) << "the box collision mesh makes a body";
    ASSERT_EQ(body->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
    for (int f = 0; f < 15; ++f)
    {
        Frame(p);
        const xMat4x3 bone = Bone(p, 0);
        // Where the body's velocity takes it by the next step.
        const hkVector4 next = body->getPosition() + body->getLinearVelocity() * kDt;
        // A keyframed body is steered by its velocity, and its position catches up when the world
        // steps. So the check is on where the velocity leads, not on where the body is now.
        ASSERT_NEAR(next.x(), bone.pos.x, 1e-3f) << "frame " << f;
        ASSERT_NEAR(next.y(), bone.pos.y, 1e-3f) << "frame " << f;
        ASSERT_NEAR(next.z(), bone.pos.z, 1e-3f) << "frame " << f;
    }
    EXPECT_GT(Bone(p, 0).pos.x, 0.8f) << "bone 0 walked away from the model";
    EXPECT_EQ(p->Model()->Mat.pos, xVec3(0, 0, 0)) << "the platform stood still";
}

TEST_F(SkinnedPlatforms, AShakeDipsThePlatformAndItsRidersAndEndsOrDoesNothingWithoutPools)
{
    Strip(Fixtures::SkinnedStrip());
    xFFXPoolInit(4);
    // One shake state, so that a second shake at the same time finds the pool empty.
    xFFXShakePoolInit(1);
    zPlatform* p = MakeSkinned(Mech({{"MotionFlags", 0x04}}));
    ASSERT_NE(p, nullptr);
    xEnt* rider = Rider({0, 1, 0});
    p->DriveAttach(rider, 0, -1);

    zPlatform_Shake(p, 123.0f, 0.5f, 20.0f);
    EXPECT_EQ(p->num_ffx, 1);
    float lowest = 0;
    // Ends early once the platform has no effect left, so the loop does not depend on the exact
    // length of the shake.
    for (int f = 0; f < 30 && p->ffx; ++f)
    {
        Frame(p);
        lowest = std::min(lowest, p->Model()->Mat.pos.y);
        // The rider was attached 1 above the platform. The gap staying at 1 shows that the dip of
        // the shake reaches riders through the same links as other moves.
        ASSERT_NEAR(rider->Model()->Mat.pos.y - p->Model()->Mat.pos.y, 1.0f, 1e-4f) << "frame " << f;
        ASSERT_EQ(p->Model()->Mat.pos.x, 0.0f) << "straight down and up";
    }
    EXPECT_LT(lowest, -0.2f) << "a dip of up to the depth";
    EXPECT_GT(lowest, -0.5f);
    for (int f = 0; f < 30 && p->ffx; ++f)
        Frame(p);
    EXPECT_EQ(p->ffx, nullptr) << "the shake ends after its second";
    EXPECT_NEAR(p->Model()->Mat.pos.y, 0.0f, 1e-3f) << "back where it was";

    // The one shake state is back: a second shake takes it; a third finds none.
    zPlatform_Shake(p, 0, 0.5f, 20.0f);
    // A count of 1, not 2, also shows that the first shake was taken off the platform when it
    // ended.
    EXPECT_EQ(p->num_ffx, 1);
    zPlatform_Shake(p, 0, 0.5f, 20.0f);
    EXPECT_EQ(p->num_ffx, 1) << "an exhausted pool adds nothing";
}

} // namespace zPlatformTest
