// SPDX-License-Identifier: GPL-3.0-or-later
#include "htmlview/reportviewer.h"

#include "util/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QUrl>

using reportview::Layout;

namespace {
// Below this width the page is laid out wider and scrolls sideways.
constexpr int kMinLayoutWidth = 480;
// The viewer's default font: Arial, 11 points.
constexpr qreal kDefaultFontPx = 11.0 * 96.0 / 72.0;
} // namespace

struct ReportViewer::PrintGeometry
{
    QSize paper;
    int dpiX = 96;
    int dpiY = 96;
    QPoint offset;
    QRectF content;       // printable-area coordinates (printer pixels)
    // The layout is built with scale dpiX / 96, so its vertical units are horizontal printer
    // pixels. With dpiX 600, dpiY 300 and a content height of 3000 printer pixels, this is 6000.
    qreal pageHeight = 0; // content height in layout units (horizontal printer pixels)
};

// Sets up the scroll area. Because the vertical bar is always shown, its appearing or disappearing
// never changes the viewport width that relayout() lays out for. Mouse tracking delivers move
// events with no button held, which mouseMoveEvent needs to switch to the hand cursor over
// anchors.
ReportViewer::ReportViewer(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("HTMLViewer1"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

ReportViewer::~ReportViewer() = default;

void ReportViewer::clear()
{
    // The Layout keeps a reference to doc_, so it is dropped before doc_ is replaced.
    layout_.reset();
    doc_ = reportview::Document();
    source_.clear();
    selFirst_ = selLast_ = selAnchor_ = -1;
    updateScrollBars();
    viewport()->update();
}

void ReportViewer::loadFromString(const QString& html)
{
    layout_.reset();
    source_ = html;
    // The default size converts 11 points to CSS pixels: 11 × 96 / 72 ≈ 14.67 px.
    doc_ = reportview::ParseHtml(html, kDefaultFontPx, {QStringLiteral("Arial")});
    // Screen layout uses scale 1, one device pixel per CSS pixel.
    layout_ = std::make_unique<Layout>(doc_, 1.0);
    selFirst_ = selLast_ = selAnchor_ = -1;
    pressedHref_.clear();
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

int ReportViewer::documentHeight() const
{
    return layout_ ? int(std::ceil(layout_->height())) : 0;
}

void ReportViewer::relayout()
{
    if (!layout_)
        return;
    // A viewport of 300 pixels is laid out at 480, and updateScrollBars then gives the horizontal
    // bar a range of 180. The layout is redone only when the width changed or nothing is laid out
    // yet, so an empty document is laid out on every call.
    const qreal width = qMax(kMinLayoutWidth, viewport()->width());
    if (layout_->items().isEmpty() || layout_->width() != width)
        layout_->layout(width);
    updateScrollBars();
}

void ReportViewer::updateScrollBars()
{
    const int docH = documentHeight();
    const int docW = layout_ ? int(std::ceil(layout_->width())) : 0;
    QScrollBar* v = verticalScrollBar();
    // Ranges are the document size minus the viewport, floored at 0. The page step is at least 1,
    // so an empty viewport still gives a valid step.
    v->setRange(0, qMax(0, docH - viewport()->height()));
    v->setPageStep(qMax(1, viewport()->height()));
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, qMax(0, docW - viewport()->width()));
    h->setPageStep(qMax(1, viewport()->width()));
}

int ReportViewer::verticalScrollPosition() const
{
    return verticalScrollBar()->value();
}

void ReportViewer::setVerticalScrollPosition(int position)
{
    verticalScrollBar()->setValue(position);
}

// Maps a viewport point to the table and row under it. The out-parameters are written only when
// the function returns true, which happens only for a table row item.
bool ReportViewer::tableRowAt(const QPoint& viewportPos, int* table, int* row) const
{
    if (!layout_)
        return false;
    const int item = layout_->itemAt(toDocument(viewportPos).y());
    if (item < 0)
        return false;
    const reportview::Layout::Item& it = layout_->items()[item];
    if (it.row < 0)
        return false;
    *table = doc_.blocks[it.block].table;
    *row = it.row;
    return true;
}

void ReportViewer::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuAt(event->pos(), event->globalPos());
    event->accept();
}

QPointF ReportViewer::toDocument(const QPointF& p) const
{
    // Document coordinates are viewport coordinates shifted by both scroll offsets.
    return p + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ReportViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Instead of scrolling pixels, the whole viewport is repainted, because paintEvent reads the
// scroll offsets itself.
void ReportViewer::scrollContentsBy(int, int)
{
    viewport()->update();
}

void ReportViewer::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QColor bg = doc_.background.isValid() ? doc_.background : palette().color(QPalette::Window);
    p.fillRect(event->rect(), bg);
    if (!layout_)
        return;
    const int sx = horizontalScrollBar()->value();
    const int sy = verticalScrollBar()->value();
    const QRect r = event->rect();
    const auto& items = layout_->items();
    const QColor highlight = [this] {
        QColor c = palette().color(QPalette::Highlight);
        c.setAlpha(90);
        return c;
    }();
    // Painting starts at the first item reaching below the dirty rectangle's top and stops at the
    // first item whose top lies below its bottom. Items are taken in y order.
    for (int i = layout_->firstItemBelow(r.top() + sy); i < items.size(); ++i) {
        const Layout::Item& it = items[i];
        if (it.y - sy > r.bottom())
            break;
        bool start = true;
        bool end = true;
        if (it.row >= 0) {
            const auto& block = doc_.blocks[it.block];
            // The table's outer border is drawn above only the first row and below only the last
            // row.
            start = it.row == 0;
            end = it.row == doc_.tables[block.table].rows.size() - 1;
        }
        layout_->paintItem(p, i, -sx, -sy, start, end);
        if (selFirst_ >= 0 && i >= selFirst_ && i <= selLast_)
            p.fillRect(QRectF(-sx, it.y - sy, layout_->width(), it.height), highlight);
    }
}

void ReportViewer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !layout_) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF pos = toDocument(event->position());
    // A press on an anchor only records its target, and the click is decided on release. When
    // itemAt returns -1 the selection stays empty, since painting and copying test selFirst_ >= 0.
    pressedHref_ = layout_->anchorAt(pos);
    if (!pressedHref_.isEmpty())
        return;
    const int item = layout_->itemAt(pos.y());
    selecting_ = true;
    selAnchor_ = item;
    selFirst_ = selLast_ = item;
    viewport()->update();
}

void ReportViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!layout_)
        return;
    const QPointF pos = toDocument(event->position());
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        int item = layout_->itemAt(pos.y());
        // Outside every item, the drag clamps to the first item above the document and to the last
        // item otherwise.
        if (item < 0)
            item = pos.y() < 0 ? 0 : int(layout_->items().size()) - 1;
        if (selAnchor_ < 0)
            selAnchor_ = item;
        selFirst_ = qMin(selAnchor_, item);
        selLast_ = qMax(selAnchor_, item);
        // Scroll along while dragging beyond the edges.
        if (event->position().y() < 0)
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (event->position().y() > viewport()->height())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        viewport()->update();
        return;
    }
    // Without a drag, the move only updates the cursor to show whether an anchor is under the
    // pointer.
    viewport()->setCursor(layout_->anchorAt(pos).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ReportViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !layout_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    selecting_ = false;
    const QString pressed = pressedHref_;
    pressedHref_.clear();
    if (pressed.isEmpty())
        return;
    // An anchor counts as clicked only if the release lands on the same target that was pressed.
    // Pressing one link and releasing on another does nothing.
    if (layout_->anchorAt(toDocument(event->position())) != pressed)
        return;
    // A click on an anchor clears the selection.
    selFirst_ = selLast_ = selAnchor_ = -1;
    viewport()->update();
    bool handled = false;
    // Receivers may set handled to take over the click. Otherwise only targets with a scheme are
    // opened, so a bare fragment or a relative target is ignored.
    emit hotSpotClick(pressed, &handled);
    if (handled)
        return;
    const QUrl url(pressed);
    if (!url.scheme().isEmpty())
        msg().openUrl(url);
}

void ReportViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    // Home and End jump only without modifiers. Everything else falls through to the scroll area's
    // default keys.
    if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        verticalScrollBar()->setValue(0);
        return;
    }
    if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ReportViewer::selectAll()
{
    if (!layout_ || layout_->items().isEmpty())
        return;
    // Selects every item. selAnchor_ stays as it is, so a later drag extends from the last pressed
    // item.
    selFirst_ = 0;
    selLast_ = int(layout_->items().size()) - 1;
    viewport()->update();
}

QString ReportViewer::selectedText() const
{
    if (!layout_ || selFirst_ < 0)
        return {};
    return layout_->itemsText(selFirst_, selLast_);
}

void ReportViewer::copySelection()
{
    if (!hasSelection())
        return;
    QGuiApplication::clipboard()->setText(selectedText());
}

QRect ReportViewer::anchorViewportRect(const QString& href) const
{
    if (!layout_)
        return {};
    const QRectF r = layout_->anchorRect(href);
    if (r.isNull())
        return {};
    // The document rectangle is shifted by the scroll offsets and rounded outward to whole pixels.
    return r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()).toAlignedRect();
}

// Margins are in centimetres: /2.54 gives inches, times dpi gives printer pixels. A 2 cm left
// margin at 600 dpi with a 50-pixel printable offset starts content at 2 / 2.54 × 600 − 50 ≈
// 422.4. The result is clamped to the printable page. If less than half an inch remains either
// way, the whole page is used.
ReportViewer::PrintGeometry ReportViewer::printGeometry(QPrinter& printer) const
{
    PrintGeometry g;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    g.paper = paper.size().toSize();
    g.dpiX = qMax(1, printer.logicalDpiX());
    g.dpiY = qMax(1, printer.logicalDpiY());
    g.offset = page.topLeft().toPoint() - paper.topLeft().toPoint();
    // Margins count from the paper edge; the printable area starts at the offset.
    const qreal left = margins_.left / 2.54 * g.dpiX - g.offset.x();
    const qreal top = margins_.top / 2.54 * g.dpiY - g.offset.y();
    const qreal right = paper.width() - margins_.right / 2.54 * g.dpiX - g.offset.x();
    const qreal bottom = paper.height() - margins_.bottom / 2.54 * g.dpiY - g.offset.y();
    QRectF content(QPointF(qMax<qreal>(0, left), qMax<qreal>(0, top)),
                   QPointF(qMin(right, page.width()), qMin(bottom, page.height())));
    if (content.width() < g.dpiX / 2.0 || content.height() < g.dpiY / 2.0)
        content = QRectF(0, 0, page.width(), page.height()); // margins leave no room: use the page
    g.content = content;
    g.pageHeight = content.height() * g.dpiX / g.dpiY;
    return g;
}

namespace {
// The layout is painted in horizontal-pixel units on both axes and squeezed vertically by dpiY /
// dpiX. The clip height is therefore given in layout units, matching pageHeight.
void paintPrintPage(QPainter& p, const Layout& layout, const Layout::Page& page, const QRectF& content,
                    int dpiX, int dpiY)
{
    p.save();
    p.translate(content.topLeft());
    if (dpiX != dpiY)
        p.scale(1.0, qreal(dpiY) / dpiX);
    p.setClipRect(QRectF(0, 0, content.width(), content.height() * dpiX / dpiY));
    layout.paintPage(p, page);
    p.restore();
}
} // namespace

// Lays out and paginates a separate Layout at printer scale, leaving the screen layout untouched.
// Each page is recorded into a QPicture. progress is called with 0, then with each page number
// from 1; setting stop aborts with false and keeps the pages recorded so far.
bool ReportViewer::layoutPages(QPrinter& printer, PageRecorder& recorder, const PrintProgress& progress)
{
    recorder.clear();
    const PrintGeometry g = printGeometry(printer);
    recorder.paperSize = g.paper;
    recorder.dpiX = g.dpiX;
    recorder.dpiY = g.dpiY;
    recorder.printableOffset = g.offset;
    bool stop = false;
    if (progress)
        progress(0, stop);
    if (stop)
        return false;
    Layout layout(doc_, g.dpiX / 96.0);
    layout.layout(g.content.width());
    const QVector<Layout::Page> pages = layout.paginate(g.pageHeight);
    recorder.pages.reserve(pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        if (progress)
            progress(i + 1, stop);
        if (stop)
            return false;
        QPicture picture;
        QPainter p(&picture);
        paintPrintPage(p, layout, pages[i], g.content, g.dpiX, g.dpiY);
        p.end();
        recorder.pages.append(picture);
    }
    return true;
}

bool ReportViewer::printPages(QPrinter& printer, int from, int to, const PrintProgress& progress)
{
    const PrintGeometry g = printGeometry(printer);
    bool stop = false;
    if (progress)
        progress(0, stop);
    if (stop)
        return false;
    Layout layout(doc_, g.dpiX / 96.0);
    layout.layout(g.content.width());
    const QVector<Layout::Page> pages = layout.paginate(g.pageHeight);
    // from and to are 1-based and clamped to the pages that exist. An empty range returns true
    // without starting the printer.
    const int first = qMax(1, from);
    const int last = qMin(to, int(pages.size()));
    if (first > last)
        return true;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    for (int n = first; n <= last; ++n) {
        if (progress)
            progress(n, stop);
        if (stop)
            break;
        // newPage comes between pages only, so no blank page precedes the first one.
        if (n != first)
            printer.newPage();
        paintPrintPage(p, layout, pages[n - 1], g.content, g.dpiX, g.dpiY);
    }
    p.end();
    // A cancelled job still ends the painter and reports false.
    return !stop;
}

#include "moc_reportviewer.cpp"
