// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/hinthandler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStatusTipEvent>

namespace {

// One filter on the application sees every status tip event and forwards the changes to the
// handler installed last.
class HintFilter : public QObject
{
public:
    HintHandler handler;
    const void* owner = nullptr;
    QString lastHint;
    bool haveHint = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StatusTip && handler) {
            const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
            // The same event travels up the parent chain; report each change once.
            if (!haveHint || tip != lastHint) {
                lastHint = tip;
                haveHint = true;
                handler(tip);
            }
        }
        // The event is never consumed, so status bars and other widgets still receive it.
        return QObject::eventFilter(watched, event);
    }
};

QPointer<HintFilter>& filter()
{
    static QPointer<HintFilter> f;
    return f;
}

} // namespace

HintHandler SetApplicationHintHandler(HintHandler handler, const void* owner)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Created on the first call once the application exists and owned by it; the QPointer turns
    // null when the application deletes it.
    if (!filter() && app) {
        filter() = new HintFilter;
        filter()->setParent(app);
        app->installEventFilter(filter());
    }
    // Without an application the given handler is dropped and an empty one returned.
    if (!filter())
        return {};
    HintHandler previous = std::move(filter()->handler);
    filter()->handler = std::move(handler);
    filter()->owner = owner;
    // Cleared so that the new handler hears the next tip even when its text equals the last one.
    filter()->haveHint = false;
    return previous;
}

const void* ApplicationHintHandlerOwner()
{
    return filter() ? filter()->owner : nullptr;
}

QString CurrentApplicationHint()
{
    return filter() ? filter()->lastHint : QString();
}
