// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/printdialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>

// ---------------------------------------------------------------------------------------------
// TPrnStatusForm

TPrnStatusForm::TPrnStatusForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrnStatusForm"));
    setWindowTitle(QStringLiteral("Druck-Status"));
    // Application-modal: while ViewerPrintProgress processes events, the other windows take no
    // input, so Abbruch is the one thing to press.
    setWindowModality(Qt::ApplicationModal);
    StatusLabel = new QLabel(QStringLiteral("Status"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setAlignment(Qt::AlignCenter);
    StatusLabel->setMinimumWidth(220);
    CancelButton = new QPushButton(QStringLiteral("Abbruch"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StatusLabel);
    layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
    setFixedSize(sizeHint());
    connect(CancelButton, &QPushButton::clicked, this, &TPrnStatusForm::CancelButtonClick);
}

// Only sets the flag. The work stops at its next progress call, when ViewerPrintProgress sets
// stop.
void TPrnStatusForm::CancelButtonClick()
{
    canceled_ = true;
}

void TPrnStatusForm::reject()
{
    // Escape or closing the window counts as Abbruch and does not hide the window; run hides it
    // when the work returns.
    CancelButtonClick();
}

// Called by the work for each step; page 0 stands for the formatting stage. Once cancelled, every
// later call sets stop again and leaves the label as it is.
void TPrnStatusForm::ViewerPrintProgress(int page, bool& stop)
{
    if (canceled_) {
        stop = true;
    } else {
        StatusLabel->setText(page != 0 ? QStringLiteral("Page Number ") + QString::number(page)
                                       : QStringLiteral("Formating"));
    }
    if (isVisible()) {
        StatusLabel->repaint();
        // Lets "Abbruch" be pressed while the work goes on; the window is modal meanwhile.
        QCoreApplication::processEvents();
    }
}

// Shows the window, runs the work with the progress callback, and hides the window again, both on
// return and on an exception. On an exception it also reports the cancel flag before passing the
// exception on.
template <typename Work> void TPrnStatusForm::run(Work&& work, bool& cancelled)
{
    show();
    try {
        work([this](int page, bool& stop) { ViewerPrintProgress(page, stop); });
    } catch (...) {
        hide();
        cancelled = canceled_;
        throw;
    }
    hide();
    cancelled = canceled_;
}

void TPrnStatusForm::DoPreview(PrintSource& viewer, QPrinter& printer, PageRecorder& recorder,
                               bool& cancelled)
{
    // The layout of the pages fills recorder_, which the preview then paints from.
    run([&](const PrintProgress& progress) { viewer.layoutPages(printer, recorder, progress); }, cancelled);
}

void TPrnStatusForm::DoPrint(PrintSource& viewer, QPrinter& printer, int from, int to, bool& cancelled)
{
    // from and to are passed on as given; PrintButClick gives 1-based pages.
    run([&](const PrintProgress& progress) { viewer.printPages(printer, from, to, progress); }, cancelled);
}

// ---------------------------------------------------------------------------------------------
// RadioGroup

RadioGroup::RadioGroup(const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(parent), group_(new QButtonGroup(this))
{
    // Buttons fill the grid row by row, and each button's id is its index. With columns 2, items
    // 0, 1 and 2 go to (0,0), (0,1) and (1,0). qMax keeps a columns value of 0 from dividing by
    // zero.
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
        layout->addWidget(b, i / qMax(1, columns), i % qMax(1, columns));
    }
    // idToggled fires for the button turned off as well as the one turned on. Only the one turned
    // on emits changed, so a switch emits once.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit changed(id);
    });
}

int RadioGroup::itemIndex() const
{
    // Gives -1 while no button is checked.
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // An index without a button is ignored.
    if (QAbstractButton* b = group_->button(index))
        b->setChecked(true);
}

QRadioButton* RadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton*>(group_->button(index));
}

// ---------------------------------------------------------------------------------------------
// TDlgSeiteEinrichten

namespace {
// A margin field runs from 0 to 5 in steps of 0.2 with two decimals, starting at 1.0; the dialog
// labels all values as cm.
QDoubleSpinBox* marginField(QWidget* parent, const char* name)
{
    auto* f = new QDoubleSpinBox(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setDecimals(2);
    f->setSingleStep(0.2);
    f->setMinimum(0.0);
    f->setMaximum(5.0);
    f->setValue(1.0);
    return f;
}

QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}
} // namespace

TDlgSeiteEinrichten::TDlgSeiteEinrichten(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgSeiteEinrichten"));
    setWindowTitle(QStringLiteral("Seite einrichten"));
    rgrpSeiteOrientation =
        new RadioGroup({QStringLiteral("&Hochformat"), QStringLiteral("&Querformat")}, 2, this);
    rgrpSeiteOrientation->setObjectName(QStringLiteral("rgrpSeiteOrientation"));
    // The dialog places its widgets by fixed geometry, with no layout, inside the fixed 456×336
    // size set below.
    rgrpSeiteOrientation->setGeometry(16, 8, 424, 52);
    rgrpSeiteOrientation->setItemIndex(0);

    seditSeiteRandOben = marginField(this, "seditSeiteRandOben");
    seditSeiteRandLinks = marginField(this, "seditSeiteRandLinks");
    seditSeiteRandRechts = marginField(this, "seditSeiteRandRechts");
    seditSeiteRandUnten = marginField(this, "seditSeiteRandUnten");
    // The labels stand around the sample sheet on the side of their margin.
    fieldLabel(QStringLiteral("Rand &oben:"), seditSeiteRandOben, this)->setGeometry(150, 70, 80, 22);
    seditSeiteRandOben->setGeometry(232, 70, 70, 24);
    fieldLabel(QStringLiteral("Rand &links:"), seditSeiteRandLinks, this)->setGeometry(16, 160, 120, 22);
    seditSeiteRandLinks->setGeometry(16, 184, 70, 24);
    fieldLabel(QStringLiteral("Rand &rechts:"), seditSeiteRandRechts, this)->setGeometry(310, 160, 120, 22);
    seditSeiteRandRechts->setGeometry(310, 184, 70, 24);
    fieldLabel(QStringLiteral("Rand &unten:"), seditSeiteRandUnten, this)->setGeometry(150, 258, 80, 22);
    seditSeiteRandUnten->setGeometry(232, 258, 70, 24);

    panSeitenFmtBsp = new QFrame(this);
    panSeitenFmtBsp->setObjectName(QStringLiteral("panSeitenFmtBsp"));
    panSeitenFmtBsp->setFrameShape(QFrame::Box);
    panSeitenFmtBsp->setAutoFillBackground(true);
    QPalette pal = panSeitenFmtBsp->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panSeitenFmtBsp->setPalette(pal);

    Label77 = new QLabel(QStringLiteral("Alle Angaben in cm"), this);
    Label77->setObjectName(QStringLiteral("Label77"));
    Label77->setGeometry(16, 300, 200, 22);

    btnSeitenFmtOK = new QPushButton(QStringLiteral("OK"), this);
    btnSeitenFmtOK->setObjectName(QStringLiteral("btnSeitenFmtOK"));
    btnSeitenFmtOK->setDefault(true);
    btnSeitenFmtOK->setGeometry(270, 296, 80, 28);
    btnSeitenFmtAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    btnSeitenFmtAbbruch->setObjectName(QStringLiteral("btnSeitenFmtAbbruch"));
    btnSeitenFmtAbbruch->setGeometry(360, 296, 80, 28);
    setFixedSize(456, 336);

    connect(btnSeitenFmtOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSeitenFmtAbbruch, &QPushButton::clicked, this, &QDialog::reject);
    connect(rgrpSeiteOrientation, &RadioGroup::changed, this,
            &TDlgSeiteEinrichten::rgrpSeiteOrientationChange);
    // Places the sample sheet for the starting orientation.
    rgrpSeiteOrientationChange();
}

void TDlgSeiteEinrichten::setMargins(const PrintMargins& m)
{
    seditSeiteRandLinks->setValue(m.left);
    seditSeiteRandRechts->setValue(m.right);
    seditSeiteRandOben->setValue(m.top);
    seditSeiteRandUnten->setValue(m.bottom);
}

PrintMargins TDlgSeiteEinrichten::margins() const
{
    PrintMargins m;
    m.left = seditSeiteRandLinks->value();
    m.right = seditSeiteRandRechts->value();
    m.top = seditSeiteRandOben->value();
    m.bottom = seditSeiteRandUnten->value();
    return m;
}

int TDlgSeiteEinrichten::orientation() const
{
    // With no button checked, the -1 becomes 0, which is portrait.
    return qMax(0, rgrpSeiteOrientation->itemIndex());
}

void TDlgSeiteEinrichten::setOrientation(int index)
{
    // Any value other than 0 selects landscape.
    rgrpSeiteOrientation->setItemIndex(index == 0 ? 0 : 1);
    rgrpSeiteOrientationChange();
}

void TDlgSeiteEinrichten::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TDlgSeiteEinrichten::FormShow()
{
    // Each show centres the dialog on its screen's available area.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    rgrpSeiteOrientationChange();
}

void TDlgSeiteEinrichten::rgrpSeiteOrientationChange()
{
    // The sample sheet is 100×130 for portrait and 130×100 for landscape. Both sit around the same
    // middle: 226,181 and 225,178.
    if (orientation() == 0)
        panSeitenFmtBsp->setGeometry(176, 116, 100, 130);
    else
        panSeitenFmtBsp->setGeometry(160, 128, 130, 100);
}

// ---------------------------------------------------------------------------------------------
// TDlgGoPage

PageNumberBox::PageNumberBox(QWidget* parent) : QSpinBox(parent)
{
    // A number outside the range is moved to the nearest bound instead of being refused.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // The typed number is taken over on Enter or when the field is left, not with each key.
    setKeyboardTracking(false);
}

QValidator::State PageNumberBox::validate(QString& text, int&) const
{
    // Allows spaces, an optional sign and up to nine digits. Nine digits always fit in an int.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d{0,9}\\s*$"));
    if (!number.match(text).hasMatch())
        return QValidator::Invalid;
    bool ok = false;
    text.trimmed().toInt(&ok);
    // "12" is Acceptable, even outside the range, which the correction mode handles later. "" and
    // "-" are Intermediate, and "1a" is Invalid.
    return ok ? QValidator::Acceptable : QValidator::Intermediate;
}

int PageNumberBox::valueFromText(const QString& text) const
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Text that does not parse gives the lowest page.
    return ok ? v : minimum();
}

TDlgGoPage::TDlgGoPage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgGoPage"));
    setWindowTitle(QStringLiteral("Zur Seite gehen"));
    QFont f(QStringLiteral("Tahoma"));
    f.setBold(true);
    setFont(f);
    PageNum = new PageNumberBox(this);
    PageNum->setObjectName(QStringLiteral("PageNum"));
    // Only page 1 until setPageRange sets the real range.
    PageNum->setRange(1, 1);
    PageNum->setValue(1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Abbruch"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Seite:"), this), 0, 0);
    layout->addWidget(PageNum, 0, 1, 1, 2);
    layout->addWidget(OKBtn, 1, 1);
    layout->addWidget(CancelBtn, 1, 2);
    setFixedSize(sizeHint());
    connect(OKBtn, &QPushButton::clicked, this, &TDlgGoPage::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Keys and focus go to the spin box's inner line edit, so the filter is installed there as
    // well.
    PageNum->installEventFilter(this);
    PageNum->findChild<QLineEdit*>()->installEventFilter(this);
    PageNum->setFocus();
}

void TDlgGoPage::setPageRange(int pageCount, int current)
{
    // A document with no pages still gets the range 1 to 1. setValue keeps current inside the
    // range.
    PageNum->setRange(1, qMax(1, pageCount));
    PageNum->setValue(current);
}

int TDlgGoPage::pageNumber() const
{
    // Keeps the result within the range whatever the field holds.
    return qBound(PageNum->minimum(), PageNum->value(), PageNum->maximum());
}

void TDlgGoPage::PageNumEnter()
{
    PageNum->selectAll();
}

bool TDlgGoPage::PageNumKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Enter goes through OK, and so through accept, which takes over the typed text.
    OKBtn->click();
    return true;
}

void TDlgGoPage::accept()
{
    // Takes over what was typed: outside the range gives the first or the last page.
    PageNum->interpretText();
    QDialog::accept();
}

bool TDlgGoPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(this, &TDlgGoPage::PageNumEnter, Qt::QueuedConnection);
    // Enter is swallowed here, so the spin box does not handle it as well.
    if (event->type() == QEvent::KeyPress && PageNumKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

#include "moc_printdialogs.cpp"
