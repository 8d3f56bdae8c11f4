// The breakable component's behaviour (zDestructible.h holds what its owners
// see): set-up from its record, the hit filters, the damage states with their
// model swaps, effects and sounds, and the destruction that hides the owner.
// Installed as the game's destructibles at start-up.
#pragma once

#include <cstdint>

namespace Sext {
enum class eHitSource : int32_t;
struct HitFilters;
} // namespace Sext

namespace HitFilterNS {

// The filter bit of every hit kind not named otherwise; a filter holding it
// counts every kind that is not excluded.
constexpr uint32_t kGeneral = 0x2;

// The filter bit of a hit source.
uint32_t TranslateHitSource(Sext::eHitSource source);
// The effective filter of a record: the common bits, with the game's own when
// the record's game is this one.
uint32_t GetHitFilterFromAsset(const Sext::HitFilters& filters);

} // namespace HitFilterNS

// The damage a hit's parameter counts for: its whole part; a value that is no
// finite number of 0 or more counts as 0, and one past the counter's range as
// the largest count.
uint32_t zDestructibleHitDamage(float damage);

void zDestructiblesInstall();
void zDestructiblesRemove();
