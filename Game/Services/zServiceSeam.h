// The seams through which the game reaches the services of other subsystems.
// Each seam names the subsystem that answers it and says whether a stand-in
// answers now: its own stand-in class, or a set derived from it that still
// keeps some of its defaults. Every seam registers itself at program start, so
// the start-up line and the state dump can list them all.
#pragma once

#include <cstdint>

// A subsystem that answers seams: the short name the start-up line gives it,
// and whether it is built. A built subsystem installs a real answer in every
// one of its seams where the game starts (a test checks it on the demo).
struct zServiceSubsystem
{
    const char* name;
    bool built;
};

namespace zSubsystems {
inline constexpr zServiceSubsystem players{"players", true};
inline constexpr zServiceSubsystem hero{"hero", true};
inline constexpr zServiceSubsystem cameras{"cameras", true};
inline constexpr zServiceSubsystem enemies{"enemies", true};
inline constexpr zServiceSubsystem combat{"combat", true};
inline constexpr zServiceSubsystem physics{"physics", true};
inline constexpr zServiceSubsystem drivenLinks{"driven links", true};
inline constexpr zServiceSubsystem triggers{"triggers", true};
inline constexpr zServiceSubsystem balanceBoardHero{"balance-board hero", false};
inline constexpr zServiceSubsystem bombs{"bombs", true};
inline constexpr zServiceSubsystem collectibles{"collectibles", true};
inline constexpr zServiceSubsystem destructibles{"destructibles", true};
inline constexpr zServiceSubsystem effects{"effects", false};
inline constexpr zServiceSubsystem effectSpawner{"effect spawner", true};
inline constexpr zServiceSubsystem rumble{"rumble", true};
inline constexpr zServiceSubsystem sound{"sound", true};
inline constexpr zServiceSubsystem userInterface{"user interface", false};
inline constexpr zServiceSubsystem worldObjects{"world objects", false};
} // namespace zSubsystems

// One registered seam: its subsystem, what it answers (for the verbose
// start-up lines and the dump) and whether a stand-in answers it now.
class zSeam
{
public:
    zSeam(const zServiceSubsystem& subsystem, const char* duty);
    zSeam(const zSeam&) = delete;
    zSeam& operator=(const zSeam&) = delete;

    virtual bool StandIn() const = 0;

    // Every registered seam, in the order of registration.
    static const zSeam* First() { return first_; }
    const zSeam* Next() const { return next_; }

    const zServiceSubsystem& subsystem;
    const char* const duty;

private:
    static inline zSeam* first_ = nullptr;
    static inline zSeam* last_ = nullptr;
    zSeam* next_ = nullptr;
};

inline zSeam::zSeam(const zServiceSubsystem& owner, const char* what) : subsystem(owner), duty(what)
{
    (last_ ? last_->next_ : first_) = this;
    last_ = this;
}

// A seam whose answer lives elsewhere (a member of the game's service table, a
// table of functions): `standIn` says whether the stand-in answers.
class zSeamCheck final : public zSeam
{
public:
    zSeamCheck(const zServiceSubsystem& subsystem, const char* duty, bool (*standIn)())
        : zSeam(subsystem, duty), standIn_(standIn)
    {
    }
    bool StandIn() const override { return standIn_(); }

private:
    bool (*standIn_)();
};

// The installed implementation of one service: `StandInService` (derived from
// `Service`, which declares every question pure virtual and answers none)
// until the subsystem or a test installs its own.
template <class Service, class StandInService>
class zServiceSeam final : public zSeam
{
public:
    zServiceSeam(const zServiceSubsystem& subsystem, const char* duty) : zSeam(subsystem, duty) {}

    Service* operator->() const { return current_; }
    Service& operator*() const { return *current_; }
    // Installs `service` (null: the stand-in).
    void Install(Service* service) { current_ = service ? service : &standIn_; }
    // The seam's own stand-in, or a set that keeps some of its defaults.
    bool StandIn() const override { return dynamic_cast<const StandInService*>(current_) != nullptr; }

private:
    StandInService standIn_;
    Service* current_ = &standIn_;
};
