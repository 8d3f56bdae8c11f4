// Riding: the passenger side of the driven links (absolute placement, increments
// for dynamic bodies, the keyframed hand-over of a carried body) and the blended
// ride with its mount, dismount and reversal.
#include "Core/x/xEnt.h"
#include "Core/x/xEntDrive.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokWorld.h"
#include "Tests/fixtures/EntityWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace xEntDriveTest {

using Fixtures::EntityWorld;
using nlohmann::json;

constexpr uint32_t kOther = 1;
constexpr uint64_t kBodyMesh = 0x401;

// The tolerance holds for each component on its own, absolute and not scaled by the size of the
// value.
void ExpectNear(const xVec3& got, const xVec3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Compares the three rotation rows and the position, so a failure shows which component is off
// while `what` names the check.
void ExpectNear(const xMat4x3& got, const xMat4x3& want, const char* what)
{
    ExpectNear(got.left, want.left, what);
    ExpectNear(got.up, want.up, what);
    ExpectNear(got.at, want.at, what);
    ExpectNear(got.pos, want.pos, what);
}

// A matrix turned by yaw about Y, placed at pos.
xMat4x3 Placed(float yaw, const xVec3& pos)
{
    xMat4x3 m{};
    xMat3x3Euler(&m, yaw, 0.0f, 0.0f);
    m.pos = pos;
    return m;
}

// Applies a first and then b: Product(Inverse(attached), moved) takes a world point into the
// driver's old space and out again at its new place.
xMat4x3 Product(const xMat4x3& a, const xMat4x3& b)
{
    xMat4x3 out;
    xMat4x3Mul(&out, &a, &b);
    return out;
}

xMat4x3 Inverse(const xMat4x3& m)
{
    xMat4x3 out;
    xMat4x3Invert(&out, &m);
    return out;
}

// Makes the two kinds of passenger the tests need: Plain has no physics body and is placed by its
// matrix alone, WithBody has one dynamic rigid body in the physics world, which has to be
// keyframed while it is carried.
class Riding : public EntityWorld
{
protected:
    xEnt* Plain(const xVec3& pos, float yaw = 0.0f)
    {
        xEnt* ent = Make(Asset({{"Pos", {{"x", pos.x}, {"y", pos.y}, {"z", pos.z}}}}), kOther, XENT_COLLTYPE_DYN);
        // The matrix is written directly so that it holds the yaw as well, and oldmat is set to
        // match; otherwise the entity would start with a motion left over from its creation.
        ent->Model()->Mat = Placed(yaw, pos);
        ent->frame->oldmat = ent->Model()->Mat;
        return ent;
    }

    // An entity with one body of mass 1 in the physics world (dynamic).
    xEnt* WithBody(const xVec3& pos)
    {
        // The mesh and its model are loaded on the first call only and shared by later ones.
        // GoogleTest builds a new fixture for each test, so the flag starts out false every time.
        if (!meshLoaded_)
        {
            EXPECT_NE(Load(kBodyMesh, System({{0, 0, 0}}, {1})), nullptr) << assets.reports;
            MeshModel(kBodyMesh);
            meshLoaded_ = true;
        }
        xEnt* ent = Make(Asset({{"Pos", {{"x", pos.x}, {"y", pos.y}, {"z", pos.z}}},
                                {"physicsData", {{"mass", 1}}},
                                {"modelInstance", {{"modelPrototypeID", kMeshModel}}}}),
                         kOther, XENT_COLLTYPE_DYN);
        EXPECT_TRUE(xEntAddToHavokSimWorld(ent));
        return ent;
    }

    static hkpRigidBody* Body(xEnt* ent) { return ent->physicsObject.GetRigidBody(0); }

private:
    bool meshLoaded_ = false;
};

// --- The passenger side of the driven links ------------------------------------------

TEST_F(Riding, APlacedPassengerOnARotatingDriverFollowsItExactly)
{
    // The driver when the link was made, and after turning and moving.
    const xMat4x3 attached = Placed(0.3f, {1, 0, 2});
    const xMat4x3 moved = Placed(1.1f, {4, 1, -2});
    // The inverse of the driver's matrix at link time. Multiplied by its present matrix it gives
    // the driver's whole motion since the link, which absolute placement applies to oldMat.
    xMat4x3 relMat = Inverse(attached);
    xMat4x3 parent = moved;

    // Bodiless with the identity as its relative transform, and a keyframed body
    // without a relative transform: both placed absolutely.
    for (bool keyframedBody : {false, true})
    {
        SCOPED_TRACE(keyframedBody ? "keyframed body" : "no body");
        xEnt* passenger = keyframedBody ? WithBody({2, 1, 3}) : Plain({2, 1, 3}, 0.7f);
        if (keyframedBody)
        {
            // The body is keyframed before the drive, so the drive has no motion type to change or
            // store, and the zeroed accumRelMat stands for having no relative transform.
            passenger->physicsObject.SetMotionType(hkpMotion::MOTION_KEYFRAMED, 1);
            passenger->frame->accumRelMat = xMat4x3{};
        }
        else
            EXPECT_TRUE(passenger->DrivePrep(nullptr));
        xMat4x3 oldMat = passenger->Model()->Mat;
        // The null third argument means there is no previous driver matrix. The two flags choose
        // between following the full rotation (true, false) and following yaw only (false, true);
        // the number after them is the driver's yaw when the link was made, used for yaw only.
        passenger->DriveCauseMove(&parent, &relMat, nullptr, &oldMat, true, false, 0.0f, 1.0f / 60.0f);
        ExpectNear(passenger->Model()->Mat, Product(Product(oldMat, relMat), parent), "oldMat x relMat x parent");
        if (keyframedBody)
        {
            EXPECT_EQ(Body(passenger)->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
            EXPECT_FALSE(Body(passenger)->hasProperty(kHavokPropertyStoredMotion)) << "nothing to give back";
        }
    }
}

TEST_F(Riding, AYawOnlyPassengerKeepsItsRowsTurnedByTheDriversYawSinceTheLink)
{
    const xMat4x3 attached = Placed(0.25f, {0, 0, 0});
    xMat4x3 relMat = Inverse(attached);
    xMat4x3 parent = Placed(0.75f, {0, 0, 0});
    xEnt* passenger = Plain({3, 0, 0}, 0.1f);
    passenger->DrivePrep(nullptr);
    xMat4x3 oldMat = passenger->Model()->Mat;
    // Here the yaw at link time matters: 0.25 is subtracted from the driver's present 0.75, so the
    // passenger goes from 0.1 to 0.6 rather than to 0.85.
    passenger->DriveCauseMove(&parent, &relMat, nullptr, &oldMat, false, true, 0.25f, 1.0f / 60.0f);
    const xMat4x3& m = passenger->Model()->Mat;
    // The position swings with the driver; the rows turn by 0.75 - 0.25.
    const xMat4x3 motion = Product(relMat, parent);
    xVec3 swung;
    xMat4x3Toworld(&swung, &motion, &oldMat.pos);
    ExpectNear(m.pos, swung, "position");
    EXPECT_NEAR(xEntDriveYaw(m), 0.1f + 0.5f, 1e-5f);
}

TEST_F(Riding, RowsAreMadeOrthonormalAgainKeepingTheirLengths)
{
    // Three different lengths, so that a clean-up which simply normalised the rows to 1 would be
    // noticed.
    xEnt* passenger = Make(Asset({{"Scale", {{"x", 2}, {"y", 1}, {"z", 0.5}}}}), kOther, XENT_COLLTYPE_DYN);
    passenger->DrivePrep(nullptr);
    // A driver matrix with a little shear, as rounding leaves them.
    xMat4x3 parent = Placed(0.4f, {1, 2, 3});
    // Tilts the up row towards the other two, so the carried rows are no longer perpendicular and
    // have to be straightened.
    parent.up += xVec3{0.01f, 0, 0.02f};
    xMat4x3 relMat = Inverse(Placed(0.0f, {0, 0, 0}));
    xMat4x3 oldMat = passenger->Model()->Mat;
    passenger->DriveCauseMove(&parent, &relMat, nullptr, &oldMat, true, false, 0.0f, 1.0f / 60.0f);
    const xMat4x3& m = passenger->Model()->Mat;
    // The lengths the rows have once carried, sheared or not.
    const xMat4x3 carried = Product(oldMat, Product(relMat, parent));
    EXPECT_NEAR(m.left.length(), carried.left.length(), 1e-5f);
    // The sheared up row is sqrt(1 + 0.01^2 + 0.02^2), about 1.00025 long. That differs from 1 by
    // more than the tolerance, so the length has to come from the carried row and not from the
    // scale.
    EXPECT_NEAR(m.up.length(), carried.up.length(), 1e-5f);
    EXPECT_NEAR(m.at.length(), carried.at.length(), 1e-5f);
    EXPECT_NEAR(m.left.length(), 2.0f, 1e-5f);
    EXPECT_NEAR(m.left.dot(m.up), 0.0f, 1e-5f);
    EXPECT_NEAR(m.up.dot(m.at), 0.0f, 1e-5f);
    EXPECT_NEAR(m.at.dot(m.left), 0.0f, 1e-5f);
}

TEST_F(Riding, ADynamicPassengerIsCarriedKeyframedForTheFrameAndGetsItsMotionBack)
{
    xEnt* passenger = WithBody({0, 1, 0});
    ASSERT_EQ(Body(passenger)->getMotionType(), hkpMotion::MOTION_DYNAMIC);
    passenger->DrivePrep(nullptr);
    // The driver moved by (2, 0, 0) since its previous move.
    const xMat4x3 previous = Placed(0.0f, {5, 0, 0});
    // The inverse of the driver's previous matrix, so that lastMat x parent is only the latest
    // step: 7 - 5 = 2 along X. Placement by relMat would give 7 instead, which tells the two ways
    // apart.
    xMat4x3 lastMat = Inverse(previous);
    xMat4x3 parent = Placed(0.0f, {7, 0, 0});
    xMat4x3 relMat = Inverse(Placed(0.0f, {0, 0, 0}));
    xMat4x3 oldMat = passenger->Model()->Mat;
    passenger->DriveCauseMove(&parent, &relMat, &lastMat, &oldMat, true, false, 0.0f, 1.0f / 60.0f);
    ExpectNear(passenger->Model()->Mat.pos, {2, 1, 0}, "moved by the increment");
    EXPECT_EQ(Body(passenger)->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
    // The property remembers the type the body had before the carry, as the body itself now
    // reports keyframed.
    ASSERT_TRUE(Body(passenger)->hasProperty(kHavokPropertyStoredMotion));
    EXPECT_EQ(Body(passenger)->getProperty(kHavokPropertyStoredMotion).getInt(), hkpMotion::MOTION_DYNAMIC);

    // A second carry in the same frame keeps the stored motion type.
    passenger->DriveCauseMove(&parent, &relMat, &lastMat, &oldMat, true, false, 0.0f, 1.0f / 60.0f);
    // By now the body is keyframed. Storing its type again would overwrite the dynamic one, and
    // the body could not be given its own motion back.
    EXPECT_EQ(Body(passenger)->getProperty(kHavokPropertyStoredMotion).getInt(), hkpMotion::MOTION_DYNAMIC);

    // The entity's move ends the carry: it restores the stored motion type and removes the
    // property, so the next carry starts afresh.
    xEntMove(passenger, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(Body(passenger)->getMotionType(), hkpMotion::MOTION_DYNAMIC);
    EXPECT_FALSE(Body(passenger)->hasProperty(kHavokPropertyStoredMotion));
}

TEST_F(Riding, AYawOnlyDynamicPassengerIsSwungAndTurnedByTheYawSinceThePreviousMove)
{
    xEnt* passenger = WithBody({2, 1, 0});
    passenger->DrivePrep(nullptr);
    const xMat4x3 previous = Placed(0.25f, {0, 0, 0});
    xMat4x3 lastMat = Inverse(previous);
    xMat4x3 parent = Placed(0.75f, {0, 0, 0});
    // The link was made at yaw 0, so the yaw since then is 0.75 but since the previous move only
    // 0.5. The expected turn of 0.5 shows that a dynamic body takes the increment.
    xMat4x3 relMat = Inverse(Placed(0.0f, {0, 0, 0}));
    xMat4x3 oldMat = passenger->Model()->Mat;
    const float yawBefore = xEntDriveYaw(oldMat);
    passenger->DriveCauseMove(&parent, &relMat, &lastMat, &oldMat, false, true, 0.0f, 1.0f / 60.0f);
    const xMat4x3 increment = Product(lastMat, parent);
    xVec3 swung;
    xMat4x3Toworld(&swung, &increment, &oldMat.pos);
    ExpectNear(passenger->Model()->Mat.pos, swung, "position carried by the increment");
    EXPECT_NEAR(xEntDriveYaw(passenger->Model()->Mat), yawBefore + 0.5f, 1e-5f);
}

TEST_F(Riding, WithoutAPreviousMoveADynamicPassengerIsNotMoved)
{
    // The tree passes no previous matrix until the link's first move.
    xEnt* passenger = WithBody({0, 1, 0});
    passenger->DrivePrep(nullptr);
    xMat4x3 parent = Placed(0.5f, {7, 0, 0});
    xMat4x3 relMat = Inverse(Placed(0.0f, {0, 0, 0}));
    xMat4x3 oldMat = passenger->Model()->Mat;
    // Both ways of following must leave the matrix alone. The driver stands 7 along X and turned
    // by 0.5 from where the link was made, so any absolute placement would show.
    for (bool yaw : {false, true})
    {
        passenger->DriveCauseMove(&parent, &relMat, nullptr, &oldMat, !yaw, yaw, 0.0f, 1.0f / 60.0f);
        ExpectNear(passenger->Model()->Mat, oldMat, yaw ? "yaw" : "rotate");
    }
}

// --- The blended ride ----------------------------------------------------------------

TEST_F(Riding, MountingBlendsInOverTheMountTime)
{
    // Influence grows by dt / mt: five steps of 0.05 and one of 0.25 both reach 0.25 of a
    // one-second mount. Three steps of 0.2 pass the 0.5 second mount, and the weight stops at 1.
    const struct
    {
        float mt;
        float dt;
        int steps;
        float influence;
    } cases[] = {
        {-0.01f, 0.0f, 0, 1.0f}, // at once, in the same frame
        {1.0f, 0.05f, 5, 0.25f},
        {1.0f, 0.25f, 1, 0.25f},
        {0.5f, 0.2f, 3, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mt " << c.mt << ", " << c.steps << " x " << c.dt);
        xEnt* rider = Plain({0, 1, 0});
        xEnt* floor = Plain({0, 0, 0});
        xEntDrive drv;
        xEntDriveInit(&drv, rider);
        xEntDriveMount(&drv, floor, c.mt);
        for (int i = 0; i < c.steps; ++i)
            xEntDriveUpdate(&drv, nullptr, c.dt);
        EXPECT_NEAR(drv.influenceOfDriver, c.influence, 1e-5f);
        EXPECT_EQ(drv.driver, floor);
    }
}

TEST_F(Riding, ADismountFadesTheOldDriverOutAndThenClearsBothDrivers)
{
    xEnt* rider = Plain({0, 1, 0});
    xEnt* floor = Plain({0, 0, 0});
    xEntDrive drv;
    xEntDriveInit(&drv, rider);
    // A negative mount time gives full influence at once, so the fade below starts from 1.
    xEntDriveMount(&drv, floor, -1.0f);
    xEntDriveUpdate(&drv, nullptr, 0.1f);
    xEntDriveDismount(&drv, 0.3f);
    EXPECT_EQ(drv.oldDriver, floor);
    EXPECT_EQ(drv.driver, nullptr);

    // The floor moves 1 along X each step; the rider follows by the old weight,
    // which falls linearly (steps that halve 0.3 exactly, so that the last one
    // ends the blend rather than leaving a rounding remainder).
    const float weights[] = {0.5f, 0.0f};
    float x = 0.0f;
    for (float weight : weights)
    {
        floor->Model()->Mat.pos.x += 1.0f;
        xEntDriveUpdate(&drv, nullptr, 0.15f);
        EXPECT_NEAR(drv.influenceOfOldDriver, weight, 1e-5f);
        // The floor moves on in the last step too, but at weight 0 it no longer carries the rider,
        // which stays at x = 0.5.
        if (weight > 0.0f)
            x += weight;
        EXPECT_NEAR(rider->Model()->Mat.pos.x, x, 1e-5f);
    }
    EXPECT_EQ(drv.oldDriver, nullptr);
    EXPECT_EQ(drv.driver, nullptr);
    // Losing both drivers does not clear the mounted flag, so the flag alone does not tell that
    // there is a driver to follow.
    EXPECT_TRUE(drv.flags & XENTDRIVE_MOUNTED) << "kept by a dismount";

    xEntDriveDismount(&drv, 0.3f);
    EXPECT_EQ(drv.oldDriver, nullptr) << "nothing to dismount from";
}

TEST_F(Riding, MountingBackDuringADismountContinuesFromTheWeightLeft)
{
    xEnt* rider = Plain({0, 1, 0});
    xEnt* floor = Plain({0, 0, 0});
    xEntDrive drv;
    xEntDriveInit(&drv, rider);
    xEntDriveMount(&drv, floor, -1.0f);
    // The dismount makes the floor the old driver at full weight; 0.4 of the one second then
    // leaves 0.6.
    xEntDriveDismount(&drv, 1.0f);
    xEntDriveUpdate(&drv, nullptr, 0.4f);
    ASSERT_NEAR(drv.influenceOfOldDriver, 0.6f, 1e-5f);
    // The floor is still fading out as the old driver, so its remaining 0.6 moves over to the new
    // mount and the old slot is emptied. Starting from 0 would make the rider lose its hold on the
    // floor for a moment.
    xEntDriveMount(&drv, floor, 1.0f);
    EXPECT_NEAR(drv.influenceOfDriver, 0.6f, 1e-5f);
    EXPECT_EQ(drv.oldDriver, nullptr);
    // Each step adds 0.1 / 1.0 to the 0.6 taken over; the repeated 1.0 checks that the influence
    // stays there once full.
    const float expected[] = {0.7f, 0.8f, 0.9f, 1.0f, 1.0f};
    for (float influence : expected)
    {
        xEntDriveUpdate(&drv, nullptr, 0.1f);
        EXPECT_NEAR(drv.influenceOfDriver, influence, 1e-5f);
    }
}

TEST_F(Riding, TheRiderFollowsTheDriversMotionAndYawByItsInfluence)
{
    xEnt* rider = Plain({2, 1, 0});
    xEnt* floor = Plain({0, 0, 0});
    xEntDrive drv;
    xEntDriveInit(&drv, rider);
    // Replaces whatever flags the initialisation left, and is set before the mount so that the
    // ride turns the rider as well as carrying it.
    drv.flags = XENTDRIVE_YAW;
    xEntDriveMount(&drv, floor, -1.0f);

    // A quarter turn about the floor's origin carries the rider from +X to -Z.
    floor->Model()->Mat = Placed(float(M_PI / 2), {0, 0, 0});
    xEntDriveUpdate(&drv, nullptr, 1.0f / 60.0f);
    ExpectNear(rider->Model()->Mat.pos, {0, 1, -2}, "carried round");
    // The rider's new position less its old one: (0, 1, -2) - (2, 1, 0) = (-2, 0, -2).
    ExpectNear(drv.dLoc, {-2, 0, -2}, "displacement");
    EXPECT_NEAR(xEntDriveYaw(rider->Model()->Mat), float(M_PI / 2), 1e-5f);
    EXPECT_EQ(rider->frame->dpos, g_O3);
    ExpectNear(drv.tri.trioldmat, floor->Model()->Mat, "driver's matrix kept");

    // Half weighted: half the displacement.
    floor->frame->oldmat = floor->Model()->Mat;
    xEntDriveMount(&drv, floor, 1.0f);
    // Half of the one-second mount passes while the floor stands still, which brings the influence
    // to 0.5.
    xEntDriveUpdate(&drv, nullptr, 0.5f);
    floor->Model()->Mat.pos += xVec3{4, 0, 0};
    // A step of no time leaves the influence at 0.5 but still carries the floor's motion over: 4 x
    // 0.5 = 2 along X.
    xEntDriveUpdate(&drv, nullptr, 0.0f);
    EXPECT_NEAR(drv.influenceOfDriver, 0.5f, 1e-5f);
    ExpectNear(drv.dLoc, {2, 0, 0}, "half of the driver's move");
}

} // namespace xEntDriveTest
