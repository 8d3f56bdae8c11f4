// Records of behaviour trees: the tree with its flat arrays of node records and
// its edge list, the behaviour set with its blackboard variables and goals, a
// write into a blackboard, and the movement data that the NPC actions of a
// tree's action nodes carry. Trees and sets begin with no header.
#pragma once

#include "Schema/Sext/Events.h"
#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

// Node records derive from their base part (laid out first, as stored), so their
// offset checks use offsetof on a type that is not standard-layout; GCC and Clang
// support it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// What every node record begins with: its id (not 0, unique in its tree) and its
// place among its parent's children.
struct BTNodeBase
{
    be<int32_t> id;
    be<int32_t> order;

    QX_FIELDS(id, order)
};
static_assert(sizeof(BTNodeBase) == 8);

// Runs its children in order (0) or in random order (1).
struct SequenceNode : BTNodeBase
{
    be<uint8_t> sequenceType;
    be<uint8_t> pad[3];

    QX_FIELDS_BASE(BTNodeBase, sequenceType, pad)
};
static_assert(sizeof(SequenceNode) == 12);

// Picks one child: by priority (0), by the probabilities (1) or at random (2).
struct SelectorNode : BTNodeBase
{
    struct PriorityStruct
    {
        QX_FIELDS()
    };
    struct ProbabilityStruct
    {
        Array32<be<float>> probabilities; // one per child

        QX_FIELDS(probabilities)
    };
    struct RandnomStruct
    {
        QX_FIELDS()
    };

    static constexpr size_t kParamBytes = 8;

    union
    {
        PriorityStruct Priority;
        ProbabilityStruct Probability;
        RandnomStruct Random;
    };
    be<uint8_t> selectorType; // selects the variant
    be<uint8_t> pad[3];

    template <class V>
    void VisitFields(V& v)
    {
        v.Base(static_cast<BTNodeBase&>(*this));
        v("selectorType", selectorType);
        switch (selectorType.get())
        {
        case 0: v.Variant("Priority", Priority, kParamBytes); break;
        case 1: v.Variant("Probability", Probability, kParamBytes); break;
        case 2: v.Variant("Random", Random, kParamBytes); break;
        default: v.Unused(&Priority, kParamBytes); break;
        }
        v("pad", pad);
    }
};
static_assert(sizeof(SelectorNode) == 20 && offsetof(SelectorNode, Probability) == 8 &&
              offsetof(SelectorNode, selectorType) == 16);

// Runs its children side by side; each policy: 0 one child decides, other all must.
struct ParallelNode : BTNodeBase
{
    be<uint8_t> SuccessPolicy;
    be<uint8_t> FailPolicy;
    be<uint8_t> pad[2];

    QX_FIELDS_BASE(BTNodeBase, SuccessPolicy, FailPolicy, pad)
};
static_assert(sizeof(ParallelNode) == 12);

// Changes how its one child runs; its parameters by `decoratorType`.
struct DecoratorNode : BTNodeBase
{
    // Repeats the child a constant number of times (loopType 0) or as many as a
    // variable says.
    struct LoopStruct
    {
        struct LoopSingleConstStruct
        {
            be<int32_t> loopNum;

            QX_FIELDS(loopNum)
        };
        struct LoopSingleVarStruct
        {
            be<uint32_t> varName; // the variable's key

            QX_FIELDS(varName)
        };

        be<int32_t> loopCount;
        union
        {
            LoopSingleConstStruct SingleConst;
            LoopSingleVarStruct SingleVar;
        };
        be<uint32_t> loopType;
        be<bool> FrameDelay;
        be<uint8_t> pad[3];

        template <class V>
        void VisitFields(V& v)
        {
            v("loopCount", loopCount);
            v("loopType", loopType);
            if (loopType.get() == 0)
                v("SingleConst", SingleConst);
            else
                v("SingleVar", SingleVar);
            v("FrameDelay", FrameDelay);
            v("pad", pad);
        }
    };
    static_assert(sizeof(LoopStruct) == 16);

    // 0 complete, 1 fail, 2 the child's result inverted.
    struct ForceStatusStruct
    {
        be<uint8_t> status;

        QX_FIELDS(status)
    };

    // Ends the child after a constant time (timerType 0) or a variable's.
    struct TimerStruct
    {
        struct TimerConstantStruct
        {
            be<float> timer; // seconds

            QX_FIELDS(timer)
        };
        struct TimerVariableStruct
        {
            be<uint32_t> timerVariable;

            QX_FIELDS(timerVariable)
        };

        union
        {
            TimerConstantStruct Constant;
            TimerVariableStruct Variable;
        };
        be<uint32_t> timerType;

        template <class V>
        void VisitFields(V& v)
        {
            v("timerType", timerType);
            if (timerType.get() == 0)
                v("Constant", Constant);
            else
                v("Variable", Variable);
        }
    };
    static_assert(sizeof(TimerStruct) == 8);

    // Runs the child with a chance in percent: one (chanceType 0) or a range.
    struct RandomChanceStruct
    {
        struct ChanceSingleStruct
        {
            be<float> chance;

            QX_FIELDS(chance)
        };
        struct ChanceRangeStruct
        {
            be<float> minChance;
            be<float> maxChance;

            QX_FIELDS(minChance, maxChance)
        };

        union
        {
            ChanceSingleStruct Single;
            ChanceRangeStruct Range;
        };
        be<uint32_t> chanceType;

        template <class V>
        void VisitFields(V& v)
        {
            v("chanceType", chanceType);
            if (chanceType.get() == 0)
                v.Variant("Single", Single, sizeof Range);
            else
                v("Range", Range);
        }
    };
    static_assert(sizeof(RandomChanceStruct) == 12);

    // Waits before the child: a constant (delayType 0), a variable's time (2) or
    // a range (any other value).
    struct TimeDelayStruct
    {
        struct DelaySingleConstStruct
        {
            be<float> delay;

            QX_FIELDS(delay)
        };
        struct DelayRangeStruct
        {
            be<float> minDelay;
            be<float> maxDelay;

            QX_FIELDS(minDelay, maxDelay)
        };
        struct DelaySingleVarStruct
        {
            be<uint32_t> VariableName;

            QX_FIELDS(VariableName)
        };

        union
        {
            DelaySingleConstStruct SingleConst;
            DelayRangeStruct Range;
            DelaySingleVarStruct SingleVar;
        };
        be<uint32_t> delayType;

        template <class V>
        void VisitFields(V& v)
        {
            v("delayType", delayType);
            switch (delayType.get())
            {
            case 0: v.Variant("SingleConst", SingleConst, sizeof Range); break;
            case 2: v.Variant("SingleVar", SingleVar, sizeof Range); break;
            default: v("Range", Range); break;
            }
        }
    };
    static_assert(sizeof(TimeDelayStruct) == 12);

    // Handles an event while the child runs; its parameters are fixed by its id.
    struct EventHandlerStruct
    {
        EventWithParams Event;
        be<bool> SkipOtherHandlersIfHandled;
        be<uint8_t> pad[3];
        be<uint32_t> ReturnStatus; // 0 complete, other fail

        QX_FIELDS(Event, SkipOtherHandlersIfHandled, pad, ReturnStatus)
    };
    static_assert(sizeof(EventHandlerStruct) == 16);

    // The goal started when the decorator is aborted.
    struct TryAndCatchStruct
    {
        be<uint32_t> OnAbort;

        QX_FIELDS(OnAbort)
    };

    static constexpr size_t kParamBytes = 16;

    union
    {
        LoopStruct Loop;
        ForceStatusStruct ForceStatus;
        TimerStruct Timer;
        RandomChanceStruct RandomChance;
        TimeDelayStruct TimeDelay;
        EventHandlerStruct EventHandler;
        TryAndCatchStruct TryAndCatch;
    };
    be<uint8_t> decoratorType; // selects the variant
    be<uint8_t> pad[3];

    template <class V>
    void VisitFields(V& v)
    {
        v.Base(static_cast<BTNodeBase&>(*this));
        v("decoratorType", decoratorType);
        switch (decoratorType.get())
        {
        case 0: v.Variant("Loop", Loop, kParamBytes); break;
        case 1: v.Variant("ForceStatus", ForceStatus, kParamBytes); break;
        case 2: v.Variant("Timer", Timer, kParamBytes); break;
        case 3: v.Variant("RandomChance", RandomChance, kParamBytes); break;
        case 4: v.Variant("TimeDelay", TimeDelay, kParamBytes); break;
        case 5: v.Variant("EventHandler", EventHandler, kParamBytes); break;
        case 6: v.Variant("TryAndCatch", TryAndCatch, kParamBytes); break;
        default: v.Unused(&Loop, kParamBytes); break;
        }
        v("pad", pad);
    }
};
static_assert(sizeof(DecoratorNode) == 28 && offsetof(DecoratorNode, EventHandler) == 8 &&
              offsetof(DecoratorNode, decoratorType) == 24);

// A leaf that runs an action: the action's type key and its parameter record,
// fixed by that key.
struct ActionNode : BTNodeBase
{
    EventWithParams action;

    QX_FIELDS_BASE(BTNodeBase, action)
};
static_assert(sizeof(ActionNode) == 16 && offsetof(ActionNode, action) == 8);

// A leaf that tests a condition: instant (0) or monitoring (1).
struct ConditionNode : BTNodeBase
{
    be<uint32_t> conditionType;
    EventWithParams condition;
    be<bool> Negate;
    be<uint8_t> pad[3];

    QX_FIELDS_BASE(BTNodeBase, conditionType, condition, Negate, pad)
};
static_assert(sizeof(ConditionNode) == 24 && offsetof(ConditionNode, condition) == 12 &&
              offsetof(ConditionNode, Negate) == 20);

// A leaf that runs a goal of the behaviour set.
struct ReferenceNode : BTNodeBase
{
    be<uint32_t> goalID;

    QX_FIELDS_BASE(BTNodeBase, goalID)
};
static_assert(sizeof(ReferenceNode) == 12);

// An undirected edge between two node ids; id 0 is the tree's entry.
struct Edge
{
    be<uint32_t> unused;
    be<uint32_t> start;
    be<uint32_t> end;

    QX_FIELDS(unused, start, end)
};
static_assert(sizeof(Edge) == 12);

struct myUid
{
    uid Uid;

    QX_FIELDS(Uid)
};

// A behaviour tree (type BehaviorTree): its node records by kind and its edges.
struct BehaviorTree
{
    myUid id;
    Array32<SequenceNode> sequenceNodes;
    Array32<SelectorNode> selectorNodes;
    Array32<ParallelNode> parallelNodes;
    Array32<DecoratorNode> decoratorNodes;
    Array32<ActionNode> actionNodes;
    Array32<ConditionNode> conditionNodes;
    Array32<ReferenceNode> referenceNodes;
    Array32<Edge> edges;

    QX_FIELDS(id, sequenceNodes, selectorNodes, parallelNodes, decoratorNodes, actionNodes, conditionNodes,
              referenceNodes, edges)
};
static_assert(sizeof(BehaviorTree) == 72 && offsetof(BehaviorTree, decoratorNodes) == 32 &&
              offsetof(BehaviorTree, edges) == 64);

QX_ENUM(eBlackboardVariableType, uint32_t, eBlackboardVariableType_Integer = 0, eBlackboardVariableType_Float = 1,
        eBlackboardVariableType_Boolean = 2, eBlackboardVariableType_Player = 3, eBlackboardVariableType_Vector3 = 4,
        eBlackboardVariableType_UID = 5, eBlackboardVariableType_EventData = 6)
QX_ENUM(eSourceType, uint32_t, eSourceType_Variable = 0, eSourceType_Value = 1, eSourceType_Reset = 2)
QX_ENUM(eNumericWriteType, uint32_t, eNumericWriteType_SetTo = 0, eNumericWriteType_Increment = 1)
QX_ENUM(ePlayerType, uint32_t, ePlayerType_P1 = 0, ePlayerType_P2 = 1, ePlayerType_P3 = 2, ePlayerType_P4 = 3,
        ePlayerType_None = 4)

// A number as a set's variable definition holds it.
template <class T>
struct BlackboardNumber
{
    be<T> Value;

    QX_FIELDS(Value)
};

// A number as a blackboard write holds it: stored as it is, or added.
template <class T>
struct BlackboardNumericWrite
{
    be<eNumericWriteType> WriteType;
    be<T> Value;

    QX_FIELDS(WriteType, Value)
};

// A blackboard value by its type: the type, padding, then 16 bytes the type
// lays out. Definitions and writes differ only in how they hold numbers.
template <class IntegerT, class FloatT>
struct BlackboardValue
{
    struct BooleanValue
    {
        be<bool> Value;

        QX_FIELDS(Value)
    };
    struct PlayerValue
    {
        be<ePlayerType> Value; // a player's index

        QX_FIELDS(Value)
    };
    struct NoValue
    {
        QX_FIELDS()
    };

    static constexpr size_t kValueBytes = 16;

    be<eBlackboardVariableType> type; // selects the value
    be<uint32_t> pad;
    union
    {
        IntegerT Integer;
        FloatT Float;
        BooleanValue Boolean;
        PlayerValue Player;
        vec3 Vector3;
        uid UID;
        NoValue EventData;
    };

    template <class V>
    void VisitFields(V& v)
    {
        using T = eBlackboardVariableType;
        v("type", type);
        v("pad", pad);
        switch (type.get())
        {
        case T::eBlackboardVariableType_Integer: v.Variant("Integer", Integer, kValueBytes); break;
        case T::eBlackboardVariableType_Float: v.Variant("Float", Float, kValueBytes); break;
        case T::eBlackboardVariableType_Boolean: v.Variant("Boolean", Boolean, kValueBytes); break;
        case T::eBlackboardVariableType_Player: v.Variant("Player", Player, kValueBytes); break;
        case T::eBlackboardVariableType_Vector3: v.Variant("Vector3", Vector3, kValueBytes); break;
        case T::eBlackboardVariableType_UID: v.Variant("UID", UID, kValueBytes); break;
        case T::eBlackboardVariableType_EventData: v.Variant("EventData", EventData, kValueBytes); break;
        default: v.Unused(&Integer, kValueBytes); break;
        }
    }
};

// A blackboard variable of a behaviour set with its default value, by its type.
struct VariableDefinition : BlackboardValue<BlackboardNumber<int32_t>, BlackboardNumber<float>>
{
    be<uint32_t> key; // the variable's key
    be<uint32_t> pad2;

    QX_FIELDS_BASE(BlackboardValue, key, pad2)
};
static_assert(sizeof(VariableDefinition) == 32 && offsetof(VariableDefinition, UID) == 8 &&
              offsetof(VariableDefinition, key) == 24);

// One write into a behaviour client's blackboard (an asset, an action's and an
// event's parameters): copy another variable, store a value, or reset.
struct BlackboardWritePayload
{
    struct VariableStruct
    {
        be<uint32_t> VariableName; // the source variable's key

        QX_FIELDS(VariableName)
    };
    // A value by its type; numbers are set or added.
    struct ValueStruct
    {
        using VariableTypeUnionStruct =
            BlackboardValue<BlackboardNumericWrite<int32_t>, BlackboardNumericWrite<float>>;

        VariableTypeUnionStruct VariableTypeUnion;

        QX_FIELDS(VariableTypeUnion)
    };
    struct NoSource
    {
        QX_FIELDS()
    };

    static constexpr size_t kSourceBytes = 24;

    be<uint32_t> WriteTo;       // the key of the variable written
    be<eSourceType> SourceType; // selects the source
    union
    {
        VariableStruct Variable;
        ValueStruct Value;
        NoSource Reset;
    };

    template <class V>
    void VisitFields(V& v)
    {
        using T = eSourceType;
        v("WriteTo", WriteTo);
        v("SourceType", SourceType);
        switch (SourceType.get())
        {
        case T::eSourceType_Variable: v.Variant("Variable", Variable, kSourceBytes); break;
        case T::eSourceType_Value: v("Value", Value); break;
        case T::eSourceType_Reset: v.Variant("Reset", Reset, kSourceBytes); break;
        default: v.Unused(&Variable, kSourceBytes); break;
        }
    }
};
static_assert(sizeof(BlackboardWritePayload) == 32 && offsetof(BlackboardWritePayload, Variable) == 8 &&
              offsetof(BlackboardWritePayload, Value.VariableTypeUnion.Integer.Value) == 20 &&
              offsetof(BlackboardWritePayload, Value.VariableTypeUnion.UID) == 16);

// A goal of a behaviour set: the trees that may run it.
struct BehaviorGoal
{
    be<uint32_t> goalID;
    be<uint32_t> unused[3];
    be<uint32_t> treeCount;
    Pointer32<uid> trees; // treeCount tree ids

    template <class V>
    void VisitFields(V& v)
    {
        v("goalID", goalID);
        v("unused", unused);
        v.Counted("trees", trees, treeCount);
    }
};
static_assert(sizeof(BehaviorGoal) == 24 && offsetof(BehaviorGoal, trees) == 20);

// A behaviour set (type BehaviorSet): variables, the root tree and the goals.
struct BehaviorSet
{
    Array32<VariableDefinition> VariableDefinitions;
    uid RootBehavior;
    Array32<BehaviorGoal> Goals;

    QX_FIELDS(VariableDefinitions, RootBehavior, Goals)
};
static_assert(sizeof(BehaviorSet) == 24 && offsetof(BehaviorSet, Goals) == 16);

// Behaviour-tree leaf: compares a variable with a value or another variable.
struct Condition_CheckVariable
{
    be<uint32_t> VariableName;
    union
    {
        be<int32_t> IntValue;     // Integer, and Boolean
        be<float> FloatValue;     // Float
        be<uint32_t> PlayerValue; // Player: an ePlayerType index
        be<uint32_t> Variable;    // CompareType 0: the key of the right-hand variable
    };
    be<uint32_t> CompareType; // 0 variable, 1 value
    be<uint32_t> Operator;    // 0 ==, 1 >, 2 <, 3 >=, 4 <=, 5 !=
    be<uint32_t> VariableType; // 0 Integer, 1 Float, 2 Boolean, 3 Player, 4 Vector3

    template <class V>
    void VisitFields(V& v)
    {
        v("VariableName", VariableName);
        v("CompareType", CompareType);
        v("Operator", Operator);
        v("VariableType", VariableType);
        if (CompareType.get() == 0)
            v("Variable", Variable);
        else if (VariableType.get() == 1)
            v("FloatValue", FloatValue);
        else if (VariableType.get() == 3)
            v("PlayerValue", PlayerValue);
        else
            v("IntValue", IntValue);
    }
};
static_assert(sizeof(Condition_CheckVariable) == 20 && offsetof(Condition_CheckVariable, Operator) == 12);

// Behaviour-tree leaf (an older form of the blackboard write): copies a variable
// or stores a value into the variable WriteTo.
struct Action_WriteVariable
{
    struct VariableSource
    {
        be<uint32_t> VariableName;

        QX_FIELDS(VariableName)
    };
    struct IntSource
    {
        be<int32_t> Value;

        QX_FIELDS(Value)
    };
    struct FloatSource
    {
        be<float> Value;

        QX_FIELDS(Value)
    };
    struct BoolSource
    {
        be<bool> Value;

        QX_FIELDS(Value)
    };
    struct PlayerSource
    {
        be<uint32_t> Value; // an ePlayerType index

        QX_FIELDS(Value)
    };
    struct Vector3Source
    {
        be<float> Value[3];

        QX_FIELDS(Value)
    };

    static constexpr size_t kSourceBytes = 12;

    be<uint32_t> WriteTo;
    union
    {
        VariableSource Variable;
        IntSource Integer;
        FloatSource Float;
        BoolSource Boolean;
        PlayerSource Player;
        Vector3Source Vector3;
    };
    be<uint32_t> VariableType; // 0 Integer, 1 Float, 2 Boolean, 3 Player, 4 Vector3
    be<uint32_t> SourceType;   // 0 variable, 1 value

    template <class V>
    void VisitFields(V& v)
    {
        v("WriteTo", WriteTo);
        v("SourceType", SourceType);
        v("VariableType", VariableType);
        if (SourceType.get() == 0)
            v.Variant("Variable", Variable, kSourceBytes);
        else if (SourceType.get() != 1)
            v.Unused(&Variable, kSourceBytes);
        else
            switch (VariableType.get())
            {
            case 0: v.Variant("Integer", Integer, kSourceBytes); break;
            case 1: v.Variant("Float", Float, kSourceBytes); break;
            case 2: v.Variant("Boolean", Boolean, kSourceBytes); break;
            case 3: v.Variant("Player", Player, kSourceBytes); break;
            case 4: v("Vector3", Vector3); break;
            default: v.Unused(&Variable, kSourceBytes); break;
            }
    }
};
static_assert(sizeof(Action_WriteVariable) == 24 && offsetof(Action_WriteVariable, VariableType) == 16);

// Behaviour-tree leaves: the squared distance from the owner to the closest human
// player, or to the player a variable holds, against `distance` by `compOperator`.
struct Condition_DistanceFromClosestPlayer
{
    be<float> distance;
    be<uint32_t> compOperator;

    QX_FIELDS(distance, compOperator)
};
static_assert(sizeof(Condition_DistanceFromClosestPlayer) == 8);

struct Condition_DistanceFromPlayer
{
    be<float> distance;
    be<uint32_t> compOperator;
    be<uint32_t> variableName; // a player variable

    QX_FIELDS(distance, compOperator, variableName)
};
static_assert(sizeof(Condition_DistanceFromPlayer) == 12);

// Behaviour-tree leaf: a player (by code, variable or the owner) in an action.
struct Condition_PlayerIsInAction
{
    struct PlayerTarget
    {
        be<uint8_t> Player; // a player code
        be<uint8_t> pad[3];

        QX_FIELDS(Player, pad)
    };
    struct VariableTarget
    {
        be<uint32_t> VariableName;

        QX_FIELDS(VariableName)
    };

    union
    {
        PlayerTarget Player;
        VariableTarget Variable;
    };
    be<uint32_t> PlayerTargetType; // 0 player, 1 variable, 2 owner
    be<uint32_t> Action;

    template <class V>
    void VisitFields(V& v)
    {
        v("PlayerTargetType", PlayerTargetType);
        switch (PlayerTargetType.get())
        {
        case 0: v("Player", Player); break;
        case 1: v("Variable", Variable); break;
        default: v.Unused(&Variable, sizeof(Variable)); break;
        }
        v("Action", Action);
    }
};
static_assert(sizeof(Condition_PlayerIsInAction) == 12);

QX_ENUM(eHeadingCalcType, int32_t, eHeadingCalcType_UsePreviousFrameHeading = 0, eHeadingCalcType_UseAcc = 1,
        eHeadingCalcType_UseVel = 2, eHeadingCalcType_UseVelNeg = 3, eHeadingCalcType_UseVelAcc = 4,
        eHeadingCalcType_UsePercTarget0 = 5, eHeadingCalcType_UsePercTargetClosest = 6,
        eHeadingCalcType_UseCustomDir = 7, eHeadingCalcType_UseCustomPos = 8,
        eHeadingCalcType_UseCustomCalculation = 9, END_eHeadingCalcType_UseENUM = 10)

// How an NPC action moves the NPC: one of the template's movement kinds, or
// custom values with an animation of its own.
struct NPC_Action_MovementData
{
    struct NoData
    {
        QX_FIELDS()
    };
    struct CustomStruct
    {
        be<float> MaxSpeed;
        be<float> MaxAcceleration;
        be<float> TurningRadius;
        be<float> TurnSpring;
        Pointer32<char> AnimationName;

        QX_FIELDS(MaxSpeed, MaxAcceleration, TurningRadius, TurnSpring, AnimationName)
    };

    static constexpr size_t kMoveBytes = 20;

    union
    {
        NoData Mosey;
        NoData Walk;
        NoData Jog;
        NoData Run;
        NoData Sprint;
        NoData Stalk;
        NoData Charge;
        CustomStruct Custom;
    };
    be<eNPCMoveType> MoveType; // selects the variant
    be<eHeadingCalcType> Heading;
    be<bool> StopAtExit;
    be<bool> Arrive;
    be<uint8_t> pad[2];
    be<float> ArriveTolerance;

    template <class V>
    void VisitFields(V& v)
    {
        using T = eNPCMoveType;
        v("MoveType", MoveType);
        switch (MoveType.get())
        {
        case T::eNPCMoveType_Mosey: v.Variant("Mosey", Mosey, kMoveBytes); break;
        case T::eNPCMoveType_Walk: v.Variant("Walk", Walk, kMoveBytes); break;
        case T::eNPCMoveType_Jog: v.Variant("Jog", Jog, kMoveBytes); break;
        case T::eNPCMoveType_Run: v.Variant("Run", Run, kMoveBytes); break;
        case T::eNPCMoveType_Sprint: v.Variant("Sprint", Sprint, kMoveBytes); break;
        case T::eNPCMoveType_Stalk: v.Variant("Stalk", Stalk, kMoveBytes); break;
        case T::eNPCMoveType_Charge: v.Variant("Charge", Charge, kMoveBytes); break;
        case T::eNPCMoveType_Custom: v("Custom", Custom); break;
        default: v.Unused(&Custom, kMoveBytes); break;
        }
        v("Heading", Heading);
        v("StopAtExit", StopAtExit);
        v("Arrive", Arrive);
        v("pad", pad);
        v("ArriveTolerance", ArriveTolerance);
    }
};
static_assert(sizeof(NPC_Action_MovementData) == 36 && offsetof(NPC_Action_MovementData, MoveType) == 20 &&
              offsetof(NPC_Action_MovementData, ArriveTolerance) == 32);

// The move-to action's record: the movement data, then what the action does
// besides moving.
struct Action_NPC_MoveTo : NPC_Action_MovementData
{
    be<bool> UsePathFinding;               // search a path over the wall nets
    be<bool> EnableObjectAvoidance;        // let the control avoid objects
    be<bool> CheckForWallNetEdges;         // keep the NPC inside its wall net
    be<bool> ExitWhenAnimationIsDone;      // complete once the movement animation stops
    be<bool> DontExitBeforeAnimationIsDone; // on arrival, wait for the animation to stop
    be<bool> FastMove;                     // not read by the move-to family
    be<uint8_t> pad2[2];

    QX_FIELDS_BASE(NPC_Action_MovementData, UsePathFinding, EnableObjectAvoidance, CheckForWallNetEdges,
                   ExitWhenAnimationIsDone, DontExitBeforeAnimationIsDone, FastMove, pad2)
};
static_assert(sizeof(Action_NPC_MoveTo) == 44 && offsetof(Action_NPC_MoveTo, UsePathFinding) == 36);

#pragma GCC diagnostic pop

} // namespace Sext
