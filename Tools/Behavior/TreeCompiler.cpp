// The behaviour-tree compiler.
#include "Tools/Behavior/TreeCompiler.h"

#include "Core/x/xStrHash.h"
#include "Tools/Pack/ByteWriter.h"

#include <algorithm>
#include <map>
#include <vector>

namespace Tools {

namespace {

using json = nlohmann::json;

// Checks that the value is an object and that its keys are all in the allowed list, so a misspelt
// member fails instead of being ignored. It does not ask that any member be present: callers test
// for the required ones themselves.
void CheckMembers(const json& value, const std::string& where, std::initializer_list<const char*> allowed)
{
    if (!value.is_object())
        Fail(where, "expected an object");
    for (const auto& item : value.items())
    {
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return item.key() == a; }))
            Fail(where, "unknown member \"" + item.key() + "\"");
    }
}

std::string Name(const json& value, const std::string& where)
{
    // An empty string is refused like a value of another type, so callers get at least one
    // character to hash or store.
    if (!value.is_string() || value.get<std::string>().empty())
        Fail(where, "expected a name");
    return value.get<std::string>();
}

// A goal or variable id: the xStrHash of a name, or a number as it stands.
uint32_t NameOrId(const json& value, const std::string& where)
{
    // Zero and 0xFFFFFFFF both pass as ids. A negative or larger number falls through to Name,
    // which refuses it because it is not a string.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFFFFFFu)
        return value.get<uint32_t>();
    return xStrHash(Name(value, where).c_str());
}

// One of the words a member may hold, by its index.
int Choice(const json& node, const char* member, std::initializer_list<const char*> words, int fallback,
           const std::string& where)
{
    // Only a missing member gives the fallback. One that is present but null, or holds another
    // type, matches no word and ends in the failure below.
    if (!node.contains(member))
        return fallback;
    const json& value = node[member];
    int i = 0;
    for (const char* w : words)
    {
        // The index is what gets stored or switched on, so the order of a caller's words is part
        // of the record's format: with {"priority", "probability", "random"}, "probability" gives
        // 1.
        if (value.is_string() && value.get<std::string>() == w)
            return i;
        ++i;
    }
    std::string list;
    for (const char* w : words)
        list += std::string(list.empty() ? "" : ", ") + "\"" + w + "\"";
    // There is no return after this, so Fail must not come back; the other checks here rely on
    // that too.
    Fail(where + "." + member, "expected one of " + list);
}

bool Flag(const json& node, const char* member, const std::string& where)
{
    if (!node.contains(member))
        return false;
    if (!node[member].is_boolean())
        Fail(where + "." + member, "expected true or false");
    return node[member].get<bool>();
}

// Parameters with every {"variable": "Name"} replaced by the variable's key
// (the xStrHash of its name), at any depth.
json VariableKeys(const json& params, const std::string& where)
{
    // The object must hold "variable" and nothing else to count as a reference. With a second
    // member beside it, it is kept as an ordinary object and its members are walked. The key has
    // to be a name here, as a number is refused.
    if (params.is_object() && params.size() == 1 && params.contains("variable"))
        return xStrHash(Name(params["variable"], where + ".variable").c_str());
    json out = params;
    if (params.is_object() || params.is_array())
    {
        // Works on the copy, so the input tree stays as it was. For example {"a": [{"variable":
        // "X"}, 2]} becomes {"a": [hash of "X", 2]}. For an array the item's key is its index,
        // which then shows in the path of an error.
        for (auto& item : out.items())
            item.value() = VariableKeys(item.value(), where + "." + item.key());
    }
    return out;
}

// A leaf's type and parameters as the record's event-with-parameters member.
json LeafVariant(const json& node, const char* kind, const std::string& where)
{
    const std::string type = Name(node[kind], where + "." + kind);
    json variant = {{"type", type}};
    // Missing and null parameters mean the same: the variant is left with its type alone and has
    // no "params" member. The type's name is not checked against any list here.
    if (node.contains("params") && !node["params"].is_null())
    {
        if (!node["params"].is_object())
            Fail(where + ".params", "expected the parameter record's members");
        variant["params"] = VariableKeys(node["params"], where + ".params");
    }
    return variant;
}

// A decorator's position here is the number written as its decoratorType, and its name is the
// member that holds its parameters. Reordering the list would change the meaning of the records;
// "Timer" is 2.
constexpr const char* kDecorators[] = {"Loop",     "ForceStatus",  "Timer",      "RandomChance",
                                       "TimeDelay", "EventHandler", "TryAndCatch"};

// The tree's records as the compiler lays them out: each node's record by kind
// (the arrays of BehaviorTree), and the parent of every node.
struct Layout
{
    struct Placed
    {
        std::string array; // the BehaviorTree member holding the record
        json record;
        // The id that edges are built from. A malformation may change the id inside the record but
        // leaves this one alone.
        int id;
        int parent; // 0 for the root
    };
    std::vector<Placed> nodes;
    // Ids start at 1 because 0 stands for the parent of the root. Once the tree is laid out this
    // is one past the highest id in use, which the malformations take as a free number.
    int nextId = 1;

    // Lays out a node and then its children, depth first, so a parent comes before its descendants
    // in the list and has a lower id, and the root is nodes[0]. The order is the node's position
    // among its siblings, from 0.
    int Add(const json& node, int parent, int order, const std::string& where)
    {
        if (!node.is_object())
            Fail(where, "expected a node");
        const int id = nextId++;
        // The index is kept because adding children grows the vector and may move its elements.
        const size_t index = nodes.size();
        nodes.push_back({"", {{"id", id}, {"order", order}}, id, parent});
        std::vector<const json*> children;
        const auto childList = [&](const char* kind) {
            if (!node[kind].is_array())
                Fail(where + "." + kind, "expected the children in order");
            for (const json& c : node[kind])
                children.push_back(&c);
        };
        // This reference is good only until the first child is added below, so the record has to
        // be filled in before that. The child pointers lead into the input tree and are not
        // affected.
        json& r = nodes[index].record;
        std::string array;
        // The first kind found decides the node. A node naming two kinds still fails: with both
        // "sequence" and "action" it is taken as a sequence, and CheckMembers then refuses
        // "action".
        if (node.contains("sequence"))
        {
            CheckMembers(node, where, {"sequence", "random"});
            childList("sequence");
            array = "sequenceNodes";
            r["sequenceType"] = Flag(node, "random", where) ? 1 : 0;
        }
        else if (node.contains("selector"))
        {
            CheckMembers(node, where, {"selector", "choose", "weights"});
            childList("selector");
            array = "selectorNodes";
            const int type = Choice(node, "choose", {"priority", "probability", "random"}, 0, where);
            r["selectorType"] = type;
            // The Probability member is written for type 1 alone, with an empty list when no
            // weights are given. For the other two types weights are an error, not ignored.
            if (type == 1)
                r["Probability"] = {{"probabilities", node.contains("weights") ? node["weights"] : json::array()}};
            else if (node.contains("weights"))
                Fail(where + ".weights", "only a probability selector has weights");
        }
        else if (node.contains("parallel"))
        {
            CheckMembers(node, where, {"parallel", "success", "fail"});
            childList("parallel");
            array = "parallelNodes";
            // For both policies "one" is 0 and "all" is 1, and a missing member means "one".
            r["SuccessPolicy"] = Choice(node, "success", {"one", "all"}, 0, where);
            r["FailPolicy"] = Choice(node, "fail", {"one", "all"}, 0, where);
        }
        else if (node.contains("decorator"))
        {
            CheckMembers(node, where, {"decorator", "params", "child"});
            const std::string kind = Name(node["decorator"], where + ".decorator");
            const auto found = std::find_if(std::begin(kDecorators), std::end(kDecorators),
                                            [&](const char* k) { return kind == k; });
            if (found == std::end(kDecorators))
                Fail(where + ".decorator", "unknown decorator \"" + kind + "\"");
            array = "decoratorNodes";
            // A "Timer" decorator, for instance, gets decoratorType 2 and its parameters under the
            // member "Timer", which is an empty object when none are given.
            r["decoratorType"] = found - std::begin(kDecorators);
            r[kind] = node.contains("params") ? VariableKeys(node["params"], where + ".params") : json::object();
            if (!node.contains("child"))
                Fail(where, "a decorator needs its \"child\"");
            children.push_back(&node["child"]);
        }
        else if (node.contains("action"))
        {
            CheckMembers(node, where, {"action", "params"});
            array = "actionNodes";
            r["action"] = LeafVariant(node, "action", where);
        }
        else if (node.contains("condition"))
        {
            CheckMembers(node, where, {"condition", "params", "monitoring", "negate"});
            array = "conditionNodes";
            r["conditionType"] = Flag(node, "monitoring", where) ? 1 : 0;
            r["condition"] = LeafVariant(node, "condition", where);
            r["Negate"] = Flag(node, "negate", where);
        }
        else if (node.contains("reference"))
        {
            CheckMembers(node, where, {"reference"});
            array = "referenceNodes";
            // A name is hashed the same way as a goal's name in BehaviorSetRecord, so the two ids
            // agree; a number is taken as the id itself.
            r["goalID"] = NameOrId(node["reference"], where + ".reference");
        }
        else
        {
            Fail(where, "a node is a sequence, selector, parallel, decorator, action, condition or reference");
        }
        // Set before the loop, while the index and the local name are at hand; BehaviorTreeRecord
        // later uses it to pick the array that the record goes into.
        nodes[index].array = array;
        for (size_t i = 0; i < children.size(); ++i)
            Add(*children[i], id, static_cast<int>(i), where + "[" + std::to_string(i) + "]");
        return id;
    }

    Placed& First(const char* array, const std::string& where, const char* fault)
    {
        // Takes the first match in layout order, which is the one nearest the root along the
        // leftmost path walked.
        for (Placed& p : nodes)
        {
            if (p.array == array)
                return p;
        }
        Fail(where, std::string("the malformation \"") + fault + "\" needs a tree with a node of that kind");
    }
};

} // namespace

json BehaviorTreeRecord(const json& tree, uint64_t uid, const std::string& where)
{
    CheckMembers(tree, where, {"root", "edges", "malformation"});
    // A tree without a root is allowed and gives a record with empty arrays and no edges.
    Layout layout;
    if (tree.contains("root"))
        layout.Add(tree["root"], 0, 0, where + ".root");

    // Each node gives one edge from its parent, in layout order, so edges[0] is the entry edge {0,
    // 1}. A sequence of two actions gives {0, 1}, {1, 2}, {1, 3}. They are collected before any
    // malformation is applied, so changing a record's id or adding a node below does not alter
    // them.
    std::vector<std::pair<uint32_t, uint32_t>> edges; // {parent, child}
    for (const Layout::Placed& p : layout.nodes)
        edges.push_back({static_cast<uint32_t>(p.parent), static_cast<uint32_t>(p.id)});

    const std::string fault = tree.contains("malformation") ? Name(tree["malformation"], where + ".malformation") : "";
    const std::string at = where + ".malformation";
    // The faults below use edges[0], nodes[0] and nodes[1] unchecked, and this is what guarantees
    // that they exist.
    if (!fault.empty() && layout.nodes.size() < 2)
        Fail(at, "a malformation needs a tree of two nodes or more");
    // Each fault breaks one thing in an otherwise well-formed tree. In a tree of three nodes
    // nextId is 4, so entryToMissingNode points at 104, and cycle adds {3, 1}, from the last node
    // back to the root. The unconnected node has an id of its own but no edge, and its parent of
    // -1 is not read again.
    if (fault == "noEntryEdge")
        edges.erase(edges.begin());
    else if (fault == "entryToMissingNode")
        edges[0].second = static_cast<uint32_t>(layout.nextId + 100);
    else if (fault == "duplicateId")
        layout.nodes[1].record["id"] = layout.nodes[0].id;
    else if (fault == "zeroId")
        layout.nodes[1].record["id"] = 0;
    else if (fault == "unconnectedNode")
        layout.nodes.push_back({"actionNodes",
                                {{"id", layout.nextId}, {"order", 0}, {"action", {{"type", "Action_AlwaysComplete"}}}},
                                layout.nextId,
                                -1});
    else if (fault == "orderOutOfRange")
        layout.nodes.back().record["order"] = 1000;
    else if (fault == "cycle")
        edges.push_back({static_cast<uint32_t>(layout.nodes.back().id), static_cast<uint32_t>(layout.nodes[0].id)});
    else if (fault == "unknownSelectorType")
        layout.First("selectorNodes", at, "unknownSelectorType").record["selectorType"] = 9;
    else if (fault == "unknownConditionType")
        layout.First("conditionNodes", at, "unknownConditionType").record["conditionType"] = 5;
    else if (!fault.empty())
        Fail(at, "unknown malformation \"" + fault + "\"");

    // Reversal comes after the malformation, so an edge added for a cycle is reversed along with
    // the rest and ends up first.
    const int edgeForm = Choice(tree, "edges", {"parentFirst", "childFirst", "reversed"}, 0, where);
    if (edgeForm == 2)
        std::reverse(edges.begin(), edges.end());
    json record = {{"id", {{"Uid", uid}}}};
    // All seven arrays are written even when the tree has no node of that kind.
    for (const char* array : {"sequenceNodes", "selectorNodes", "parallelNodes", "decoratorNodes", "actionNodes",
                              "conditionNodes", "referenceNodes"})
        record[array] = json::array();
    for (const Layout::Placed& p : layout.nodes)
        record[p.array].push_back(p.record);
    record["edges"] = json::array();
    for (const auto& [parent, child] : edges)
    {
        const bool childFirst = edgeForm == 1;
        // With childFirst the ends swap but the order of the edges stays: the entry edge {0, 1} is
        // written with start 1 and end 0.
        record["edges"].push_back({{"start", childFirst ? child : parent}, {"end", childFirst ? parent : child}});
    }
    return record;
}

json BehaviorSetRecord(const json& set, const std::string& where)
{
    CheckMembers(set, where, {"root", "goals", "variables"});
    json record = {{"VariableDefinitions", json::array()}, {"Goals", json::array()}};
    // Without a root the member is left out altogether. Tree names here and in the goals are only
    // checked to be non-empty strings, not to name a known tree.
    if (set.contains("root"))
        record["RootBehavior"] = Name(set["root"], where + ".root");
    if (set.contains("goals"))
    {
        if (!set["goals"].is_array())
            Fail(where + ".goals", "expected a list of goals");
        int i = 0;
        for (const json& goal : set["goals"])
        {
            const std::string at = where + ".goals[" + std::to_string(i++) + "]";
            CheckMembers(goal, at, {"goal", "trees"});
            if (!goal.contains("goal"))
                Fail(at, "a goal needs its \"goal\" name");
            // A goal without "trees" is kept with an empty list, and the names keep their given
            // order.
            json trees = json::array();
            if (goal.contains("trees"))
            {
                if (!goal["trees"].is_array())
                    Fail(at + ".trees", "expected a list of tree names");
                for (const json& t : goal["trees"])
                    trees.push_back(Name(t, at + ".trees"));
            }
            record["Goals"].push_back({{"goalID", NameOrId(goal["goal"], at + ".goal")}, {"trees", trees}});
        }
    }
    if (set.contains("variables"))
    {
        if (!set["variables"].is_array())
            Fail(where + ".variables", "expected a list of variables");
        int i = 0;
        for (const json& var : set["variables"])
        {
            const std::string at = where + ".variables[" + std::to_string(i++) + "]";
            CheckMembers(var, at, {"name", "type", "value"});
            // The type must be tested here, since Choice would quietly take a missing one as
            // Integer.
            if (!var.contains("name") || !var.contains("type"))
                Fail(at, "a variable needs its \"name\" and \"type\"");
            const int type = Choice(var, "type", {"Integer", "Float", "Boolean", "Player", "Vector3", "UID", "EventData"},
                                    0, at);
            // Must keep the same order as the words given to Choice above and the case numbers
            // below, as one index serves all three: "Player" is 3 in each.
            static const char* const kTypeNames[] = {"Integer", "Float", "Boolean", "Player",
                                                     "Vector3", "UID",   "EventData"};
            // The key is the same hash that VariableKeys puts in place of {"variable": name},
            // which is how a tree's parameters and this definition come to agree.
            json def = {{"type", std::string("eBlackboardVariableType_") + kTypeNames[type]},
                        {"key", xStrHash(Name(var["name"], at + ".name").c_str())}};
            // A missing value reads as null. The number, boolean, player and vector cases refuse
            // it, while EventData accepts nothing else.
            const json value = var.contains("value") ? var["value"] : json();
            const std::string vat = at + ".value";
            switch (type)
            {
            case 0:
            case 1:
                if (!value.is_number())
                    Fail(vat, "expected a number");
                def[kTypeNames[type]] = {{"Value", value}};
                break;
            case 2:
                if (!value.is_boolean())
                    Fail(vat, "expected true or false");
                def["Boolean"] = {{"Value", value}};
                break;
            case 3:
            {
                static const std::map<std::string, int> players = {{"P1", 0}, {"P2", 1}, {"P3", 2}, {"P4", 3},
                                                                   {"None", 4}};
                // Stays -1 unless the value is a known name or a number from 0 to 4. "P3" gives 2
                // and "None" gives 4, while "P5" or 5 fails.
                int index = -1;
                if (value.is_string() && players.count(value.get<std::string>()))
                    index = players.at(value.get<std::string>());
                else if (value.is_number_unsigned() && value.get<uint64_t>() <= 4)
                    index = value.get<int>();
                if (index < 0)
                    Fail(vat, "expected \"P1\" to \"P4\", \"None\" or 0 to 4");
                def["Player"] = {{"Value", index}};
                break;
            }
            case 4:
                if (!value.is_array() || value.size() != 3)
                    Fail(vat, "expected [x, y, z]");
                def["Vector3"] = {{"x", value[0]}, {"y", value[1]}, {"z", value[2]}};
                break;
            case 5: def["UID"] = value; break;
            // Only EventData, index 6, gets here, as Choice returns 0 to 6 and the others have
            // their cases. It is written as an empty object so that the definition still has the
            // member named by its type.
            default:
                if (!value.is_null())
                    Fail(vat, "an EventData variable takes no value");
                def["EventData"] = json::object();
                break;
            }
            record["VariableDefinitions"].push_back(def);
        }
    }
    return record;
}

} // namespace Tools
