// The decorator nodes and their tasks.
#include "Game/AI/zBTDecorators.h"

#include "Core/x/xRand.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTInterpreter.h"
#include "Schema/Sext/BehaviorTree.h"

#include <algorithm>

namespace {

// Each decorator passes through the same stages. The node's Setup copies its settings out of the
// asset record, CreateTask copies them into a pooled task, and for loop, timer and time delay the
// task's Setup may replace a number with a blackboard variable. Execute then opens the single
// child and normally suspends; ChildDone stores the child's result and resumes the task, whose
// next Execute turns that result into its own. The timer differs: it stays running beside its
// child so that it can count time.
const Sext::DecoratorNode& DecoratorRecord(const Sext::BTNodeBase* asset)
{
    return *static_cast<const Sext::DecoratorNode*>(asset);
}

// A variable of the task's blackboard over `value`; left as it is when the read fails.
template <class T>
void ReadVariable(const zBTTask& task, uint32_t key, T& value)
{
    // Key 0 is what the node Setups store for a constant, so the number copied by CreateTask then
    // stands.
    if (zBTClient* client = task.Client(); key != 0 && client)
        client->blackboard.Read<T>(key, value);
}

// A task of kind T from the pool for a decorator node, its fields set by `copy`.
template <class T, class Copy>
zBTTask* MakeDecoratorTask(Copy copy)
{
    // With no room in the pool the copy is skipped and the null goes back to the caller.
    T* task = zBTNode::NewTask<T>();
    if (task)
        copy(*task);
    return task;
}

} // namespace

bool zBTNodeLoopDecorator::Setup(const Sext::BTNodeBase* asset)
{
    const auto& r = DecoratorRecord(asset).Loop;
    if (r.loopType.get() == 0)
    {
        loop = r.SingleConst.loopNum.get();
        variable = 0;
    }
    else
    {
        // The variable supplies the count when the task is set up. If it can't be read the count
        // stays 0, and the task fails without opening its child.
        loop = 0;
        variable = r.SingleVar.varName.get();
    }
    frameDelay = r.FrameDelay.get();
    return true;
}

zBTTask* zBTNodeLoopDecorator::CreateTask()
{
    return MakeDecoratorTask<zBTLoopDecoratorTask>([this](zBTLoopDecoratorTask& t) {
        t.loopCount = loop;
        t.variableName = variable;
        t.frameDelay = frameDelay;
    });
}

bool zBTNodeForceStatusDecorator::Setup(const Sext::BTNodeBase* asset)
{
    switch (DecoratorRecord(asset).ForceStatus.status.get())
    {
    case 0: forcedStatus = eTaskState_Complete; break;
    case 1: forcedStatus = eTaskState_Fail; break;
    // Every other status leaves Unknown, which the task's ChildDone replaces with the opposite of
    // the child's result.
    default: forcedStatus = eTaskState_Unknown; break;
    }
    return true;
}

zBTTask* zBTNodeForceStatusDecorator::CreateTask()
{
    return MakeDecoratorTask<zBTForceStatusDecoratorTask>(
        [this](zBTForceStatusDecoratorTask& t) { t.forcedState = forcedStatus; });
}

bool zBTNodeTimerDecorator::Setup(const Sext::BTNodeBase* asset)
{
    const auto& r = DecoratorRecord(asset).Timer;
    timeMax = r.timerType.get() == 0 ? r.Constant.timer.get() : 0.0f;
    variableName = r.timerType.get() == 0 ? 0 : r.Variable.timerVariable.get();
    return true;
}

zBTTask* zBTNodeTimerDecorator::CreateTask()
{
    return MakeDecoratorTask<zBTTimerDecoratorTask>([this](zBTTimerDecoratorTask& t) {
        t.time = timeMax;
        t.variableName = variableName;
    });
}

bool zBTNodeRandomChanceDecorator::Setup(const Sext::BTNodeBase* asset)
{
    const auto& r = DecoratorRecord(asset).RandomChance;
    isRange = r.chanceType.get() != 0;
    if (isRange)
    {
        chance1 = r.Range.minChance.get();
        // The upper bound is never below the lower: a stored range of 30 to 10 becomes 30 to 30.
        chance2 = std::max(r.Range.maxChance.get(), chance1);
    }
    else
    {
        chance1 = r.Single.chance.get();
        chance2 = 0.0f;
    }
    return true;
}

zBTTask* zBTNodeRandomChanceDecorator::CreateTask()
{
    return MakeDecoratorTask<zBTRandomChanceDecoratorTask>([this](zBTRandomChanceDecoratorTask& t) {
        // A range is drawn once for each task, and Execute then rolls against the drawn value.
        // With 20 to 60 one run may have a chance of 25 and the next 55.
        t.chance = isRange ? xrand_RandomFloatRange(chance1, chance2) : chance1;
    });
}

bool zBTNodeTimeDelayDecorator::Setup(const Sext::BTNodeBase* asset)
{
    const auto& r = DecoratorRecord(asset).TimeDelay;
    isRange = false;
    isVariable = false;
    delay2 = 0.0f;
    variable = 0;
    // Type 0 is a constant and 2 a variable; every other value is read as a range. The fields
    // reset above keep their neutral values in the cases that don't use them.
    switch (r.delayType.get())
    {
    case 0: delay1 = r.SingleConst.delay.get(); break;
    case 2:
        isVariable = true;
        delay1 = 0.0f;
        variable = r.SingleVar.VariableName.get();
        break;
    default:
        isRange = true;
        delay1 = r.Range.minDelay.get();
        delay2 = std::max(r.Range.maxDelay.get(), delay1);
        break;
    }
    return true;
}

zBTTask* zBTNodeTimeDelayDecorator::CreateTask()
{
    return MakeDecoratorTask<zBTTimeDelayDecoratorTask>([this](zBTTimeDelayDecoratorTask& t) {
        // The delay is drawn per task, so repeated runs of one node can wait for different times.
        t.delay = isRange ? xrand_RandomFloatRange(delay1, delay2) : delay1;
        t.variableName = variable;
    });
}

bool zBTNodeEventHandlerDecorator::Setup(const Sext::BTNodeBase* asset)
{
    const auto& r = DecoratorRecord(asset).EventHandler;
    checkEvent = static_cast<uint32_t>(r.Event.type.get());
    returnStatus = r.ReturnStatus.get() == 0 ? eTaskState_Complete : eTaskState_Fail;
    skipOtherHandlersIfHandled = r.SkipOtherHandlersIfHandled.get();
    return true;
}

zBTTask* zBTNodeEventHandlerDecorator::CreateTask()
{
    return MakeDecoratorTask<zBTEventHandlerDecoratorTask>([this](zBTEventHandlerDecoratorTask& t) {
        t.checkEvent = checkEvent;
        t.returnStatus = returnStatus;
        t.skipOtherHandlersIfHandled = skipOtherHandlersIfHandled;
    });
}

bool zBTNodeTryAndCatchDecorator::Setup(const Sext::BTNodeBase* record)
{
    // Only the pointer is kept, and the task reads the record when it is aborted, so the asset
    // must outlive the node and its tasks.
    asset = &DecoratorRecord(record);
    return true;
}

zBTTask* zBTNodeTryAndCatchDecorator::CreateTask()
{
    return MakeDecoratorTask<zBTTryAndCatchDecoratorTask>([this](zBTTryAndCatchDecoratorTask& t) { t.asset = asset; });
}

bool zBTDecoratorTask::OpenChild()
{
    // Set even when the open fails: it records the attempt, and Execute uses it to tell its first
    // step from a later one.
    childOpened = true;
    currChildTask = node->childCount > 0 ? interpreter->Open(node->children[0], this) : nullptr;
    return currChildTask != nullptr;
}

void zBTLoopDecoratorTask::Setup()
{
    ReadVariable(*this, variableName, loopCount);
    SetObserver();
}

// With a count of 3 and a child that completes, the reports lower it to 2, 1 and 0; the first two
// reopen the child and the third returns Complete, making three runs. A child that does not
// complete ends the loop at once with its own state. A negative count is never lowered, so it
// repeats until that happens.
eTaskState zBTLoopDecoratorTask::Execute(float)
{
    if (!childOpened && loopCount == 0)
        return eTaskState_Fail;
    if (!childOpened || loopNextFrame)
    {
        loopNextFrame = false;
        return OpenChild() ? eTaskState_Suspend : eTaskState_Fail;
    }
    if (loopCount != 0 && childState == eTaskState_Complete)
    {
        if (frameDelay)
        {
            // Running instead of Suspend gets the task another step without any child report; that
            // step sees the flag and opens the child.
            loopNextFrame = true;
            return eTaskState_Running;
        }
        return OpenChild() ? eTaskState_Suspend : eTaskState_Fail;
    }
    return childState;
}

void zBTLoopDecoratorTask::ChildDone(eTaskState state)
{
    // Lowered before the base class resumes the task, so Execute sees the runs that remain.
    if (zTaskReportable(state) && loopCount > 0)
        --loopCount;
    zBTWaitingTask::ChildDone(state);
}

eTaskState zBTForceStatusDecoratorTask::Execute(float)
{
    // A child that can't be opened gives Fail, even where the forced state is Complete.
    if (!childOpened)
        return OpenChild() ? eTaskState_Suspend : eTaskState_Fail;
    return forcedState;
}

void zBTForceStatusDecoratorTask::ChildDone(eTaskState state)
{
    if (!zTaskReportable(state))
        return;
    // A child that completes turns forcedState into Fail, and any other reportable result turns it
    // into Complete; Execute then returns it. Overwriting the field is fine because this task
    // opens its child once.
    if (forcedState == eTaskState_Unknown) // invert
        forcedState = state == eTaskState_Complete ? eTaskState_Fail : eTaskState_Complete;
    zBTWaitingTask::ChildDone(state);
}

void zBTTimerDecoratorTask::Setup()
{
    ReadVariable(*this, variableName, time);
    SetObserver();
}

eTaskState zBTTimerDecoratorTask::Execute(float seconds)
{
    if (!childOpened)
    {
        // Set before the open, so a report arriving during it would not be overwritten.
        childState = eTaskState_Running;
        return OpenChild() ? eTaskState_Running : eTaskState_Fail;
    }
    // The opening step uses up no time. With 1.0 left and steps of 0.5, the next two leave 0.5 and
    // 0.0 and keep running; the third reaches -0.5 and completes, even with the child unfinished.
    time -= seconds;
    if (childState == eTaskState_Running)
        return time < 0.0f ? eTaskState_Complete : eTaskState_Running;
    // A child that completes with time left is run again. Any other result ends the timer early,
    // and a result seen after the time is up is passed on as it is.
    if (time < 0.0f || childState != eTaskState_Complete)
        return childState;
    childState = eTaskState_Running;
    return OpenChild() ? eTaskState_Running : eTaskState_Fail;
}

void zBTTimerDecoratorTask::ChildDone(eTaskState state)
{
    // The timer keeps running: it reads the result in its next step.
    if (!zTaskReportable(state))
        return;
    childState = state;
    // Cleared so that SelfDone does not abort a child that has already reported.
    currChildTask = nullptr;
}

void zBTTimerDecoratorTask::SelfDone(eTaskState state)
{
    zBTWaitingTask::SelfDone(state);
    // A run still going when the time ran out is stopped after the owner heard.
    if (state != eTaskState_Abort && currChildTask)
    {
        // An abort is excluded above because the base class already passes it to the child.
        Scheduler().Abort(currChildTask);
        currChildTask = nullptr;
    }
}

eTaskState zBTRandomChanceDecoratorTask::Execute(float)
{
    if (!childOpened)
    {
        // Rolled only before the child is opened, so the resumed task does not roll again. A roll
        // equal to the chance still passes.
        if (xrand_RandomFloatRange(0.0f, 100.0f) > chance)
            return eTaskState_Fail;
        return OpenChild() ? eTaskState_Suspend : eTaskState_Fail;
    }
    return childState;
}

void zBTTimeDelayDecoratorTask::Setup()
{
    ReadVariable(*this, variableName, delay);
    SetObserver();
}

eTaskState zBTTimeDelayDecoratorTask::Execute(float seconds)
{
    if (!childOpened)
    {
        // The first step's time counts too: a delay of 0.05 with a step of 0.1 opens the child at
        // once, as does a delay of 0.
        delay -= seconds;
        if (delay > 0.0f)
            return eTaskState_Running;
        return OpenChild() ? eTaskState_Suspend : eTaskState_Fail;
    }
    return childState;
}

void zBTEventHandlerDecoratorTask::Setup()
{
    SetObserver();
    // The observer is a field of the task, so Cleanup must unregister it before the task's memory
    // is reused.
    eventObserver =
        zBTEventObserver::Member<zBTEventHandlerDecoratorTask, &zBTEventHandlerDecoratorTask::ReceiveEvent>(this);
    Client()->RegisterEventObserver(&eventObserver);
}

eTaskState zBTEventHandlerDecoratorTask::Execute(float)
{
    if (!childOpened)
        return OpenChild() ? eTaskState_Suspend : eTaskState_Fail;
    return childState;
}

void zBTEventHandlerDecoratorTask::SelfDone(eTaskState state)
{
    // Set before the owner hears, so an event raised while it reacts is ignored. Running and
    // Suspend are not endings.
    if (state != eTaskState_Running && state != eTaskState_Suspend)
        ended = true;
    zBTWaitingTask::SelfDone(state);
}

bool zBTEventHandlerDecoratorTask::ReceiveEvent(xBase*, unsigned int eventID, Sext::EventAny*)
{
    if (eventID != checkEvent || ended)
        return false;
    // The result is stored before the resume, because the next Execute returns childState as its
    // own result in place of the child's.
    childState = returnStatus;
    Scheduler().Resume(this);
    if (currChildTask)
    {
        zBTTask* child = currChildTask;
        // Cleared before the abort, so the task no longer refers to the child while that is being
        // stopped.
        currChildTask = nullptr;
        Scheduler().Abort(child);
    }
    // When the node does not ask to skip other handlers, a handled event returns the same false as
    // an ignored one.
    return skipOtherHandlersIfHandled;
}

void zBTEventHandlerDecoratorTask::Cleanup()
{
    if (zBTClient* client = Client())
        client->UnregisterEventObserver(&eventObserver);
    zBTWaitingTask::Cleanup();
}

eTaskState zBTTryAndCatchDecoratorTask::Execute(float)
{
    if (!childOpened)
        return OpenChild() ? eTaskState_Suspend : eTaskState_Fail;
    return childState;
}

void zBTTryAndCatchDecoratorTask::SelfDone(eTaskState state)
{
    zBTWaitingTask::SelfDone(state);
    // The abort reaches the running child first, through the base class. The OnAbort branch is
    // then opened without an owner, so its result is reported to no task, and the aborted one does
    // not wait for it.
    if (state == eTaskState_Abort)
        interpreter->Open(asset->TryAndCatch.OnAbort.get(), nullptr);
}
