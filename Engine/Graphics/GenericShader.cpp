// The generic shader: its tables checked when made, and the draw of a run of
// renderables through the shared pipe state.
#include "Engine/Graphics/GenericShader.h"
#include "Engine/Graphics/GeometryCheck.h"

#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Platform/GX/GXBackend.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>

namespace Graphics {

RenderMode* GenericShader::Create(uint64_t shaderId, int features, void* shaderOpStates, int shaderOpSize,
                                  void* geomOpStates, int geomOpSize, void* materialOpStates, int materialOpSize,
                                  void* rendOpStates, int rendOpSize, const uint16_t* paramOffsets, int paramCount,
                                  const void* params, uint32_t shaderFlags, const char* name)
{
    const StateOpTable tables[] = {{shaderOpStates, shaderOpSize},
                                   {geomOpStates, geomOpSize},
                                   {materialOpStates, materialOpSize},
                                   {rendOpStates, rendOpSize}};
    // Each table's console op: how long it must be, whether it must be there.
    const struct
    {
        const char* level;
        bool hasOp;
        size_t opSize;
        size_t opAlign;
    } levels[] = {
        {"shader", tables[0].ShaderOp() != nullptr, sizeof(World::Wii_ShaderStateOp),
         alignof(World::Wii_ShaderStateOp)},
        {"geometry", tables[1].GeometryOp() != nullptr, sizeof(World::Wii_GeometryStateOp),
         alignof(World::Wii_GeometryStateOp)},
        {"material", tables[2].MaterialOp() != nullptr, sizeof(World::Wii_MaterialStateOp),
         alignof(World::Wii_MaterialStateOp)},
        {"renderable", tables[3].MaterialOp() != nullptr, sizeof(World::Wii_MaterialStateOp),
         alignof(World::Wii_MaterialStateOp)},
    };
    for (int i = 0; i < 4; ++i)
    {
        if (!tables[i].CheckOps(name))
            return nullptr;
        if (!levels[i].hasOp && (i == 0 || tables[i].stateSize > 0))
        {
            OSReport("%s refused: its %s table of %d bytes does not hold its %zu-byte console op at a %zu-byte "
                     "aligned address\n",
                     name, levels[i].level, tables[i].stateSize, levels[i].opSize, levels[i].opAlign);
            return nullptr;
        }
    }
    // Channel formats the pipe has no meaning for would be handed on as they stand.
    std::string error;
    if (const World::Wii_GeometryStateOp* geometryOp = tables[1].GeometryOp();
        geometryOp && !ChannelFormatCheck(*geometryOp, &error))
    {
        OSReport("%s refused: %s\n", name, error.c_str());
        return nullptr;
    }
    id = shaderId;
    featureFlags = features;
    shaderOps = tables[0];
    geomOps = tables[1];
    materialOps = tables[2];
    rendOps = tables[3];
    shaderParamOffsets = paramOffsets;
    shaderParamCount = paramCount;
    shaderParams = params;
    flags = shaderFlags;
    const World::Wii_ShaderStateOp* op = shaderOps.ShaderOp();
    vertexChannelCount = op->channelCount.get();
    vertexStreamCount = op->streamCount.get();
    defaultRenderMode.Create(SPACE_LAYER_OCCLUDE, 0, nullptr, 0);
    return &defaultRenderMode;
}

int GenericShader::GetGeometrySize(int& align) const
{
    align = 4;
    return (vertexStreamCount + 3) & ~3;
}

Shader::GeometryContext* GenericShader::CreateGeometryContext(const uint8_t*, void* memory, int size)
{
    if (memory && size > 0)
        static_cast<uint8_t*>(memory)[0] = 0;
    return static_cast<GeometryContext*>(memory);
}

bool GenericShader::UsesPipe() const
{
    const World::Wii_ShaderStateOp* op = shaderOps.ShaderOp();
    return op && (op->flags.get() & WIISHADER_USES_PIPE);
}

void GenericShader::BeginRender()
{
    if (!UsesPipe())
        return;
    programsAtBegin_ = GX::HostProgramsMade();
    shaderOps.ApplyShader();
    RenderState::Flush();
}

void GenericShader::EndRender()
{
    if (!UsesPipe())
        return;
    shaderOps.ApplyEndShader();
    const int made = GX::HostProgramsMade() - programsAtBegin_;
    if (made > 0 && !preparing_)
        OSReport("Graphics: generic shader %016llx made %d graphics program%s while drawing; its material's set-up "
                 "was not prepared when the material loaded\n",
                 static_cast<unsigned long long>(id), made, made == 1 ? "" : "s");
}

void GenericShader::Render(const Effect* effect, uint8_t refIndex, Renderable** list, int count, Viewport* viewport)
{
    Draw(effect, refIndex, list, count, viewport, false);
}

void GenericShader::Prepare(const Effect* effect, uint8_t refIndex, Renderable** list, int count, Viewport* viewport)
{
    preparing_ = true;
    BeginRender();
    Draw(effect, refIndex, list, count, viewport, true);
    EndRender();
    preparing_ = false;
}

void GenericShader::Draw(const Effect* effect, uint8_t refIndex, Renderable** list, int count, Viewport* viewport,
                         bool prepare)
{
    if (!UsesPipe() || !effect || refIndex >= effect->shaderListSize)
        return;
    const Effect::ShaderRef& ref = effect->shaderList[refIndex];
    // The reference's render mode opens the outer scope (an empty one without).
    if (ref.renderMode)
        ref.renderMode->ApplyRenderStates();
    else
        RenderState::BeginRenderMode();
    RenderState::Flush();
    rendOps.MutableInit();
    // How skinned geometry draws through its matrix palettes.
    const World::Wii_ShaderStateOp* op = shaderOps.ShaderOp();
    const SkinPaletteCase paletteCase = op->matSource.get() == World::Wii_ShaderStateOp::MATSOURCE_SHADOW_CASTER
                                            ? SKINPAL_SHADOW_CASTER
                                        : (op->flags.get() & WIISHADER_TEXMTX_INDEX) ? SKINPAL_SHADOW_RECEIVER
                                                                                     : SKINPAL_PLAIN;

    const Geometry* prevGeometry = nullptr;
    const Material* prevMaterial = nullptr;
    const RenderMode* prevMode = nullptr;
    bool materialScope = false;
    bool first = true;
    for (int i = 0; i < count; ++i)
    {
        Renderable* renderable = list[i];
        Geometry* geometry = renderable->geom;
        if (!geometry)
            continue;
        if (first || geometry != prevGeometry)
        {
            const Material* material = geometry->material;
            if (first || material != prevMaterial)
            {
                const RenderMode* mode = material ? material->renderMode : nullptr;
                if (first || mode != prevMode)
                {
                    if (materialScope)
                        RenderState::EndRenderMode();
                    materialScope = mode != nullptr;
                    if (mode)
                        mode->ApplyRenderStates();
                    RenderState::Flush();
                    prevMode = mode;
                }
                if (material)
                    materialOps.ApplyMaterial(material->paramData, ref.paramOffsets[0], ref.paramCount[0], viewport);
                prevMaterial = material;
            }
            if (geometry->wiiGeomStateOp)
                StateOpTable::ApplyMaterialOverrides(geometry->wiiGeomStateOp->mat, geometry->paramData,
                                                     ref.paramOffsets[1], ref.paramCount[1]);
            prevGeometry = geometry;
            first = false;
        }
        rendOps.ApplyRenderable(renderable->paramData, ref.paramOffsets[2], ref.paramCount[2], renderable, viewport,
                                shaderOps);
        if (renderable->instRenderMode)
        {
            renderable->instRenderMode->ApplyRenderStates();
            RenderState::Flush();
        }
        if (prepare)
        {
            GX::PrepareDraw(GX_VTXFMT0);
        }
        else if (geometry->wiiGeomStateOp && geometry->wiiGeomStateOp->posMtx.get() &&
                 geometry->GetNodeType() == T_SkinGeometry && renderable->GetNodeType() == T_Renderable3D)
        {
            static_cast<SkinGeometry*>(geometry)->WiiSkinRenderGPU(*static_cast<Renderable3D*>(renderable),
                                                                   *viewport, paletteCase);
        }
        else
        {
            const int lodCount = std::clamp(geometry->indexLodCount, 1, 2);
            const int lod = std::min(int(renderable->hackVertLOD), lodCount - 1);
            const IndexBufferHandle& handle = geometry->indexLods[lod].indexBuffer.handle;
            if (handle.displayList && handle.Size() > 0)
                GXCallDisplayList(handle.displayList, handle.Size());
        }
        if (renderable->instRenderMode)
        {
            RenderState::EndRenderMode();
            RenderState::Flush();
        }
    }
    if (materialScope)
        RenderState::EndRenderMode();
    RenderState::EndRenderMode();
}

} // namespace Graphics
