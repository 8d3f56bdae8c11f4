// Template instances: one placed copy of a group of objects authored once. The
// instance collects its members (the assets with consecutive member uids) at
// scene set-up, encloses each of them (templateParent), fans the events sent to
// it out to them, and lets its own links answer events that reach any member.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/World/TemplateAsset.h"
#include "Shared/Container/EmbeddedTreeAVL.h"

#include <cstddef>
#include <cstdint>

namespace World {

// One id of the events that members send to their instance.
struct TemplateEventSent
{
    int32_t eventType;
    EmbeddedTreeNode tnode;
};

// Orders by event id as signed numbers.
struct lt_TemplateEventSent
{
    int operator()(const TemplateEventSent& a, const TemplateEventSent& b) const { return (*this)(a.eventType, b); }
    int operator()(int32_t eventType, const TemplateEventSent& b) const
    {
        return eventType < b.eventType ? -1 : eventType > b.eventType ? 1 : 0;
    }
};

using TemplateEventTree = EmbeddedTreeAVL<TemplateEventSent, lt_TemplateEventSent, offsetof(TemplateEventSent, tnode)>;

class TemplateEntity : public xOGEntity
{
public:
    static constexpr uint32_t kType = 196;

    TemplateEntity(EntityHandleBase* handle, TemplateAsset* templateAsset);

    // Collects the members in member-uid order, encloses them and builds the
    // event set; an instance placed disabled disables its members and stays
    // disabled. Members that would enclose the instance itself (a template nested
    // in itself) are left out, reported.
    void Setup();
    // The record again through the entity manager, its flags and links, and Setup.
    void DebugReset();
    static int EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

    // Member 0, or null without members.
    xOGEntity* GetPrimaryMember() const { return memberCount ? memberList[0] : nullptr; }
    void GetTemplateMembers(xOGEntity**& list, uint32_t& count) const;

    // A uid in the member range: its low 44 bits are those of the first member's,
    // and its member number (the high 20 bits, counted from the first member's,
    // modulo 2^20) is below widgetCount.
    bool IsMember(uint64_t uid) const;
    // `event` is one that members send to the instance itself.
    bool SendsToItself(uint32_t event) const;

    void DumpState(System::JsonWriter& json) const override;

    TemplateAsset* asset;
    uint32_t memberCount = 0;
    xOGEntity** memberList = nullptr;
    TemplateEventSent* eventBuf = nullptr;
    uint32_t eventBufSize = 0;
    TemplateEventTree eventTree;

private:
    // The live older-engine object of member k, or null.
    xOGEntity* FindMember(uint32_t k) const;
    // `member` is this instance or encloses it.
    bool Encloses(const xBase* member) const;
};

} // namespace World
