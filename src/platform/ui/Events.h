#pragma once
// Event plumbing shared by every control: the sender type, the handler type,
// binding a form's handler method, and the one place where a handler's
// exception is caught before it could reach Qt's event loop.
#include <functional>
#include <utility>

class QObject;

namespace granulon {

// The object that raised an event. Handlers receive it and, in this program,
// never look at it; callers that run a handler directly pass nullptr.
using TObject = QObject;

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Binds a handler method of a form to an event: OnClick = Bind(this, &TForm1::Open1Click).
template <class C>
TNotifyEvent Bind(C* object, void (C::*handler)(TObject*)) {
    return [object, handler](TObject* sender) { (object->*handler)(sender); };
}

// Hands the exception being handled to the application's default error
// display (which drops EAbort). Only called from inside a catch block.
void HandleCurrentException() noexcept;

// The dispatch point: every handler the layer runs goes through here, so an
// exception ends the failing command, is shown, and the message loop goes on.
template <class F>
void SafeCall(F&& action) noexcept {
    try {
        std::forward<F>(action)();
    } catch (...) {
        HandleCurrentException();
    }
}

// Runs an event handler, if one is assigned, through the dispatch point.
inline void FireEvent(const TNotifyEvent& event, TObject* sender) noexcept {
    if (event) SafeCall([&] { event(sender); });
}

}  // namespace granulon
