#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Object.h"

namespace platform {

// A target and the operation to call on it. The target is not owned: calling
// an Action whose target has gone does nothing, and an empty Action is "nil".
class Action {
public:
    Action() = default;

    template <class T>
    Action(const std::shared_ptr<T>& target, void (T::*op)())
        : target_(target), call_([op](Object& t, Object*) { (static_cast<T&>(t).*op)(); }) {}

    template <class T>
    Action(const std::shared_ptr<T>& target, void (T::*op)(Object* sender))
        : target_(target), call_([op](Object& t, Object* s) { (static_cast<T&>(t).*op)(s); }) {}

    // Calls the operation when the target is still alive; answers whether it ran.
    bool operator()(Object* sender = nullptr) const {
        if (!call_) return false;
        auto t = target_.lock();
        if (!t) return false;
        call_(*t, sender);
        return true;
    }

    bool empty() const { return !call_; }
    explicit operator bool() const { return call_ && !target_.expired(); }
    std::shared_ptr<Object> target() const { return target_.lock(); }

private:
    std::weak_ptr<Object> target_;
    std::function<void(Object&, Object*)> call_;
};

}  // namespace platform
