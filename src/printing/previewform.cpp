// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/previewform.h"

#include "printing/previewlayout.h"
#include "printing/printdialogs.h"
#include "session/config.h"
#include "util/messages.h"
#include "widgets/hinthandler.h"

#include <QApplication>
#include <QBitmap>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// From-page of the last print run, offered again by the next print dialog.
int lastFromPage = 1;

// Draws a 32×32 magnifier with a plus sign. Each shape is stroked twice: first a wide white pen,
// then a narrower black pen over it. The white rim left around the black keeps the cursor visible
// on the white page and on the dark area around it.
QCursor makeZoomCursor()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(QRectF(3, 3, 16, 16));
    p.drawLine(QPointF(17, 17), QPointF(28, 28));
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QRectF(3, 3, 16, 16));
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(17, 17), QPointF(28, 28));
    p.setPen(QPen(Qt::black, 1.5));
    // The plus sign crosses at 11,11, the middle of the lens: the ellipse spans 3 to 19 on both
    // axes.
    p.drawLine(QPointF(7, 11), QPointF(15, 11));
    p.drawLine(QPointF(11, 7), QPointF(11, 15));
    p.end();
    // The hotspot sits at the lens centre, so the click point is where the plus sign is drawn.
    return QCursor(pm, 11, 11);
}

// Builds a flat, auto-raised tool button with an object name. Checkable buttons keep their pressed
// state, and the form reads that state through isChecked rather than tracking it itself.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& hint,
                        bool checkable = false)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------

PreviewPageArea::PreviewPageArea(TPreviewForm* form, int slot, QWidget* parent)
    : QWidget(parent), form_(form), slot_(slot)
{
    // Slot 0 becomes PB1 (the left or only page); any other slot becomes PB2.
    setObjectName(slot == 0 ? QStringLiteral("PB1") : QStringLiteral("PB2"));
}

// Painting goes back to the form. The form picks the page for this slot through pageInSlot and
// maps paper coordinates onto this widget's size.
void PreviewPageArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    form_->PBPaint(slot_, p, size());
}

void PreviewPageArea::mousePressEvent(QMouseEvent* event)
{
    // Only the first page area reacts to the mouse. Clicks and drags on the second page of the
    // two-page view do nothing.
    if (slot_ == 0)
        form_->PB1MouseDown(event->button(), event->position().toPoint());
}

void PreviewPageArea::mouseMoveEvent(QMouseEvent* event)
{
    if (slot_ == 0)
        form_->PB1MouseMove(event->position().toPoint());
}

void PreviewPageArea::mouseReleaseEvent(QMouseEvent*)
{
    // Ending the press always ends a hand drag, whichever tool is chosen.
    if (slot_ == 0)
        form_->PB1MouseUp();
}

// ---------------------------------------------------------------------------------------------

TPreviewForm::TPreviewForm(QWidget* owner, PrintSource& viewer, QPrinter& printer,
                           const QString& settingsFile, bool* cancelled)
    : QDialog(owner), viewer_(viewer), printer_(printer), settingsFile_(settingsFile)
{
    // buildWindow must run first: every following step uses the widgets it creates.
    buildWindow();
    // Creation: fit the page, inches; the zoom cursor on both pages, neither tool chosen yet.
    {
        // The blockers keep these index changes from reaching UnitsBoxChange while nothing is laid
        // out yet.
        const QSignalBlocker b1(ZoomBox);
        const QSignalBlocker b2(UnitsBox);
        ZoomBox->setCurrentIndex(ZoomFitPage);
        UnitsBox->setCurrentIndex(0);
    }
    zoomCursor_ = makeZoomCursor();
    handCursor_ = QCursor(Qt::OpenHandCursor);
    PB1->setCursor(zoomCursor_);
    PB2->setCursor(zoomCursor_);

    // Without a settings file, the PreviewSettings defaults give the margins and orientation.
    PreviewSettings settings;
    if (!settingsFile_.isEmpty())
        settings.load(settingsFile_);
    viewer_.setPrintMargins(PrintMargins{settings.PrintMarginLeft, settings.PrintMarginRight,
                                         settings.PrintMarginTop, settings.PrintMarginBottom});
    // A stored orientation of 0 means portrait; any other value means landscape.
    printer_.setPageOrientation(settings.SeiteOrientation == 0 ? QPageLayout::Portrait
                                                               : QPageLayout::Landscape);

    // The pages are laid out into recorder_ here, before the dialog is shown, behind a modal
    // status window. stopped tells whether Abbruch was pressed, and it is passed on only when the
    // caller gave a pointer.
    bool stopped = false;
    TPrnStatusForm status(this);
    status.DoPreview(viewer_, printer_, recorder_, stopped);
    if (cancelled)
        *cancelled = stopped;
}

TPreviewForm::~TPreviewForm()
{
    // restoreApplicationHooks clears hintHandlerSet_. Running it both here and from FormClose
    // therefore hands the saved handler back only once.
    restoreApplicationHooks();
}

void TPreviewForm::restoreApplicationHooks()
{
    qApp->removeEventFilter(this);
    if (hintHandlerSet_) {
        // The handler saved in FormShow is moved back, and the flag stops a second hand-back.
        SetApplicationHintHandler(std::move(previousHintHandler_));
        hintHandlerSet_ = false;
    }
}

// Builds a toolbar row, a scroll area, and a status row. The scroll area holds a dark container
// with two white page panels. The popup menu's actions are also added to the dialog, so their
// shortcuts work without the menu.
void TPreviewForm::buildWindow()
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Vorschau"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setFont(QFont(QStringLiteral("Tahoma")));
    setWindowState(Qt::WindowMaximized);
    resize(900, 700);

    auto* top = new QHBoxLayout;
    GridBut = toolButton(this, "GridBut", QStringLiteral("Gitter"), QStringLiteral("Gitter ein/aus"), true);
    ZoomCursorBut =
        toolButton(this, "ZoomCursorBut", QStringLiteral("Zoom"), QStringLiteral("Zoom-Tool ein/aus"), true);
    HandCursorBut = toolButton(this, "HandCursorBut", QStringLiteral("Hand"),
                               QStringLiteral("Verschieben ein/aus"), true);
    // The group is exclusive, so only one of the zoom and hand tools can be checked at a time; at
    // start neither is.
    auto* tools = new QButtonGroup(this);
    tools->addButton(ZoomCursorBut);
    tools->addButton(HandCursorBut);
    OnePageBut =
        toolButton(this, "OnePageBut", QStringLiteral("&1"), QStringLiteral("Eine Seite anzeigen"), true);
    TwoPageBut = toolButton(this, "TwoPageBut", QStringLiteral("&2"),
                            QStringLiteral("Zwei Seiten nebeneinander anzeigen"), true);
    // Exclusive as well: one page or two pages, starting with one.
    auto* pages = new QButtonGroup(this);
    pages->addButton(OnePageBut);
    pages->addButton(TwoPageBut);
    OnePageBut->setChecked(true);
    FitPageBut =
        toolButton(this, "FitPageBut", QStringLiteral("Seite"), QStringLiteral("An Seite anpassen"), true);
    FitWidthBut =
        toolButton(this, "FitWidthBut", QStringLiteral("Breite"), QStringLiteral("An Breite anpassen"), true);
    ZoomBox = new QComboBox(this);
    ZoomBox->setObjectName(QStringLiteral("ZoomBox"));
    // ScrollBox1Resize compares the current index with ZoomFitPage, ZoomFitWidth and ZoomCustom
    // and hands any other index to ZoomOfEntry. The order of these entries must therefore match
    // those values.
    ZoomBox->addItems({QStringLiteral("An Seite anpassen"), QStringLiteral("An Breite anpassen"),
                       QStringLiteral("Individuell"), QStringLiteral("25%"), QStringLiteral("50%"),
                       QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("125%"),
                       QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("300%"),
                       QStringLiteral("400%")});
    ZoomBox->setToolTip(QStringLiteral("Zoom"));
    ZoomBox->setStatusTip(QStringLiteral("Zoom"));
    UnitsBox = new QComboBox(this);
    UnitsBox->setObjectName(QStringLiteral("UnitsBox"));
    // Index 1 (cm) makes PBPaint draw the grid with a factor of 2.54; index 0 uses 1.0.
    UnitsBox->addItems({QStringLiteral("Zoll"), QStringLiteral("cm")});
    UnitsBox->setToolTip(QStringLiteral("Einheit"));
    UnitsBox->setStatusTip(QStringLiteral("Einheit"));
    PrintBut = new QPushButton(QStringLiteral("&Drucken"), this);
    PrintBut->setObjectName(QStringLiteral("PrintBut"));
    btnSeiteEinrichten = new QPushButton(QStringLiteral("Seite einrichten"), this);
    btnSeiteEinrichten->setObjectName(QStringLiteral("btnSeiteEinrichten"));
    btnSeiteEinrichten->setToolTip(QStringLiteral("Seitenrändern, Seitenausrichtung usw. einstellen"));
    btnSeiteEinrichten->setStatusTip(btnSeiteEinrichten->toolTip());
    PrevPageBut = toolButton(this, "PrevPageBut", QString(), QStringLiteral("Vorherige Seite"));
    PrevPageBut->setArrowType(Qt::LeftArrow);
    NextPageBut = toolButton(this, "NextPageBut", QString(), QStringLiteral("Nächste Seite"));
    NextPageBut->setArrowType(Qt::RightArrow);
    CloseBut = new QPushButton(QStringLiteral("Schli&eßen"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    for (QWidget* w : std::initializer_list<QWidget*>{GridBut, ZoomCursorBut, HandCursorBut, OnePageBut,
                                                      TwoPageBut, FitPageBut, FitWidthBut, ZoomBox, UnitsBox,
                                                      PrintBut, btnSeiteEinrichten, PrevPageBut, NextPageBut})
        top->addWidget(w);
    top->addStretch(1);
    top->addWidget(CloseBut);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The container keeps the size ScrollBox1Resize gives it, so it can be larger than the
    // viewport and be scrolled.
    ScrollBox1->setWidgetResizable(false);
    // The menu is opened by the handler below, which can refuse it over the page while zooming.
    ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ContainPanel = new QWidget;
    ContainPanel->setObjectName(QStringLiteral("ContainPanel"));
    ContainPanel->setAutoFillBackground(true);
    // StrongFocus lets FormShow give the keyboard focus to the container.
    ContainPanel->setFocusPolicy(Qt::StrongFocus);
    // The container shows the palette's Dark colour around the white page panels.
    QPalette shadow = ContainPanel->palette();
    shadow.setColor(QPalette::Window, shadow.color(QPalette::Dark));
    ContainPanel->setPalette(shadow);
    // Each page is a white panel whose only child is a PreviewPageArea with no margins. The area
    // therefore covers the whole sheet that PBPaint scales onto.
    auto makePagePanel = [this](const char* name, int slot, PreviewPageArea** area) {
        auto* panel = new QWidget(ContainPanel);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setAutoFillBackground(true);
        QPalette white = panel->palette();
        white.setColor(QPalette::Window, Qt::white);
        panel->setPalette(white);
        auto* l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        *area = new PreviewPageArea(this, slot, panel);
        l->addWidget(*area);
        return panel;
    };
    PagePanel = makePagePanel("PagePanel", 0, &PB1);
    PagePanel2 = makePagePanel("PagePanel2", 1, &PB2);
    // The second page stays hidden until ScrollBox1Resize finds the two-page view on.
    PagePanel2->hide();
    ScrollBox1->setWidget(ContainPanel);
    // Viewport resizes come through eventFilter and lay the pages out again.
    ScrollBox1->viewport()->installEventFilter(this);

    auto* status = new QHBoxLayout;
    CurPageLabel = new QLabel(this);
    CurPageLabel->setObjectName(QStringLiteral("CurPageLabel"));
    CurPageLabel->setToolTip(QStringLiteral("Aktuelle Seitennummer"));
    CurPageLabel->setStatusTip(CurPageLabel->toolTip());
    CurPageLabel->setFrameShape(QFrame::Panel);
    CurPageLabel->setFrameShadow(QFrame::Sunken);
    CurPageLabel->setMinimumWidth(130);
    ZoomLabel = new QLabel(this);
    ZoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    ZoomLabel->setToolTip(QStringLiteral("Zoom Level (100% = normal)"));
    ZoomLabel->setStatusTip(ZoomLabel->toolTip());
    ZoomLabel->setFrameShape(QFrame::Panel);
    ZoomLabel->setFrameShadow(QFrame::Sunken);
    ZoomLabel->setMinimumWidth(60);
    FirstPageSpeed =
        toolButton(this, "FirstPageSpeed", QStringLiteral("|<"), QStringLiteral("Zur ersten Seite"));
    PrevPageSpeed =
        toolButton(this, "PrevPageSpeed", QStringLiteral("<"), QStringLiteral("Zur vorherigen Seite"));
    NextPageSpeed =
        toolButton(this, "NextPageSpeed", QStringLiteral(">"), QStringLiteral("Zur nächsten Seite"));
    LastPageSpeed =
        toolButton(this, "LastPageSpeed", QStringLiteral(">|"), QStringLiteral("Zur letzten Seite"));
    PageNumSpeed = toolButton(this, "PageNumSpeed", QStringLiteral("#"), QStringLiteral("Zu Seite N gehen"));
    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    for (QWidget* w : std::initializer_list<QWidget*>{CurPageLabel, ZoomLabel, FirstPageSpeed, PrevPageSpeed,
                                                      NextPageSpeed, LastPageSpeed, PageNumSpeed})
        status->addWidget(w);
    status->addWidget(HintLabel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(ScrollBox1, 1);
    layout->addLayout(status);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each action is also added to the dialog, so its Ctrl shortcut fires while the menu is
    // closed. WindowShortcut limits the shortcut to this window.
    auto addItem = [this](const QString& text, const QKeySequence& key, void (TPreviewForm::*slot)()) {
        QAction* a = PopupMenu1->addAction(text);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    addItem(QStringLiteral("Seite einrichten"), QKeySequence(Qt::CTRL | Qt::Key_R),
            &TPreviewForm::btnSeiteEinrichtenClick);
    addItem(QStringLiteral("Alles markieren"), QKeySequence(Qt::CTRL | Qt::Key_A),
            &TPreviewForm::popAllesMarkierenClick);
    addItem(QStringLiteral("Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C), &TPreviewForm::popKopierenClick);
    PopupMenu1->addSeparator();
    addItem(QStringLiteral("Erste Seite"), QKeySequence(Qt::CTRL | Qt::Key_E),
            &TPreviewForm::FirstPageSpeedClick);
    addItem(QStringLiteral("Vorherige Seite"), QKeySequence(Qt::CTRL | Qt::Key_V),
            &TPreviewForm::PrevPageButClick);
    addItem(QStringLiteral("Nächste Seite"), QKeySequence(Qt::CTRL | Qt::Key_N),
            &TPreviewForm::NextPageButClick);
    addItem(QStringLiteral("Letzte Seite"), QKeySequence(Qt::CTRL | Qt::Key_L),
            &TPreviewForm::LastPageSpeedClick);
    connect(ScrollBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // With the zoom tool, the right button on the page zooms out: no menu there.
        if (ZoomCursorBut->isChecked() && PB1->rect().contains(PB1->mapFrom(ScrollBox1, pos)))
            return;
        PopupMenu1->popup(ScrollBox1->mapToGlobal(pos));
    });

    // activated fires only on a choice made by the user. Code that sets the index itself, such as
    // FitPageButClick, must call the layout on its own.
    connect(ZoomBox, &QComboBox::activated, this, &TPreviewForm::ZoomBoxChange);
    // currentIndexChanged also fires for code changes, so the switch to cm in FormShow repaints
    // the grid when it is on.
    connect(UnitsBox, &QComboBox::currentIndexChanged, this, &TPreviewForm::UnitsBoxChange);
    connect(GridBut, &QToolButton::clicked, this, &TPreviewForm::GridButClick);
    connect(ZoomCursorBut, &QToolButton::clicked, this, &TPreviewForm::ZoomCursorButClick);
    connect(HandCursorBut, &QToolButton::clicked, this, &TPreviewForm::HandCursorButClick);
    // Both page-count buttons go back to "An Seite anpassen", the only zoom under which the
    // two-page view is kept.
    connect(OnePageBut, &QToolButton::clicked, this, &TPreviewForm::OnePageButMouseUp);
    connect(TwoPageBut, &QToolButton::clicked, this, &TPreviewForm::TwoPageButClick);
    connect(FitPageBut, &QToolButton::clicked, this, &TPreviewForm::FitPageButClick);
    connect(FitWidthBut, &QToolButton::clicked, this, &TPreviewForm::FitWidthButClick);
    connect(PrintBut, &QPushButton::clicked, this, &TPreviewForm::PrintButClick);
    connect(btnSeiteEinrichten, &QPushButton::clicked, this, &TPreviewForm::btnSeiteEinrichtenClick);
    connect(PrevPageBut, &QToolButton::clicked, this, &TPreviewForm::PrevPageButClick);
    connect(NextPageBut, &QToolButton::clicked, this, &TPreviewForm::NextPageButClick);
    connect(CloseBut, &QPushButton::clicked, this, &TPreviewForm::CloseButClick);
    connect(FirstPageSpeed, &QToolButton::clicked, this, &TPreviewForm::FirstPageSpeedClick);
    connect(PrevPageSpeed, &QToolButton::clicked, this, &TPreviewForm::PrevPageButClick);
    connect(NextPageSpeed, &QToolButton::clicked, this, &TPreviewForm::NextPageButClick);
    connect(LastPageSpeed, &QToolButton::clicked, this, &TPreviewForm::LastPageSpeedClick);
    connect(PageNumSpeed, &QToolButton::clicked, this, &TPreviewForm::PageNumSpeedClick);
}

bool TPreviewForm::twoPageView() const
{
    return TwoPageBut->isChecked();
}

// Slot 0 shows currentPage_, and slot 1 shows the next page, but only in the two-page view. For
// example, with 3 pages and currentPage_ 2, slot 1 gives 3, which is out of range, so it returns
// -1 and that panel stays blank.
int TPreviewForm::pageInSlot(int slot) const
{
    if (slot == 1 && !twoPageView())
        return -1;
    const int page = currentPage_ + slot;
    return page >= 0 && page < recorder_.pageCount() ? page : -1;
}

void TPreviewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs on the first show only; later shows, such as after a minimize, skip it.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TPreviewForm::FormShow()
{
    // Although the constructor sets inches, the shown preview starts in cm. Being unblocked, this
    // also calls UnitsBoxChange.
    UnitsBox->setCurrentIndex(1);
    GotoPage(0);
    // The hints of the controls go to the status line while the preview is open.
    previousHintHandler_ =
        SetApplicationHintHandler([this](const QString& hint) { HintLabel->setText(hint); });
    hintHandlerSet_ = true;
    // Keys reach the preview before its controls.
    qApp->installEventFilter(this);
    CheckEnableButtons();
    ScrollBox1Resize();
    ContainPanel->setFocus();
}

// Serves two filters: resizes of the scroll viewport, installed in buildWindow, and key presses
// application-wide, installed in FormShow.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == ScrollBox1->viewport()) {
        ScrollBox1Resize();
        // Returns false so the viewport still handles its own resize.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only keys meant for widgets of this window are taken, and not while the popup menu is
        // open. Keys with any modifier pass on, so the Ctrl shortcuts of the menu actions still
        // work.
        if (w && w->window() == this && !PopupMenu1->isVisible()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::NoModifier && FormKeyDown(key->key()))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true for the keys it handles, so eventFilter swallows them; any other key goes on to the
// focused control.
bool TPreviewForm::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        CloseButClick();
        return true;
    case Qt::Key_PageUp:
        PrevPageButClick();
        return true;
    case Qt::Key_PageDown:
        NextPageButClick();
        return true;
    case Qt::Key_End:
        LastPageSpeedClick();
        return true;
    case Qt::Key_Home:
        FirstPageSpeedClick();
        return true;
    case Qt::Key_F12:
        PrintButClick();
        return true;
    default:
        return false;
    }
}

// GotoPage neither clamps nor updates the buttons: callers pass a valid index and then call
// CheckEnableButtons. The label counts from 1, so page 0 of 5 reads "Seite 1 von 5".
void TPreviewForm::GotoPage(int page)
{
    currentPage_ = page;
    CurPageLabel->setText(QStringLiteral("Seite %1 von %2").arg(page + 1).arg(recorder_.pageCount()));
    PB1->update();
    PB2->update();
}

// For example, with 3 pages on index 2, forward is false (3 < 3) and back is true. "Zu Seite N
// gehen" needs at least two pages.
void TPreviewForm::CheckEnableButtons()
{
    const int count = recorder_.pageCount();
    const bool forward = currentPage_ + 1 < count;
    const bool back = currentPage_ > 0;
    NextPageBut->setEnabled(forward);
    NextPageSpeed->setEnabled(forward);
    LastPageSpeed->setEnabled(forward);
    PrevPageBut->setEnabled(back);
    PrevPageSpeed->setEnabled(back);
    FirstPageSpeed->setEnabled(back);
    PageNumSpeed->setEnabled(count > 1);
}

void TPreviewForm::NextPageButClick()
{
    // Stays on the last page, but still refreshes the buttons.
    if (currentPage_ < recorder_.pageCount() - 1)
        GotoPage(currentPage_ + 1);
    CheckEnableButtons();
}

void TPreviewForm::PrevPageButClick()
{
    if (currentPage_ > 0)
        GotoPage(currentPage_ - 1);
    CheckEnableButtons();
}

void TPreviewForm::FirstPageSpeedClick()
{
    GotoPage(0);
    CheckEnableButtons();
}

void TPreviewForm::LastPageSpeedClick()
{
    // qMax keeps index 0 when there are no pages.
    GotoPage(qMax(0, recorder_.pageCount() - 1));
    CheckEnableButtons();
}

void TPreviewForm::PageNumSpeedClick()
{
    TDlgGoPage dlg(this);
    // The dialog counts pages from 1. pageNumber keeps its result within 1 to pageCount, and the
    // minus one turns it back into an index.
    dlg.setPageRange(recorder_.pageCount(), currentPage_ + 1);
    if (msg().execDialog(dlg) == QDialog::Accepted) {
        GotoPage(dlg.pageNumber() - 1);
        CheckEnableButtons();
    }
}

// Lays out the preview. It takes the zoom from ZoomBox, sizes the container and the page panels,
// sets the scroll bars, and shows the zoom. layoutDepth_ lets the outer run (depth 0) and one
// nested run (depth 1) through; a third level returns at once.
void TPreviewForm::ScrollBox1Resize()
{
    // A change of the scroll bars resizes the area again; one nested run sees that, no more.
    if (layoutDepth_ > 1)
        return;
    ++layoutDepth_;
    // With no entry chosen (index -1), fit page is used, without signals.
    if (ZoomBox->currentIndex() < 0) {
        const QSignalBlocker block(ZoomBox);
        ZoomBox->setCurrentIndex(ZoomFitPage);
    }
    const int index = ZoomBox->currentIndex();
    FitPageBut->setChecked(index == ZoomFitPage);
    FitWidthBut->setChecked(index == ZoomFitWidth);
    const int clientW = ScrollBox1->viewport()->width();
    const int clientH = ScrollBox1->viewport()->height();
    const double screenDpi = logicalDpiY();
    const QSize paper = recorder_.paperSize;
    // For "Individuell" (ZoomCustom), zoom_ stays as the mouse zoom left it.
    double z = zoom_;
    // Fit page works from the viewport height and fit width from the viewport width. Both use the
    // screen DPI against the recorder's paper size and DPI.
    if (index == ZoomFitPage)
        z = FitPageZoom(clientH, screenDpi, paper.height(), recorder_.dpiY);
    else if (index == ZoomFitWidth)
        z = FitWidthZoom(clientW, screenDpi, paper.width(), recorder_.dpiX);
    else if (index != ZoomCustom)
        z = ZoomOfEntry(index);
    // Two pages side by side only with "An Seite anpassen".
    if (index != ZoomFitPage)
        OnePageBut->setChecked(true);
    // Read after the forced switch above, so the two-page view counts only under fit page.
    const bool two = twoPageView();
    const PreviewGeometry g =
        ComputePreviewGeometry(z, two, clientW, clientH, ScrollBox1->width(), ScrollBox1->height(), screenDpi,
                               paper.width(), paper.height(), recorder_.dpiX, recorder_.dpiY);
    ContainPanel->resize(g.containerWidth, g.containerHeight);
    PagePanel->setGeometry(g.pageLeft, g.pageTop, g.pageWidth, g.pageHeight);
    PagePanel2->setGeometry(g.page2Left, g.pageTop, g.pageWidth, g.pageHeight);
    PagePanel2->setVisible(two);
    // Both scroll bars are always shown or always hidden, as the geometry decides. Switching them
    // resizes the viewport, which brings in the nested run.
    const Qt::ScrollBarPolicy policy = g.scrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    ScrollBox1->setHorizontalScrollBarPolicy(policy);
    ScrollBox1->setVerticalScrollBarPolicy(policy);
    // Kept so that "Individuell" and ZoomIn/ZoomOut go on from the zoom now shown. A zoom of 0.756
    // shows as "76%".
    zoom_ = z;
    ZoomLabel->setText(QLocale().toString(z * 100, 'f', 0) + u'%');
    PB1->update();
    PB2->update();
    --layoutDepth_;
}

// Runs the layout twice, so the second run computes with the viewport size left by the first run's
// scroll bar change.
void TPreviewForm::ZoomBoxChange()
{
    ScrollBox1Resize();
    ScrollBox1Resize();
}

void TPreviewForm::FitPageButClick()
{
    ZoomBox->setCurrentIndex(ZoomFitPage);
    ZoomBoxChange();
}

void TPreviewForm::FitWidthButClick()
{
    ZoomBox->setCurrentIndex(ZoomFitWidth);
    ZoomBoxChange();
}

// Choosing the two-page view sets fit page, since ScrollBox1Resize would otherwise check
// OnePageBut again. Setting the index does not emit activated, so the layout is called directly.
void TPreviewForm::TwoPageButClick()
{
    ZoomBox->setCurrentIndex(ZoomFitPage);
    ScrollBox1Resize();
}

void TPreviewForm::OnePageButMouseUp()
{
    ZoomBox->setCurrentIndex(ZoomFitPage);
    ScrollBox1Resize();
}

// The grid spacing depends on the unit, so a repaint matters only while the grid is on.
void TPreviewForm::UnitsBoxChange()
{
    if (GridBut->isChecked()) {
        PB1->update();
        PB2->update();
    }
}

void TPreviewForm::GridButClick()
{
    PB1->update();
    PB2->update();
}

void TPreviewForm::ZoomCursorButClick()
{
    // Only the cursor changes. PB1MouseDown reads the chosen tool from the buttons' checked state.
    PB1->setCursor(zoomCursor_);
    PB2->setCursor(zoomCursor_);
}

void TPreviewForm::HandCursorButClick()
{
    PB1->setCursor(handCursor_);
    PB2->setCursor(handCursor_);
}

void TPreviewForm::PBPaint(int slot, QPainter& p, const QSize& size)
{
    const int page = pageInSlot(slot);
    // Draws nothing for an empty slot or before a paper size is known.
    if (page < 0 || recorder_.paperSize.isEmpty())
        return;
    const QSize paper = recorder_.paperSize;
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Paper coordinates onto the paint area; the picture lands at its printable offset.
    p.setWindow(0, 0, paper.width(), paper.height());
    p.setViewport(0, 0, size.width(), size.height());
    p.save();
    // The recorded picture starts at the printable offset, not at the paper corner.
    p.translate(recorder_.printableOffset);
    p.drawPicture(0, 0, recorder_.pages[page]);
    p.restore();
    if (!GridBut->isChecked())
        return;
    const double f = UnitsBox->currentIndex() == 1 ? 2.54 : 1.0;
    p.setRenderHint(QPainter::Antialiasing, false);
    // A pen width of 0 is cosmetic: lines stay one pixel wide whatever the window-to-viewport
    // scale.
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0));
    for (int x : GridLinePositions(paper.width(), recorder_.dpiX, f))
        p.drawLine(x, 0, x, paper.height());
    for (int y : GridLinePositions(paper.height(), recorder_.dpiY, f))
        p.drawLine(0, y, paper.width(), y);
}

// The click point is taken as a fraction of the page before the zoom changes, and it is scrolled
// back to the centre afterwards. For example, a click at x 300 on a 600-wide page gives fx 0.5; if
// the page then becomes 1200 wide, the scroll value becomes 600 minus half the scroll box width.
void TPreviewForm::PB1MouseDown(Qt::MouseButton button, const QPoint& pos)
{
    if (ZoomCursorBut->isChecked()) {
        // Guards against dividing by zero for a panel with no size.
        const double fx = PagePanel->width() > 0 ? double(pos.x()) / PagePanel->width() : 0;
        const double fy = PagePanel->height() > 0 ? double(pos.y()) / PagePanel->height() : 0;
        if (button == Qt::LeftButton)
            zoom_ = ZoomIn(zoom_);
        else if (button == Qt::RightButton)
            zoom_ = ZoomOut(zoom_);
        {
            // Switching to "Individuell" makes ScrollBox1Resize keep the new zoom_ instead of
            // computing a fitted one.
            const QSignalBlocker block(ZoomBox);
            ZoomBox->setCurrentIndex(ZoomCustom);
        }
        ScrollBox1Resize();
        ScrollBox1->horizontalScrollBar()->setValue(int(PagePanel->width() * fx) - ScrollBox1->width() / 2);
        ScrollBox1->verticalScrollBar()->setValue(int(PagePanel->height() * fy) - ScrollBox1->height() / 2);
        return;
    }
    // The hand drag starts only with the left button.
    if (HandCursorBut->isChecked() && button == Qt::LeftButton) {
        dragging_ = true;
        dragStart_ = pos;
    }
}

void TPreviewForm::PB1MouseMove(const QPoint& pos)
{
    if (!dragging_)
        return;
    // dragStart_ stays fixed. PB1 moves with the scrolled content, so scrolling by the difference
    // puts the grabbed point back under the mouse, and the next move measures from it again.
    QScrollBar* h = ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ScrollBox1->verticalScrollBar();
    h->setValue(h->value() + dragStart_.x() - pos.x());
    v->setValue(v->value() + dragStart_.y() - pos.y());
}

void TPreviewForm::PB1MouseUp()
{
    dragging_ = false;
}

void TPreviewForm::PrintButClick()
{
    QPrintDialog dialog(&printer_, this);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    // The upper bound is fixed at 9999, since the dialog is not told the page count. The suggested
    // range is just the last from-page.
    dialog.setMinMax(1, 9999);
    dialog.setFromTo(lastFromPage, qMax(1, lastFromPage));
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintPageRange;
#ifndef Q_OS_WIN
    // Without a printer queue the dialog's "Print to File (PDF)" is the way to paper.
    options |= QAbstractPrintDialog::PrintToFile;
#endif
    dialog.setOptions(options);
    if (msg().execDialog(dialog) != QDialog::Accepted)
        return;
    // A page range 3–5 gives from 3 and last 5. Printing everything gives 1 to 9999.
    const bool range = printer_.printRange() == QPrinter::PageRange;
    const int from = range ? qMax(1, printer_.fromPage()) : 1;
    const int last = range ? printer_.toPage() : 9999;
    // Remembered for the next dialog even when nothing gets printed.
    lastFromPage = from;
    // For example, with 2 pages and from 5, this warns that the document has only 2 pages.
    if (from > recorder_.pageCount()) {
        // A range behind the last page would print nothing without a word.
        msg().warning(QStringLiteral("Es wurde nichts gedruckt: Das Dokument hat nur ") +
                      QString::number(recorder_.pageCount()) +
                      (recorder_.pageCount() == 1 ? QStringLiteral(" Seite.") : QStringLiteral(" Seiten.")));
        return;
    }
    TPrnStatusForm status(this);
    bool cancelled = false;
    status.DoPrint(viewer_, printer_, from, last, cancelled);
}

// The margins are rounded to two decimals, as the fields show; 1.2345 becomes 1.23. On OK, the new
// values go to the viewer and the printer, and the preview ends with RetryResult: recorder_ was
// laid out in the constructor with the old margins and orientation.
void TPreviewForm::btnSeiteEinrichtenClick()
{
    TDlgSeiteEinrichten dlg(this);
    const PrintMargins m = viewer_.printMargins();
    auto twoDecimals = [](double v) { return std::round(v * 100) / 100; };
    dlg.setMargins(
        PrintMargins{twoDecimals(m.left), twoDecimals(m.right), twoDecimals(m.top), twoDecimals(m.bottom)});
    dlg.setOrientation(printer_.pageLayout().orientation() == QPageLayout::Portrait ? 0 : 1);
    if (msg().execDialog(dlg) != QDialog::Accepted)
        return;
    viewer_.setPrintMargins(dlg.margins());
    printer_.setPageOrientation(dlg.orientation() == 0 ? QPageLayout::Portrait : QPageLayout::Landscape);
    // The overridden done runs FormClose, which saves the new margins and orientation.
    done(RetryResult);
}

void TPreviewForm::popAllesMarkierenClick()
{
    viewer_.selectAll();
}

void TPreviewForm::popKopierenClick()
{
    viewer_.copySelection();
}

void TPreviewForm::CloseButClick()
{
    // Escape reaches this through FormKeyDown. QDialog::reject ends in the overridden done, so
    // closing also saves the settings.
    reject();
}

// Accepting, rejecting and btnSeiteEinrichtenClick all end here. The hooks are restored and the
// settings saved before the dialog closes.
void TPreviewForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TPreviewForm::FormClose()
{
    // closed_ lets the saving run once, even if done is called again.
    if (closed_)
        return;
    closed_ = true;
    restoreApplicationHooks();
    if (!settingsFile_.isEmpty()) {
        const PrintMargins m = viewer_.printMargins();
        PreviewSettings settings;
        settings.PrintMarginLeft = m.left;
        settings.PrintMarginRight = m.right;
        settings.PrintMarginTop = m.top;
        settings.PrintMarginBottom = m.bottom;
        // Stores 1 for landscape and 0 otherwise, the values the constructor reads back.
        settings.SeiteOrientation = printer_.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
        settings.save(settingsFile_);
    }
}

#include "moc_previewform.cpp"
