// Fuzzes particle and object systems made from damaged records: the input
// chooses a particle record's texture cells (kind, grid, cell range or a
// coordinate list of up to 8 entries), how many entries each motion system
// has (up to 15 collisions, re-emission and collision emission into the
// system itself), and an object record; raw bit patterns then overwrite their
// emission, lifetimes and variances, speeds, curves' ranges, motion entries
// and emit volumes (kind and parameters). Both are made live, set up for a
// scene, started as the effect spawner starts them and run for 120 frames,
// emitting, updating and drawing into memory; then stopped hard. A live count
// that disagrees with the particles or objects actually held stops the run.
//
// `fuzz_ParticleAsset --write-seeds=DIR` writes seed inputs into DIR and exits.
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Effects/zFXObjectSystem.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Game/Frame/zViewport.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Effects.h"
#include "Tests/Game/Effects/MemoryParticleTarget.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The same id serves as the record's key, its base id and the target of its own collision emission
// and re-emission, so changing it in one place only would break the self-emission cases.
constexpr uint64_t kParticles = 0x2570;
constexpr uint64_t kObjects = 0x2580;
// At the 1/60 second step used below this is two seconds of effect time.
constexpr int kFrames = 120;

using json = nlohmann::json;

// The input read as a ring of bytes.
class Stream
{
public:
    // The bytes are borrowed, so the input must outlive the stream.
    Stream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The position keeps growing and wraps by the remainder: with 4 bytes, the fifth call returns
    // the first byte again. An empty input would yield 0, 1, 2 and so on rather than divide by
    // zero.
    uint8_t Byte() { return size_ ? data_[at_++ % size_] : uint8_t(at_++); }
    // Four raw bytes over a field of four bytes (any bit pattern).
    void Raw(void* field)
    {
        // A braced list is evaluated left to right, so the four bytes keep their input order; as
        // arguments of an ordinary call their order would not be fixed.
        uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
        // Copying bytes puts the pattern in place without converting it to a number first, so
        // NaNs, infinities and out-of-range enumerators arrive intact.
        std::memcpy(field, b, 4);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Does not return, so callers go on to use pointers they have just tested without a second check.
void Fail(const char* what)
{
    std::fprintf(stderr, "particle-asset fuzz: %s\n", what);
    std::abort();
}

json Entries(size_t n)
{
    // Starts as an array, not as json's default null, so that a count of 0 still gives an empty
    // list.
    json list = json::array();
    for (size_t i = 0; i < n; ++i)
        list.push_back(json::object());
    return list;
}

// The particle record's shape: its cells and how many entries each motion
// system has, from the first bytes.
json ParticleRecord(Stream& in)
{
    // The order of the reads from here on is the input format: moving one changes what the later
    // bytes mean, and with that what the seeds in WriteSeeds produce.
    const uint8_t cells = in.Byte() % 4;
    const char* kinds[] = {"FullTexture", "NoAnimation", "UseCells", "UseCoordList"};
    // Rows and columns run from 0 to 8, so a grid without any cells is among the cases.
    json animation = {{"TextureDataType", kinds[cells]},
                      {"FrameData", {{"Rows", in.Byte() % 9}, {"Columns", in.Byte() % 9}}}};
    // Only this kind consumes two more bytes, which shifts all later reads. The cells run from 0
    // to 69 and may be reversed or lie past the grid: 8 by 8 has just 64 cells.
    if (cells == 2)
        animation["UseCells"] = {{"StartFrame", in.Byte() % 70}, {"EndFrame", in.Byte() % 70}};
    if (cells == 3)
        animation["UseCoordList"] = {{"UVCoords", Entries(in.Byte() % 9)}};
    json motion = {{"AccelerationSystems", Entries(in.Byte() % 4)}, {"TurbulenceSystems", Entries(in.Byte() % 3)},
                   {"Attractors", Entries(in.Byte() % 4)},          {"WindSystems", Entries(in.Byte() % 3)},
                   {"VortexSystems", Entries(in.Byte() % 4)},       {"CollisionSystems", Entries(in.Byte() % 16)},
                   {"AttachSystems", Entries(in.Byte() % 3)}};
    // Bit 0 turns on emission from collisions and bit 1 re-emission, independently: 1 gives the
    // first, 2 the second, 3 both. A clear bit leaves system id 0.
    const uint8_t flags = in.Byte();
    // Collisions and dying particles may emit into the system itself.
    for (json& c : motion["CollisionSystems"])
        c = {{"Shape", in.Byte() % 6}, {"EmitSystem", (flags & 1) ? kParticles : 0}};
    json update = {{"Motion", motion}, {"Reemit", {{"SystemID", (flags & 2) ? kParticles : 0}}}};
    return {{"base", {{"id", kParticles}}},
            {"ParticleData", {{"Texture", {{"Animation", animation}}}, {"Update", update}}}};
}

// Raw patterns over the particle record's numbers.
void DamageParticles(Sext::FXParticleSystem& r, Stream& in)
{
    // Twelve fields of four bytes each, so this first loop takes 48 bytes of the stream; short
    // inputs wrap round and repeat their bytes across the fields.
    auto& emit = r.ParticleData.Emit;
    for (void* f : {(void*)&emit.EmitRate.Min, (void*)&emit.EmitRate.Max, (void*)&emit.EmissionLifetime,
                    (void*)&emit.Lifetime.Base, (void*)&emit.Lifetime.Variance, (void*)&emit.CameraOffsetZ,
                    (void*)&emit.Rotation, (void*)&emit.Axis.Direction.x, (void*)&emit.DirType,
                    (void*)&emit.ALONG_AXIS.velHAngle, (void*)&emit.Velocity.Magnitude, (void*)&emit.Velocity.Variance})
        in.Raw(f);
    // Reduced to one bit and assigned through the field, so it holds a proper true or false and
    // not a raw pattern.
    emit.Burst = (in.Byte() & 1) != 0;
    auto& animation = r.ParticleData.Texture.Animation;
    in.Raw(&animation.Frames.FPS);
    // The kind itself is never damaged, so it still tells how the record was built. A coordinate
    // list keeps its grid and cell range; the other kinds have theirs overwritten, losing the
    // small limits ParticleRecord gave them.
    if (animation.TextureDataKind.get() != Sext::ParticleData::TextureDataType::UseCoordList)
    {
        in.Raw(&animation.Frames.Rows);
        in.Raw(&animation.Frames.Columns);
        in.Raw(&animation.UseCells.StartFrame);
        in.Raw(&animation.UseCells.EndFrame);
    }
    else
    {
        // List lengths stay as the tools wrote them, here and in the loops below, so these writes
        // remain within the entries that exist.
        for (uint32_t i = 0; i < animation.UseCoordList.UVCoords.size(); ++i)
            in.Raw(&animation.UseCoordList.UVCoords[i].s0);
    }
    auto& update = r.ParticleData.Update;
    auto& motion = update.Motion;
    // Rotation.Type is a selector, so a raw pattern here also tries values that match no known
    // type.
    for (void* f : {(void*)&motion.Scale.Magnitude.Min, (void*)&motion.Scale.Magnitude.Max,
                    (void*)&motion.Scale.MaxVariance, (void*)&motion.Scale.Variance, (void*)&motion.MaxVelocity,
                    (void*)&motion.Rotation.Type, (void*)&motion.Rotation.Value.Max, (void*)&update.Size.Width.Max,
                    (void*)&update.Size.Variance, (void*)&update.Colors.Alpha.Max, (void*)&update.Reemit.Percent,
                    (void*)&update.Reemit.EmitCount})
        in.Raw(f);
    for (uint32_t i = 0; i < motion.AccelerationSystems.size(); ++i)
        in.Raw(&motion.AccelerationSystems[i].Magnitude);
    for (uint32_t i = 0; i < motion.TurbulenceSystems.size(); ++i)
    {
        auto& t = motion.TurbulenceSystems[i];
        for (void* f : {(void*)&t.Strength, (void*)&t.UpdateRate, (void*)&t.Dimension, (void*)&t.Range})
            in.Raw(f);
    }
    for (uint32_t i = 0; i < motion.Attractors.size(); ++i)
        in.Raw(&motion.Attractors[i].Strength);
    for (uint32_t i = 0; i < motion.WindSystems.size(); ++i)
        in.Raw(&motion.WindSystems[i].Coefficient);
    for (uint32_t i = 0; i < motion.VortexSystems.size(); ++i)
        in.Raw(&motion.VortexSystems[i].Strength);
    for (uint32_t i = 0; i < motion.CollisionSystems.size(); ++i)
    {
        // Shape and EmitSystem are left alone, so the choice of self-emission survives while its
        // percentage and count become arbitrary. Each entry takes 36 bytes, and 15 entries take
        // 540.
        auto& c = motion.CollisionSystems[i];
        for (void* f : {(void*)&c.Percent, (void*)&c.Size.x, (void*)&c.AgeExact, (void*)&c.AgeFactor,
                        (void*)&c.BounceType, (void*)&c.EnergyLoss, (void*)&c.DirectionFactor, (void*)&c.EmitPercent,
                        (void*)&c.EmitCount})
            in.Raw(f);
    }
    for (uint32_t i = 0; i < motion.AttachSystems.size(); ++i)
    {
        auto& a = motion.AttachSystems[i];
        for (void* f : {(void*)&a.Delay, (void*)&a.MaxDistance, (void*)&a.CurveMin, (void*)&a.WobbleAmount})
            in.Raw(f);
    }
}

// A volume of any kind (the model kind keeps the model the tools wrote) with
// raw parameters.
template <class Volume>
void DamageVolume(Volume& volume, Stream& in)
{
    const int32_t kind = in.Byte() % 8;
    // The kind is stored most significant byte first, as the record holds it: kind 5 becomes 0, 0,
    // 0, 5.
    uint8_t be[4] = {0, 0, 0, uint8_t(kind)};
    std::memcpy(&volume.type, be, 4);
    // The type has been set by now; this kind takes one byte of the stream and no more.
    if (kind == 4)
        return;
    auto* bytes = reinterpret_cast<uint8_t*>(&volume.u);
    // Whole groups of four only: if the size were not a multiple of four, the last bytes would
    // keep their values instead of being overrun.
    for (size_t i = 0; i + 4 <= sizeof(volume.u); i += 4)
        in.Raw(bytes + i);
}

json ObjectRecord(Stream& in)
{
    return {{"base", {{"id", kObjects}}},
            {"ObjectData",
             {{"Model", {{"Model", {{"modelPrototypeID", 0x5151}}}}},
              {"Update", {{"Motion", {{"Rotation", {{"UseUpVector", (in.Byte() & 1) != 0}}}}}}}}}};
}

void DamageObjects(Sext::FXObjectSystem& r, Stream& in)
{
    auto& data = r.ObjectData;
    for (void* f : {(void*)&data.Emit.EmitRate, (void*)&data.Emit.Lifetime.Base, (void*)&data.Emit.Lifetime.Variance,
                    (void*)&data.Emit.velDir.x, (void*)&data.Update.Motion.Speed.Variance,
                    (void*)&data.Update.Motion.Acceleration.Max, (void*)&data.Update.Motion.Rotation.Type,
                    (void*)&data.Update.Motion.Rotation.Yaw.Variance, (void*)&data.Update.Size.Variance,
                    (void*)&data.Update.Colors.Color.Max2.r, (void*)&data.Update.Colors.Alpha.Variance})
        in.Raw(f);
    data.Emit.Burst = (in.Byte() & 1) != 0;
}

// The particles of the system agree with its instances' live counts.
void CheckParticles(const FX::Particles::zFXParticleSystem* system)
{
    // If the batcher has no information for the system's id there is nothing to compare, and the
    // check passes.
    int blocks = 0, units = 0, per = 0;
    if (!xParticleBatchSystemInfo(system->mBatchSysID, blocks, units, per))
        return;
    int alive = 0;
    // Slots count from 1 up to and including the maximum. The batcher counts per system, so every
    // instance of this system is added, not just the one the run created.
    for (uint32_t slot = 1; slot <= FX::Particles::MaxSystems(); ++slot)
    {
        const FX::Particles::SystemInstance* instance = FX::Particles::InstanceAt(slot);
        if (instance && instance->mSystem == system)
            alive += instance->Data()->mParticlesAlive;
    }
    if (alive != units)
        Fail("the instances' live particles disagree with the batcher's");
}

// Unlike the particle check this sums all slots whatever their system, because the live count it
// is compared with is one total for the whole pool, which may not exceed 256.
void CheckObjects()
{
    int alive = 0;
    for (uint32_t slot = 1; slot <= FX::Objects::MaxSystems(); ++slot)
    {
        if (const FX::Objects::generator_data* data = FX::Objects::InstanceData(slot))
            alive += data->mObjectsAlive;
    }
    if (alive != FX::Objects::LiveObjects() || FX::Objects::LiveObjects() > 256)
        Fail("the instances' live objects disagree with the pool");
}

// The system registered with a stand-in prototype.
void Drawable(FX::Particles::zFXParticleSystem* system)
{
    // Static, so the address stays valid after this function returns. Only an int lies there, so
    // it can mark that a prototype is present but must not be read as one.
    static int standIn = 0;
    xParticleBatchSystem desc;
    desc.update = FX::Particles::zFXParticleSystem::UpdateParticles;
    desc.setupgeo = FX::Particles::zFXParticleSystem::SetupGeometry;
    desc.context = system;
    desc.entity = reinterpret_cast<World::ImmediatePrototypeEntity*>(&standIn);
    // Read from the system at the time of the call, so the description has to be rebuilt whenever
    // the system's layout may have changed.
    desc.tempstride = system->mOffsetTotal;
    desc.stride = sizeof(FX::Particles::Local::particle_instance);
    desc.sorted = true;
    // Replaces the entry under the system's existing id, so BatchSetup must have run first.
    xParticleBatchReplaceSystem(system->mBatchSysID, desc);
}

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    // One active view at the origin: emitters within the cull distance emit.
    zViewportNS::viewports[0].isActive = true;
    // A false result here makes the entry point skip every input.
    return Domains::DynaMemMgr::Create() && World::CreateEntityManager();
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    // The bytes follow ParticleRecord's reads. In cellsAndCollisions, 2 picks UseCells, 4 and 4
    // the grid, 9 and 3 a reversed cell range; 1, 1, 2, 1, 2, 14, 1 are the motion counts, with 14
    // collisions, and 3 turns on both kinds of self-emission. The bytes after that give the shapes
    // and then the raw patterns.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"plain", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cellsAndCollisions", {2, 4, 4, 9, 3, 1, 1, 2, 1, 2, 14, 1, 3, 0, 1, 2, 3, 4, 5, 0x3f, 0x80, 0, 0, 0x41, 0x20}},
        {"selfEmitting", {3, 0, 0, 5, 0, 0, 0, 0, 0, 4, 0, 3, 4, 4, 4, 4, 0x40, 0xa0, 0, 0, 0x3f, 0, 0, 0}},
        {"nanAndInfinity", {0, 8, 8, 2, 2, 3, 3, 2, 3, 15, 2, 3, 0x7f, 0xc0, 0, 0, 0x7f, 0x80, 0, 0, 0xff, 0x80, 0, 0}},
        {"huge", {2, 8, 8, 69, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0x7f, 0x7f, 0xff, 0xff, 0x4f, 0, 0, 0, 0xcf, 0, 0, 0}},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, seed.bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Needs nothing from Setup, as these seeds are plain byte lists.
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local, so Setup runs on the first input only and its result holds for the whole
    // process.
    static const bool ready = Setup();
    // The minimum also guarantees that the stream below is never empty.
    if (!ready || size < 4)
        return 0;
    Stream in(data, size);
    // Reseeded for each input, so that the same bytes give the same random draws however many
    // inputs ran before; otherwise a failure might not repeat.
    init_genrand(uint32_t(size));
    // Marks the memory level that the matching pop returns to at the end of the run.
    const int level = xMemPushBase();

    World::EntityHandleBase* particleHandle =
        FuzzRecords::Register(kParticles, "FXParticleSystem", FuzzRecords::Record("FXParticleSystem", ParticleRecord(in)));
    World::EntityHandleBase* objectHandle =
        FuzzRecords::Register(kObjects, "FXObjectSystem", FuzzRecords::Record("FXObjectSystem", ObjectRecord(in)));
    // Nothing has been damaged yet, so a refusal here points to the tools or the record check and
    // not to the input's raw patterns.
    if (!particleHandle || !objectHandle)
        Fail("a record written by the tools was refused");
    auto* particleRecord = static_cast<Sext::FXParticleSystem*>(World::GetEntityManager()->FindAsset(kParticles));
    auto* objectRecord = static_cast<Sext::FXObjectSystem*>(World::GetEntityManager()->FindAsset(kObjects));
    // Damage goes in after registration, which sees well-formed records, and before Activate, so
    // the systems are made from the damaged values. The order of these calls also fixes which
    // bytes reach which record.
    DamageParticles(*particleRecord, in);
    DamageVolume(particleRecord->ParticleEmitterParameters.volume_data, in);
    in.Raw(&particleRecord->ParticleEmitterParameters.Culling.cullDistance);
    DamageObjects(*objectRecord, in);
    DamageVolume(objectRecord->ObjectEmitterParameters.volume_data, in);
    particleHandle->Activate();
    objectHandle->Activate();
    auto* particles = xBaseCast<FX::Particles::zFXParticleSystem>(xBaseFromEntity(particleHandle->entity));
    auto* objects = xBaseCast<FX::Objects::zFXObjectSystem>(xBaseFromEntity(objectHandle->entity));
    if (!particles || !objects)
        Fail("a record written by the tools made no system");

    xParticleBatchSceneEnter();
    FX::Particles::SceneEnter(1, 1e6f);
    FX::Objects::SceneEnter(1);
    // Must come before Drawable, which replaces the batcher entry of this system.
    particles->BatchSetup(false);
    // Mostly drawn with a stand-in prototype (the memory target draws
    // without one); else the system has none and takes no particles.
    const bool drawable = in.Byte() % 8 != 0;
    // One byte value in eight (0, 8, 16 and so on) leaves the system without a prototype.
    if (drawable)
        Drawable(particles);
    {
        // The instances live in this inner block so that they are destroyed before the systems are
        // cleared and the scenes left.
        auto particleInstance = std::make_unique<FX::Particles::SystemInstance>(particles);
        auto objectInstance = std::make_unique<FX::Objects::SystemInstance>(objects);
        // Held stopped while registering, so that the later SetRunning(true) is a real start of an
        // instance already in its slot.
        particleInstance->SetRunning(false);
        particleInstance->RegisterSelf();
        objectInstance->SetRunning(false);
        objectInstance->RegisterSelf();
        particleInstance->SetRunning(true);
        objectInstance->SetRunning(true);
        // Advances the particles by the length of two frames before the loop; the objects get no
        // such head start.
        particleInstance->PreloadUpdate(1.0f / 30);
        CheckParticles(particles);
        Fixtures::MemoryTarget target;
        target.frameTime = 1.0f / 60;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Moves the emitter along x, from 0 in the first frame to 5.95 in the last, so
            // emission happens from a changing position.
            particleInstance->mBaseTransform.transform.pos.x = 0.05f * float(frame);
            FX::Particles::Update(1.0f / 60);
            FX::Objects::Update(1.0f / 60);
            // Runs after both updates and before the checks, so the counts are compared once the
            // frame's work is complete.
            xParticleBatchPreRender(target);
            // Dropped each frame, or the captured drawing would pile up over the whole run.
            target.drawn.clear();
            CheckParticles(particles);
            CheckObjects();
            // Takes one byte per frame. Since the stream wraps, an input with no zero byte never
            // triggers the reset, and one with a single zero does so at most once per pass through
            // its bytes.
            if (in.Byte() == 0)
            {
                particles->eventFunc(nullptr, particles, FX::Particles::zFXParticleSystem::kEventDebugReset, nullptr);
                // Registers the description again after the reset, using the id and stride the
                // system has now. A system that began without a prototype stays that way.
                if (drawable)
                    Drawable(particles);
            }
        }
        particleInstance->KillAll();
        particleInstance->SetRunning(false);
        objectInstance->KillAll();
        objectInstance->SetRunning(false);
        // One more pass through the batcher after the kill, before the count is tested.
        xParticleBatchPreRender(target);
        if (particleInstance->Data() && particleInstance->Data()->mParticlesAlive != 0)
            Fail("a hard stop left particles");
        CheckObjects();
    }
    // Teardown order matters: instances are already gone, then the system's memory, the scenes and
    // the batcher, and the records last, because the systems come from their entities.
    particles->ClearMem();
    FX::Objects::SceneExit();
    FX::Particles::SceneExit();
    xParticleBatchSceneExit();
    FuzzRecords::Remove(objectHandle);
    FuzzRecords::Remove(particleHandle);
    // Comes after everything that may use memory taken since the push, so successive inputs start
    // from the same level.
    xMemPopBase(level);
    return 0;
}
