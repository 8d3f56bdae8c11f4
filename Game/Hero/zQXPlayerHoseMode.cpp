// The hero's hose: the squirt's start and wind-down, the reserve and the goo
// level it steps down, the aim, the jet's Bezier curve on its rows, the three
// rays that find what the jet hits, and the fluid events and damage.
#include "Game/Hero/zQXPlayerHoseMode.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Platform/Physics/hkpCollectors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kEventSetFluidMeter = Util::EventId("Set Fluid Meter");
constexpr uint32_t kEventOn = Util::EventId("On");
constexpr uint32_t kEventOff = Util::EventId("Off");
constexpr uint32_t kEventFluidBegin = Util::EventId("FluidBegin");
constexpr uint32_t kEventFluidDetected = Util::EventId("FluidDetected");
constexpr uint32_t kEventFluidStop = Util::EventId("FluidStop");
// The jet's arc effect, placed in every level that fills the hero with goo.
constexpr uint64_t kHoseArcID = 0x0000010100000122ull;
constexpr const char* kSprayName = "UID_SPRAY_FX_Ref";

constexpr uint32_t kRTTID_WaterWheel = 164;
constexpr unsigned int kJetRayLayer = 13; // the player layer
constexpr float kHosePi = 3.14159265358979f;
// Goo levels below these seconds of fluid left step down one level.
constexpr float kStep75 = 11.25f, kStep50 = 7.5f, kStep25 = 3.75f;
constexpr float kReachRamp = 0.2f; // seconds for the jet to reach its length
constexpr float kJetLength = 4.0f; // units at a reach of 1

// The Bernstein weights of the curve's rows: row k (1 to 16) for t = k / 16.
struct BernsteinTable
{
    float w[zQXPlayerHoseMode::kCurveRows][4]{};
    BernsteinTable()
    {
        for (int k = 1; k < zQXPlayerHoseMode::kCurveRows; ++k)
        {
            const float t = float(k) / 16.0f, s = 1.0f - t;
            w[k][0] = s * s * s;
            w[k][1] = 3.0f * t * s * s;
            w[k][2] = 3.0f * t * t * s;
            w[k][3] = t * t * t;
        }
    }
};

const BernsteinTable& Bernstein()
{
    static const BernsteinTable table;
    return table;
}

// The nozzle of a goo level: forward reach, its drop with the aim, its height
// and its rise with the aim.
struct Nozzle
{
    float forward, drop, height, rise;
};

bool NozzleOf(QXGooFilledState goo, Nozzle& out)
{
    switch (goo)
    {
    case eGoo_FilledWithGoo:
        out = {0.8f, 0.3f, 1.1f, 0.2f};
        return true;
    case eGoo_FilledWithGoo75:
        out = {0.7f, 0.3f, 1.0f, 0.15f};
        return true;
    case eGoo_FilledWithGoo50:
        out = {0.6f, 0.25f, 0.9f, 0.1f};
        return true;
    case eGoo_FilledWithGoo25:
        out = {0.5f, 0.2f, 0.74f, 0.1f};
        return true;
    default:
        return false;
    }
}

// `value` moved toward `target` by at most `step`.
float HoseMoveToward(float value, float target, float step)
{
    return value + std::clamp(target - value, -step, step);
}

void HoseSend(xBase* to, uint32_t event)
{
    if (to)
        zEntEvent(nullptr, 0, to, event, nullptr, FE_NO);
}

// "FluidBegin"'s parameters: a float 0, the integer 1, three floats 0, a false flag.
void SendFluidBegin(xBase* to)
{
    unsigned char bytes[24] = {};
    Endian::StoreBig(bytes + 4, int32_t{1});
    zEntEvent(nullptr, 0, to, kEventFluidBegin, reinterpret_cast<Sext::EventAny*>(bytes), sizeof bytes, FE_NO);
}

void FluidDamage(zQXHeroCommon* hero, xBase* target)
{
    zCombatDamageInfo info(hero, zQXPlayerHoseMode::kFluidDamage, Sext::eHitSource::eHitSourcePLAYER_FLUID,
                           zHT_GENERAL, {}, {}, {}, 0, -1);
    zCombatDamage(target, info);
}

} // namespace

float zQXPlayerHoseMode::BernsteinWeight(int k, int j)
{
    return Bernstein().w[k][j];
}

void zQXPlayerHoseMode::Init(zQXHeroCommon* hero)
{
    Bernstein();
    player = hero;
    currAng = 1.0f;
    hitObj = nullptr;
    elapsed = elapsedFluidContinue = hoseRotationSpeed = 0.0f;
    isSquirting = shouldStopSquirting = false;
    hose = zSceneFindObject(kHoseArcID);
    spray = zSceneFindObject(kSprayName);
    jet.Init();
}

void zQXPlayerHoseMode::InitializeSquirtValues()
{
    isSquirting = true;
    shouldStopSquirting = false;
    elapsed = extraRatio = blendY = blendVelY = blendVelX = 0.0f;
    bezierCurveOffsetPoint1 = bezierCurveOffsetPoint2 = bezierCurveOffsetPoint3 = 0.0f;
    blendX = 1.0f;
    hitObj = nullptr;
    SetRowsAlpha(0, 1.0f);
    lastAlphaScaleIdx = kRows;
    xMat4x3 mat{};
    mat.left = {1, 0, 0};
    mat.up = {0, 1, 0};
    mat.at = {0, 0, 1};
    if (World::xOGModel* model = player ? player->Model() : nullptr)
        mat = model->Mat;
    initialMat = mat;
    // Until the first layout the jet lies straight ahead.
    const xVec3 start = mat.pos;
    const xVec3 end = mat.pos + mat.at * kJetLength;
    for (int row = 0; row < kRows; ++row)
        rowPos[row] = start + (end - start) * (float(row) / float(kRows - 1));
    if (hose)
        g_game.effects->SetElectricArcPoints(hose, &start, &end);
}

void zQXPlayerHoseMode::SetFluidToMax()
{
    fluidTimeLeft = kFluidMax;
    zQXHudEvent(nullptr, kEventSetFluidMeter, 1.0f);
}

void zQXPlayerHoseMode::SetRowsAlpha(int from, float alpha)
{
    if (hose)
        g_game.effects->SetElectricArcRowsAlpha(hose, from, alpha);
}

void zQXPlayerHoseMode::LayOut(const xVec3 (&p)[4])
{
    const BernsteinTable& table = Bernstein();
    if (hose)
        g_game.effects->ClearElectricArcRows(hose);
    rowPos[0] = p[0];
    for (int k = 1; k < kCurveRows; ++k)
    {
        const float* w = table.w[k];
        rowPos[4 * k - 1] = p[0] * w[0] + p[1] * w[1] + p[2] * w[2] + p[3] * w[3];
    }
    if (hose)
    {
        g_game.effects->SetElectricArcRow(hose, 0, rowPos[0]);
        for (int k = 1; k < kCurveRows; ++k)
            g_game.effects->SetElectricArcRow(hose, 4 * k - 1, rowPos[4 * k - 1]);
    }
    // The rows between two curve rows on the straight line between them.
    int previous = 0;
    for (int k = 1; k < kCurveRows; ++k)
    {
        const int next = 4 * k - 1;
        for (int row = previous + 1; row < next; ++row)
        {
            const float u = float(row - previous) / float(next - previous);
            rowPos[row] = rowPos[previous] + (rowPos[next] - rowPos[previous]) * u;
        }
        previous = next;
    }
}

void zQXPlayerHoseMode::Update(float dt)
{
    if (!player)
        return;
    zPlayerInput* input = player->playerInput;
    const uint32_t button =
        input && input->IsWiiClassicControllerConnected() ? zPlayerInputNS::MISCACTION_D : zPlayerInputNS::MISCACTION_B;

    // 1-2. The start, from idle or walk.
    if (!isSquirting)
    {
        const uint32_t action = player->CurrentActionID();
        if (input && (action == QX_ACTION_IDLE || action == QX_ACTION_WALK) && input->Pressed(button, false, true))
            InitializeSquirtValues();
        if (!isSquirting)
            return;
    }

    // 3. The reserve drains.
    fluidTimeLeft -= dt;
    elapsed += dt;
    zQXHudEvent(nullptr, kEventSetFluidMeter, fluidTimeLeft / kFluidMax);

    // 4. The wind-down, or the goo level following the reserve one step a frame.
    if (shouldStopSquirting)
        fluidTransitionOutTime -= dt;
    else if (fluidTimeLeft < kTransitionOut || (input && input->Released(button, false, true)))
    {
        shouldStopSquirting = true;
        fluidTransitionOutTime = kTransitionOut;
    }
    else
    {
        switch (player->gooState)
        {
        case eGoo_FilledWithGoo:
            if (fluidTimeLeft < kStep75)
                player->SetGooState(eGoo_FilledWithGoo75);
            break;
        case eGoo_FilledWithGoo75:
            if (fluidTimeLeft < kStep50)
                player->SetGooState(eGoo_FilledWithGoo50);
            break;
        case eGoo_FilledWithGoo50:
            if (fluidTimeLeft < kStep25)
                player->SetGooState(eGoo_FilledWithGoo25);
            break;
        default:
            break;
        }
    }

    // 5. The end of the wind-down.
    if (shouldStopSquirting && fluidTransitionOutTime < 0.0001f)
    {
        isSquirting = false;
        HoseSend(hose, kEventOff);
        HoseSend(hitObj, kEventFluidStop);
        HoseSend(spray, kEventOff);
        return;
    }

    // 6. The aim.
    const xVec2 stick = input ? input->GetStickOffset(0, zPlayerInputNS::PADTYPE_GAME) : xVec2{};
    World::xOGModel* model = player->Model();
    xAnimSingle* single = model && model->Anim && model->Anim->NumSingle ? &model->Anim->Single[0] : nullptr;
    blendVelY = HoseMoveToward(blendVelY, 3.0f * dt * -stick.y, 0.25f * dt);
    blendY = std::clamp(blendY + blendVelY, 0.0f, 1.0f);
    blendVelX = HoseMoveToward(blendVelX, 2.0f * dt * stick.x, 0.25f * dt);
    blendX = std::clamp(blendX + blendVelX, 0.15f, 1.85f);
    if (single)
    {
        single->BilinearLerp[1] = blendY;
        single->BilinearLerp[0] = blendX;
    }
    currAng = kHosePi / 3.0f * (1.0f - blendX);
    xMat3x3 r{};
    xMat3x3LMulRotY(&r, &initialMat, currAng);

    // 7. The nozzle of the goo level.
    Nozzle nozzle{};
    if (!NozzleOf(player->gooState, nozzle))
        return;
    const xVec3 heroPos = model ? model->Mat.pos : xVec3{};
    xVec3 start = heroPos + r.at * (nozzle.forward - nozzle.drop * blendY);
    start.y += nozzle.height + nozzle.rise * blendY;

    // 8. The reach: it ramps up over 0.2 s, aiming up adds to it, the wind-down shrinks it.
    float reach;
    if (!shouldStopSquirting)
    {
        float ramp = elapsed / kReachRamp;
        if (ramp > 1.0f)
        {
            extraRatio = std::clamp(blendY, 0.0f, 1.0f);
            ramp = 1.0f;
        }
        reach = ramp + extraRatio;
    }
    else
        reach = fluidTransitionOutTime / kTransitionOut * (1.0f + extraRatio);
    const xVec3 end = start + r.at * (kJetLength * reach);

    // 9. The curve: inner points at a half and three quarters, raised by the sag.
    xVec3 p[4] = {start, {}, {}, end};
    const xVec3 span = end - start;
    const float len = std::sqrt(span.x * span.x + span.y * span.y + span.z * span.z);
    const xVec3 u = len > 0.0f ? span * (1.0f / len) : xVec3{};
    p[1] = start + u * (0.5f * len);
    p[2] = start + u * (0.75f * len);
    const float sag = 0.0495f * len / 8.0f + 0.005f;
    p[1].y += sag * len * len;
    p[2].y += sag * len * len;

    // 10. The wobble of the first player's stick, ignored at the side limits.
    float s = 0.0f;
    if (zPlayer* first = zPlayerAt(0); first && first->playerInput)
        s = first->playerInput->GetStickOffset(0, zPlayerInputNS::PADTYPE_GAME).x;
    if (std::fabs(1.0f - blendX) >= 0.85f)
        s = 0.0f;
    if (std::fabs(s) < 0.01f || shouldStopSquirting || extraRatio < 0.2f)
    {
        bezierCurveOffsetPoint1 -= 6.0f * dt * bezierCurveOffsetPoint1;
        bezierCurveOffsetPoint2 -= 6.0f * dt * bezierCurveOffsetPoint2;
        bezierCurveOffsetPoint3 -= 6.0f * dt * bezierCurveOffsetPoint3;
    }
    else
    {
        bezierCurveOffsetPoint1 += extraRatio * s * (-2.0f * dt);
        bezierCurveOffsetPoint2 += extraRatio * s * 2.0f * dt;
        bezierCurveOffsetPoint3 += extraRatio * s * 4.0f * dt;
    }
    p[1] += r.left * bezierCurveOffsetPoint1;
    p[2] += r.left * bezierCurveOffsetPoint2;
    p[3] += r.left * bezierCurveOffsetPoint3;

    // 11. What the jet, as last laid out, hits.
    xVec3 last = rowPos[63];
    last.y -= 1.5f;
    xVec3 hitPoint{};
    if (CheckForHit(rowPos[5], rowPos[23], rowPos[47], last, hitPoint))
    {
        // 12. The spray at the hit, the jet cut at the row nearest to it, the fluid's pulse.
        if (spray)
        {
            HoseSend(spray, kEventOn);
            xMat4x3 at{};
            at.left = {1, 0, 0};
            at.up = {0, 1, 0};
            at.at = {0, 0, 1};
            at.pos = hitPoint;
            if (FX::zFXSpawn* placed = g_game.effectSpawns->PlacedSpawn(spray))
                g_game.effectSpawns->SetSpawnMat(placed, at);
        }
        SetRowsAlpha(0, 1.0f);
        float nearest = 1000000.0f;
        for (int row = 0; row < kRows; ++row)
        {
            const xVec3 d = rowPos[row] - hitPoint;
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (d2 < nearest)
            {
                nearest = d2;
                lastAlphaScaleIdx = row;
            }
        }
        SetRowsAlpha(lastAlphaScaleIdx, 0.0f);
        elapsedFluidContinue -= dt;
        if (elapsedFluidContinue < 0.0f && hitObj)
        {
            elapsedFluidContinue = kFluidPeriod;
            HoseSend(hitObj, kEventFluidDetected);
            if (hitObj->baseType == QX_RTTID_NPC_ENTITY)
                FluidDamage(player, hitObj);
        }
    }
    else
    {
        // 13. Nothing hit: the jet grows back, at least two rows a frame.
        HoseSend(spray, kEventOff);
        HoseSend(hitObj, kEventFluidStop);
        hitObj = nullptr;
        if (lastAlphaScaleIdx < kRows)
        {
            const int n = int(7.0f * float(kRows - lastAlphaScaleIdx) * dt + 2.0f);
            lastAlphaScaleIdx = std::min(kRows, lastAlphaScaleIdx + n);
            SetRowsAlpha(0, 1.0f);
            if (lastAlphaScaleIdx < kRows)
                SetRowsAlpha(lastAlphaScaleIdx, 0.0f);
        }
    }

    // 14. The layout of this frame.
    LayOut(p);
    if (hose)
        g_game.effects->SetElectricArcPoints(hose, &start, &end);
    else
        jet.Draw(*this);

    // 15.
    if (elapsed > 0.02f)
        HoseSend(hose, kEventOn);
}

bool zQXPlayerHoseMode::CheckForHit(const xVec3& a, const xVec3& b, const xVec3& c, const xVec3& d, xVec3& hitPoint)
{
    const xVec3* points[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 3; ++i)
    {
        const xVec3& from = *points[i];
        const xVec3& to = *points[i + 1];
        hkpClosestRayHitCollector collector;
        collector.m_earlyOutHitFraction = 1.0f;
        xHavok_TestRayInSimWorld(hkVector4(from.x, from.y, from.z), hkVector4(to.x, to.y, to.z), collector,
                                 kJetRayLayer, nullptr);
        if (!collector.hasHit())
            continue;
        xBase* object = xBaseFromHavok(collector.getHit().m_rootCollidable);
        if (!ProcessCollision(object))
            continue;
        const xVec3 span = to - from;
        const float length = std::sqrt(span.x * span.x + span.y * span.y + span.z * span.z);
        const xVec3 direction = length > 0.0f ? span * (1.0f / length) : xVec3{};
        hitPoint = from + direction * (collector.getHit().m_hitFraction * length);
        if (object->baseType == kRTTID_WaterWheel)
            g_heroWorld->WaterWheelCollided(object, hitPoint, direction);
        return true;
    }
    return false;
}

bool zQXPlayerHoseMode::ProcessCollision(xBase* obj)
{
    if (!obj)
        return false;
    switch (obj->baseType)
    {
    case QX_RTTID_INFLATABLE_PLATFORM:
    case kRTTID_WaterWheel:
    case QX_RTTID_NPC_ENTITY:
    case QX_RTTID_PLATFORM:
    case QX_RTTID_TIKI:
        if (obj == hitObj)
            return true;
        HoseSend(hitObj, kEventFluidStop);
        hitObj = obj;
        elapsedFluidContinue = kFluidPeriod;
        SendFluidBegin(obj);
        if (obj->baseType == QX_RTTID_NPC_ENTITY)
            FluidDamage(player, obj);
        return true;
    default:
        // Anything else (a wall, the floor) stops the jet there.
        HoseSend(hitObj, kEventFluidStop);
        hitObj = nullptr;
        return true;
    }
}
