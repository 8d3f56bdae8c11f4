// Records that the any-type fix knows by key only: parameter records of events and
// behaviour-tree leaves, and keys whose records hold a few offsets at known places.
// Bytes the fix does not touch are kept as filler; each record ends where the
// last byte the fix touches ends.
//
//   ScenePackage                      a header, a table of offsets and links
//   OffsetsAt0 ... OffsetsAt12And20   offsets at fixed places
//   SelectedOffset                    one of four offsets, by a selector
//   VecList, ArrayTest                offsets, some relocated only when not zero
//   Whatever2, dev_TestClass,         an offset behind a union's variant
//   UnionVariantTest
//   AnimVFX                           a timed effect with its surface overrides
//   Action_HandleEvent,               behaviour-tree leaves that carry an event
//   Action_SendEvent
//   SoundNamed, AnimSound             sound sources with a name or a time span
//   ModelVolume, volumeUnion          model instances inside other records
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Sound.h"
#include "Schema/World/ModelInstanceAsset.h"

namespace Sext {

// A scene package: its header, a table of offsets (each relocated) and links.
struct ScenePackage
{
    xBaseAsset base;
    Array32<Pointer32<Fields::Opaque>> entries;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, entries, EventLinksNew)
};
static_assert(sizeof(ScenePackage) == 32);

struct OffsetsAt0
{
    Pointer32<Fields::Opaque> offset0;

    QX_FIELDS(offset0)
};
static_assert(sizeof(OffsetsAt0) == 4);

struct OffsetsAt4
{
    be<uint32_t> word0;
    Pointer32<Fields::Opaque> offset4;

    QX_FIELDS(word0, offset4)
};
static_assert(sizeof(OffsetsAt4) == 8);

struct OffsetsAt0And4
{
    Pointer32<Fields::Opaque> offset0;
    Pointer32<Fields::Opaque> offset4;

    QX_FIELDS(offset0, offset4)
};
static_assert(sizeof(OffsetsAt0And4) == 8);

struct OffsetsAt8
{
    be<uint32_t> words[2];
    Pointer32<Fields::Opaque> offset8;

    QX_FIELDS(words, offset8)
};
static_assert(sizeof(OffsetsAt8) == 12);

struct OffsetsAt4And12
{
    be<uint32_t> word0;
    Pointer32<Fields::Opaque> offset4;
    be<uint32_t> word8;
    Pointer32<Fields::Opaque> offset12;

    QX_FIELDS(word0, offset4, word8, offset12)
};
static_assert(sizeof(OffsetsAt4And12) == 16);

struct OffsetsAt12And20
{
    be<uint32_t> words[3];
    Pointer32<Fields::Opaque> offset12;
    be<uint32_t> word16;
    Pointer32<Fields::Opaque> offset20;

    QX_FIELDS(words, offset12, word16, offset20)
};
static_assert(sizeof(OffsetsAt12And20) == 24);

// A word that is an offset only when the record's selector says so.
union SelectableOffset
{
    be<uint32_t> word;
    Pointer32<Fields::Opaque> offset;
};

// Four places of which the selector at 40 names the one that holds an offset
// (0: at 12, 1: at 20, 2: at 28, 3: at 36; other values: none).
struct SelectedOffset
{
    be<uint32_t> words[3];
    SelectableOffset slot12;
    be<uint32_t> word16;
    SelectableOffset slot20;
    be<uint32_t> word24;
    SelectableOffset slot28;
    be<uint32_t> word32;
    SelectableOffset slot36;
    be<uint32_t> selector;

    template <class V>
    void VisitFields(V& v)
    {
        v("selector", selector);
        v("words", words);
        Slot(v, "offset12", "word12", slot12, 0);
        v("word16", word16);
        Slot(v, "offset20", "word20", slot20, 1);
        v("word24", word24);
        Slot(v, "offset28", "word28", slot28, 2);
        v("word32", word32);
        Slot(v, "offset36", "word36", slot36, 3);
    }

private:
    template <class V>
    void Slot(V& v, const char* offsetName, const char* wordName, SelectableOffset& slot, uint32_t index)
    {
        if (selector.get() == index)
            v(offsetName, slot.offset);
        else
            v(wordName, slot.word);
    }
};
static_assert(sizeof(SelectedOffset) == 44);

// Three offsets always relocated, four more only when not zero.
struct VecList
{
    be<uint32_t> word0;
    Pointer32<Fields::Opaque> list4;
    be<uint32_t> word8;
    Pointer32<Fields::Opaque> list12;
    be<uint32_t> word16;
    Pointer32<Fields::Opaque> list20;
    Pointer32<Fields::Opaque> optional[4];

    template <class V>
    void VisitFields(V& v)
    {
        v("word0", word0);
        v("list4", list4);
        v("word8", word8);
        v("list12", list12);
        v("word16", word16);
        v("list20", list20);
        v.Optional("optional24", optional[0]);
        v.Optional("optional28", optional[1]);
        v.Optional("optional32", optional[2]);
        v.Optional("optional36", optional[3]);
    }
};
static_assert(sizeof(VecList) == 40);

// Offsets at 32 and 52 (ArrayTest, AnonymousTest).
struct ArrayTest
{
    be<uint32_t> words[8];
    Pointer32<Fields::Opaque> offset32;
    be<uint32_t> words36[4];
    Pointer32<Fields::Opaque> offset52;

    QX_FIELDS(words, offset32, words36, offset52)
};
static_assert(sizeof(ArrayTest) == 56);

// An offset at 8 that is relocated only when not zero.
struct Whatever2
{
    be<uint32_t> words[2];
    Pointer32<Fields::Opaque> offset8;

    template <class V>
    void VisitFields(V& v)
    {
        v("words", words);
        v.Optional("offset8", offset8);
    }
};
static_assert(sizeof(Whatever2) == 12);

// A Whatever2 12 bytes in (dev_TestClass; dev_TestClass2 is a Whatever2).
struct dev_TestClass
{
    be<uint32_t> words[3];
    Whatever2 whatever;

    QX_FIELDS(words, whatever)
};
static_assert(sizeof(dev_TestClass) == 24);

// The variant of UnionVariantTest's selector 2: a word, then a reference (when
// not zero) to a dev_TestClass.
struct UnionVariant2
{
    be<uint32_t> word0;
    Pointer32<dev_TestClass> test;

    template <class V>
    void VisitFields(V& v)
    {
        v("word0", word0);
        v.Optional("test", test);
    }
};
static_assert(sizeof(UnionVariant2) == 8);

// An offset at 40 whose target the selector at 36 describes (2: UnionVariant2).
struct UnionVariantTest
{
    be<uint32_t> words[9];
    be<uint32_t> selector;
    union
    {
        Pointer32<UnionVariant2> variant2;
        Pointer32<Fields::Opaque> other;
    };

    template <class V>
    void VisitFields(V& v)
    {
        v("selector", selector);
        v("words", words);
        if (selector.get() == 2)
            v("variant2", variant2);
        else
            v("other", other);
    }
};
static_assert(sizeof(UnionVariantTest) == 44);

struct AnimVFXSurfaceOverride
{
    be<uint32_t> surfaceEffectType;
    be<uint32_t> unused;
    uid effectID;

    QX_FIELDS(surfaceEffectType, unused, effectID)
};
static_assert(sizeof(AnimVFXSurfaceOverride) == 16);

// A timed effect of an animation state.
struct AnimVFX
{
    be<float> StartTime;
    be<float> EndTime;
    uid FXSpawnID;
    Array32<AnimVFXSurfaceOverride> SurfaceOverrides;

    QX_FIELDS(StartTime, EndTime, FXSpawnID, SurfaceOverrides)
};
static_assert(sizeof(AnimVFX) == 24);

// Behaviour-tree leaf: waits for an event.
struct Action_HandleEvent
{
    EventWithParams Event;
    be<uint32_t> SenderVariable;
    be<uint32_t> DataVariable;
    be<bool> SkipOtherHandlersIfHandled;
    be<uint8_t> pad[3];

    QX_FIELDS(Event, SenderVariable, DataVariable, SkipOtherHandlersIfHandled, pad)
};
static_assert(sizeof(Action_HandleEvent) == 20);

// Behaviour-tree leaf: sends an event to the target its type names.
struct Action_SendEvent
{
    enum : uint8_t
    {
        TARGET_OWNER = 0,
        TARGET_VARIABLE = 1,
        TARGET_WIDGET = 2,
        TARGET_PLAYER = 3,
    };

    struct VariableTarget
    {
        be<uint32_t> VariableName;
        be<uint32_t> unused;

        QX_FIELDS(VariableName, unused)
    };
    struct PlayerTarget
    {
        be<uint8_t> Player;
        be<uint8_t> unused[7];

        QX_FIELDS(Player, unused)
    };

    union
    {
        VariableTarget Variable;
        uid Widget;
        PlayerTarget Player;
        be<uint8_t> unusedTarget[8];
    };
    be<uint8_t> EventTargetType;
    be<uint8_t> pad[3];
    EventWithParams DestEvent;
    be<uint32_t> pad2;

    template <class V>
    void VisitFields(V& v)
    {
        v("EventTargetType", EventTargetType);
        switch (EventTargetType.get())
        {
        case TARGET_VARIABLE: v("Variable", Variable); break;
        case TARGET_WIDGET: v("Widget", Widget); break;
        case TARGET_PLAYER: v("Player", Player); break;
        default: v("unusedTarget", unusedTarget); break;
        }
        v("pad", pad);
        v("DestEvent", DestEvent);
        v("pad2", pad2);
    }
};
static_assert(sizeof(Action_SendEvent) == 24);

// A named sound of a sounds-named object.
struct SoundNamed
{
    Pointer32<char> Name;
    SoundBankSource BankSource;

    QX_FIELDS(Name, BankSource)
};
static_assert(sizeof(SoundNamed) == 16);

// A sound an animation state plays over a span of its time (seconds).
struct AnimSound
{
    be<float> StartTime;
    be<float> EndTime;
    SoundBankSource Sound;

    QX_FIELDS(StartTime, EndTime, Sound)
};
static_assert(sizeof(AnimSound) == 20);

// A model whose surface emits effects.
struct ModelVolume
{
    be<bool> VertexEmit;
    be<uint8_t> pad[15];
    World::ModelInstanceAsset ModelInstances;

    QX_FIELDS(VertexEmit, pad, ModelInstances)
};
static_assert(sizeof(ModelVolume) == 80);

// A model instance 32 bytes into a volume's union (as in a rendered physics model).
struct volumeUnion
{
    be<uint32_t> unread[8];
    World::ModelInstanceAsset modelInstance;

    QX_FIELDS(unread, modelInstance)
};
static_assert(sizeof(volumeUnion) == 96);

} // namespace Sext
