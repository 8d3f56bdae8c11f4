// Registration of the records that the any-type fix knows by key. Keys without a
// name of their own are registered under names made of their key.
#include "Schema/Sext/AnyType.h"

#include "Engine/Util/StringHash.h"
#include "Schema/RecordType.h"
#include "Schema/World/GeometryAsset.h"

namespace Sext {

QX_RECORD(ScenePackage, "ScenePackage", 32);
QX_RECORD(OffsetsAt0, "ShaderVertexStream", 4);
QX_RECORD_KEY(OffsetsAt0, "Unnamed1122D0E8", 0x1122D0E8, 4);
QX_RECORD_KEY(OffsetsAt0, "Unnamed44FBB98A", 0x44FBB98A, 4);
QX_RECORD_KEY(OffsetsAt0, "UnnamedD43D412D", 0xD43D412D, 4);
QX_RECORD_KEY(OffsetsAt4, "Unnamed0FFCE437", 0x0FFCE437, 8);
QX_RECORD(OffsetsAt0And4, "ShaderRemapParam", 8);
QX_RECORD(OffsetsAt0And4, "Action_NPC_Dog_AttackIdle", 8);
QX_RECORD(OffsetsAt8, "ObjectiveTargetList", 12);
QX_RECORD_KEY(OffsetsAt8, "Unnamed035AF56D", 0x035AF56D, 12);
QX_RECORD_KEY(OffsetsAt8, "Unnamed7CC4B67F", 0x7CC4B67F, 12);
QX_RECORD(OffsetsAt4And12, "Mission", 16);
QX_RECORD(OffsetsAt4And12, "Task", 16);
QX_RECORD(OffsetsAt12And20, "Action_NPC_PlayEELFX", 24);
QX_RECORD(AnimVFX, "AnimVFX", 24);
QX_RECORD_KEY(SelectedOffset, "Unnamed8A8E1B6C", 0x8A8E1B6C, 44);
QX_RECORD(VecList, "VecList", 40);
QX_RECORD(ArrayTest, "ArrayTest", 56);
QX_RECORD(ArrayTest, "AnonymousTest", 56);
QX_RECORD(UnionVariantTest, "UnionVariantTest", 44);
QX_RECORD(dev_TestClass, "dev_TestClass", 24);
QX_RECORD(Whatever2, "dev_TestClass2", 12);
QX_RECORD(Action_HandleEvent, "Action_HandleEvent", 20);
QX_RECORD(Action_SendEvent, "Action_SendEvent", 24);

// Parameter records whose fix does nothing.
QX_RECORD_KEY(EventAny, "Set Active Players", Util::EventId("Set Active Players"), 0);
QX_RECORD(EventAny, "TestWidget2", 0);
QX_RECORD_KEY(EventAny, "UnnamedDB45F4C1", 0xDB45F4C1, 0);

QX_RECORD(SoundNamed, "SoundNamed", 16);
QX_RECORD(AnimSound, "AnimSound", 20);
QX_RECORD(ModelVolume, "ModelVolume", 80);
QX_RECORD(volumeUnion, "volumeUnion", 96);

// An immediate instance, alone or as a loading screen's element.
QX_RECORD(World::ImmediateInstanceAsset, "ImmediateInstance", 16);
QX_RECORD(World::ImmediateInstanceAsset, "LoadingScreenElement", 16);

} // namespace Sext
