// The decorator nodes: each runs its one child (its first) and changes how and
// when it runs or what it reports: loop, force status, timer, random chance,
// time delay, event handler, try-and-catch.
#pragma once

#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTComposites.h"

namespace Sext {
struct DecoratorNode;
}

class zBTNodeDecorator : public zBTNode
{
public:
    ChildIteratorBase* CreateIterator() override { return CreateOwnedIterator<ChildIterator>(); }
};

class zBTNodeLoopDecorator final : public zBTNodeDecorator
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "LoopDecorator"; }

    int loop = 0;
    uint32_t variable = 0;
    bool frameDelay = false;
};

class zBTNodeForceStatusDecorator final : public zBTNodeDecorator
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "ForceStatusDecorator"; }

    eTaskState forcedStatus = eTaskState_Unknown; // Unknown: invert
};

class zBTNodeTimerDecorator final : public zBTNodeDecorator
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "TimerDecorator"; }

    float timeMax = 0.0f;
    uint32_t variableName = 0;
};

class zBTNodeRandomChanceDecorator final : public zBTNodeDecorator
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "RandomChanceDecorator"; }

    bool isRange = false;
    float chance1 = 0.0f;
    float chance2 = 0.0f;
};

class zBTNodeTimeDelayDecorator final : public zBTNodeDecorator
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "TimeDelayDecorator"; }

    bool isRange = false;
    bool isVariable = false;
    float delay1 = 0.0f;
    float delay2 = 0.0f;
    uint32_t variable = 0;
};

class zBTNodeEventHandlerDecorator final : public zBTNodeDecorator
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "EventHandlerDecorator"; }

    uint32_t checkEvent = 0;
    eTaskState returnStatus = eTaskState_Complete;
    bool skipOtherHandlersIfHandled = false;
};

class zBTNodeTryAndCatchDecorator final : public zBTNodeDecorator
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "TryAndCatchDecorator"; }

    const Sext::DecoratorNode* asset = nullptr;
};

// A decorator's task: its child is opened at most once at a time; a report
// stores the child's result and (unless the kind says otherwise) resumes the task.
class zBTDecoratorTask : public zBTWaitingTask
{
public:
    // The node's first child as a task of this one; false when there is none or
    // it cannot be opened.
    bool OpenChild();

    bool childOpened = false; // a child has been opened once
};

class zBTLoopDecoratorTask final : public zBTDecoratorTask
{
public:
    void Setup() override;
    eTaskState Execute(float) override;
    void ChildDone(eTaskState state) override;

    int loopCount = 0;
    uint32_t variableName = 0;
    bool frameDelay = true;
    bool loopNextFrame = false;
};

class zBTForceStatusDecoratorTask final : public zBTDecoratorTask
{
public:
    eTaskState Execute(float) override;
    void ChildDone(eTaskState state) override;

    eTaskState forcedState = eTaskState_Unknown;
};

// Also the time delay's: reads its float variable into `time`.
class zBTTimerDecoratorTask : public zBTDecoratorTask
{
public:
    void Setup() override;
    eTaskState Execute(float seconds) override;
    void ChildDone(eTaskState state) override;
    void SelfDone(eTaskState state) override;

    float time = 0.0f;
    uint32_t variableName = 0;
};

class zBTRandomChanceDecoratorTask final : public zBTDecoratorTask
{
public:
    eTaskState Execute(float) override;

    float chance = 0.0f;
};

class zBTTimeDelayDecoratorTask final : public zBTDecoratorTask
{
public:
    void Setup() override;
    eTaskState Execute(float seconds) override;

    float delay = 0.0f;
    uint32_t variableName = 0;
};

class zBTEventHandlerDecoratorTask final : public zBTDecoratorTask
{
public:
    void Setup() override;
    eTaskState Execute(float) override;
    void SelfDone(eTaskState state) override;
    void Cleanup() override;
    bool ReceiveEvent(xBase* from, unsigned int eventID, Sext::EventAny* params);

    uint32_t checkEvent = 0;
    eTaskState returnStatus = eTaskState_Complete;
    bool skipOtherHandlersIfHandled = false;
    bool ended = false; // reported to its owner: events change nothing more
    zBTEventObserver eventObserver;
};

class zBTTryAndCatchDecoratorTask final : public zBTDecoratorTask
{
public:
    eTaskState Execute(float) override;
    void SelfDone(eTaskState state) override;

    const Sext::DecoratorNode* asset = nullptr;
};
