// Sound references stored in records: a sound bank's source name with the index
// path to one event, and the hit, scrape and roll sounds of a physics object.
#pragma once

#include "Shared/Assets/Fields.h"

#include <span>

namespace Sext {

struct SoundBankSource
{
    // The path through the bank's project to one event: `count` entries after
    // the count.
    struct IndexPath
    {
        be<int32_t> count;

        std::span<be<int32_t>> Entries() { return Fields::FollowingOf<be<int32_t>>(*this, "entries"); }

        template <class V>
        void VisitFields(V& v)
        {
            Fields::Tail tail(*this);
            v.Following("entries", tail.Of<be<int32_t>>(), count);
        }
    };

    be<bool> streamed;
    be<uint8_t> pad1;
    be<uint8_t> pad2;
    be<uint8_t> pad3;
    Pointer32<char> sourceString; // the bank's name
    Pointer32<IndexPath> indices;  // 0: none

    template <class V>
    void VisitFields(V& v)
    {
        v("streamed", streamed);
        v("pad1", pad1);
        v("pad2", pad2);
        v("pad3", pad3);
        v("sourceString", sourceString);
        v.Optional("indices", indices);
    }
};
static_assert(sizeof(SoundBankSource) == 12);

// When a physics object's sounds play (speeds in units per second).
struct SoundPhysicsData
{
    be<float> MinVelocity;
    be<float> MaxVelocity;
    be<float> MinRun;
    be<float> MaxRun;
    be<float> MaxRise;

    QX_FIELDS(MinVelocity, MaxVelocity, MinRun, MaxRun, MaxRise)
};

struct SoundSourcesPhysics
{
    SoundBankSource SoundHit;
    SoundBankSource SoundScrape;
    SoundBankSource SoundRoll;
    SoundPhysicsData PhysicsData;

    QX_FIELDS(SoundHit, SoundScrape, SoundRoll, PhysicsData)
};
static_assert(sizeof(SoundSourcesPhysics) == 56);

} // namespace Sext
