// The behaviour-tree compiler: trees and sets from their readable description
// into the JSON form of their records (BehaviorTree, BehaviorSet), for
// WriteRecord. A tree is written as nested nodes; the compiler numbers the
// nodes, gives each its place among its siblings and writes the undirected
// edges, the root joined to the entry (id 0).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace Tools {

// The BehaviorTree record (its JSON form) of a tree description:
//
//   {"root": NODE, "edges": "parentFirst" | "childFirst" | "reversed", "malformation": FAULT}
//
//   NODE: {"sequence": [NODE, ...], "random": false}
//       | {"selector": [NODE, ...], "choose": "priority" | "probability" | "random", "weights": [3, 1]}
//       | {"parallel": [NODE, ...], "success": "one" | "all", "fail": "one" | "all"}
//       | {"decorator": "Loop" | "ForceStatus" | "Timer" | "RandomChance" | "TimeDelay" | "EventHandler"
//                      | "TryAndCatch", "params": {the variant's members}, "child": NODE}
//       | {"action": "Action_TypeName", "params": {the parameter record's members} or null}
//       | {"condition": "Condition_TypeName", "params": ..., "monitoring": false, "negate": false}
//       | {"reference": "GoalName" or a goal id}
//
// In a leaf's or decorator's params, {"variable": "Name"} stands for a
// blackboard variable's key (the xStrHash of its name) wherever a key goes.
// Nodes are numbered 1, 2, ... depth first, parents before children; a leaf's
// type id is the xStrHash of its type name, a goal's id the xStrHash of its
// name. `edges` writes each edge {parent, child} (the default), {child, parent},
// or {parent, child} in reverse order. `malformation` writes one fault on
// purpose, for tests: "noEntryEdge", "entryToMissingNode", "duplicateId",
// "zeroId", "unconnectedNode", "orderOutOfRange", "cycle",
// "unknownSelectorType", "unknownConditionType". `uid` is the tree's asset id.
// Throws (naming `where`) for a malformed description.
nlohmann::json BehaviorTreeRecord(const nlohmann::json& tree, uint64_t uid, const std::string& where);

// The BehaviorSet record of a set description:
//
//   {"root": "TreeName",
//    "goals": [{"goal": "GoalName" or an id, "trees": ["TreeName", ...]}, ...],
//    "variables": [{"name": "Health", "type": "Integer" | "Float" | "Boolean" | "Player" | "Vector3"
//                   | "UID" | "EventData", "value": ...}, ...]}
//
// Trees are named as blobs (qxpack turns the names into uids); a variable's key
// is the xStrHash of its name. Values: a number, true/false, a player "P1" to
// "P4" or "None" (or 0 to 4), [x, y, z], an asset name or uid; EventData takes
// none.
nlohmann::json BehaviorSetRecord(const nlohmann::json& set, const std::string& where);

} // namespace Tools
