#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// The subscribers of the printer scanner and of the wireless-network watcher:
// an ordered list that does not keep its subscribers alive. Entries are told
// apart by the object that owns them, not by address, so a subscriber that
// went without leaving and a new one made at its address are two entries;
// entries whose subscriber is gone are dropped as the list is used. A
// notification goes over a copy, so a subscriber may leave (or add another)
// while it is told. Main thread only.
template <class T>
class ObserverList {
public:
    // Appends the subscriber unless it is already in the list.
    void add(const std::shared_ptr<T>& observer) {
        if (!observer) return;
        prune();
        for (auto& e : entries_)
            if (!e.second.owner_before(observer) && !observer.owner_before(e.second)) return;
        entries_.emplace_back(observer.get(), observer);
    }

    // Removes the subscriber; may be called from its destructor, when the
    // list can no longer reach it.
    void remove(const T* observer) {
        std::erase_if(entries_, [&](const Entry& e) { return e.first == observer || e.second.expired(); });
    }

    // Calls f(subscriber) for every live subscriber, in list order.
    template <class F>
    void notify(F&& f) {
        prune();
        auto copy = entries_;
        for (auto& e : copy)
            if (auto o = e.second.lock()) f(*o);
    }

    // Subscribers still alive.
    std::size_t size() const {
        return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                      [](const Entry& e) { return !e.second.expired(); }));
    }
    // Entries kept, dead ones included (they go at the next use).
    std::size_t entries() const { return entries_.size(); }

private:
    using Entry = std::pair<const T*, std::weak_ptr<T>>;
    void prune() {
        std::erase_if(entries_, [](const Entry& e) { return e.second.expired(); });
    }
    std::vector<Entry> entries_;
};
