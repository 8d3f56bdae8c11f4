// One-blob animation files and their evaluation over the combined-blob reader.
#include "Core/x/xAnimFile.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xStrHash.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Platform/OS/OS.h"


xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** linkedList)
{
    auto* file = static_cast<xAnimFile*>(
        xMemAlloc(Memory::GlobalHeap, sizeof(xAnimFile) + sizeof(void*), 0, eMemMgrTag_Anim));
    if (!file)
    {
        OSReport("xAnimFileNew: no memory for the file '%s'\n", name ? name : "");
        return nullptr;
    }
    file->RawData = reinterpret_cast<void**>(file + 1);
    file->RawData[0] = rawData;
    file->Name = name;
    file->ID = name ? xStrHash(name) : 0;
    file->NumAnims[0] = file->NumAnims[1] = file->NumAnims[2] = 1;
    file->FileFlags = flags;
    if (linkedList)
    {
        file->Next = *linkedList;
        *linkedList = file;
    }
    if (rawData && Endian::LoadBig<uint32_t>(rawData) == kAnimMorphOnlyTag)
        file->FileFlags |= xAnimFile_MorphOnly;
    const World::ComboAnimBlobAssetV2* blob = xAnimFileBlob(file);
    if (!blob)
        return file;
    file->Duration = blob->duration.get() * ((file->FileFlags & xAnimFile_PingPong) ? 2.0f : 1.0f);
    file->BoneCount = (file->FileFlags & xAnimFile_MorphOnly) ? 0 : blob->jointCount.get();
    file->MorphCount = static_cast<uint8_t>(blob->morphCount.get());
    file->TexMergeStartTime = blob->texMergeStartTime.get();
    file->TexMergeEndTime = blob->texMergeEndTime.get();
    file->TexMergeTexture = blob->destBlendTexture.get();
    file->TexMergeSpecularTexture = blob->destSpecularBlendTexture.get();
    return file;
}

void xAnimFileEval(const xAnimFile* file, float time, const float*, const xAnimPose& pose)
{
    for (int i = 0; i < pose.bones; ++i)
    {
        if (pose.translations)
            pose.translations[i] = Math::vec3Zero;
        if (pose.scales)
            pose.scales[i] = Math::vec3One;
        if (pose.rotations)
            pose.rotations[i] = Math::Quaternion(0, 0, 0, 1);
    }
    const World::ComboAnimBlobAssetV2* blob = xAnimFileBlob(file);
    if (!blob || (file->FileFlags & xAnimFile_MorphOnly))
    {
        for (int i = 0; pose.morphWeights && i < pose.morphs; ++i)
            pose.morphWeights[i] = 0.0f;
        return;
    }
    const float t = time + file->TimeOffset;
    if (pose.rotations && pose.translations)
        World::RefEvalJoints(*blob, t, World::ComboAnimPose{pose.rotations, pose.scales, pose.translations, pose.bones});
    if (pose.morphWeights)
        World::RefEvalMorphWeights(*blob, t, pose.morphWeights, pose.morphs);
}
