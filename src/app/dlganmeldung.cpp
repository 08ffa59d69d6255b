// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dlganmeldung.h"

#include "app/handlerguard.h"
#include "db/literals.h"
#include "db/queryops.h"
#include "session/appcontext.h"
#include "session/appinfo.h"
#include "util/helpers.h"
#include "util/messages.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QValidator>
#include <memory>

namespace {

// The fixed client size of the dialog, also the size of the painted background.
const int kClientWidth = 650;
const int kClientHeight = 523;

// Turns typed letters into capitals as they are typed.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // Every input is accepted; typed letters are only turned into capitals, so the field never
        // rejects a key.
        input = input.toUpper();
        return Acceptable;
    }
};

QPixmap backgroundPicture()
{
    // Paints a diagonal gradient, two translucent circles near opposite corners and a solid
    // 6-pixel bar along the top edge.
    QPixmap pm(kClientWidth, kClientHeight);
    QPainter p(&pm);
    QLinearGradient g(0, 0, kClientWidth, kClientHeight);
    g.setColorAt(0.0, QColor(0xdc, 0xe8, 0xf5));
    g.setColorAt(0.55, QColor(0xf7, 0xfa, 0xfd));
    g.setColorAt(1.0, QColor(0xc9, 0xd9, 0xec));
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0x8c, 28));
    p.drawEllipse(QPoint(kClientWidth - 60, 40), 190, 190);
    p.setBrush(QColor(0x1f, 0x4e, 0x8c, 18));
    p.drawEllipse(QPoint(40, kClientHeight - 20), 150, 150);
    p.fillRect(QRect(0, 0, kClientWidth, 6), QColor(0x1f, 0x4e, 0x8c));
    return pm;
}

QString userLookup(const QString& shortName)
{
    // The short name is inserted through SqlStr, and the match is on KURZNAME as given, with no
    // case folding in the SQL.
    return QStringLiteral("Select * FROM ~MRLUSER WHERE KURZNAME=") + SqlStr(shortName);
}

} // namespace

TDlgAnmeldung::TDlgAnmeldung(AppContext& ctx, const QString& versionPanelText, QWidget* parent)
    : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("DlgAnmeldung"));
    // Modal to the main window only, so that a help window opened from here can be used.
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    LMDNImage1 = new QLabel(this);
    LMDNImage1->setObjectName(QStringLiteral("LMDNImage1"));
    LMDNImage1->setPixmap(backgroundPicture());
    LMDNImage1->setScaledContents(true);
    // The background label is not added to the layout; it gets fixed geometry and is lowered
    // behind the laid-out widgets.
    LMDNImage1->setGeometry(0, 0, kClientWidth, kClientHeight);
    LMDNImage1->lower();

    LMDLabel1 = new QLabel(QStringLiteral("KORVAN DokumentenManager"), this);
    LMDLabel1->setObjectName(QStringLiteral("LMDLabel1"));
    QFont title = bold;
    title.setPointSizeF(bold.pointSizeF() * 2.0);
    LMDLabel1->setFont(title);
    LMDLabel1->setStyleSheet(QStringLiteral("color: #1f4e8c;"));

    Label1 = new QLabel(QStringLiteral("Version:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    labVersion = new QLabel(this);
    labVersion->setObjectName(QStringLiteral("labVersion"));
    labBeta = new QLabel(QStringLiteral("Beta"), this);
    labBeta->setObjectName(QStringLiteral("labBeta"));
    QFont beta = bold;
    beta.setPointSizeF(bold.pointSizeF() * 2.4);
    beta.setItalic(true);
    labBeta->setFont(beta);
    labBeta->setStyleSheet(QStringLiteral("color: #c0392b;"));
    // Hidden until FormCreate finds a beta marker in the version text.
    labBeta->setVisible(false);

    Label2 = new QLabel(QStringLiteral("Melden Sie sich mit Ihrem Kurznamen an das Programm an."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);

    RxLabel1 = new QLabel(QStringLiteral("Name:"), this);
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    fldKurzname = new QLineEdit(this);
    fldKurzname->setObjectName(QStringLiteral("fldKurzname"));
    // The validator is parented to the field and deleted with it.
    fldKurzname->setValidator(new UpperCaseValidator(fldKurzname));
    fldKurzname->setToolTip(QStringLiteral("Geben Sie hier Ihr Namenskürzel ein. Mit der TAB-Taste weiter."));
    RxLabel1->setBuddy(fldKurzname);

    RxLabel2 = new QLabel(QStringLiteral("Kennwort:"), this);
    RxLabel2->setObjectName(QStringLiteral("RxLabel2"));
    fldPasswort = new QLineEdit(this);
    fldPasswort->setObjectName(QStringLiteral("fldPasswort"));
    fldPasswort->setEchoMode(QLineEdit::Password);
    // Shows each hidden character as an asterisk (character code 42).
    fldPasswort->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    fldPasswort->setToolTip(QStringLiteral("Geben Sie hier Ihr Passwort ein. Mit [Ok] weiter.\n"
                                           "(Erst NACH der Passwort-Eingabe wird OK bzw. ENTER möglich!)"));
    RxLabel2->setBuddy(fldPasswort);
    for (QLineEdit* e : {fldKurzname, fldPasswort})
        e->setMinimumWidth(220);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // The buttons never take the focus: a click leaves it where it was.
    for (QPushButton* b : {btnOk, btnCancel, btnHelp}) {
        // With no focus, clicking a button never moves the focus out of the password field, so the
        // early check in fldPasswortExit does not run on a click.
        b->setFocusPolicy(Qt::NoFocus);
        // With no default button, Enter is handled only by FormKeyDown.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(b->sizeHint().width() + 24);
    }

    labCopyright = new QLabel(appinfo::rightsNotice(), this);
    labCopyright->setObjectName(QStringLiteral("labCopyright"));
    QFont small = font();
    small.setBold(false);
    labCopyright->setFont(small);

    EditDatabase = new QLineEdit(this);
    EditDatabase->setObjectName(QStringLiteral("EditDatabase"));
    EditDatabase->setReadOnly(true);
    EditDatabase->setFocusPolicy(Qt::NoFocus);
    EditDatabase->setToolTip(QStringLiteral("Mit dieser Datenbank arbeiten Sie."));
    // Filled with the database alias on activation, but never shown.
    EditDatabase->setVisible(false);

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(Label1);
    versionRow->addWidget(labVersion);
    versionRow->addSpacing(24);
    versionRow->addWidget(labBeta);
    versionRow->addStretch();

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(10);
    fields->addWidget(RxLabel1, 0, 0, Qt::AlignRight);
    fields->addWidget(fldKurzname, 0, 1);
    fields->addWidget(RxLabel2, 1, 0, Qt::AlignRight);
    fields->addWidget(fldPasswort, 1, 1);
    fields->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 30, 36, 18);
    layout->addWidget(LMDLabel1);
    layout->addLayout(versionRow);
    layout->addStretch(2);
    layout->addWidget(Label2);
    layout->addSpacing(12);
    layout->addLayout(fields);
    layout->addSpacing(18);
    layout->addLayout(buttons);
    layout->addStretch(3);
    layout->addWidget(labCopyright);

    // The fixed size matches the background picture, so the scaled picture is never distorted.
    setFixedSize(kClientWidth, kClientHeight);
    setTabOrder(fldKurzname, fldPasswort);
    fldKurzname->setFocus();

    connect(fldPasswort, &QLineEdit::textChanged, this, &TDlgAnmeldung::fldPasswortChange);
    // OK runs through RunAction, just as Enter does in FormKeyDown.
    connect(btnOk, &QPushButton::clicked, this, [this] { RunAction([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &TDlgAnmeldung::btnCancelClick);
    connect(btnHelp, &QPushButton::clicked, this, &TDlgAnmeldung::btnHelpClick);
    // Key presses and focus loss of both fields are routed through eventFilter below.
    fldKurzname->installEventFilter(this);
    fldPasswort->installEventFilter(this);

    // Runs last, after every widget it touches exists.
    FormCreate(versionPanelText);
}

void TDlgAnmeldung::FormCreate(const QString& versionPanelText)
{
    setWindowTitle(appinfo::applicationTitle() + QStringLiteral(" - Anmelden..."));
    // Any capital B in the version panel text shows the beta label.
    labBeta->setVisible(versionPanelText.contains(u'B'));
}

void TDlgAnmeldung::FormShow()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{fldKurzname, fldPasswort, btnOk, btnCancel, btnHelp, EditDatabase})
        w->update();
}

void TDlgAnmeldung::FormActivate()
{
    // Runs on every activation, so a command-line user is written into the name field again each
    // time. The focus moves to the password field only while that field can take it.
    if (!ctx_.config.commandLineUser.isEmpty()) {
        fldKurzname->setText(ctx_.config.commandLineUser.toUpper());
        if (fldPasswort->isEnabled() && fldPasswort->isVisible())
            fldPasswort->setFocus(Qt::OtherFocusReason);
    }
    EditDatabase->setText(ctx_.config.databaseAlias);
}

void TDlgAnmeldung::fldPasswortChange()
{
    // OK is enabled only while the password field holds text.
    btnOk->setEnabled(!fldPasswort->text().isEmpty());
}

void TDlgAnmeldung::fldPasswortExit()
{
    // Leaving an empty password field checks nothing.
    if (fldPasswort->text().isEmpty())
        return;
    // ctx_.qry1 is shared with LoginUser and btnOkClick; it is closed on every exit, including
    // when an exception passes through.
    Query& q = *ctx_.qry1;
    try {
        // Only the first 10 characters of the name are looked up, and the match is on KURZNAME as
        // typed.
        OpenSql(q, {userLookup(fldKurzname->text().left(10))});
        if (q.eof()) {
            msg().error(QStringLiteral("\"") + fldKurzname->text() +
                        QStringLiteral("\" ist kein gültiger Benutzer. Bitte korrekten Kurznamen angeben!"));
            fldKurzname->clear();
            fldKurzname->setFocus(Qt::OtherFocusReason);
        } else if (q.text(QStringLiteral("Passwort")) != EncodePassword(fldPasswort->text())) {
            msg().error(QStringLiteral("Das Kennwort ist falsch, bitte korrekt eingeben!"));
            fldPasswort->clear();
            fldPasswort->setFocus(Qt::OtherFocusReason);
        }
    } catch (...) {
        CloseQuery(q);
        throw;
    }
    CloseQuery(q);
}

void TDlgAnmeldung::btnOkClick()
{
    Query& q = *ctx_.qry1;
    // The query may still be open from LoginUser or an earlier check, so it is closed before new
    // SQL is set.
    CloseQuery(q);
    q.setSql({QStringLiteral("SELECT * FROM ~MRLUSER"),
              QStringLiteral("WHERE UPPER(KURZNAME)=") + SqlStr(fldKurzname->text().toUpper().left(10))});
    OpenQuery(q, true);
    // Moving the focus back into a field is part of this check, not a reason for the early one.
    inOkCheck_ = true;
    // The guard clears inOkCheck_ on each return, including the early ones below.
    const auto done = qScopeGuard([this] { inOkCheck_ = false; });
    if (q.eof()) {
        msg().error(QStringLiteral("Das Kennwort oder der Benutzer ist falsch!\nBitte Kurzname (") +
                    fldKurzname->text() + QStringLiteral(") und Passwort überprüfen!"));
        fldKurzname->clear();
        fldKurzname->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (q.text(QStringLiteral("Passwort")) != EncodePassword(fldPasswort->text())) {
        msg().error(QStringLiteral("Das Kennwort ist falsch, bitte korrekt eingeben!"));
        fldPasswort->clear();
        fldPasswort->setFocus(Qt::OtherFocusReason);
        return;
    }
    // On success the query stays open on the matched user, and LoginUser reads the names from it.
    accept();
}

void TDlgAnmeldung::btnCancelClick()
{
    reject();
}

void TDlgAnmeldung::btnHelpClick()
{
    if (ctx_.showHelp)
        ctx_.showHelp();
    fldKurzname->setFocus(Qt::OtherFocusReason);
}

bool TDlgAnmeldung::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        btnHelpClick();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With OK disabled, Enter is not handled here, and keyPressEvent then swallows it.
        if (!btnOk->isEnabled())
            return false;
        RunAction([this] { btnOkClick(); });
        return true;
    default:
        return false;
    }
}

bool TDlgAnmeldung::event(QEvent* event)
{
    // FormActivate runs before the base handler, on every activation, not only the first.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TDlgAnmeldung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TDlgAnmeldung::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(event))
        return;
    // Enter with OK disabled does nothing (there is no default button).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void TDlgAnmeldung::done(int result)
{
    // While done runs, closing_ keeps the focus loss caused by hiding the dialog from starting the
    // password check.
    closing_ = true;
    QDialog::done(result);
    closing_ = false;
}

bool TDlgAnmeldung::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses in the two fields reach FormKeyDown before the line edit sees them, so F1,
    // Escape and Enter work there too.
    if (event->type() == QEvent::KeyPress && (watched == fldKurzname || watched == fldPasswort)) {
        if (FormKeyDown(static_cast<QKeyEvent*>(event)))
            return true;
    }
    if (event->type() == QEvent::FocusOut && watched == fldPasswort && !inOkCheck_ && !closing_ &&
        isVisible()) {
        // Only a move to another control of the dialog counts, not the dialog losing the
        // activation (a message box, another window) or closing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost because the window was deactivated or a popup or menu opened does not count
        // as leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::MenuBarFocusReason)
            RunAction([this] { fldPasswortExit(); });
    }
    return QDialog::eventFilter(watched, event);
}

bool LoginUser(AppContext& ctx, QWidget* owner, const QString& versionPanelText)
{
    Query& q = *ctx.qry1;
    const QString user = ctx.config.commandLineUser;
    const QString password = ctx.config.commandLinePassword;
    bool success = true;
    // The dialog is always created, even when command-line credentials make showing it
    // unnecessary.
    auto dialog = std::make_unique<TDlgAnmeldung>(ctx, versionPanelText, owner);
    try {
        dialog->labVersion->setText(appinfo::programVersion());
        if (!user.isEmpty())
            dialog->fldKurzname->setText(user.toUpper());
        // A password given on the command line is checked directly, and the dialog is never shown.
        // An empty command-line user then finds no record and fails.
        if (!password.isEmpty()) {
            OpenSql(q, {userLookup(user)});
            if (q.eof()) {
                msg().error(QStringLiteral("Falsche Anmeldung!\nBitte Kurznamen überprüfen!"));
                success = false;
            } else if (q.text(QStringLiteral("Passwort")) != EncodePassword(password)) {
                msg().error(QStringLiteral("Falsche Anmeldung!\nBitte korrektes Passwort angeben!"));
                success = false;
            }
        } else {
            // The lookup leaves q open for the dialog; btnOkClick closes it and reopens it on the
            // user actually typed.
            OpenSql(q, {userLookup(user)});
            if (msg().execDialog(*dialog) != QDialog::Accepted)
                success = false;
        }
        if (success) {
            // The short name is cut to 10 characters. The full name is first and last name joined
            // by one space and cut to 100; a record with both names empty gives a single space.
            ctx.shortName = q.text(QStringLiteral("Kurzname")).left(10);
            ctx.fullName =
                QString(q.text(QStringLiteral("Vorname")) + u' ' + q.text(QStringLiteral("Nachname")))
                    .left(100);
        }
    } catch (...) {
        // The dialog is destroyed before the shared query is closed, on both the exception path
        // and the normal path.
        dialog.reset();
        CloseQuery(q);
        throw;
    }
    dialog.reset();
    CloseQuery(q);
    return success;
}
