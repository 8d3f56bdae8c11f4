// Delegates: an object and an invoker that calls a chosen member function on it
// (or a free function, ignoring the object). Two words, copyable, no allocation;
// the invoker is generated per target at compile time.
#pragma once

#include <utility>

namespace Util {

template <class R, class... A>
class Delegate
{
public:
    using Invoker = R (*)(void* obj, A... args);

    template <class C, R (C::*M)(A...)>
    static R InvokeMember(void* obj, A... args)
    {
        return (static_cast<C*>(obj)->*M)(std::forward<A>(args)...);
    }

    template <R (*F)(A...)>
    static R InvokeStatic(void*, A... args)
    {
        return F(std::forward<A>(args)...);
    }

    // Delegate<R, A...>::Member<C, &C::m>(object)
    template <class C, R (C::*M)(A...)>
    static Delegate Member(C* obj)
    {
        return Delegate(obj, &InvokeMember<C, M>);
    }

    // Delegate<R, A...>::Static<&f>()
    template <R (*F)(A...)>
    static constexpr Delegate Static()
    {
        return Delegate(nullptr, &InvokeStatic<F>);
    }

    Delegate() = default;
    constexpr Delegate(void* object, Invoker inv) : obj(object), invoker(inv) {}

    bool IsBound() const { return invoker != nullptr; }

    // Calls the target; the delegate must be bound.
    R operator()(A... args) const { return invoker(obj, std::forward<A>(args)...); }

    bool operator==(const Delegate&) const = default;

    void* obj = nullptr;
    Invoker invoker = nullptr;
};

template <class R>
using DelegateP0 = Delegate<R>;
template <class R, class A1, class A2>
using DelegateP2 = Delegate<R, A1, A2>;
template <class R, class A1, class A2, class A3>
using DelegateP3 = Delegate<R, A1, A2, A3>;

} // namespace Util
