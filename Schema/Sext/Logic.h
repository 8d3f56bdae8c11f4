// Records of the logic widgets: conditionals, counters, save/load, dispatchers,
// groups, scripts, timers, event spies, references and function generators.
#pragma once

#include "Schema/Sext/Base.h"

#include <span>

namespace Sext {

// Tests game variables (type Conditional).
struct zCondAsset
{
    // One test: variable expr1 (read from value_asset, 0 for none) compared with
    // constNum by op (0 equal, 1 greater, 2 less, 3 greater or equal, 4 less or
    // equal, 5 not equal).
    struct ConditionDef
    {
        uid value_asset;
        be<uint32_t> constNum;
        be<uint32_t> expr1;
        be<uint32_t> op;
        be<uint8_t> pad[4];

        QX_FIELDS(value_asset, constNum, expr1, op, pad)
    };

    xBaseScene base;
    ConditionDef Condition;
    be<uint32_t> LogicalOperator; // 0: all conditions true; 1: any
    Array32<ConditionDef> MoreConditions;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Condition, LogicalOperator, MoreConditions, EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, zCondAsset* asset);
};
static_assert(sizeof(zCondAsset::ConditionDef) == 24);

// A counter (type Counter).
struct xCounterAsset
{
    xBaseScene base;
    be<int16_t> Value;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Value, EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, xCounterAsset* asset);
};

// Saves and loads the game (type SaveLoad).
struct zSaveLoadAsset
{
    xBaseScene base;
    uid portalID;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, portalID, EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, zSaveLoadAsset* asset);
};

// Routes game-wide events (type Dispatcher).
struct zDispatcherAsset
{
    xBaseScene base;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, zDispatcherAsset* asset);
};

// A list of objects that fans events out (type Group). The record is followed by
// its itemCount item uids.
struct xGroupAsset
{
    xBaseScene base;
    be<uint16_t> itemCount;
    be<int16_t> maxDynamicSize; // -1: not dynamic
    be<uint16_t> flags;         // bit 0: events go to one item chosen at random
    LinkAsset EventLinksNew;
    uid firstItemMarker;

    std::span<uid> Items() { return Fields::FollowingOf<uid>(*this, "items"); }
    static World::Entity* Create(World::EntityHandleBase* handle, xGroupAsset* asset);

    template <class V>
    void VisitFields(V& v)
    {
        Fields::Tail tail(*this);
        v("base", base);
        v("maxDynamicSize", maxDynamicSize);
        v("flags", flags);
        v("EventLinksNew", EventLinksNew);
        v("firstItemMarker", firstItemMarker);
        v.Following("items", tail.Of<uid>(), itemCount);
    }
};

// A timeline of events (type Script).
struct Script
{
    // One event of the timeline, sent `delay` seconds after the one before.
    struct ScriptEvent
    {
        be<float> delay; // seconds
        uid target;      // 0x6F7EC01E: the current player
        EventWithParams event;
        be<bool> enabled; // false: skipped

        QX_FIELDS(delay, target, event, enabled)
    };

    xBaseScene base;
    Array32<ScriptEvent> ScriptList;
    be<float> ScaleFactor;
    be<uint32_t> eventCount; // the events the script runs: at most ScriptList's count
    be<bool> Loop;
    be<bool> RunWhenPaused;
    be<bool> RunInCinematic;
    be<uint8_t> pad2;
    LinkAsset EventLinksNew;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("ScriptList", ScriptList);
        v("ScaleFactor", ScaleFactor);
        v.CountCopy("eventCount", eventCount, ScriptList.count);
        v("Loop", Loop);
        v("RunWhenPaused", RunWhenPaused);
        v("RunInCinematic", RunInCinematic);
        v("pad2", pad2);
        v("EventLinksNew", EventLinksNew);
    }

    static World::Entity* Create(World::EntityHandleBase* handle, Script* asset);
};
static_assert(sizeof(Script::ScriptEvent) == 32 && offsetof(Script::ScriptEvent, event) == 16 &&
              offsetof(Script::ScriptEvent, enabled) == 24);

// A countdown timer (type Timer).
struct xTimerAsset
{
    xBaseScene base;
    be<float> Value;      // seconds
    be<float> Randomness; // seconds, added or taken at random
    be<bool> runsInPause;
    be<uint8_t> pad1;
    be<uint8_t> pad2;
    be<uint8_t> pad3;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Value, Randomness, runsInPause, pad1, pad2, pad3, EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, xTimerAsset* asset);
};

// One event with its parameters, as an array element (the event spy's events).
struct EventArrayElement
{
    EventWithParams event;

    QX_FIELDS(event)
};

// A debugging object that watches events (type EventSpy).
struct zEventSpyAsset
{
    xBaseScene base;
    be<bool> FlagLog;
    be<bool> FlagLogStack;
    be<bool> FlagAssert;
    be<bool> FlagAssertOnce;
    be<bool> FlagSound;
    be<bool> FlagSkip;
    Array32<uid> from; // senders watched
    Array32<uid> to;   // receivers watched
    Array32<EventArrayElement> events;

    QX_FIELDS(base, FlagLog, FlagLogStack, FlagAssert, FlagAssertOnce, FlagSound, FlagSkip, from, to, events)

    static World::Entity* Create(World::EntityHandleBase* handle, zEventSpyAsset* asset);
};

// A pointer to another object that forwards events to it (type Reference).
struct Reference
{
    xBaseScene base;
    uid initial;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, initial, EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, Reference* asset);
};

// A text reference (type StringReference).
struct StringReference
{
    xBaseScene base;
    be<uint32_t> text;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, text, EventLinksNew)
};

// A square-wave source (type Function_Generator); widths and times in seconds.
struct Function_Generator
{
    xBaseScene base;
    be<float> startCycleWidth;
    be<float> middleCycleWidth;
    be<float> endCycleWidth;
    be<float> startPulseWidth;
    be<float> middlePulseWidth;
    be<float> endPulseWidth;
    be<float> middleTime;
    be<float> endTime;
    be<bool> middleEnabled;
    be<bool> endEnabled;
    be<uint8_t> pad1;
    be<uint8_t> pad2;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, startCycleWidth, middleCycleWidth, endCycleWidth, startPulseWidth, middlePulseWidth, endPulseWidth,
              middleTime, endTime, middleEnabled, endEnabled, pad1, pad2, EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, Function_Generator* asset);
};

} // namespace Sext
