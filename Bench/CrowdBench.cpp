// A crowd of enemies: the demo level with N copies of its field guard (N = 1, 8,
// 64), against the same N characters moved by Bullet's own kinematic character
// controller through the same level.
//
// The variants are the demo's description with the field guard ("patrol
// guard") replaced by N copies: three a loop on copies of its loop of move
// points laid across the field (west of the course, out of sight of the
// hero's start), so that each walks and waits as the field guard does. A copy
// differs from the field guard only in being updated wherever it stands (the
// field guard is updated within 40 units of a player). The content tools build
// each variant's game root, and the scenes' behaviour-tree pools are made large
// enough for every guard's tree.
//
// A guard-frame is what one more guard adds to a frame of the level, drawing
// left out (the graphics back ends are taken away once the level plays): the
// frames of the variant with N copies less those of the variant without any,
// over N. The kinematic controllers walk the copies' loops and wait at their
// points as the guards do, in a Bullet world of the level's fixed bodies (the
// same shapes at the same places), each a ghost object of the guard's own
// shape; a character-frame is their world's step over N.
//
// Each figure is reported in instructions (callgrind, Instructions.h: the same
// on any machine at any load) and in time (the median of interleaved runs of
// the variant and the one without guards, which moves with the machine's load).
#include "Bench/ChildProcess.h"
#include "Bench/HeadlessGame.h"
#include "Bench/Instructions.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/AI/zBTFactory.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpWorld.h"
#include "Tools/Root/Description.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CrowdBench {

namespace fs = std::filesystem;

// Frames after the level starts (its first character is made) and before the
// counted ones: the guards set off from their first points about 150 frames
// after the start. And the frames counted: five seconds of walking and
// waiting at the points. A level that has not started after kStartLimit
// frames fails the run.
constexpr int kWarmUpFrames = 165;
constexpr int kCountedFrames = 300;
constexpr int kStartLimit = 3000;
// Frames the kinematic controllers walk before they are counted: they settle
// on the floor from their start.
constexpr int kControllerWarmUp = 30;
constexpr float kFrameSeconds = 1.0f / 60.0f;
// A patrol guard's walking speed (its WalkData), metres a second, and how long
// it waits at each point of its loop (frames, as the demo's guard does).
constexpr float kWalkSpeed = 2.0f;
constexpr int kWaitFrames = 120;

// The patrols: the field guard's loop of three move points, (-36, -8),
// (-36, -14), (-31, -11), repeated on a lattice of cells 6.5 x 7 units, 13
// along x (west from x -36) and 2 along z (from z -17.5), three guards a loop,
// each starting at a point of it 0.5 units towards the loop's middle and
// walking to that point first: they walk and wait alike, a third of the loop
// apart. Guard 0 walks the field guard's own loop from its own start.
constexpr int kColumns = 13, kGuardsALoop = 3;
constexpr float kCellX = 6.5f, kCellZ = 7.0f, kFirstX = -36.0f, kFirstZ = -17.5f;
constexpr float kLoop[3][2] = {{0.0f, 6.5f}, {0.0f, 0.5f}, {5.0f, 3.5f}};
constexpr float kMiddle[2] = {5.0f / 3.0f, 3.5f};
constexpr float kFloorY = -2.0f;
constexpr int kMaxGuards = 2 * kColumns * kGuardsALoop;
// The behaviour-tree pool of every variant's scene: on this host the scene's
// own pool holds about a dozen clients (each client's scheduler queues take a
// page of it), too few for the crowd's guards to run their trees.
constexpr unsigned kCrowdPoolBytes = 16u << 20;

struct Patrol
{
    float x, z; // the loop's cell
    int first;  // the point walked to first
    // A point of the loop (0..2) in the world.
    float PointX(int k) const { return x + kLoop[k % 3][0]; }
    float PointZ(int k) const { return z + kLoop[k % 3][1]; }
    // Where the guard starts: half a unit from its first point towards the middle.
    float StartX() const { return PointX(first) + 0.5f * Towards(0); }
    float StartZ() const { return PointZ(first) + 0.5f * Towards(1); }
    float Towards(int axis) const
    {
        const float dx = x + kMiddle[0] - PointX(first), dz = z + kMiddle[1] - PointZ(first);
        const float length = std::sqrt(dx * dx + dz * dz);
        return (axis == 0 ? dx : dz) / length;
    }
};
Patrol PatrolOf(int i)
{
    const int loop = i / kGuardsALoop;
    return {kFirstX - kCellX * float(loop % kColumns), kFirstZ + kCellZ * float(loop / kColumns), i % kGuardsALoop};
}

// The description with the field guard replaced by `count` copies on the
// lattice, each with its own loop.
Tools::Json CrowdDescription(Tools::Json description, int count)
{
    for (Tools::Json& pack : description["packs"])
    {
        if (!pack.contains("domains"))
            continue;
        for (Tools::Json& domain : pack["domains"])
            for (Tools::Json& parcel : domain["parcels"])
            {
                if (!parcel.contains("blobs"))
                    continue;
                Tools::Json& blobs = parcel["blobs"];
                auto guard = std::find_if(blobs.begin(), blobs.end(),
                                          [](const Tools::Json& b) { return b.value("name", "") == "patrol guard"; });
                if (guard == blobs.end())
                    continue;
                const Tools::Json original = *guard;
                blobs.erase(guard);
                for (int i = 0; i < count; ++i)
                {
                    const Patrol patrol = PatrolOf(i);
                    const int loop = i / kGuardsALoop;
                    const std::string name = "crowd guard " + std::to_string(i);
                    const auto point = [loop](int k) {
                        return "crowd point " + std::to_string(loop) + "." + std::to_string(k % 3);
                    };
                    char uid[32];
                    // Each loop's points come with its first guard.
                    for (int k = 0; k < 3 && patrol.first == 0; ++k)
                    {
                        std::snprintf(uid, sizeof uid, "0x%016llx", 0x000000010000C000ull + unsigned(loop) * 4 + unsigned(k));
                        Tools::Json move = {
                            {"uid", uid}, {"name", point(k)}, {"type", "MovePoint"}, {"flags", 1},
                            {"record",
                             {{"base", {{"id", point(k)}, {"baseFlags", 1}}},
                              {"Pos", {{"x", patrol.PointX(k)}, {"y", kFloorY}, {"z", patrol.PointZ(k)}}},
                              {"Weight", 1}, {"flags", 1}, {"delay", 0}, {"type", 0},
                              {"Connections", Tools::Json::array({point(k + 1)})}}}};
                        blobs.push_back(move);
                    }
                    Tools::Json copy = original;
                    std::snprintf(uid, sizeof uid, "0x%016llx", 0x000000010000D000ull + unsigned(i));
                    copy["uid"] = uid;
                    copy["name"] = name;
                    Tools::Json& record = copy["record"];
                    record["base"]["id"] = name;
                    record["EntAsset"]["base"]["id"] = name;
                    record["EntAsset"]["Pos"] = {{"x", patrol.StartX()}, {"y", kFloorY}, {"z", patrol.StartZ()}};
                    record["MovePoint"] = point(patrol.first);
                    record["LODType"] = "eNPCLODType_LODAlwaysUpdate";
                    record.erase("LODCylinder");
                    blobs.push_back(copy);
                }
                return description;
            }
    }
    return description;
}

// The variants' game roots, built once in the temporary directory and removed at exit.
class CrowdRoots
{
public:
    static CrowdRoots& Get()
    {
        static CrowdRoots roots;
        return roots;
    }
    ~CrowdRoots()
    {
        std::error_code ignored;
        if (!dir.empty())
            fs::remove_all(dir, ignored);
    }
    // The root with `count` guards; empty when it cannot be built.
    std::string Root(int count)
    {
        if (auto it = roots.find(count); it != roots.end())
            return it->second;
        std::string& root = roots[count];
        if (dir.empty())
            dir = Bench::MakeTempDir("qx-crowd-");
        if (dir.empty())
            return root;
        const fs::path demo = fs::path(QX_SOURCE_DIR) / "Content/demo";
        std::ifstream in(demo / "demo.json");
        const Tools::Json description = Tools::Json::parse(in, nullptr, false);
        if (description.is_discarded())
            return root;
        const std::string made = dir + "/" + std::to_string(count);
        try
        {
            Tools::BuildGameRoot(CrowdDescription(description, count), Tools::BuildContext{demo}).WriteTo(made);
            root = made;
        }
        catch (const std::exception& e)
        {
            fprintf(stderr, "Crowd: the root with %d guards could not be built: %s\n", count, e.what());
        }
        return root;
    }

private:
    CrowdRoots() = default;
    std::string dir;
    std::map<int, std::string> roots;
};

// Writes the seconds of the counted frames to `file` (when named).
void WriteSeconds(const std::string& file, double seconds)
{
    if (file.empty())
        return;
    std::ofstream(file) << seconds << "\n";
}

double ReadSeconds(const std::string& file)
{
    double seconds = 0;
    std::ifstream(file) >> seconds;
    return seconds;
}

// The level started (drawn until then) and stepped to its steady state, undrawn.
bool StepToSteadyState(Bench::HeadlessGame& game)
{
    if (!game.StepUntilTheLevelPlays(kStartLimit))
        return false;
    game.StopDrawing();
    for (int i = 0; i < kWarmUpFrames; ++i)
        game.Step();
    return true;
}

// "crowd-frames ROOT [TIMEFILE]": the level stepped to its steady state, then
// the counted frames, undrawn.
int CrowdFramesChild(const std::vector<std::string>& args)
{
    if (args.empty())
        return 2;
    zBTFactory::SetSceneBlockSize(kCrowdPoolBytes);
    Bench::HeadlessGame game;
    if (!game.Start(args[0], true) || !StepToSteadyState(game))
        return 2;
    const auto start = std::chrono::steady_clock::now();
    Bench::BeginCounting();
    for (int i = 0; i < kCountedFrames; ++i)
        game.Step();
    Bench::EndCounting();
    WriteSeconds(args.size() > 1 ? args[1] : std::string(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    Bench::SignalGoalReached();
    return 0;
}

const Bench::ChildEntryRegistrar s_crowdFrames("crowd-frames", CrowdFramesChild);

// One kinematic controller walking a copy's loop, and standing at each point
// as long as a guard waits there.
struct Walker
{
    std::unique_ptr<btPairCachingGhostObject> ghost;
    std::unique_ptr<btKinematicCharacterController> controller;
    Patrol patrol{};
    int target = 0;
    int waiting = 0; // frames left standing at the point reached

    // Towards the next point of the loop at walking speed, or standing.
    void Steer()
    {
        const btVector3 at = ghost->getWorldTransform().getOrigin();
        const btVector3 to(patrol.PointX(target), at.y(), patrol.PointZ(target));
        if (waiting > 0 || (to - at).length() < 0.25f)
        {
            if (waiting == 0)
                waiting = kWaitFrames;
            if (--waiting == 0)
                target = (target + 1) % 3;
            controller->setWalkDirection(btVector3(0, 0, 0));
            return;
        }
        controller->setWalkDirection((to - at).normalized() * (kWalkSpeed * kFrameSeconds));
    }
};

// "crowd-kinematic ROOT N [TIMEFILE]": the root's level (with one guard, whose
// shape the characters take) loaded, then N kinematic controllers in a world
// of its fixed bodies, stepped, and the counted steps.
int CrowdKinematicChild(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return 2;
    const int count = std::stoi(args[1]);
    zBTFactory::SetSceneBlockSize(kCrowdPoolBytes);
    Bench::HeadlessGame game;
    if (!game.Start(args[0], true) || !StepToSteadyState(game))
        return 2;
    // The guard's shape: a proxy on the field (west of x -20: no other
    // character stands there).
    btConvexShape* shape = nullptr;
    for (hkpCharacterProxy* proxy : hkpCharacterProxy::getLiveProxies())
    {
        const btCollisionShape* own = proxy->getShapePhantom()->getCollidable()->getShape()->getBulletShape();
        if (proxy->getPosition().x() < -20.0f && own->isConvex())
            shape = const_cast<btConvexShape*>(static_cast<const btConvexShape*>(own));
    }
    const hkpWorld* level = xHavok_GetWorld();
    if (!shape || !level)
    {
        fprintf(stderr, "crowd-kinematic: %s\n", !level ? "no physics world" : "no guard on the field");
        return 2;
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(level->getGravity());
    std::vector<std::unique_ptr<btCollisionObject>> fixed;
    const btCollisionObjectArray& objects = level->getBulletWorld()->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
    {
        if (!btRigidBody::upcast(objects[i]) || !objects[i]->isStaticObject())
            continue;
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(objects[i]->getCollisionShape());
        object->setWorldTransform(objects[i]->getWorldTransform());
        world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        fixed.push_back(std::move(object));
    }
    std::vector<Walker> walkers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        Walker& w = walkers[static_cast<size_t>(i)];
        w.patrol = PatrolOf(i);
        w.target = w.patrol.first;
        w.ghost = std::make_unique<btPairCachingGhostObject>();
        btVector3 low, high;
        shape->getAabb(btTransform::getIdentity(), low, high);
        w.ghost->setWorldTransform(btTransform(
            btQuaternion::getIdentity(), btVector3(w.patrol.StartX(), kFloorY - low.y() + 0.05f, w.patrol.StartZ())));
        w.ghost->setCollisionShape(shape);
        w.ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        world.addCollisionObject(w.ghost.get(), btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        w.controller = std::make_unique<btKinematicCharacterController>(w.ghost.get(), shape, 0.35f, btVector3(0, 1, 0));
        w.controller->setGravity(level->getGravity());
        world.addAction(w.controller.get());
    }
    const auto step = [&]() {
        for (Walker& w : walkers)
            w.Steer();
        world.stepSimulation(kFrameSeconds, 0);
    };
    for (int i = 0; i < kControllerWarmUp; ++i)
        step();
    const auto start = std::chrono::steady_clock::now();
    Bench::BeginCounting();
    for (int i = 0; i < kCountedFrames; ++i)
        step();
    Bench::EndCounting();
    WriteSeconds(args.size() > 2 ? args[2] : std::string(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    for (Walker& w : walkers)
    {
        world.removeAction(w.controller.get());
        world.removeCollisionObject(w.ghost.get());
    }
    for (auto& object : fixed)
        world.removeCollisionObject(object.get());
    Bench::SignalGoalReached();
    return 0;
}

const Bench::ChildEntryRegistrar s_crowdKinematic("crowd-kinematic", CrowdKinematicChild);

// Seconds of the counted frames of one child run; negative when it failed.
double TimedRun(const char* child, std::vector<std::string> args, const std::string& timeFile)
{
    args.push_back(timeFile);
    if (!Bench::TimeChild(child, args).reached)
        return -1;
    return ReadSeconds(timeFile);
}

void Crowd(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (count > kMaxGuards)
    {
        state.SkipWithError("more guards than the field has patrols for");
        return;
    }
    const std::string none = CrowdRoots::Get().Root(0);
    const std::string crowd = CrowdRoots::Get().Root(count);
    const std::string one = CrowdRoots::Get().Root(1);
    if (none.empty() || crowd.empty() || one.empty())
    {
        state.SkipWithError("the variants' game roots could not be built");
        return;
    }
    const std::string scratch = Bench::MakeTempDir("qx-crowd-time-");
    const std::string timeFile = scratch + "/seconds";
    std::vector<double> guardSeconds, controllerSeconds;
    for (auto _ : state)
    {
        // Interleaved: the variant, the level without guards, the controllers.
        const double withGuards = TimedRun("crowd-frames", {crowd}, timeFile);
        const double without = TimedRun("crowd-frames", {none}, timeFile);
        const double controllers = TimedRun("crowd-kinematic", {one, std::to_string(count)}, timeFile);
        if (withGuards < 0 || without < 0 || controllers < 0)
        {
            state.SkipWithError("a child run failed");
            break;
        }
        state.SetIterationTime(withGuards);
        guardSeconds.push_back((withGuards - without) / (count * kCountedFrames));
        controllerSeconds.push_back(controllers / (count * kCountedFrames));
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    state.counters["guardUs"] = Bench::Median(guardSeconds) * 1e6;
    state.counters["controllerUs"] = Bench::Median(controllerSeconds) * 1e6;

    // Instructions: deterministic, one run each (the level without guards once).
    static const Bench::InstructionRun base = Bench::CountChild("crowd-frames", {none});
    const Bench::InstructionRun guards = Bench::CountChild("crowd-frames", {crowd});
    const Bench::InstructionRun controllers = Bench::CountChild("crowd-kinematic", {one, std::to_string(count)});
    if (!base.ok || !guards.ok || !controllers.ok)
    {
        const std::string& why = !base.ok ? base.failure : !guards.ok ? guards.failure : controllers.failure;
        fprintf(stderr, "Crowd: no instruction counts: %s\n", why.c_str());
        return;
    }
    const double perGuard = (double(guards.instructions) - double(base.instructions)) / (count * kCountedFrames);
    const double perController = double(controllers.instructions) / (count * kCountedFrames);
    state.counters["guardInstr"] = perGuard;
    state.counters["controllerInstr"] = perController;
    state.counters["vsController"] = perController > 0 ? perGuard / perController : 0;
}

} // namespace CrowdBench

BENCHMARK(CrowdBench::Crowd)->Name("Crowd")->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);
