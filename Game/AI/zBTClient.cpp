// The behaviour client.
#include "Game/AI/zBTClient.h"

#include "Game/AI/zBTNode.h"
#include "Platform/OS/OS.h"

// Ties one owner's tree set, interpreter, blackboard and event observers into a life cycle:
// SetupClient prepares them, StartBehavior opens the root, Update steps the interpreter, and Reset
// or Exit frees its tasks. Set-up has to come first, since StartBehavior does nothing until the
// set has a root. Events take a separate path, from HandleEvent straight to the registered
// delegates. Clients are also chained through their own `next` pointers from one static head.
zBTClient* zBTClient::first = nullptr;

zBTClient::~zBTClient()
{
    Unlist();
}

void zBTClient::List()
{
    // SetupClient and StartBehavior both call this. Without the flag, relisting the head would set
    // its `next` to itself and a walk of the list could go round for ever.
    if (listed_)
        return;
    next = first;
    first = this;
    listed_ = true;
}

void zBTClient::Unlist()
{
    if (!listed_)
        return;
    // Walks the links, not the clients, so the head is unhooked like any other entry. After
    // SceneExit the walk finds nothing and just the client's own fields are cleared.
    for (zBTClient** p = &first; *p; p = &(*p)->next)
    {
        if (*p == this)
        {
            *p = next;
            break;
        }
    }
    next = nullptr;
    listed_ = false;
}

void zBTClient::SetupInterpreter()
{
    interpreter.Setup(kMaxTasks, kAddLimit);
}

void zBTClient::SetupClient(uint64_t setID)
{
    SetupInterpreter();
    interpreter.client = this;
    blackboard.Init(zBlackboard::kClientSlots);
    RegisterVariables();
    treeSet.Setup(setID, &blackboard);
    eventObserverCount = 0;
    List();
}

void zBTClient::StartBehavior()
{
    if (!treeSet.root)
        return;
    List();
    // On a scheduler already set up this only drops every entry.
    interpreter.scheduler.Setup(static_cast<unsigned>(interpreter.schedulerMaxTask), -1.0f,
                                static_cast<unsigned>(interpreter.schedulerAddLimit));
    interpreter.Open(treeSet.root->root, nullptr);
}

void zBTClient::Update(float seconds)
{
    interpreter.Update(seconds);
}

void zBTClient::Reset()
{
    interpreter.scheduler.Reset();
    interpreter.FreeAllTasks();
    blackboard.Reset();
    for (zBTEventObserver*& o : eventObservers)
        o = nullptr;
    eventObserverCount = 0;
}

void zBTClient::Exit()
{
    interpreter.scheduler.Exit();
    interpreter.FreeAllTasks();
    Unlist();
}

void zBTClient::RegisterEventObserver(zBTEventObserver* observer)
{
    for (int i = 0; i < eventObserverCount; ++i)
    {
        if (eventObservers[i] == observer)
            return;
    }
    if (eventObserverCount == kMaxEventObservers)
    {
        OSReport("zBTClient: an event observer past the %d a client holds is not registered\n", kMaxEventObservers);
        return;
    }
    eventObservers[eventObserverCount++] = observer;
}

void zBTClient::UnregisterEventObserver(zBTEventObserver* observer)
{
    for (int i = 0; i < eventObserverCount; ++i)
    {
        if (eventObservers[i] == observer)
        {
            // Constant-time removal that gives up the order: taking A out of A, B, C leaves C, B.
            eventObservers[i] = eventObservers[eventObserverCount - 1];
            eventObservers[--eventObserverCount] = nullptr;
            return;
        }
    }
}

bool zBTClient::HandleEvent(xBase* from, unsigned int eventID, Sext::EventAny* params)
{
    bool handled = false;
    // An observer may unregister itself (or others) while being called: the
    // count is read afresh on every round.
    for (int i = 0; i < eventObserverCount; ++i)
    {
        if (eventObservers[i] && (*eventObservers[i])(from, eventID, params))
            handled = true;
    }
    return handled;
}
