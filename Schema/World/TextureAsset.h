// Texture, light-kit and global post-effect records. None of them holds an
// offset: their blobs are read as stored.
#pragma once

#include "Shared/Assets/Fields.h"

namespace World {

// A texture resource (types Texture and ScaleformTexture).
struct TextureResourceAsset
{
    Sext::uid imageBlobID; // a raw blob holding a texture file
    be<int8_t> tileX;      // wrap modes of the three texture axes
    be<int8_t> tileY;
    be<int8_t> tileZ;
    be<int8_t> pad;
    be<float> alphaScale;

    QX_FIELDS(imageBlobID, tileX, tileY, tileZ, pad, alphaScale)
};
static_assert(sizeof(TextureResourceAsset) == 16);

// The 32-byte header of a texture file; a texture palette follows it.
struct WiiTextureFileHeader
{
    be<int32_t> textureType;
    be<float> alphaScale;     // not read: the resource record's value is used
    be<int16_t> numTextures;  // 6: a cube environment map
    be<int8_t> max_aniso[6];  // maximum anisotropy of images 0 to 5
    be<uint8_t> pad[16];

    QX_FIELDS(textureType, alphaScale, numTextures, max_aniso, pad)
};
static_assert(sizeof(WiiTextureFileHeader) == 32);

struct LightKitDirectionalAsset
{
    be<float> color[3];
    be<float> orientation[3]; // yaw, pitch, roll

    QX_FIELDS(color, orientation)
};
static_assert(sizeof(LightKitDirectionalAsset) == 24);

// A light kit (type LightKit).
struct LightKitAsset
{
    Sext::uid lookupTex; // texture resource, optional
    be<float> ambientColor[3];
    LightKitDirectionalAsset dir[5];
    be<uint32_t> pad;

    QX_FIELDS(lookupTex, ambientColor, dir, pad)
};
static_assert(sizeof(LightKitAsset) == 144);

} // namespace World

namespace Sext {

// The light kits of a scene (type LightKitScene), each optional.
struct LightKitSceneAsset
{
    uid NPC;
    uid Player;
    uid Object;
    uid Environment;

    QX_FIELDS(NPC, Player, Object, Environment)
};
static_assert(sizeof(LightKitSceneAsset) == 32);

// The immediate models of the global post effects (type GlobalFX).
struct GlobalFX
{
    uid HDRImmediateModel;
    uid DepthOfFieldImmediateModel;
    uid MotionBlurImmediateModel;
    uid PostProcessImmediateModel;
    uid OutlineImmediateModel;
    uid ShadowReceiveImmediateModel;
    uid DecalImmediateModel;
    uid DoF_HDR_BlurImmediateModel;
    uid ScreenQuad;

    QX_FIELDS(HDRImmediateModel, DepthOfFieldImmediateModel, MotionBlurImmediateModel, PostProcessImmediateModel,
              OutlineImmediateModel, ShadowReceiveImmediateModel, DecalImmediateModel, DoF_HDR_BlurImmediateModel,
              ScreenQuad)
};
static_assert(sizeof(GlobalFX) == 72);

} // namespace Sext
