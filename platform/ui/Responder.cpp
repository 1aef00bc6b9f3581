/*
 * Holds the responder weakly, so a view that is destroyed drops out with no callback or observer
 * call.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/View.h"

namespace platform {

namespace {
std::weak_ptr<View> current;
std::function<void(View*)> observer;
}  // namespace

std::shared_ptr<View> Responder::firstResponder() {
    return current.lock();
}

void Responder::setFirstResponder(const std::shared_ptr<View>& view) {
    auto previous = current.lock();
    if (previous == view) return;
    // Stored before the callbacks run, so firstResponder() already answers the new view inside
    // didResignFirstResponder.
    current = view;
    if (previous) previous->didResignFirstResponder();
    if (view) view->didBecomeFirstResponder();
    if (observer) observer(view.get());
}

void Responder::setObserver(std::function<void(View*)> o) {
    observer = std::move(o);
}

}  // namespace platform
