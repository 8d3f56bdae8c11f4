// The stand-in hit button: placed, solid and pressed by its attack.
#include "Game/WorldObjects/zHitButton.h"

#include "Core/x/xRecordFinite.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Combat/zCombatDamage.h"
#include "Schema/Sext/InteractiveObjects.h"

namespace {

using Sext::eHitSource;

// zButtonType.
constexpr int kButtonSpin = 0;
constexpr int kButtonHammer = 2;
constexpr int kButtonPuck = 3;

Util::RTTID_CreateRegistration s_hitButtonCreate("HitButton",
                                                 &xBaseCreateEntry<Sext::zHitButtonAsset, &zHitButton::Create>);

// The button type a kind of attack presses, and whether the record lets this
// form of the attack count (plain, buffed or power-up).
bool Counts(const Sext::zHitButtonAsset& asset, int buttonType, eHitSource source)
{
    struct Kind
    {
        uint32_t event;
        int button;
        eHitSource plain, buffed, powerup;
    };
    static constexpr Kind kinds[] = {
        {zCombatEvent_SpinHit, kButtonSpin, eHitSource::eHitSourceSPIN_ATTACK,
         eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK, eHitSource::eHitSourceSPIN_POWERUP_ATTACK},
        {zCombatEvent_HammerHit, kButtonHammer, eHitSource::eHitSourceHAMMER_ATTACK,
         eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK, eHitSource::eHitSourceHAMMER_POWERUP_ATTACK},
        {zCombatEvent_PuckHit, kButtonPuck, eHitSource::eHitSourcePUCK_ATTACK,
         eHitSource::eHitSourcePUCK_TUMBELBUFF_ATTACK, eHitSource::eHitSourcePUCK_POWERUP_ATTACK},
    };
    const uint32_t event = zCombatGetEvent(source);
    for (const Kind& kind : kinds)
    {
        if (kind.event != event || kind.button != buttonType)
            continue;
        return (source == kind.plain && asset.OnBasic.get()) || (source == kind.buffed && asset.OnTumbelbuff.get()) ||
               (source == kind.powerup && asset.OnSidekick.get());
    }
    return false;
}

int HitButtonEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* button = xBaseCast<zHitButton>(to);
    if (!button || event != zCombatEvent_Hit || !params || !zCombatIsPlayer(from))
        return 1;
    const auto* hit = reinterpret_cast<const Sext::EventActionHit*>(params);
    if (Counts(*button->asset, button->buttonType, hit->hitSource.get()))
        button->pressed = true;
    return 1;
}

} // namespace

World::Entity* zHitButton::Create(World::EntityHandleBase* handle, Sext::zHitButtonAsset* asset)
{
    zHitButton* button = xBaseNew<zHitButton>(handle);
    if (!button)
        return nullptr;
    button->asset = asset;
    xBaseInit(button, &asset->base);
    button->eventFunc = HitButtonEvent;
    xPlacementFinite("HitButton", asset->base.id.Get(), {"rot", asset->rot, "pos", asset->pos});
    const xVec3 pos{asset->pos.x.get(), asset->pos.y.get(), asset->pos.z.get()};
    button->placed.Place(button, asset->modelInstance, pos, asset->rot.yaw.get(), asset->rot.pitch.get(),
                         asset->rot.roll.get(), World::ModelInstanceArticle::eDontCastShadow);
    return button;
}

zHitButton::~zHitButton()
{
    placed.StopPhysics();
}

void zHitButton::Setup()
{
    xBaseReset(this, &asset->base);
    baseFlags |= XBASE_ENABLED;
    linkArray = &asset->EventLinksNew;
    buttonType = asset->ButtonType.get();
    pressed = false;
    placed.StartPhysics(this, asset->modelInstance, eKeyFrameObjLayer);
}

void zHitButton::DumpState(System::JsonWriter& json) const
{
    json.Key("buttonType");
    json.Int(buttonType);
    json.Key("pressed");
    json.Bool(pressed);
}
