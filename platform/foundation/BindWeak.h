#pragma once

// fnd::bindWeak: a callback bound to an object that may be gone by the time it runs (work posted to a run
// loop, a delayed perform, a connection's callback). The callback holds the object weakly; each call first
// takes a strong reference, so the object stays alive until the call returns, also when the call lets go of
// the object's last other owner, and a call that finds the object gone does nothing (a value-returning
// callback then returns a value-initialised result).
//
//     loop.post(fnd::bindWeak(weak_from_this(), &Fetch::tearDown));
//     conn.onData = fnd::bindWeak(weak_from_this(), [](Request& self, const Data& chunk) { ... });
//
// weakAs<T> gives the weak reference as the derived class T when enable_shared_from_this sits in a base.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace fnd {

template<typename T, typename Fn> auto bindWeak(std::weak_ptr<T> object, Fn fn)
{
    return [object = std::move(object), fn = std::move(fn)](auto&&... args) {
        using Result = std::invoke_result_t<const Fn&, T&, decltype(args)...>;
        if (auto self = object.lock())
            return std::invoke(fn, *self, std::forward<decltype(args)>(args)...);
        if constexpr (!std::is_void_v<Result>)
            return Result {};
    };
}

template<typename T, typename Fn> auto bindWeak(const std::shared_ptr<T>& object, Fn fn)
{
    return bindWeak(std::weak_ptr<T>(object), std::move(fn));
}

template<typename T, typename Base> std::weak_ptr<T> weakAs(const std::weak_ptr<Base>& object)
{
    static_assert(std::is_base_of_v<Base, T>);
    return std::static_pointer_cast<T>(object.lock());
}

} // namespace fnd
