// The installed implementation of one service of a later subsystem: its
// stand-in (the service's base class, which does nothing) until the subsystem
// or a test installs its own.
#pragma once

template <class Service>
class zServiceSeam
{
public:
    Service* operator->() const { return current_; }
    Service& operator*() const { return *current_; }
    // Installs `service` (null: the stand-in).
    void Install(Service* service) { current_ = service ? service : &standIn_; }
    bool StandIn() const { return current_ == &standIn_; }

private:
    Service standIn_;
    Service* current_ = &standIn_;
};
