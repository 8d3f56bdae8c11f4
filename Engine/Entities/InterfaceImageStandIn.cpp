// A stand-in for the user interface's image widgets until the user interface
// exists: every frame, each live immediate prototype is drawn as an interface
// image (the textured quad of its first geometry, with that geometry's
// material) in the interface viewport of the primary scene, 160 units square,
// the first centred at (-240, 240) of the 720-unit interface picture and each
// next one 200 units to the right. It says so once, at its first picture.
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/System/Module.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"

namespace World {

namespace {

constexpr float kImageSize = 160.0f;
constexpr float kFirstX = -240.0f, kFirstY = 240.0f, kStepX = 200.0f;

class InterfaceImageStandIn : public System::Module
{
public:
    InterfaceImageStandIn() { events.stage[0] = EB_UPDATE; }

    void Update(int) override
    {
        EntityManager* entities = GetEntityManager();
        Graphics::Scene* scene = WorldPrivate::primaryScene;
        if (!entities || !scene)
            return;
        const uint32_t count = entities->CountEntityByType(RTTID_IMMEDIATEMODEL);
        int drawn = 0;
        for (uint32_t n = 0; n < count; ++n)
        {
            auto* proto = static_cast<ImmediatePrototypeEntity*>(entities->FindEntityByType(RTTID_IMMEDIATEMODEL, n));
            if (!proto)
                continue;
            Math::Matrix43 place;
            place.MakeScale(kImageSize);
            place.SetPos(kFirstX + kStepX * float(drawn++), kFirstY, 0.0f);
            ImmediateRenderUIImage image(proto, false, nullptr);
            Graphics::Renderable3D* renderable =
                image.Build(nullptr, nullptr, &place, Graphics::Viewport::VISIBILITY_MASK_UI);
            image.AddToScene(scene, renderable);
        }
        if (drawn > 0 && !reported_)
        {
            reported_ = true;
            OSReport("qx: the user interface is not built yet: a stand-in draws each loaded immediate prototype as "
                     "an interface image\n");
        }
    }

private:
    bool reported_ = false;
};

InterfaceImageStandIn s_interfaceImageStandIn;
System::ModuleRegistrator s_interfaceImageStandInRegistrator(&s_interfaceImageStandIn, "UI::InterfaceImageStandIn");

} // namespace

} // namespace World
