// The widgets' motion player: a stored motion (Sext::UI_Motion) moves, scales,
// turns, fades, tints, brightens, scrolls and shows or hides one widget
// relative to the state it had when the motion started. Its clock is the time
// since the start or a game value (a timer's progress, a player's health, a
// counter, a player's dash), which makes motions into gauges. A timed motion
// reports its end through the widget's links.
#include "Core/x/xCounter.h"
#include "Core/x/xTimer.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerSpecialActions.h"
#include "Game/UI/zUI.h"

#include <cmath>

namespace {

constexpr float kUIDegreesToRadians = 0.0174533f;
// The health a gauge counts up to (zCommonPlayer::HP_GAME_MAX_MAXHEALTH).
constexpr float kUIGaugeMaxHealth = 10.0f;
// The player action whose value the dash gauges read.
constexpr uint32_t kUIDashActionID = 15;

zPlayer* UIPlayer(int index)
{
    return index < globals.players.numPlayers ? globals.players.playerArray[index] : nullptr;
}

float UIHealthClock(float totalTime, zPlayer* player)
{
    return player ? totalTime * player->GetCurrentHitPoints() / kUIGaugeMaxHealth : 0.0f;
}

float UIDashClock(zPlayer* player)
{
    if (!player)
        return 0.0f;
    const auto* dash = dynamic_cast<const zCommonPlayerDash*>(player->actionManager.GetAction(kUIDashActionID));
    return dash ? dash->dashAmount : 0.0f;
}

// A byte from `start` to `end` at the command's eased point (its end value once
// the command is `full`), truncated toward zero.
uint8_t UIByteStep(uint8_t start, uint8_t end, bool full, const zUI& widget, const Sext::UI_MotionCommand& cmd)
{
    if (full)
        return end;
    const float eased = widget.CalcAcceleratedDistance(0.0f, static_cast<float>(end) - static_cast<float>(start),
                                                       cmd.startTime.get(), cmd.endTime.get(), cmd.accelTime.get(),
                                                       cmd.decelTime.get());
    const float value = std::trunc(static_cast<float>(start) + eased);
    return static_cast<uint8_t>(value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value);
}

} // namespace

float zUI::CalcAcceleratedDistance(float, float distance, float start, float end, float accel, float decel) const
{
    const float t = motionTime;
    const float span = end - start;
    const float e = t - start;
    const float cruise = span - 0.5f * (accel + decel);
    if (cruise <= 0.0f)
        // The ramps fill the whole span (or more): linear, as without easing.
        return span > 0.0f ? distance * e / span : distance;
    // The peak speed of a trapezoid speed profile covering `distance`.
    const float v = distance / cruise;
    if (t < start + accel)
        return 0.5f * v * e * e / accel;
    if (t <= end - decel)
        return v * (e - 0.5f * accel);
    if (t <= end)
        return distance - 0.5f * v * (span - e) * (span - e) / decel;
    return distance;
}

float zUI::GetParameterizedMotionTime(float totalTime, uint16_t type, uint64_t object)
{
    switch (type)
    {
    case 1:
    {
        // The timer's progress; a timer of no length has made none.
        const xTimer* timer = xBaseCast<xTimer>(zSceneFindObject(object));
        const float seconds = timer && timer->tasset ? timer->tasset->Value.get() : 0.0f;
        return seconds != 0.0f ? totalTime * (seconds - timer->secondsLeft) / seconds : 0.0f;
    }
    case 2: return UIHealthClock(totalTime, dynamic_cast<zPlayer*>(zSceneFindObject(object)));
    case 3: return UIHealthClock(totalTime, UIPlayer(0));
    case 4: return UIHealthClock(totalTime, UIPlayer(1));
    case 6:
    {
        const xCounter* counter = xBaseCast<xCounter>(zSceneFindObject(object));
        return counter ? static_cast<float>(counter->count) : 0.0f;
    }
    case 7:
    case 8:
    case 9:
    case 10: return UIDashClock(UIPlayer(type - 7));
    default: return 0.0f;
    }
}

void zUI::RunMotion(Sext::UI_Motion* next, bool loop, bool restart)
{
    if (restart)
        DoResetMotion();
    else if (motion)
    {
        // The old motion's end state, without its end signals.
        motionLoop = false;
        motionTime = motion->totalTime.get();
        ApplyMotion();
    }
    DoInitMotion();
    motionTime = 0.0f;
    motion = next;
    motionFiredEvent = false;
    motionLoop = loop;
    ApplyMotion();
}

void zUI::StopMotion()
{
    if (!motion)
        return;
    motionTime = motion->totalTime.get();
    ApplyMotion();
    motionTime = 0.0f;
    motion = nullptr;
}

void zUI::FillMotionFrame(zUIMotionFrame& frame) const
{
    frame = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, current.color, current.brightness, visible};
    const float t = motionTime;
    for (const Sext::UI_MotionCommand& cmd : motion->Commands())
    {
        const auto type = static_cast<uint32_t>(cmd.type.get());
        if (type > 8 || !cmd.enabled.get() || t < cmd.startTime.get())
            continue;
        const float start = cmd.startTime.get();
        const float end = cmd.endTime.get();
        if (type == 8)
        {
            if (t <= end)
                frame.visible = cmd.visibility.visible.get() != 0;
            continue;
        }
        // A hidden widget is not moved until something shows it.
        if (!visible)
            continue;
        const bool full = t >= end;
        auto eased = [&](float distance) {
            return full ? distance
                        : CalcAcceleratedDistance(0.0f, distance, start, end, cmd.accelTime.get(),
                                                  cmd.decelTime.get());
        };
        switch (cmd.type.get())
        {
        case Sext::UIMotionCommandType::UIMotionMove:
            frame.offsetX += eased(cmd.move.dx.get());
            frame.offsetY += eased(cmd.move.dy.get());
            break;
        case Sext::UIMotionCommandType::UIMotionScale:
        {
            const float fx = 1.0f + eased(cmd.scale.sx.get() - 1.0f);
            const float fy = 1.0f + eased(cmd.scale.sy.get() - 1.0f);
            frame.scaleX *= fx;
            frame.scaleY *= fy;
            const float px = cmd.scale.pivotX.get();
            const float py = cmd.scale.pivotY.get();
            if (!cmd.scale.pivotOff.get() && (px != 0.0f || py != 0.0f))
            {
                frame.offsetX += (1.0f - fx) * px;
                frame.offsetY += (1.0f - fy) * py;
            }
            break;
        }
        case Sext::UIMotionCommandType::UIMotionRotate:
        {
            frame.rotation += eased(cmd.rotate.degrees.get());
            const float px = cmd.rotate.pivotX.get();
            const float py = cmd.rotate.pivotY.get();
            if (frame.rotation != 0.0f && (px != 0.0f || py != 0.0f))
            {
                // The pivot turned back by the frame's rotation, as an offset.
                const float theta = -frame.rotation * kUIDegreesToRadians;
                const float c = std::cos(theta);
                const float s = std::sin(theta);
                frame.offsetX += px * c + py * s - px;
                frame.offsetY += -px * s + py * c - py;
            }
            break;
        }
        case Sext::UIMotionCommandType::UIMotionFade:
        {
            const uint8_t alpha = UIByteStep(cmd.fade.start.get(), cmd.fade.end.get(), full, *this, cmd);
            frame.color = (frame.color & 0xFFFFFF00u) | alpha;
            break;
        }
        case Sext::UIMotionCommandType::UIMotionResize:
        {
            const float part = full ? 1.0f : (t - start) / (end - start);
            const float sx = cmd.resize.startX.get() + (cmd.resize.endX.get() - cmd.resize.startX.get()) * part;
            const float sy = cmd.resize.startY.get() + (cmd.resize.endY.get() - cmd.resize.startY.get()) * part;
            if (cmd.resize.text.get())
            {
                frame.textScaleX = sx;
                frame.textScaleY = sy;
            }
            else
            {
                frame.scaleX = sx;
                frame.scaleY = sy;
            }
            break;
        }
        case Sext::UIMotionCommandType::UIMotionBrightness:
            frame.brightness = UIByteStep(cmd.brightness.start.get(), cmd.brightness.end.get(), full, *this, cmd);
            break;
        case Sext::UIMotionCommandType::UIMotionColor:
        {
            const uint8_t r = UIByteStep(cmd.color.startR.get(), cmd.color.endR.get(), full, *this, cmd);
            const uint8_t g = UIByteStep(cmd.color.startG.get(), cmd.color.endG.get(), full, *this, cmd);
            const uint8_t b = UIByteStep(cmd.color.startB.get(), cmd.color.endB.get(), full, *this, cmd);
            frame.color = (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | (frame.color & 0xFFu);
            break;
        }
        case Sext::UIMotionCommandType::UIMotionScroll:
            frame.offsetU = eased(cmd.scroll.du.get());
            frame.offsetV = eased(cmd.scroll.dv.get());
            break;
        default: break;
        }
    }
}

void zUI::DoApplyMotionFrame(const zUIMotionFrame* frame)
{
    current.position.x() = startMovement.position.x() + frame->offsetX;
    current.position.y() = startMovement.position.y() + frame->offsetY;
    current.scale.x() = startMovement.scale.x() * frame->scaleX;
    current.scale.y() = startMovement.scale.y() * frame->scaleY;
    current.rotation.z() = startMovement.rotation.z() + frame->rotation * kUIDegreesToRadians;
    current.color = frame->color;
    current.brightness = frame->brightness;
    if (frame->visible)
        Visible();
    else
        Invisible();
}

void zUI::ApplyMotion()
{
    if (locked || !motion)
        return;
    Sext::UI_Motion* const running = motion;
    const float totalTime = running->totalTime.get();
    // A loop of no length would never move on: it finishes as a motion that
    // does not loop.
    const bool loops = motionLoop && totalTime > 0.0f;
    bool finished = false;
    float overshoot = 0.0f;
    if (running->parameterType.get() != 0)
        motionTime = GetParameterizedMotionTime(totalTime, running->parameterType.get(),
                                                running->parameterWidget.Get());
    else if (motionTime > totalTime)
    {
        finished = true;
        if (loops)
        {
            overshoot = motionTime - totalTime;
            if (overshoot > totalTime)
                overshoot = std::fmod(overshoot, totalTime);
        }
        motionTime = totalTime;
    }

    zUIMotionFrame frame;
    FillMotionFrame(frame);
    DoApplyMotionFrame(&frame);

    if (finished && !loops)
    {
        if (motionFiredEvent)
            return;
        motionFiredEvent = true;
        // The motion itself is the sender: an object with its id and type and
        // no links.
        xBase sender(nullptr);
        sender.id = running->base.id.Get();
        sender.baseType = kUIMotionType;
        motion = nullptr;
        Signal(&sender, eEventUIMotionFinished);
        Signal(&sender, running->in.get() ? eEventUIMotionInFinished : eEventUIMotionOutFinished);
        return;
    }
    if (finished)
    {
        Signal(this, eEventUIMotionLoop);
        if (motion != running)
            overshoot = 0.0f;
    }
    if (motion && overshoot > 0.0f)
    {
        const float restart = running->loopTime.get() + overshoot;
        motionTime = restart > totalTime ? 0.0f : restart;
        ApplyMotion();
    }
}
