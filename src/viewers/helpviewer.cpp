// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/helpviewer.h"

#include "session/appcontext.h"
#include "session/appinfo.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/messages.h"
#include "viewers/helparchive.h"
#include "widgets/namedwidgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// Implements the help window and the search over the local help pages. One window at a time is
// tracked in instance_, which the constructor and showHelp fill; because instance_ is a QPointer,
// it clears itself when the window is deleted on close. Every page load goes through navigate,
// which records the address and sets loading_. The browser's load signals clear that flag, enable
// the history buttons and run any find that was asked for while a page was still loading. Folder
// search hits are opened with navigate and then searched in the page, and downloaded manuals are
// saved into the cache folder and shown from there.
QString defaultOnlineHelpBase()
{
    return appinfo::onlineHelpBaseAddress();
}

// Kept in a function-local static, so it is built from the default on first use.
// setOnlineHelpBaseAddress assigns through the returned reference, so a change holds for the rest
// of the run.
QString& onlineHelpBase()
{
    static QString base = defaultOnlineHelpBase();
    return base;
}

QString manualFileName()
{
    return QStringLiteral("bed_anleitung_dokman.mht");
}

// The text of a help page: UTF-8 when the bytes are valid UTF-8, else Windows-1252 (older pages).
QString pageText(const QByteArray& bytes)
{
    // The Stateless flag makes each decode stand alone. hasError then says whether any byte
    // sequence was invalid, and if so the whole buffer is decoded again as Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = IniFile::fromWindows1252(bytes);
    return text;
}

bool isEnterKey(const QEvent* event)
{
    // The type check comes first because the cast below is valid only for key events, and the
    // filter passes focus and other events here as well.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

QStringList SearchHelpPages(const QString& helpFolder, const QString& term)
{
    QStringList hits;
    const QDir dir(helpFolder);
    // An empty folder name would make QDir refer to the working folder, so it is rejected before
    // exists is checked.
    if (helpFolder.isEmpty() || !dir.exists())
        return hits;
    // Hidden files are listed too. Sorting by name with IgnoreCase sets the hit order, so
    // "Anhang.htm" comes before "beispiel.html".
    const QStringList pages = dir.entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")},
                                            QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : pages) {
        QFile f(dir.filePath(name));
        // Pages that cannot be opened are skipped without a message.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The raw text is searched, markup included. An empty term is contained in every text, so
        // an empty term makes every readable page a hit.
        if (pageText(f.readAll()).contains(term, Qt::CaseInsensitive))
            hits << name;
    }
    return hits;
}

QPointer<TDlgHilfeHTML> TDlgHilfeHTML::instance_;

TDlgHilfeHTML* TDlgHilfeHTML::showHelp(AppContext& ctx)
{
    // A closed window has been deleted and instance_ is null again, so the next call builds a new
    // window.
    if (!instance_) {
        instance_ = new TDlgHilfeHTML(ctx, ctx.mainWindow);
        instance_->show();
    } else {
        instance_->bringToFront();
    }
    // The manual is loaded on every call, so an existing window leaves whatever page it showed and
    // goes back to the manual.
    instance_->navigate(manualAddress(ctx.config.helpFolder));
    return instance_;
}

TDlgHilfeHTML* TDlgHilfeHTML::instance()
{
    return instance_;
}

QUrl TDlgHilfeHTML::manualAddress(const QString& helpFolder)
{
    // Example: with helpFolder "hilfe" and the manual file present there, the result is a file URL
    // to its absolute path. With an empty folder, or no such file, the result is the online
    // address.
    if (!helpFolder.isEmpty()) {
        const QFileInfo local(QDir(helpFolder), manualFileName());
        if (local.isFile())
            return QUrl::fromLocalFile(local.absoluteFilePath());
    }
    return onlineHelpAddress();
}

QUrl TDlgHilfeHTML::onlineHelpAddress()
{
    return QUrl(onlineHelpBase() + manualFileName());
}

QString TDlgHilfeHTML::onlineHelpBaseAddress()
{
    return onlineHelpBase();
}

void TDlgHilfeHTML::setOnlineHelpBaseAddress(const QString& address)
{
    // An empty address restores the default rather than leaving the base empty, which would turn
    // onlineHelpAddress into a bare file name.
    onlineHelpBase() = address.isEmpty() ? defaultOnlineHelpBase() : address;
}

TDlgHilfeHTML::TDlgHilfeHTML(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("DlgHilfeHTML"));
    // Only the first window registers itself here. A window built by another factory therefore
    // becomes the one that showHelp reuses.
    if (!instance_)
        instance_ = this;
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Hilfe"));
    resize(928, 732);
    // Centres the window on the available area of the parent's screen, or of the primary screen
    // when there is no parent. Example: an area of 1920x1040 at the origin has centre (959, 519),
    // so the 928x732 window moves to (495, 153).
    if (const QScreen* screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    // Button bar.
    btnZurueck = makeButton(this, "btnZurueck", QString());
    btnZurueck->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    btnZurueck->setToolTip(QStringLiteral("Zurück"));
    // Back and forward start disabled; WebBrowser1NavigateComplete2 enables them after the first
    // load finishes.
    btnZurueck->setEnabled(false);
    btnWeiter = makeButton(this, "btnWeiter", QString());
    btnWeiter->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    btnWeiter->setToolTip(QStringLiteral("Weiter"));
    btnWeiter->setEnabled(false);
    btnSuche = makeButton(this, "btnSuche", QStringLiteral("&Suchen..."));
    btnSucheWort = makeButton(this, "btnSucheWort", QStringLiteral("&Wort suchen"));
    btnSeiteDrucken = makeButton(this, "btnSeiteDrucken", QStringLiteral("&Drucken"));
    OKBtn = makeButton(this, "OKBtn", QStringLiteral("Fenster schließen"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(btnZurueck);
    bar->addWidget(btnWeiter);
    bar->addSpacing(12);
    bar->addWidget(btnSuche);
    bar->addWidget(btnSucheWort);
    bar->addWidget(btnSeiteDrucken);
    bar->addStretch();
    bar->addWidget(OKBtn);

    // Search panel.
    panSuchen = new QFrame(this);
    panSuchen->setObjectName(QStringLiteral("panSuchen"));
    panSuchen->setFrameShape(QFrame::StyledPanel);
    Label1 = makeLabel(panSuchen, "Label1", QStringLiteral("S&uchen:"));
    editSuchbegriff = new QLineEdit(panSuchen);
    editSuchbegriff->setObjectName(QStringLiteral("editSuchbegriff"));
    Label1->setBuddy(editSuchbegriff);
    btnSuchenStart = makeButton(panSuchen, "btnSuchenStart", QStringLiteral("&Los!"));
    labSuchenHinweis = makeLabel(panSuchen, "labSuchenHinweis",
                                 QStringLiteral("Geben Sie einen Suchbegriff ein (es wird nicht zwischen "
                                                "Groß-/Klein- buchstaben unterschieden!)"));
    labSuchenHinweis->setWordWrap(true);
    // The hint shows only while the search field has focus; the event filter toggles it through
    // editSuchbegriffEnter and editSuchbegriffExit.
    labSuchenHinweis->setVisible(false);
    panSuchErgebnis = new QFrame(panSuchen);
    panSuchErgebnis->setObjectName(QStringLiteral("panSuchErgebnis"));
    Label3 =
        makeLabel(panSuchErgebnis, "Label3", QStringLiteral("Der Suchbegriff ist diesen Seiten enthalten:"));
    Label2 = makeLabel(panSuchErgebnis, "Label2",
                       QStringLiteral("Klicken Sie auf eine der Seiten, um sie anzuzeigen!"));
    lboxSucheTreffer = new QListWidget(panSuchErgebnis);
    lboxSucheTreffer->setObjectName(QStringLiteral("lboxSucheTreffer"));
    lboxSucheTreffer->setFont(QFont(QStringLiteral("Arial")));
    lboxSucheTreffer->setMaximumHeight(140);
    auto* resultLayout = new QVBoxLayout(panSuchErgebnis);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(Label3);
    resultLayout->addWidget(Label2);
    resultLayout->addWidget(lboxSucheTreffer);
    // Stays hidden until the first search; btnSuchenStartClick shows it.
    panSuchErgebnis->setVisible(false);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(Label1);
    searchRow->addWidget(editSuchbegriff, 1);
    searchRow->addWidget(btnSuchenStart);
    searchRow->addWidget(labSuchenHinweis, 2);
    auto* searchLayout = new QVBoxLayout(panSuchen);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(panSuchErgebnis);
    panSuchen->setVisible(false);

    // Find-in-page bar.
    panFinden = new QFrame(this);
    panFinden->setObjectName(QStringLiteral("panFinden"));
    auto* findLabel = makeLabel(panFinden, "labFinden", QStringLiteral("Suchen &nach:"));
    editFinden = new QLineEdit(panFinden);
    editFinden->setObjectName(QStringLiteral("editFinden"));
    findLabel->setBuddy(editFinden);
    btnFindenWeiter = makeButton(panFinden, "btnFindenWeiter", QStringLiteral("&Weitersuchen"));
    btnFindenZurueck = makeButton(panFinden, "btnFindenZurueck", QStringLiteral("&Rückwärts"));
    btnFindenSchliessen = makeButton(panFinden, "btnFindenSchliessen", QString());
    btnFindenSchliessen->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    btnFindenSchliessen->setToolTip(QStringLiteral("Suche schließen"));
    auto* findLayout = new QHBoxLayout(panFinden);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(editFinden, 1);
    findLayout->addWidget(btnFindenWeiter);
    findLayout->addWidget(btnFindenZurueck);
    findLayout->addWidget(btnFindenSchliessen);
    panFinden->setVisible(false);

    // The browser, on a profile of its own so that the download of the manual stays here.
    auto* profile = new QWebEngineProfile(this);
    profile->setObjectName(QStringLiteral("HelpProfile"));
    WebBrowser1 = new QWebEngineView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setPage(new QWebEnginePage(profile, WebBrowser1));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(panSuchen);
    layout->addWidget(panFinden);
    layout->addWidget(WebBrowser1, 1);

    // Notification-area icon and its menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Creates a menu entry with an object name, connects its triggered signal to a member slot and
    // returns the action so the caller can adjust it.
    auto addEntry = [this](const char* name, const QString& text, void (TDlgHilfeHTML::*slot)()) {
        QAction* a = PopupMenu1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* help =
        addEntry("menHilfeHTML1", QStringLiteral("Hilfe zu KORVAN"), &TDlgHilfeHTML::menHilfeHTML1Click);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    PopupMenu1->setDefaultAction(help);
    addEntry("menInfo1", QStringLiteral("&Info"), &TDlgHilfeHTML::menInfo1Click);
    addEntry("menEMail1", QStringLiteral("&E-Mail an den Support"), &TDlgHilfeHTML::menEMail1Click);
    addEntry("menMorella1", QStringLiteral("&MORELLA im Internet"), &TDlgHilfeHTML::menMorella1Click);
    PopupMenu1->addSeparator();
    addEntry("menSysInfo1", QStringLiteral("S&ystem-Informationen anzeigen"),
             &TDlgHilfeHTML::menSysInfo1Click);
    // Without a notification area the icon is never created and LMDTrayIcon1 stays nullptr.
    // trayIcon returns that value and the destructor checks it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        LMDTrayIcon1 = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_DialogHelpButton), this);
        LMDTrayIcon1->setObjectName(QStringLiteral("LMDTrayIcon1"));
        LMDTrayIcon1->setToolTip(QStringLiteral("KORVAN-Hilfe"));
        LMDTrayIcon1->setContextMenu(PopupMenu1);
        // The reason is passed on as an int, and LMDTrayIcon1MouseUp compares it with the
        // QSystemTrayIcon values.
        connect(LMDTrayIcon1, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { LMDTrayIcon1MouseUp(int(reason)); });
        LMDTrayIcon1->show();
    }

    connect(btnZurueck, &QPushButton::clicked, this, &TDlgHilfeHTML::btnZurueckClick);
    connect(btnWeiter, &QPushButton::clicked, this, &TDlgHilfeHTML::btnWeiterClick);
    connect(btnSuche, &QPushButton::clicked, this, &TDlgHilfeHTML::btnSucheClick);
    connect(btnSucheWort, &QPushButton::clicked, this, &TDlgHilfeHTML::btnSucheWortClick);
    connect(btnSeiteDrucken, &QPushButton::clicked, this, &TDlgHilfeHTML::btnSeiteDruckenClick);
    connect(OKBtn, &QPushButton::clicked, this, &TDlgHilfeHTML::OKBtnClick);
    connect(btnSuchenStart, &QPushButton::clicked, this, &TDlgHilfeHTML::btnSuchenStartClick);
    connect(lboxSucheTreffer, &QListWidget::itemClicked, this, &TDlgHilfeHTML::lboxSucheTrefferClick);
    connect(btnFindenWeiter, &QPushButton::clicked, this, [this] { findInPage(false); });
    connect(btnFindenZurueck, &QPushButton::clicked, this, [this] { findInPage(true); });
    connect(editFinden, &QLineEdit::returnPressed, this, [this] { findInPage(false); });
    connect(btnFindenSchliessen, &QPushButton::clicked, this, [this] {
        WebBrowser1->findText(QString()); // clears the marking
        panFinden->hide();
    });
    // navigate also sets loading_, but this signal covers loads started from links and from
    // history as well. findInPage reads the flag.
    connect(WebBrowser1, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
    connect(WebBrowser1, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // The flag is cleared before the pending find runs; otherwise findInPage would defer the
        // find again.
        loading_ = false;
        if (ok)
            InstallInPageLinks(WebBrowser1->page());
        WebBrowser1NavigateComplete2();
        // A find that arrived during loading runs now, forward, using the current text of the find
        // bar.
        if (findPending_) {
            findPending_ = false;
            findInPage(false);
        }
        emit navigationCompleted(ok);
    });
    // The printer must outlive the asynchronous print. Releasing it here also lets
    // btnSeiteDruckenClick start the next print.
    connect(WebBrowser1, &QWebEngineView::printFinished, this, [this](bool) { printer_.reset(); });

    // A manual that the web server hands out as an archive to save (not to show) is saved into the
    // cache and shown from there.
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) {
                // Example: a download whose URL path ends in "manual.mht" is saved under that name
                // in the "hilfe" folder of the cache location. A URL path without a file name gets
                // the manual's file name instead.
                const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                       QStringLiteral("/hilfe");
                // mkpath also creates missing parent folders and succeeds when the folder already
                // exists.
                QDir().mkpath(folder);
                const QString name = QFileInfo(download->url().path()).fileName();
                download->setDownloadDirectory(folder);
                download->setDownloadFileName(name.isEmpty() ? manualFileName() : name);
                connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download] {
                    // isFinishedChanged also fires for cancelled or interrupted downloads, so the
                    // state is checked and only a completed file is shown.
                    if (download->state() == QWebEngineDownloadRequest::DownloadCompleted)
                        navigate(QUrl::fromLocalFile(
                            QDir(download->downloadDirectory()).filePath(download->downloadFileName())));
                });
                download->accept();
            });

    // The filter handles focus changes and Enter for these two widgets; see eventFilter.
    editSuchbegriff->installEventFilter(this);
    lboxSucheTreffer->installEventFilter(this);

    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut belongs to the window, so Esc reaches escapePressed from any child widget.
    connect(esc, &QShortcut::activated, this, &TDlgHilfeHTML::escapePressed);
}

TDlgHilfeHTML::~TDlgHilfeHTML()
{
    // The icon is hidden first so that it leaves the notification area together with the window.
    if (LMDTrayIcon1)
        LMDTrayIcon1->hide();
    // The page must go before its profile.
    delete WebBrowser1;
    // Without the explicit delete, the profile would be destroyed first: it was created earlier as
    // a child, and QObject deletes its children in the order they were added. Nulling the pointer
    // makes hasDocument return false during the rest of the teardown.
    WebBrowser1 = nullptr;
}

void TDlgHilfeHTML::navigate(const QUrl& url)
{
    // Recording the address makes hasDocument true at once, before the browser reports a URL.
    // Setting loading_ here defers any find until loadFinished.
    requestedUrl_ = url;
    loading_ = true;
    WebBrowser1->load(url);
}

bool TDlgHilfeHTML::hasDocument() const
{
    // True once any navigation was requested or the view has a URL, even while the first page is
    // still loading or after it failed.
    return WebBrowser1 && (!WebBrowser1->url().isEmpty() || !requestedUrl_.isEmpty());
}

void TDlgHilfeHTML::btnZurueckClick()
{
    WebBrowser1->back(); // nothing happens without a previous page
}

void TDlgHilfeHTML::btnWeiterClick()
{
    WebBrowser1->forward();
}

void TDlgHilfeHTML::WebBrowser1NavigateComplete2()
{
    // Enabled after every navigation, whether or not the history has a page in that direction.
    btnZurueck->setEnabled(true);
    btnWeiter->setEnabled(true);
}

void TDlgHilfeHTML::btnSucheClick()
{
    // Toggles the search panel; focus moves to the search field only when the panel has just been
    // opened.
    panSuchen->setVisible(!panSuchen->isVisible());
    if (panSuchen->isVisible())
        editSuchbegriff->setFocus();
}

void TDlgHilfeHTML::btnSuchenStartClick()
{
    WaitCursor wait(Messages::Cursor::Wait);
    panSuchErgebnis->setVisible(true);
    // Earlier hits are cleared first, so the list shows only this search.
    lboxSucheTreffer->clear();
    lboxSucheTreffer->addItems(SearchHelpPages(ctx_.config.helpFolder, editSuchbegriff->text()));
    if (lboxSucheTreffer->isVisible() && lboxSucheTreffer->isEnabled())
        lboxSucheTreffer->setFocus();
    // With hits, the first page is selected and opened, and then the find bar is filled with the
    // term. Because navigate has just set loading_, that find stays pending and runs once the page
    // has loaded.
    if (lboxSucheTreffer->count() > 0) {
        lboxSucheTreffer->setCurrentRow(0);
        lboxSucheTrefferClick();
        btnSucheWortClick();
    }
}

void TDlgHilfeHTML::lboxSucheTrefferClick()
{
    const QListWidgetItem* item = lboxSucheTreffer->currentItem();
    // Needs a current item that is also selected. A click on an item and Enter on a selected hit
    // both satisfy this; a current but unselected row does not.
    if (!item || !item->isSelected())
        return;
    QString folder = ctx_.config.helpFolder;
    // Example: folder "hilfe" and hit "index.htm" become "hilfe", then pathSeparator(), then
    // "index.htm", resolved against the working folder to an absolute path.
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += pathSeparator();
    // A help folder given relative to the working folder (as the demo's is) names the page there.
    navigate(QUrl::fromLocalFile(QFileInfo(folder + item->text()).absoluteFilePath()));
}

void TDlgHilfeHTML::btnSucheWortClick()
{
    // With no page there is nothing to search, so the bar stays closed.
    if (!hasDocument())
        return;
    panFinden->setVisible(true);
    editFinden->setFocus();
    // When the search panel is hidden, the bar opens empty, ready for a new term.
    if (panSuchen->isVisible()) {
        // Start the find with the search term, as if it had been typed and Enter pressed.
        editFinden->setText(editSuchbegriff->text());
        findInPage(false);
    } else {
        editFinden->clear();
    }
}

void TDlgHilfeHTML::findInPage(bool backward)
{
    const QString text = editFinden->text();
    // An empty find text does nothing here; clearing the marking goes through btnFindenSchliessen
    // instead.
    if (text.isEmpty())
        return;
    if (loading_) {
        findPending_ = true; // the page that is loading gets searched once it is there
        return;
    }
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    // The browser answers the find asynchronously. The guarded pointer drops the answer if the
    // window was destroyed in between.
    QPointer<TDlgHilfeHTML> self(this);
    WebBrowser1->findText(text, flags, [self](const QWebEngineFindTextResult& result) {
        if (self)
            emit self->findFinished(result.numberOfMatches());
    });
}

void TDlgHilfeHTML::editSuchbegriffEnter()
{
    labSuchenHinweis->setVisible(true);
}

void TDlgHilfeHTML::editSuchbegriffExit()
{
    labSuchenHinweis->setVisible(false);
}

void TDlgHilfeHTML::btnSeiteDruckenClick()
{
    if (!hasDocument() || printer_)
        return; // nothing shown, or a print still running
    auto printer = std::make_unique<QPrinter>();
    // The printer stays owned locally until the dialog is accepted, so a cancelled dialog frees it
    // on return.
    QPrintDialog dialog(printer.get(), this);
    if (msg().execDialog(dialog) != QDialog::Accepted)
        return;
    printer_ = std::move(printer); // lives until the browser reports the end of the print
    WebBrowser1->print(printer_.get());
}

void TDlgHilfeHTML::OKBtnClick()
{
    // This window has WA_DeleteOnClose, so closing deletes it. That clears instance_, and the
    // destructor removes the tray icon.
    close();
}

void TDlgHilfeHTML::bringToFront()
{
    // A minimised window is restored first. raise and activateWindow then put it on top and give
    // it focus, as far as the window system allows.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TDlgHilfeHTML::menHilfeHTML1Click()
{
    bringToFront();
}

void TDlgHilfeHTML::runCommand(const std::function<void()>& command)
{
    // An unset std::function is skipped; calling it would throw std::bad_function_call.
    if (command)
        command();
}

void TDlgHilfeHTML::menSysInfo1Click()
{
    runCommand(ctx_.showSystemInfo);
}

void TDlgHilfeHTML::menInfo1Click()
{
    runCommand(ctx_.showSystemInfo);
}

void TDlgHilfeHTML::menEMail1Click()
{
    runCommand(ctx_.mailToSupport);
}

void TDlgHilfeHTML::menMorella1Click()
{
    runCommand(ctx_.openMakerWebSite);
}

void TDlgHilfeHTML::escapePressed()
{
    const QWidget* focus = QApplication::focusWidget();
    // Esc closes only the find bar, and hands focus back to the page, when focus is inside the
    // visible bar. Everywhere else it closes the window.
    if (panFinden->isVisible() && focus && panFinden->isAncestorOf(focus)) {
        btnFindenSchliessen->click();
        WebBrowser1->setFocus();
        return;
    }
    OKBtnClick();
}

void TDlgHilfeHTML::LMDTrayIcon1MouseUp(int reason)
{
    // A left-button click on the icon; the context menu opens by itself on the right button.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        bringToFront();
}

bool TDlgHilfeHTML::eventFilter(QObject* watched, QEvent* event)
{
    // Focus in and out on the search field toggles the hint. Enter with a non-empty term starts
    // the search and returns true, so the line edit does not handle the key as well. Enter with an
    // empty term falls through unchanged.
    if (watched == editSuchbegriff) {
        if (event->type() == QEvent::FocusIn)
            editSuchbegriffEnter();
        else if (event->type() == QEvent::FocusOut)
            editSuchbegriffExit();
        else if (isEnterKey(event) && !editSuchbegriff->text().isEmpty()) {
            btnSuchenStartClick();
            return true;
        }
    } else if (watched == lboxSucheTreffer && isEnterKey(event)) {
        const QListWidgetItem* item = lboxSucheTreffer->currentItem();
        // Enter on a selected hit opens it like a click and is consumed; otherwise the list
        // handles the key itself.
        if (item && item->isSelected()) {
            lboxSucheTrefferClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
