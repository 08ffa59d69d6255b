// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/placement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QWindow>
#include <algorithm>

bool RestoreWindowPlacement(QWidget* window, const QString& group)
{
    QSettings s(QStringLiteral("KvDokMan"), QStringLiteral("KvDokMan"));
    s.beginGroup(group);
    const QByteArray geometry = s.value(QStringLiteral("Geometry")).toByteArray();
    if (geometry.isEmpty())
        return false;
    const bool restored = window->restoreGeometry(geometry);
    FitWindowToScreen(window);
    return restored;
}

void SaveWindowPlacement(const QWidget* window, const QString& group)
{
    QSettings s(QStringLiteral("KvDokMan"), QStringLiteral("KvDokMan"));
    s.beginGroup(group);
    s.setValue(QStringLiteral("Geometry"), window->saveGeometry());
}

namespace {
// One axis: the extent shrinks to the area's but not below the minimum; the start moves so that
// the end lies in the area, then so that the start does (the start wins when both cannot).
void fitAxis(int& start, int& extent, int areaStart, int areaExtent, int minimum)
{
    extent = std::max(std::min(extent, areaExtent), minimum);
    start = std::min(start, areaStart + areaExtent - extent);
    start = std::max(start, areaStart);
}

bool fittedKind(const QWidget* w)
{
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

const char kWindowFittingName[] = "kvWindowFitting";

class WindowFitting : public QObject
{
public:
    explicit WindowFitting(QObject* parent) : QObject(parent)
    {
        setObjectName(QLatin1String(kWindowFittingName));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A show by the program; the window system's own (a window restored from the task bar)
        // shows the window where the user left it.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && fittedKind(w))
                FitWindowToScreen(w);
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

QRect FitFrameIntoArea(const QRect& frame, const QRect& area, const QSize& minimum)
{
    if (area.isEmpty())
        return frame;
    int x = frame.x();
    int y = frame.y();
    int width = frame.width();
    int height = frame.height();
    fitAxis(x, width, area.x(), area.width(), std::max(minimum.width(), 0));
    fitAxis(y, height, area.y(), area.height(), std::max(minimum.height(), 0));
    return QRect(x, y, width, height);
}

void FitWindowToScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect inner = window->geometry();
    const QScreen* screen = QGuiApplication::screenAt(inner.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame (title bar, borders) as far as the window system has told it; before the first
    // showing it is not known, and the window itself is fitted.
    const QMargins margins = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QRect frame = inner.marginsAdded(margins);
    // The window's own minimum, else its layout's (which the layout sets once it is shown).
    QSize minimum = window->minimumSize();
    if (minimum.isNull())
        minimum = window->minimumSizeHint().expandedTo(QSize(0, 0));
    minimum = minimum.grownBy(margins);
    const QRect fitted = FitFrameIntoArea(frame, screen->availableGeometry(), minimum);
    if (fitted != frame)
        window->setGeometry(fitted.marginsRemoved(margins));
}

void InstallWindowFitting()
{
    if (!qApp || qApp->findChild<QObject*>(QLatin1String(kWindowFittingName), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new WindowFitting(qApp));
}
