#pragma once

#include <memory>

namespace platform {

// Base of everything that others point to, delegate to or subscribe: made with
// std::make_shared, referred to weakly by whoever does not own it.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;
};

}  // namespace platform
