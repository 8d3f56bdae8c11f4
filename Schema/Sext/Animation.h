// Records of the animation data that objects and characters play: animation lists
// of simple objects, animation sets with their states' blobs, sounds and effects,
// and animation packages of replacements per character and state.
#pragma once

#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/Sound.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>
#include <cstdint>

namespace Sext {

// A simple object's own small animation table (type AnimList).
struct AnimList
{
    struct Entry
    {
        uid AnimID; // the animation blob; 0 ends the usable entries
        // The sound's timing in seconds of layer time (an end of 0 or less:
        // none); the list's states play it, the list itself does not.
        be<float> SoundStartTime;
        be<float> SoundEndTime;
        SoundBankSource Sound;
        be<uint8_t> unread28;
        be<int8_t> RandomStart; // the looping states start at a random time

        QX_FIELDS(AnimID, SoundStartTime, SoundEndTime, Sound, unread28, RandomStart)
    };

    Array32<Entry> EntryList;

    QX_FIELDS(EntryList)
};
static_assert(sizeof(AnimList::Entry) == 32 && offsetof(AnimList::Entry, SoundStartTime) == 8 &&
              offsetof(AnimList::Entry, SoundEndTime) == 12 && offsetof(AnimList::Entry, Sound) == 16 &&
              offsetof(AnimList::Entry, RandomStart) == 29);

// The animation states of a character or object kind (type AnimationSet).
struct AnimationSet
{
    // A placed sound told about the state (EventType says what).
    struct SoundTrigger
    {
        uid UID;
        be<uint32_t> EventType;
        be<uint32_t> unused;

        QX_FIELDS(UID, EventType, unused)
    };

    // One state: its name, timing, blobs, sounds and effects.
    struct Animation
    {
        // How many blobs the state blends: 1, 2 (2x1x1), 3 (3x1x1), 6 (3x2x1), or a
        // grid of any size.
        QX_NESTED_ENUM(Layout, int8_t, One = 0, Two = 1, Three = 2, Six = 3, Grid = 4)

        // A grid of blobs, x fastest.
        struct Grid_Type
        {
            be<uint8_t> SizeX;
            be<uint8_t> SizeY;
            be<uint8_t> SizeZ;
            be<uint8_t> pad;
            be<uint32_t> unread28;
            Pointer32<uid> Blobs; // SizeX * SizeY * SizeZ

            template <class V>
            void VisitFields(V& v)
            {
                v("SizeX", SizeX);
                v("SizeY", SizeY);
                v("SizeZ", SizeZ);
                v("pad", pad);
                v("unread28", unread28);
                v.Counted("Blobs", Blobs, uint64_t(SizeX.get()) * SizeY.get() * SizeZ.get());
            }
        };

        static constexpr size_t kBlobBytes = 48;

        Pointer32<char> Name;
        Pointer32<char> Variant; // empty or from a blank: none; "/@N": variant N; else its xStrHash
        be<int8_t> Loop;         // 1: loops, else holds at its end
        be<int8_t> UserFlag;     // 1: marked with user flag 0x04000000
        be<float> Speed;
        be<Layout> BlobLayout; // selects the blobs
        be<uint8_t> padBlobs[7];
        union
        {
            uid Blobs[6]; // as many as the layout uses
            Grid_Type Grid;
        };
        Array32<AnimSound> Sounds;
        Array32<AnimVFX> Effects;
        Array32<SoundTrigger> SoundTriggers;
        uid HintSphere; // rewound when the state is entered

        template <class V>
        void VisitFields(V& v)
        {
            v("Name", Name);
            v("Variant", Variant);
            v("Loop", Loop);
            v("UserFlag", UserFlag);
            v("Speed", Speed);
            v("BlobLayout", BlobLayout);
            v("padBlobs", padBlobs);
            if (BlobLayout.get() == Layout::Grid)
                v.Variant("Grid", Grid, kBlobBytes);
            else if (static_cast<uint8_t>(BlobLayout.get()) < static_cast<uint8_t>(Layout::Grid))
                v("Blobs", Blobs);
            else
                v.Unused(&Blobs, kBlobBytes);
            v("Sounds", Sounds);
            v("Effects", Effects);
            v("SoundTriggers", SoundTriggers);
            v("HintSphere", HintSphere);
        }
    };

    be<uint32_t> AnimSetType; // the character or object kind (eAnimSetType)
    Array32<Animation> Animations;

    QX_FIELDS(AnimSetType, Animations)
};
static_assert(sizeof(AnimationSet::Animation) == 104 && offsetof(AnimationSet::Animation, BlobLayout) == 16 &&
              offsetof(AnimationSet::Animation, Blobs) == 24 && offsetof(AnimationSet::Animation, Grid.Blobs) == 32 &&
              offsetof(AnimationSet::Animation, Sounds) == 72 && offsetof(AnimationSet::Animation, Effects) == 80 &&
              offsetof(AnimationSet::Animation, SoundTriggers) == 88 &&
              offsetof(AnimationSet::Animation, HintSphere) == 96 && sizeof(AnimationSet::SoundTrigger) == 16);

// Replacement blobs, sounds and effects per character and state (type AnimPackage).
struct AnimPackage
{
    struct Item
    {
        be<uint32_t> StateID; // xStrHash of the state's name
        be<int8_t> Character; // 2 the hero, 3 the villain player, 4 to 9 the other players
        be<int8_t> Kind;      // 0 one blob, 1 three (left, middle, right)
        uid Blob;             // kind 1: the left one
        uid BlobMiddle;
        uid BlobRight;
        be<int8_t> ReplaceSounds;
        Array32<AnimSound> Sounds;
        be<int8_t> ReplaceEffects;
        Array32<AnimVFX> Effects;

        QX_FIELDS(StateID, Character, Kind, Blob, BlobMiddle, BlobRight, ReplaceSounds, Sounds, ReplaceEffects, Effects)
    };

    struct myUid
    {
        uid Uid;

        QX_FIELDS(Uid)
    };

    Array32<Item> ItemList;
    myUid id;
    Pointer32<char> VariationNameString;

    QX_FIELDS(ItemList, id, VariationNameString)
};
static_assert(sizeof(AnimPackage::Item) == 56 && offsetof(AnimPackage::Item, Sounds) == 36 &&
              offsetof(AnimPackage::Item, Effects) == 48 && offsetof(AnimPackage, id) == 8 &&
              offsetof(AnimPackage, VariationNameString) == 16);

} // namespace Sext
