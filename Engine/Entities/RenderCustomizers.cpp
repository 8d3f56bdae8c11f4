// The render customizer entities and their per-frame animation of renderable
// parameters.
#include "Engine/Entities/RenderCustomizers.h"

#include "Engine/Entities/EntityRef.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/System/Globals.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Platform/OS/OS.h"

#include <cmath>
#include <new>

namespace World {

namespace {

// One full turn. Apply wraps the rotation with it, so the angle stays small and keeps its float
// precision however long the animation runs.
constexpr float kTwoPi = 6.2831853f;
constexpr float kDegreesToRadians = 0.017453292f;
// The floats a customizer writes: two rows of a texture matrix.
constexpr int kRowFloats = 8;

float Fraction(float v)
{
    return v - std::floor(v);
}

Math::Vector2 Pair(const Sext::UVPair& p)
{
    return {{p.U.get(), p.V.get()}};
}

// Each row is four floats: two matrix terms, the translation in the third place and a zero. No
// bounds are checked here; `rows` must come from CustomizerRows, which has checked that the
// parameter holds 8 floats.
void WriteRows(float* rows, float xx, float xy, float tx, float yx, float yy, float ty)
{
    const float values[kRowFloats] = {xx, xy, tx, 0.0f, yx, yy, ty, 0.0f};
    for (int i = 0; i < kRowFloats; ++i)
        rows[i] = values[i];
}

// The entity's constructor keeps the record's address in mAsset and Settings() reads through it,
// so the record must stay loaded as long as the entity lives.
template <class E, class R>
Entity* NewCustomizer(EntityHandleBase* handle, R* record)
{
    return NewEntityInBlock<E>(sizeof(E), 16, eMemMgrTag_Graphics, handle, record);
}

} // namespace

// Frees the entity's own block. The instance data was built in memory the caller of
// CreateInstanceData supplied, so it is not released here.
void RenderCustomizerBaseEntity::Deactivate()
{
    DestroyEntityBlock(this);
}

// Goes from the article's model to the renderable, then to its effect's format table, which gives
// the offset into the renderable's parameter block. A null result is kept in the instance data and
// makes Apply return at once.
float* CustomizerRows(ModelInstanceArticle& article, const ModelInstanceParamData& match,
                      const EntityHandleBase* customizer)
{
    Graphics::Model* model = article.GetModel();
    const int rend = match.rendIndex.get();
    // The index must be tested before GetRenderable is called with it.
    if (!model || rend >= model->renderableCount)
        return nullptr;
    Graphics::Renderable3D* renderable = model->GetRenderable(rend);
    const Graphics::Effect* effect = renderable->geom ? renderable->geom->effect : nullptr;
    if (!renderable->paramData || !effect)
        return nullptr;
    const Graphics::Effect::ParamFormatTable& formats = effect->params[Graphics::Effect::EXPOSURE_RENDERABLE];
    const int index = match.paramIndex.get();
    if (index >= formats.count)
        return nullptr;
    const Graphics::Effect::ParamFormat& format = formats.formats[index];
    // The two rows take 8 x 4 = 32 bytes, and the offset must be a multiple of 4 because the
    // result is written through a float pointer. A 24-byte parameter is refused, and so is one at
    // offset 18.
    if (format.size < kRowFloats * sizeof(float) || format.offset % alignof(float) != 0)
    {
        OSReport("Render assets: customizer 0x%016llX: parameter \"%s\" of %u bytes cannot take a texture matrix's "
                 "two rows; not animated\n",
                 UidOf(customizer), format.name ? format.name : "", unsigned(format.size));
        return nullptr;
    }
    // This points straight into the renderable's block, so it is good for as long as that block
    // stays where it is.
    return renderable->paramData->GetArray<float>(format.offset);
}

// --- UV movement -----------------------------------------------------------------------

Entity* UVMovementSettingsEntity::Create(EntityHandleBase* handle, Sext::UVMovementSettings* record)
{
    return NewCustomizer<UVMovementSettingsEntity>(handle, record);
}

// Leaves `rows` and uvMatrix alone, so a running animation can be restarted without finding its
// target again; the next Apply rebuilds the matrix from the values set here.
void UVMovementSettingsEntity::RefreshInstanceData(void* memory)
{
    auto* data = static_cast<UVMovementInstanceData*>(memory);
    const Sext::UVMovementSettings& s = Settings();
    data->scale = Pair(s.InitialScale);
    data->scalePerSec = Pair(s.ScalePerSec);
    // The settings are in degrees and the state is in radians: 90 becomes about 1.5708.
    data->rotation = s.InitialDegree.get() * kDegreesToRadians;
    data->rotationPerSec = s.DegreePerSec.get() * kDegreesToRadians;
    data->translation = Pair(s.InitialTranslate);
    data->translationPerSec = Pair(s.TranslatePerSec);
}

RenderCustomizerData* UVMovementSettingsEntity::CreateInstanceData(void* memory, ModelInstanceArticle& article,
                                                                   const PackCustomizerInfo&,
                                                                   const ModelInstanceParamData& match)
{
    auto* data = new (memory) UVMovementInstanceData();
    RefreshInstanceData(data);
    data->rows = CustomizerRows(article, match, handle);
    return data;
}

void UVMovementSettingsEntity::Apply(RenderCustomizerData* base)
{
    auto* data = static_cast<UVMovementInstanceData*>(base);
    // With no target the state stands still too; nothing advances.
    if (!data->rows)
        return;
    const float dt = Globals::dt;
    for (int i = 0; i < 2; ++i)
    {
        // Scale grows without wrapping, while translation keeps its fraction: 0.9 moving at 0.3
        // per second reaches 0.05 after half a second, not 1.05.
        data->scale.data[i] += data->scalePerSec.data[i] * dt;
        data->translation.data[i] = Fraction(data->translation.data[i] + data->translationPerSec.data[i] * dt);
    }
    // fmod keeps the sign of the angle, so a negative speed gives angles between minus one turn
    // and 0. That is why the test below takes the absolute value.
    data->rotation = std::fmod(data->rotation + data->rotationPerSec * dt, kTwoPi);

    // The matrix is rebuilt from scale, angle and translation on each call, so rounding errors do
    // not pile up in it from frame to frame.
    Math::Matrix43& m = data->uvMatrix;
    m.MakeScale(Math::Vector(data->scale.data[0], data->scale.data[1], 1.0f));
    if (std::fabs(data->rotation) >= 1.0e-5f)
    {
        Math::Matrix43 rotate;
        rotate.MakeEulerInternal(0.0f, 0.0f, data->rotation);
        Math::Mul(m, m, rotate);
    }
    // Set after the product, so the translation is neither scaled nor rotated.
    m.SetPos(data->translation.data[0], data->translation.data[1], 0.0f);
    const Math::Vector x = m.GetRowInternal(0), y = m.GetRowInternal(1), t = m.GetPos();
    WriteRows(data->rows, x.data[0], x.data[1], t.data[0], y.data[0], y.data[1], t.data[1]);
}

// --- Texture animation -------------------------------------------------------------------

Entity* TextureAnimationSettingsEntity::Create(EntityHandleBase* handle, Sext::TextureAnimationSettings* record)
{
    // Multiplied in 64 bits so that a huge grid cannot wrap round to a small count and pass the
    // checks below.
    const uint64_t cells = uint64_t{record->TextureRows.get()} * record->TextureColumns.get();
    const uint32_t frames = record->TextureFrameTable.count.get();
    const char* fault = nullptr;
    // Apply divides by the rows and the columns, so neither may be zero.
    if (cells == 0)
        fault = "its grid has no cell";
    else if (frames < cells)
        fault = "its frame table is shorter than its grid";
    for (uint32_t f = 0; !fault && f < frames; ++f)
    {
        const uint32_t cell = record->TextureFrameTable.data.Get()[f].cell.get();
        // Cells count from 1, so a 2 x 4 grid takes 1 to 8. Apply subtracts 1 without testing
        // again.
        if (cell == 0 || cell > cells)
            fault = "a frame names a cell outside its grid";
    }
    if (fault)
    {
        OSReport("Render assets: texture animation 0x%016llX refused: %s (%u x %u cells, %u frames)\n",
                 UidOf(handle), fault, record->TextureRows.get(), record->TextureColumns.get(), frames);
        return nullptr;
    }
    return NewCustomizer<TextureAnimationSettingsEntity>(handle, record);
}

void TextureAnimationSettingsEntity::RefreshInstanceData(void* memory)
{
    auto* data = static_cast<TextureAnimationInstanceData*>(memory);
    // Frame 0 exists because Create demands at least as many frames as cells, and at least one
    // cell.
    const Sext::TextureFrame& first = Settings().TextureFrameTable.data.Get()[0];
    data->translation = {{0.0f, 0.0f}};
    data->currentTextureFrameTableIndex = 0;
    data->currentTime = 0.0f;
    data->currentTextureIndex = first.cell.get();
    // displayTime counts sixtieths of a second: 30 shows the frame for 0.5 seconds.
    data->timeToDisplay = float(first.displayTime.get()) / 60.0f;
}

RenderCustomizerData* TextureAnimationSettingsEntity::CreateInstanceData(void* memory, ModelInstanceArticle& article,
                                                                         const PackCustomizerInfo&,
                                                                         const ModelInstanceParamData& match)
{
    auto* data = new (memory) TextureAnimationInstanceData();
    RefreshInstanceData(data);
    data->rows = CustomizerRows(article, match, handle);
    return data;
}

void TextureAnimationSettingsEntity::Apply(RenderCustomizerData* base)
{
    auto* data = static_cast<TextureAnimationInstanceData*>(base);
    if (!data->rows)
        return;
    const Sext::TextureAnimationSettings& s = Settings();
    // The multiplier scales the passing time: at 2 a frame lasts half as long.
    data->currentTime += s.TextureAnimationRateMultiplier.get() * Globals::dt;
    if (data->currentTime < data->timeToDisplay)
        return;
    // The time left over is dropped, so one call moves on by at most one frame.
    data->currentTime = 0.0f;
    const uint32_t rows = s.TextureRows.get(), columns = s.TextureColumns.get();
    // The index stays below rows x columns, which Create has checked against the length of the
    // frame table.
    if (++data->currentTextureFrameTableIndex >= rows * columns)
        data->currentTextureFrameTableIndex = 0;
    const Sext::TextureFrame& frame = s.TextureFrameTable.data.Get()[data->currentTextureFrameTableIndex];
    data->currentTextureIndex = frame.cell.get();
    data->timeToDisplay = float(frame.displayTime.get()) / 60.0f;
    // With 2 rows and 4 columns, cell 7 becomes 6, which is row 1, column 2.
    const uint32_t cell = data->currentTextureIndex - 1;
    const uint32_t row = cell / columns, column = cell - row * columns;
    // Rows are counted from the other end of V. In the 2 x 4 grid, row 1, column 2 gives (0.5,
    // 0.5); row 0 gives 2/2, whose fraction is 0.
    data->translation = {{Fraction(float(column) / float(columns)), Fraction(float(rows - row) / float(rows))}};
    WriteRows(data->rows, 1.0f, 0.0f, data->translation.data[0], 0.0f, 1.0f, data->translation.data[1]);
}

// --- Movie customizers ---------------------------------------------------------------------

Entity* DTRMovieEntity::Create(EntityHandleBase* handle, Sext::DTRMovieSettings* record)
{
    return NewCustomizer<DTRMovieEntity>(handle, record);
}

Entity* DTRFrontBufferEntity::Create(EntityHandleBase* handle, Sext::DTRFrontBufferSettings* record)
{
    return NewCustomizer<DTRFrontBufferEntity>(handle, record);
}

namespace {

// These static objects tie a kind's name to its Create function while the program's statics are
// set up; the name is the link, so it must stay the same as the kind's.
Util::RTTID_CreateRegistration
    s_uvMovementCreate("UVMovementSettings", &CreateEntry<Sext::UVMovementSettings, &UVMovementSettingsEntity::Create>);
Util::RTTID_CreateRegistration s_textureAnimationCreate(
    "TextureAnimationSettings",
    &CreateEntry<Sext::TextureAnimationSettings, &TextureAnimationSettingsEntity::Create>);
Util::RTTID_CreateRegistration s_dtrMovieCreate("DTRMovieSettings",
                                                &CreateEntry<Sext::DTRMovieSettings, &DTRMovieEntity::Create>);
Util::RTTID_CreateRegistration
    s_dtrFrontBufferCreate("DTRFrontBufferSettings",
                           &CreateEntry<Sext::DTRFrontBufferSettings, &DTRFrontBufferEntity::Create>);

} // namespace

} // namespace World
