#pragma once
// A write runs on a thread of its own, so that the windows keep painting while it waits for
// another writer's lock (up to 20 s) or reads a large archive back. Until it ends, no window takes
// a click, a key or a close: a second click cannot start a second write, and no window that the
// write's caller still needs goes away under it. When the work takes longer than a moment, a
// small window says what it waits for.

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace tessilor {

// Runs `work`, which must touch no widget and no document, on a thread of its own and returns
// once it ended. The waiting window stands over `parent` (the active window when null).
// `waiting` is what the waiting window says ("Writing sample.iff...").
void RunInBackground(QWidget* parent, const QString& waiting, const std::function<void()>& work);

// The same for work that gives a value.
template <typename Value>
Value RunInBackground(QWidget* parent, const QString& waiting, const std::function<Value()>& work) {
    std::optional<Value> value;
    RunInBackground(parent, waiting, [&] { value.emplace(work()); });
    return std::move(*value);
}

// Whether a RunInBackground is under way: a second write started from a timer or a signal
// meanwhile is refused.
bool BackgroundWorkRunning();

} // namespace tessilor
