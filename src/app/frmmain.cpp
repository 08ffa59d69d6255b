// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmmain.h"

#include "app/dlganmeldung.h"
#include "app/dlgerststart.h"
#include "app/dlgpfadzuordnung.h"
#include "app/handlerguard.h"
#include "app/updatecheck.h"
#include "articles/articlepage.h"
#include "contacts/contactpage.h"
#include "db/query.h"
#include "db/queryops.h"
#include "report/reportpage.h"
#include "session/appinfo.h"
#include "session/connection.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "viewers/helpviewer.h"
#include "widgets/dlginputpara.h"
#include "widgets/placement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each hook lives in a function-local static, so it exists before any window and is created on
// first use. An empty function means the hook is not set, and the callers below test for that.
TFrmMain::ConnectFunction& connectFunction()
{
    static TFrmMain::ConnectFunction f;
    return f;
}

TFrmMain::WindowFactory& fileManagerFactory()
{
    static TFrmMain::WindowFactory f;
    return f;
}

// The two help hooks are set together by setHelpWindowFactory: create makes the window, and load
// shows an address in it.
struct HelpWindowHooks
{
    TFrmMain::WindowFactory create;
    std::function<void(QWidget*, const QString&)> load;
};

HelpWindowHooks& helpWindowHooks()
{
    static HelpWindowHooks h;
    return h;
}

// With scale 1.0 the point size is kept. For example, a 9 pt font scaled by 1.15 becomes 10.35 pt.
QFont boldFont(QFont f, qreal scale = 1.0)
{
    f.setBold(true);
    if (scale != 1.0)
        f.setPointSizeF(f.pointSizeF() * scale);
    return f;
}

} // namespace

void TFrmMain::setConnectFunction(ConnectFunction connect)
{
    // Setting a hook replaces it for every later use; an empty function switches it off again.
    connectFunction() = std::move(connect);
}

void TFrmMain::setFileManagerFactory(WindowFactory create)
{
    fileManagerFactory() = std::move(create);
}

void TFrmMain::setHelpWindowFactory(WindowFactory create,
                                    std::function<void(QWidget* window, const QString& address)> load)
{
    helpWindowHooks() = {std::move(create), std::move(load)};
}

TFrmMain::TFrmMain(const QStringList& arguments, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(appinfo::applicationTitle());
    // Every window of the program (dialogs and message boxes too) fits its screen when shown.
    InstallWindowFitting();
    // The window's Strg keys reach it from every field (eventFilter).
    qApp->installEventFilter(this);
    QFont f = font();
    // Segoe UI is tried first, and the widget's previous family remains as the fallback where it
    // is not installed.
    f.setFamilies({QStringLiteral("Segoe UI"), f.family()});
    setFont(f);

    ctx_.mainWindow = this;
    // The four general queries must exist before the pages are built, because the pages receive
    // ctx_ and use them. Their parent is the window, but the destructor deletes them explicitly.
    ctx_.qry1 = new Query(QStringLiteral("qry1"), this, ctx_.connectionName);
    ctx_.qryExec = new Query(QStringLiteral("qryExec"), this, ctx_.connectionName);
    ctx_.qryHelp = new Query(QStringLiteral("qryHelp"), this, ctx_.connectionName);
    ctx_.qry2 = new Query(QStringLiteral("qry2"), this, ctx_.connectionName);
    // These callbacks let the pages reach the window's help, info and wait panel through ctx_
    // without knowing the window class.
    ctx_.showHelp = [this] { menHilfeHTMLClick(); };
    ctx_.showSystemInfo = [this] { menSysInfoClick(); };
    ctx_.mailToSupport = [this] { menHelpEMailClick(); };
    ctx_.openMakerWebSite = [this] { menHelpMORELLAInternetClick(); };
    ctx_.showWaitPanel = [this](const QString& reason, int maximum) { showWaitPanel(reason, maximum); };
    ctx_.setWaitProgress = [this](int position) { setWaitProgress(position); };
    ctx_.hideWaitPanel = [this] { hideWaitPanel(); };

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("panMain"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    LMDPageControl1 = new QStackedWidget(central);
    LMDPageControl1->setObjectName(QStringLiteral("LMDPageControl1"));
    centralLayout->addWidget(LMDPageControl1, 1);

    tsMenu = new QWidget;
    tsMenu->setObjectName(QStringLiteral("tsMenu"));
    tsMenu->setWindowTitle(QStringLiteral("Menu"));
    tsArtikel = new QWidget;
    tsArtikel->setObjectName(QStringLiteral("tsArtikel"));
    tsArtikel->setWindowTitle(QStringLiteral("Artikel"));
    tsKontakte = new QWidget;
    tsKontakte->setObjectName(QStringLiteral("tsKontakte"));
    tsKontakte->setWindowTitle(QStringLiteral("Kontakte"));
    tsUngueltigeVerknuepfungen = new QWidget;
    tsUngueltigeVerknuepfungen->setObjectName(QStringLiteral("tsUngueltigeVerknuepfungen"));
    tsUngueltigeVerknuepfungen->setWindowTitle(QStringLiteral("Ungültigen Verknüpfungen "));
    // The first page added, the menu, is the current page until showPage changes it.
    for (QWidget* page : {tsMenu, tsArtikel, tsKontakte, tsUngueltigeVerknuepfungen})
        LMDPageControl1->addWidget(page);

    // The menu page also creates the wait panel, which the wait callbacks in ctx_ use.
    buildMenuPage();

    // Article page: button bar, then the page itself.
    btnArtikellZurueck =
        barButton(QStringLiteral("btnArtikellZurueck"), {}, style()->standardIcon(QStyle::SP_ArrowBack));
    LMDSpeedButton5 = barButton(QStringLiteral("LMDSpeedButton5"), QStringLiteral("Datei-Manager"),
                                style()->standardIcon(QStyle::SP_DirOpenIcon));
    Hilfe = barButton(QStringLiteral("Hilfe"), {}, style()->standardIcon(QStyle::SP_DialogHelpButton));
    Hilfe->setToolTip(QStringLiteral("Hilfe anzeigen"));
    Hilfe->setStatusTip(QStringLiteral("Hilfe anzeigen"));
    auto* artikelTitle = new QLabel(QStringLiteral("Artikel-Dokumente"));
    artikelTitle->setObjectName(QStringLiteral("labArtikelTitel"));
    buildButtonBar(tsArtikel, btnArtikellZurueck, {LMDSpeedButton5, Hilfe, artikelTitle});
    articlePage = new ArticlePage(ctx_, tsArtikel);
    // buildButtonBar gave the page a QVBoxLayout, so this cast holds; the page content goes below
    // the bar and takes the extra height.
    static_cast<QVBoxLayout*>(tsArtikel->layout())->addWidget(articlePage, 1);

    // Contact page.
    LMDSpeedButton4 =
        barButton(QStringLiteral("LMDSpeedButton4"), {}, style()->standardIcon(QStyle::SP_ArrowBack));
    LMDSpeedButton6 = barButton(QStringLiteral("LMDSpeedButton6"), QStringLiteral("Datei-Manager"),
                                style()->standardIcon(QStyle::SP_DirOpenIcon));
    LMDSpeedButton2 =
        barButton(QStringLiteral("LMDSpeedButton2"), {}, style()->standardIcon(QStyle::SP_DialogHelpButton));
    LMDSpeedButton2->setToolTip(QStringLiteral("Hilfe anzeigen"));
    LMDSpeedButton2->setStatusTip(QStringLiteral("Hilfe anzeigen"));
    auto* kontakteTitle = new QLabel(QStringLiteral("Kontakt-Dokumente"));
    kontakteTitle->setObjectName(QStringLiteral("labKontakteTitel"));
    buildButtonBar(tsKontakte, LMDSpeedButton4, {LMDSpeedButton6, LMDSpeedButton2, kontakteTitle});
    contactPage = new ContactPage(ctx_, tsKontakte);
    static_cast<QVBoxLayout*>(tsKontakte->layout())->addWidget(contactPage, 1);

    // Invalid-link report page: the back button; the report's own buttons and options belong to
    // the report page (it may put them into the bar, which exists when the page is created).
    LMDSpeedButton3 =
        barButton(QStringLiteral("LMDSpeedButton3"), {}, style()->standardIcon(QStyle::SP_ArrowBack));
    QWidget* reportBar = buildButtonBar(tsUngueltigeVerknuepfungen, LMDSpeedButton3, {});
    // The bar's layout is the QHBoxLayout made by buildButtonBar, so the report page receives a
    // valid layout to add its controls to.
    reportPage =
        new ReportPage(ctx_, tsUngueltigeVerknuepfungen, qobject_cast<QHBoxLayout*>(reportBar->layout()));
    static_cast<QVBoxLayout*>(tsUngueltigeVerknuepfungen->layout())->addWidget(reportPage, 1);
    for (QLabel* title : {artikelTitle, kontakteTitle})
        title->setFont(boldFont(title->font(), 1.15));

    // The status bar is appended to central's layout below the stacked widget, so this must follow
    // the creation of centralLayout and the page control.
    buildStatusBar(central);
    setCentralWidget(central);
    // The menu connects to LMDPageControl1, so it is built after it. connectCommands needs every
    // button and action, so it runs after both.
    buildMainMenu();
    connectCommands();
    // Input dialogs open this window's help. FormDestroy clears the handler again.
    TDlgInputPara::setHelpHandler([this] { menHilfeHTMLClick(); });

    // Initial placement: 1227 x 760, centred on the screen (the stored placement wins later).
    resize(1227, 760);
    // For example, an available area of 1920 x 1040 at the origin has its centre at (959, 519).
    // The window is then moved to (959 - 613, 519 - 380) = (346, 139).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }

    // FormCreate comes last because it reads the INI file and connects using the context set up
    // above; it may mark the program as ended.
    FormCreate(arguments);
}

TFrmMain::~TFrmMain()
{
    // FormDestroy stores the pages' settings, so it has to run while the pages still exist.
    FormDestroy();
    // The pages and windows use the context and the general queries: they go first, while both
    // still exist (members are released before the base class deletes the children).
    delete helpWindow_;
    delete fileManager_;
    delete takeCentralWidget();
    // Each deleted query is also cleared in ctx_, so the context keeps no pointer to a deleted
    // query.
    for (Query** q : {&ctx_.qry1, &ctx_.qryExec, &ctx_.qryHelp, &ctx_.qry2}) {
        delete *q;
        *q = nullptr;
    }
}

QToolButton* TFrmMain::barButton(const QString& name, const QString& text, const QIcon& icon)
{
    // The button is created without a parent; buildButtonBar moves it into the bar.
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(icon);
    b->setIconSize(QSize(18, 18));
    // NoFocus means a click on a bar button leaves the keyboard focus in the field where it was.
    b->setFocusPolicy(Qt::NoFocus);
    // Without text the button shows only its icon.
    if (!text.isEmpty()) {
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return b;
}

// The page receives its layout here, so this may be called only once per page and before any other
// layout is set on it. The bar is returned so the caller can add controls of its own, as the
// report page does.
QWidget* TFrmMain::buildButtonBar(QWidget* page, QToolButton* back, const QList<QWidget*>& items)
{
    // The page: its button bar at the top, the page content below (added by the caller).
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    auto* bar = new QFrame(page);
    bar->setObjectName(page->objectName() + QStringLiteral("Leiste"));
    pageLayout->addWidget(bar);
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setMinimumHeight(28);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(2, 1, 2, 1);
    l->setSpacing(4);
    back->setParent(bar);
    l->addWidget(back);
    auto* separator = new QFrame(bar);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    l->addWidget(separator);
    for (QWidget* w : items) {
        w->setParent(bar);
        // Labels, the page titles, are set 12 px apart from the buttons before them.
        if (qobject_cast<QLabel*>(w))
            l->addSpacing(12);
        l->addWidget(w);
    }
    l->addStretch();
    return bar;
}

void TFrmMain::buildMenuPage()
{
    auto* pageLayout = new QVBoxLayout(tsMenu);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto* white = new QFrame(tsMenu);
    white->setObjectName(QStringLiteral("panMenu"));
    white->setAutoFillBackground(true);
    QPalette pal = white->palette();
    pal.setColor(QPalette::Window, Qt::white);
    white->setPalette(pal);
    pageLayout->addWidget(white, 1);

    auto* heading = new QLabel(QStringLiteral("Menü:"), white);
    heading->setObjectName(QStringLiteral("labMenu"));
    heading->setFont(boldFont(heading->font(), 1.5));
    auto* prompt = new QLabel(QStringLiteral("Bitte wählen Sie die gewünschte Funktion:"), white);
    prompt->setObjectName(QStringLiteral("labMenuAuswahl"));

    // Each entry creates one menu button. The button pointer receives it for the member, and a
    // null descriptionName means no description label, as for Beenden.
    struct Entry
    {
        QToolButton** button;
        const char* name;
        QString caption;
        QStyle::StandardPixmap icon;
        const char* descriptionName;
        QString description;
    };
    const Entry entries[] = {
        {&btnMenuZuArtikel, "btnMenuZuArtikel", QStringLiteral("Artikel-Dokumente..."),
         QStyle::SP_FileDialogDetailedView, "labMenuZuArtikel",
         QStringLiteral("Lassen Sie die Verknüpfungen von Artikel-Dokumenten anzeigen. Fügen Sie neue "
                        "Verknüpfungen hinzu oder bearbeiten Sie die Verknüpfungen. Sie können  hier auch "
                        "Dateien umbenennen oder löschen.")},
        {&LMDSpeedButton1, "LMDSpeedButton1", QStringLiteral("Ungültige Verknüpfungen..."),
         QStyle::SP_MessageBoxWarning, "labMenuUngueltigeVerkn",
         QStringLiteral("Hiermit können Sie eine Liste der ungültigen Verknüpfungen erzeugen. Ungültigen "
                        "Verknüpfungen  entstehen z.B. wenn eine Datei manuelle gelöscht oder umbenannt "
                        "wurde.")},
        {&btnMenuZuKontakte, "btnMenuZuKontakte", QStringLiteral("Kontakt-Dokumente..."),
         QStyle::SP_FileDialogInfoView, "labMenuZuKontakte",
         QStringLiteral("Lassen Sie die Verknüpfungen von Kontakt-Dokumenten anzeigen. Fügen Sie neue "
                        "Verknüpfungen hinzu oder bearbeiten Sie die Verknüpfungen. Sie können  hier auch "
                        "Dateien umbenennen oder löschen.")},
        {&bntMenuDateiManager, "bntMenuDateiManager", QStringLiteral("Datei-Manager"), QStyle::SP_DirIcon,
         "labMenuDateiManager",
         QStringLiteral("Anzeigen von Ordnern und Verzeichnissen, prüfen von Verknüpfungen auf Datei-Ebene, "
                        "Umbenennen und Verschieben von Dateien...")},
        {&LMDSpeedButton7, "LMDSpeedButton7", QStringLiteral("Online-Hilfe"), QStyle::SP_DialogHelpButton,
         "labMenuHilfe",
         QStringLiteral("Online-Hilfe anzeigen. Eine Internet-Verbindung  ist Voraussetzung!")},
        {&btnMenuBeenden, "btnMenuBeenden", QStringLiteral("Beenden"), QStyle::SP_DialogCloseButton, nullptr,
         QString()},
    };

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    int row = 0;
    int buttonWidth = 0;
    QList<QToolButton*> buttons;
    for (const Entry& e : entries) {
        auto* b = new QToolButton(white);
        b->setObjectName(QLatin1String(e.name));
        b->setText(e.caption);
        b->setIcon(style()->standardIcon(e.icon));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(false);
        b->setFont(boldFont(b->font()));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        *e.button = b;
        buttons << b;
        // The widest size hint decides a common width for every button.
        buttonWidth = qMax(buttonWidth, b->sizeHint().width());
        grid->addWidget(b, row, 0);
        if (e.descriptionName) {
            auto* d = new QLabel(e.description, white);
            d->setObjectName(QLatin1String(e.descriptionName));
            d->setWordWrap(true);
            grid->addWidget(d, row, 1);
        }
        ++row;
    }
    // One column of equally large buttons.
    buttonWidth = qMax(buttonWidth + 24, 190);
    for (QToolButton* b : buttons)
        b->setFixedSize(buttonWidth, qMax(b->sizeHint().height() + 8, 64));
    // The description column takes the extra width and never gets narrower than 360 px.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 360);

    auto* whiteLayout = new QVBoxLayout(white);
    whiteLayout->setContentsMargins(40, 24, 40, 16);
    whiteLayout->setSpacing(6);
    whiteLayout->addWidget(heading);
    whiteLayout->addWidget(prompt);
    whiteLayout->addSpacing(14);
    auto* gridRow = new QHBoxLayout;
    // The grid takes three of the four width shares; the stretch after it keeps the last quarter
    // empty.
    gridRow->addLayout(grid, 3);
    gridRow->addStretch(1);
    whiteLayout->addLayout(gridRow);
    whiteLayout->addStretch();

    // Wait panel at the bottom of the menu page.
    panBitteWarten = new QFrame(tsMenu);
    panBitteWarten->setObjectName(QStringLiteral("panBitteWarten"));
    panBitteWarten->setFrameShape(QFrame::StyledPanel);
    panBitteWarten->setMinimumHeight(22);
    panWartenGrund = new QLabel(QStringLiteral("Was wird gemacht...."), panBitteWarten);
    panWartenGrund->setObjectName(QStringLiteral("panWartenGrund"));
    panWartenGrund->setMinimumWidth(293);
    ProgressBar1 = new QProgressBar(panBitteWarten);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // This range is only a starting value; showWaitPanel sets the range for each operation.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    auto* bitteWarten = new QLabel(QStringLiteral("Bitte warten..."), panBitteWarten);
    bitteWarten->setObjectName(QStringLiteral("labBitteWarten"));
    bitteWarten->setMinimumWidth(189);
    bitteWarten->setAlignment(Qt::AlignCenter);
    auto* waitLayout = new QHBoxLayout(panBitteWarten);
    waitLayout->setContentsMargins(4, 1, 4, 1);
    waitLayout->addWidget(panWartenGrund);
    waitLayout->addWidget(ProgressBar1, 1);
    waitLayout->addWidget(bitteWarten);
    panBitteWarten->setVisible(false);
    pageLayout->addWidget(panBitteWarten);
}

void TFrmMain::buildStatusBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("panStatusLeiste"));
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 1, 0, 0);
    l->setSpacing(2);
    // A width of 0 leaves a panel without a minimum width and without centred text; a hint sets
    // both the tooltip and the status tip.
    auto panel = [bar](const QString& name, int width, const QString& hint) {
        auto* p = new QLabel(bar);
        p->setObjectName(name);
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setMinimumHeight(21);
        p->setMargin(1);
        if (width > 0) {
            p->setMinimumWidth(width);
            p->setAlignment(Qt::AlignCenter);
        }
        if (!hint.isEmpty()) {
            p->setToolTip(hint);
            p->setStatusTip(hint);
        }
        return p;
    };
    panStatus = panel(QStringLiteral("panStatus"), 0, {});
    panStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panStatus->setIndent(4);
    // The background fill lets the palette colour set by ShowApplicationHint show through.
    panStatus->setAutoFillBackground(true);
    // The Ignored policy keeps a long hint from widening the window; the panel takes the space the
    // others leave.
    panStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panVers = panel(QStringLiteral("panVers"), 80, QStringLiteral("Programm-Version"));
    panUser = panel(QStringLiteral("panUser"), 80, QStringLiteral("Benutzer-Name"));
    panDB = panel(QStringLiteral("panDB"), 125, QStringLiteral("Verwendete Datenbank"));
    l->addWidget(panStatus, 1);
    l->addWidget(panVers);
    l->addWidget(panUser);
    l->addWidget(panDB);
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(bar);
}

void TFrmMain::buildMainMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    menFile = bar->addMenu(QStringLiteral("&Datei"));
    menFile->setObjectName(QStringLiteral("menFile"));
    // Each action gets the window as its parent, so it belongs to the window rather than to the
    // menu it was added to.
    auto item = [this](QMenu* menu, const char* name, const QString& caption, const QString& hint = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setParent(this);
        if (!hint.isEmpty())
            a->setStatusTip(hint);
        return a;
    };
    menArtikelDokumente = item(menFile, "menArtikelDokumente", QStringLiteral("Artikel-Dokumente..."));
    menUngltigeVerknpfungen =
        item(menFile, "menUngltigeVerknpfungen", QStringLiteral("Ungültige Verknüpfungen..."));
    menUngltigeVerknpfungen1 =
        item(menFile, "menUngltigeVerknpfungen1", QStringLiteral("Kontakt-Dokumente..."));
    menDateiManager = item(menFile, "menDateiManager", QStringLiteral("DateiManager"));
    menPfadZuordnung =
        item(menFile, "menPfadZuordnung", QStringLiteral("Pfad-Zuordnung..."),
             QStringLiteral("Gespeicherte Windows-Pfade den Ordnern dieses Rechners zuordnen"));
    menFile->addSeparator()->setObjectName(QStringLiteral("N1"));
    menExit = item(menFile, "menExit", QStringLiteral("&Beenden"), QStringLiteral("Anwendung beenden"));
    // eventFilter makes Strg+E reach this action even from a line edit.
    menExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

    // The commands of the page in front, with their keys (filled when the page changes).
    menEdit = bar->addMenu(QStringLiteral("B&earbeiten"));
    menEdit->setObjectName(QStringLiteral("menEdit"));
    // The Edit menu stays disabled until a page in front provides commands.
    menEdit->menuAction()->setEnabled(false);
    connect(LMDPageControl1, &QStackedWidget::currentChanged, this, [this] { showPageCommands(); });

    menHelp = bar->addMenu(QStringLiteral("&Hilfe"));
    menHelp->setObjectName(QStringLiteral("menHelp"));
    menHelp->menuAction()->setStatusTip(QStringLiteral("Hilfethemen"));
    menHilfeHTML = item(menHelp, "menHilfeHTML", QStringLiteral("Hilfe"));
    menHilfeHTML->setShortcut(QKeySequence(Qt::Key_F1));
    menHelp->setDefaultAction(menHilfeHTML);
    menHelpMORELLAInternet = item(menHelp, "menHelpMORELLAInternet", QStringLiteral("&MORELLA im Internet"),
                                  QStringLiteral("MORELLA-Internet Homepage öffnen"));
    menHelpEMail = item(menHelp, "menHelpEMail", QStringLiteral("&E-Mail an den Support"),
                        QStringLiteral("EMail an den Support schreiben"));
    menSysInfo = item(menHelp, "menSysInfo", QStringLiteral("Info"));
}

void TFrmMain::showPageCommands()
{
    // The menu is rebuilt on every page change; the menu page provides no commands, which leaves
    // it disabled.
    menEdit->clear();
    QWidget* page = LMDPageControl1->currentWidget();
    QList<QAction*> commands;
    if (page == tsArtikel)
        commands = articlePage->pageCommands();
    else if (page == tsKontakte)
        commands = contactPage->pageCommands();
    else if (page == tsUngueltigeVerknuepfungen)
        commands = reportPage->pageCommands();
    menEdit->addActions(commands);
    menEdit->menuAction()->setEnabled(!commands.isEmpty());
}

// Before a focused widget takes a Strg key, the ShortcutOverride event reaches this filter. When
// the key matches an enabled command of the Edit menu, or Beenden, the event is left ignored and
// is filtered out. The widget therefore never claims the key, and the shortcut fires.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A field of this window does not take the window's Strg keys for itself: Strg+E ends the
    // program also from the search fields (where a line edit would move to the end of the line),
    // Strg+F and Strg+P likewise.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            const QKeySequence pressed(key->keyCombination());
            QList<QAction*> commands = menEdit->actions();
            // Beenden is not in the Edit menu, so it is checked as well.
            commands.append(menExit);
            for (const QAction* command : std::as_const(commands))
                if (command->isEnabled() && !command->shortcut().isEmpty() &&
                    command->shortcut() == pressed) {
                    event->ignore();
                    return true;
                }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::connectCommands()
{
    // Every command runs as one user action: the abort signal of a reported failure ends it.
    auto bind = [this](auto* sender, auto signal, void (TFrmMain::*handler)()) {
        // Each command runs inside RunAction. Several senders share a handler; for example, all
        // three back buttons call btnArtikellZurueckClick.
        connect(sender, signal, this,
                [this, handler] { RunAction([this, handler] { (this->*handler)(); }); });
    };
    bind(btnMenuZuArtikel, &QToolButton::clicked, &TFrmMain::btnMenuZuArtikelClick);
    bind(LMDSpeedButton1, &QToolButton::clicked, &TFrmMain::LMDSpeedButton1Click);
    bind(btnMenuZuKontakte, &QToolButton::clicked, &TFrmMain::btnMenuZuKontakteClick);
    bind(bntMenuDateiManager, &QToolButton::clicked, &TFrmMain::bntMenuDateiManagerClick);
    bind(LMDSpeedButton7, &QToolButton::clicked, &TFrmMain::menHilfeHTMLClick);
    bind(btnMenuBeenden, &QToolButton::clicked, &TFrmMain::btnCloseClick);
    for (QToolButton* back : {btnArtikellZurueck, LMDSpeedButton4, LMDSpeedButton3})
        bind(back, &QToolButton::clicked, &TFrmMain::btnArtikellZurueckClick);
    for (QToolButton* fm : {LMDSpeedButton5, LMDSpeedButton6})
        bind(fm, &QToolButton::clicked, &TFrmMain::bntMenuDateiManagerClick);
    for (QToolButton* help : {Hilfe, LMDSpeedButton2})
        bind(help, &QToolButton::clicked, &TFrmMain::menHilfeHTMLClick);

    bind(menArtikelDokumente, &QAction::triggered, &TFrmMain::btnMenuZuArtikelClick);
    bind(menUngltigeVerknpfungen, &QAction::triggered, &TFrmMain::LMDSpeedButton1Click);
    bind(menUngltigeVerknpfungen1, &QAction::triggered, &TFrmMain::btnMenuZuKontakteClick);
    bind(menDateiManager, &QAction::triggered, &TFrmMain::bntMenuDateiManagerClick);
    bind(menExit, &QAction::triggered, &TFrmMain::btnCloseClick);
    bind(menHilfeHTML, &QAction::triggered, &TFrmMain::menHilfeHTMLClick);
    bind(menHelpMORELLAInternet, &QAction::triggered, &TFrmMain::menHelpMORELLAInternetClick);
    bind(menHelpEMail, &QAction::triggered, &TFrmMain::menHelpEMailClick);
    bind(menSysInfo, &QAction::triggered, &TFrmMain::menSysInfoClick);
    bind(menPfadZuordnung, &QAction::triggered, &TFrmMain::menPfadZuordnungClick);
}

// ---------------------------------------------------------------------------------------------
// Start-up and exit

void TFrmMain::FormCreate(const QStringList& arguments)
{
    Config& c = ctx_.config;
    // The user and password from an earlier run are cleared, and ParseCommandLine fills them
    // again.
    c.commandLineUser.clear();
    c.commandLinePassword.clear();
    // The pages have no tabs (a stacked widget): they change only through the window's commands.
    // Hints of controls and menu items go to the status bar.
    previousHintHandler_ =
        SetApplicationHintHandler([this](const QString& hint) { ShowApplicationHint(hint); }, this);
    const QString programFolder = programFileFolder();
    // The INI path is settled in order: the default beside the program, then the command line,
    // then the file remembered at a first start.
    c.iniFilePath = defaultIniFilePath(programFolder);
    ParseCommandLine(arguments, c);
    // Without /K and without KORVAN.INI beside the program (an installed program started from the
    // menu) the INI file the user chose at a first start is read.
    UseRememberedKorvanIni(arguments, c);
    // The first-start dialog opens only when no INI file is found. Ending there marks the program
    // as ended, so FormShow skips all of its steps.
    if (!QFileInfo(c.iniFilePath).isFile() && !RunFirstStart(programFolder)) {
        programEnded_ = true;
        return;
    }
    ReadKorvanIni(c, programFolder);
    PlaceDefaultFoldersForInstalledProgram(c, programFolder);
    if (c.databaseType == DatabaseType::None) {
        // Reported by the type check; the program ends without a connection and without a login.
        programEnded_ = true;
        return;
    }
    // When a connect hook is set, it replaces ConnectDatabase.
    if (connectFunction())
        connectFunction()(ctx_);
    else
        ConnectDatabase(c, ctx_.connectionName);
}

bool TFrmMain::RunFirstStart(const QString& programFolder)
{
    Config& c = ctx_.config;
    const QString demo = FindDemoIni(programFolder);
    TDlgErststart dialog(c.iniFilePath, demo, this);
    msg().execDialog(dialog);
    // Only a chosen INI file is remembered for later runs. The demo changes the current folder for
    // this run only, and End returns false.
    switch (dialog.choice()) {
    case TDlgErststart::Choice::ChosenIni:
        c.iniFilePath = dialog.iniFile();
        // A failed write is reported; this run goes on with the chosen file.
        RememberKorvanIni(c.iniFilePath);
        return true;
    case TDlgErststart::Choice::Demo:
        // The demo's folders are relative to the folder above it, as when it is started from there.
        QDir::setCurrent(DemoBaseFolder(dialog.iniFile()));
        c.iniFilePath = dialog.iniFile();
        return true;
    case TDlgErststart::Choice::End:
        break;
    }
    return false;
}

void TFrmMain::FormShow()
{
    // This runs once per window and never for a program that ended during FormCreate.
    if (formShowDone_ || programEnded_)
        return;
    formShowDone_ = true;
    // The stored placement; without one the window keeps its initial size, centred.
    RestoreWindowPlacement(this, QStringLiteral("FrmMain"));
    const Config& c = ctx_.config;
    try {
        // When CheckForUpdate returns true, the program ends before the login.
        if (CheckForUpdate(c)) {
            programEnded_ = true;
            return;
        }
        panVers->setText(appinfo::programVersion());
        // The command-line user is shown until LoginUser replaces it with the short name.
        panUser->setText(c.commandLineUser);
        panDB->setText(c.databaseAlias);

        if (c.databaseType == DatabaseType::MSSQL) {
            // The server reads date literals as day, month, year from now on.
            Query& q = *ctx_.qry1;
            // The query is closed before the statement and after it. On an error it is closed
            // first and the exception is rethrown, so the outer catch ends the start-up with the
            // query closed.
            CloseQuery(q);
            try {
                ExecSql(q, {QStringLiteral("SET DATEFORMAT dmy")});
            } catch (...) {
                CloseQuery(q);
                throw;
            }
            CloseQuery(q);
        }

        // When the login fails, the program is marked as ended, and no settings are loaded or
        // saved.
        if (!LoginUser()) {
            programEnded_ = true;
            return;
        }

        EnsureDirectory(c.userFolder);
        // The settings file name depends on the short name set by the login, so it can only be
        // made after LoginUser.
        ctx_.settingsFileName = MakeSettingsFileName(c.userFolder, ctx_.shortName);
        ctx_.settings.load(ctx_.settingsFileName);
        // The path mapping needs the settings file name because the user's pairs are read from it.
        SetCurrentPathMap(PathMap::load(SystemPathMapFile(), ctx_.settingsFileName));
        articlePage->loadSettings();
        contactPage->loadSettings();
        reportPage->loadSettings();
        showPage(tsMenu);
    } catch (const AbortSignal&) {
        // A database error, already reported: the start-up ends here and the window stays open on
        // the menu page without a logged-in user.
    }
}

bool TFrmMain::LoginUser()
{
    // The version shown in panVers is handed to the login dialog. After the login the user panel
    // shows the short name, with the full name in its hint. For example, "ADM" and "Administrator"
    // give "ADM (Administrator)".
    if (!::LoginUser(ctx_, this, panVers->text()))
        return false;
    panUser->setText(ctx_.shortName);
    const QString hint = ctx_.shortName + QStringLiteral(" (") + ctx_.fullName + QStringLiteral(")");
    panUser->setToolTip(hint);
    panUser->setStatusTip(hint);
    return true;
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // The help window belongs to the run: it goes with the main window, so that the program ends
    // (and writes the user's settings) when the main window closes.
    if (helpWindow_)
        helpWindow_->close();
    FormClose();
    SaveWindowPlacement(this, QStringLiteral("FrmMain"));
    // placementSaved_ keeps FormDestroy from saving the placement a second time.
    placementSaved_ = true;
    event->accept();
}

void TFrmMain::FormClose()
{
    articlePage->closeQueries();
    contactPage->closeQueries();
    reportPage->closeQueries();
}

void TFrmMain::FormDestroy()
{
    // The placement is saved here only when closeEvent did not save it and the start-up reached
    // FormShow without ending the program.
    if (!placementSaved_ && formShowDone_ && !programEnded_)
        SaveWindowPlacement(this, QStringLiteral("FrmMain"));
    // The settings file name is set only after a successful login, so without a login no settings
    // are written.
    if (!ctx_.settingsFileName.isEmpty()) {
        articlePage->storeSettings();
        contactPage->storeSettings();
        reportPage->storeSettings();
        ctx_.settings.save(ctx_.settingsFileName);
    }
    TDlgInputPara::setHelpHandler({});
    // The previous hint handler is restored only when this window still owns the current one, so a
    // handler installed later is not replaced.
    if (ApplicationHintHandlerOwner() == this)
        SetApplicationHintHandler(std::move(previousHintHandler_));
}

// ---------------------------------------------------------------------------------------------
// Commands

void TFrmMain::showPage(QWidget* page)
{
    LMDPageControl1->setCurrentWidget(page);
}

void TFrmMain::btnMenuZuArtikelClick()
{
    // The group tree is built on the first visit; when that fails the page stays as it is.
    articlePage->pageEntered();
    // The article page is shown only after pageEntered, so a failure while entering leaves the
    // current page in front.
    showPage(tsArtikel);
}

void TFrmMain::LMDSpeedButton1Click()
{
    // Here the report page is shown first and then entered, so it is already in front when
    // entering fails.
    showPage(tsUngueltigeVerknuepfungen);
    reportPage->pageEntered();
}

void TFrmMain::btnMenuZuKontakteClick()
{
    showPage(tsKontakte);
    contactPage->pageEntered();
}

void TFrmMain::btnArtikellZurueckClick()
{
    // All three back buttons lead here and return to the menu page.
    showPage(tsMenu);
}

void TFrmMain::bntMenuDateiManagerClick()
{
    // The file manager is created on first use and kept for later. Without a factory, or when the
    // factory returns nothing, the command does nothing.
    if (!fileManager_) {
        if (!fileManagerFactory())
            return;
        fileManager_ = fileManagerFactory()(ctx_, this);
        if (!fileManager_)
            return;
        // The window is the parent, so the Window flag makes it a top-level window instead of a
        // child drawn inside the main window.
        if (!fileManager_->isWindow())
            fileManager_->setWindowFlag(Qt::Window);
    }
    fileManager_->show();
    fileManager_->raise();
    fileManager_->activateWindow();
}

void TFrmMain::menHilfeHTMLClick()
{
    // The manual in the help folder when it is there (it works without a connection), else the
    // online manual.
    const QUrl manual = TDlgHilfeHTML::manualAddress(ctx_.config.helpFolder);
    const QString address = manual.toString();
    const HelpWindowHooks& hooks = helpWindowHooks();
    // Without a help window factory, a local manual goes through msg().openUrl and an online
    // manual goes to the browser.
    if (!hooks.create) {
        if (manual.isLocalFile())
            msg().openUrl(manual);
        else
            OpenInBrowser(address);
        return;
    }
    if (!helpWindow_) {
        // A window of its own without a parent, so that it takes input while a dialog of the main
        // window is open (the login dialog); the main window releases it at exit.
        helpWindow_ = hooks.create(ctx_, nullptr);
        if (!helpWindow_)
            return;
        if (!helpWindow_->isWindow())
            helpWindow_->setWindowFlag(Qt::Window);
        // A help window that the user closes is gone; the next command creates a new one.
        helpWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
    // The address is loaded again on every call, so repeating the command brings the manual back
    // to its start.
    if (hooks.load)
        hooks.load(helpWindow_, address);
}

void TFrmMain::menHelpMORELLAInternetClick()
{
    msg().openUrl(QUrl(appinfo::makerWebAddress()));
}

void TFrmMain::menHelpEMailClick()
{
    msg().openUrl(QUrl(appinfo::supportMailAddress()));
}

void TFrmMain::menSysInfoClick()
{
    msg().information(QStringLiteral("KORVAN DokumentenManager ") + appinfo::programVersion() +
                      QStringLiteral("\n\n") + appinfo::rightsNotice() + QStringLiteral("\n") +
                      appinfo::makerWebAddress());
}

void TFrmMain::menPfadZuordnungClick()
{
    // qry2 is the query used for the link counts. Before the login the settings file name is
    // empty, so the dialog saves no user pairs.
    TDlgPfadZuordnung dlg(SystemPathMapFile(), ctx_.settingsFileName, ctx_.qry2, this);
    msg().execDialog(dlg);
}

void TFrmMain::btnCloseClick()
{
    close();
}

void TFrmMain::ShowApplicationHint(const QString& hint)
{
    QPalette pal = panStatus->palette();
    // The status panel takes the button colour as its background, so a hint stands out from the
    // sunken panels beside it.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    panStatus->setPalette(pal);
    panStatus->setText(hint);
    msg().setCursor(Messages::Cursor::Normal);
}

// ---------------------------------------------------------------------------------------------
// Wait panel

void TFrmMain::showWaitPanel(const QString& reason, int maximum)
{
    panWartenGrund->setText(reason);
    // A maximum of 0 or less falls back to 100, so the range is always valid.
    ProgressBar1->setRange(0, maximum > 0 ? maximum : 100);
    ProgressBar1->setValue(0);
    // setVisible(true) shows the panel only while the menu page is in front; the check below
    // repaints only then.
    panBitteWarten->setVisible(true);
    // The operation does not let window messages through: paint now.
    if (panBitteWarten->isVisible())
        panBitteWarten->repaint();
}

void TFrmMain::setWaitProgress(int position)
{
    // The position is clamped to the range. For example, 150 with a maximum of 100 sets 100, and
    // -5 sets 0.
    ProgressBar1->setValue(qBound(ProgressBar1->minimum(), position, ProgressBar1->maximum()));
    if (ProgressBar1->isVisible())
        ProgressBar1->repaint();
}

void TFrmMain::hideWaitPanel()
{
    panBitteWarten->setVisible(false);
}
