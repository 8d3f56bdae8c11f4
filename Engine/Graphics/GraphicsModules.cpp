// The renderer's modules whose handlers are empty: they subscribe so that their
// relations order them among the others, as the engine's module table has them.
#include "Engine/Graphics/RenderFrame.h"

namespace Graphics {

namespace {

// Declares modules that only fill an event mask in their constructors and, where order matters,
// return a table of relations to other modules. File-scope instances are then registered under
// string names, and relations refer to modules by such strings. Instances and registrators are
// built during static initialisation, in the order they are written.
class PrimitiveModule : public System::Module
{
public:
    PrimitiveModule()
    {
        events.stage[0] = EB_RENDER_STARTUP | EB_RENDER_SHUTDOWN | EB_RENDER_FRAME_BEGIN | EB_RENDER_FRAME_END;
    }
};

class SamplerModule : public System::Module
{
public:
    SamplerModule() { events.stage[0] = EB_RENDER_STARTUP | EB_RENDER_FRAME_BEGIN; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // The table is static because the caller uses it after this function has returned.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "Graphics::RenderStateModule", EB_RENDER_STARTUP},
        };
        return Relations(kRelations, count);
    }
};

class EffectModule : public System::Module
{
public:
    EffectModule() { events.stage[0] = EB_STARTUP | EB_FIRST_UPDATE | EB_RENDER_STARTUP; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // This string has to match the name RenderModule is registered under below; changing one
        // means changing the other.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "Graphics::RenderModule", EB_STARTUP},
        };
        return Relations(kRelations, count);
    }
};

class SceneModule : public System::Module
{
public:
    SceneModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // The two relations mirror each other: this module starts after the scene graph and shuts
        // down before it, so its lifetime nests inside the scene graph's.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "Graphics::SceneGraphModule", EB_STARTUP},
            {System::PRIORITY_BEFORE, "Graphics::SceneGraphModule", EB_SHUTDOWN},
        };
        return Relations(kRelations, count);
    }
};

// Each module stands before its registrator, so it is fully constructed, event mask included, when
// its address is handed over.
RenderModule s_renderModule;
System::ModuleRegistrator s_renderRegistrator(&s_renderModule, "Graphics::RenderModule");
PrimitiveModule s_primitiveModule;
System::ModuleRegistrator s_primitiveRegistrator(&s_primitiveModule, "Graphics::PrimitiveModule");
SamplerModule s_samplerModule;
System::ModuleRegistrator s_samplerRegistrator(&s_samplerModule, "Sampler");
EffectModule s_effectModule;
System::ModuleRegistrator s_effectRegistrator(&s_effectModule, "Effect");
SceneModule s_sceneModule;
System::ModuleRegistrator s_sceneRegistrator(&s_sceneModule, "Scene");

} // namespace

} // namespace Graphics
