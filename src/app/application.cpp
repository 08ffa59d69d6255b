// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "app/desktopdrop.h"
#include "app/frmmain.h"
#include "articles/articlepage.h"
#include "cli/commandline.h"
#include "cli/movefoldercli.h"
#include "cli/reportcli.h"
#include "contacts/contactpage.h"
#include "db/query.h"
#include "filemanager/dlgdateimanager.h"
#include "links/articlelinkdrop.h"
#include "session/appinfo.h"
#include "viewers/documentviewer.h"
#include "viewers/helpviewer.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QSqlDatabase>
#include <QTableView>
#include <QTextStream>
#include <QTranslator>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

KvApplication::KvApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(appinfo::organisationName());
    setApplicationName(appinfo::applicationTitle());
}

bool KvApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AbortSignal&) {
        return false;
    }
}

namespace {
// The database connection goes with the main window.
void closeDatabaseConnections()
{
    for (const QString& name : QSqlDatabase::connectionNames()) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}
} // namespace

void RegisterProgramWindows()
{
    TFrmMain::setFileManagerFactory(
        [](AppContext& ctx, QWidget* owner) -> QWidget* { return new TDlgDateiManager(ctx, owner); });
    TFrmMain::setHelpWindowFactory(
        [](AppContext& ctx, QWidget*) -> QWidget* { return new TDlgHilfeHTML(ctx, nullptr); },
        [](QWidget* window, const QString& address) {
            if (auto* help = qobject_cast<TDlgHilfeHTML*>(window))
                help->navigate(QUrl::fromUserInput(address));
        });
}

void ConnectProgramWindows(TFrmMain& window)
{
    AppContext& ctx = window.context();
    TDlgDokView::install(ctx);
    ArticlePage* page = window.articlePage;
    ArticleLinkDropFilter::install(
        page->linkGrid(), ctx,
        [page] { return page->hasCurrentArticle() ? page->currentArtNr() : QString(); },
        [page] { page->RefreshArticleLinks(); });
    // Files dropped from the desktop's file manager onto the article and contact link grids.
    InstallArticleDesktopDrop(*page, ctx);
    InstallContactDesktopDrop(*window.contactPage, ctx);
}
// German number and date formats where the system names no locale of its own (the "C" locale of
// a bare Linux session); a user's own locale is kept.
void UseGermanFormatsWithoutSystemLocale()
{
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The program speaks German: Qt's own texts (the standard buttons "Ja", "Nein", "Abbrechen", the
// file and print dialogs) are shown in German too.
void InstallGermanQtTexts(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

namespace {
// Chromium, behind the help window and the HTML view of the document viewer, cannot use its sandbox
// for the root user and ends the whole program instead. Started as root (as the set-up script does
// on a fresh machine), the embedded browser runs without its sandbox.
void allowEmbeddedBrowserForRoot()
{
#ifdef Q_OS_UNIX
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}
} // namespace

namespace {

// One switch of the usage. command: the command it belongs to ("" for the program window and for
// the switches that work alone); a switch with a command is refused for the program window.
struct SwitchHelp
{
    const char* name;
    const char* argument;
    const char* command;
    const char* text;
};

struct SwitchGroup
{
    const char* title;
    QList<SwitchHelp> switches;
};

// The one table of the command line: a new switch is added here (and read where its command reads
// its arguments).
const QList<SwitchGroup>& switchGroups()
{
    static const QList<SwitchGroup> groups{
        {"Programmfenster (das dritte Zeichen ist ein Trennzeichen: /U:ab und /U=ab sind gleich):",
         {{"/K:", "INI", "",
           "liest die Datei INI.INI (/K:/srv/korvan/KORVAN liest /srv/korvan/KORVAN.INI); ohne /K die "
           "KORVAN.INI neben dem Programm, sonst die beim ersten Start gewählte Datei"},
          {"/U:", "BENUTZER", "", "Kurzname für die Anmeldung (höchstens 10 Zeichen)"},
          {"/P:", "KENNWORT", "", "Kennwort; die Anmeldung läuft dann ohne Dialog"}}},
        {"Liste der ungültigen Verknüpfungen ohne Fenster und ohne Anmeldung:",
         {{"--report", "DATEI", "--report", "die Liste als HTML-Seite in DATEI schreiben"},
          {"--csv", "DATEI", "--report", "die Liste als CSV-Datei schreiben (neben --report oder allein)"},
          {"--auto-correct", "", "--report",
           "umbenannte Dateien der \"P-\"-Familie korrigieren (wie \"Auto-Korr. LT\")"},
          {"--path-map", "GESPEICHERT=LOKAL", "--report",
           "Pfad-Zuordnung für diesen Lauf (mehrfach möglich)"}}},
        {"Verschobener Ordner ohne Fenster und ohne Anmeldung:",
         {{"--move-folder", "ALT", "--move-folder",
           "Verknüpfungen, deren Ordner ALT ist oder darunter liegt, auf den neuen Ordner umstellen (ALT=NEU "
           "nur, wenn genau ein \"=\" vor einem absoluten Ordner steht)"},
          {"--to", "NEU", "--move-folder", "der neue Ordner (ein absoluter Windows- oder Linux-Ordner)"},
          {"--path-map", "GESPEICHERT=LOKAL", "--move-folder",
           "Pfad-Zuordnung für die Dateiprüfung und einen Linux-Ordner als NEU (mehrfach möglich)"},
          {"--dry-run", "", "--move-folder", "nur zählen, nichts ändern"},
          {"--only-existing", "", "--move-folder",
           "nur Verknüpfungen ändern, deren Datei am neuen Ort vorhanden ist"},
          {"--undo-move-folder", "", "", "die letzte Ordner-Änderung zurücknehmen"}}},
        {"Sonstiges:",
         {{"--help", "", "", "diese Hilfe anzeigen"}, {"--version", "", "", "die Programmversion anzeigen"}}},
    };
    return groups;
}

// The usage's lines are wrapped at this width.
constexpr qsizetype kUsageWidth = 100;

QString switchLabel(const SwitchHelp& h)
{
    const QString name = QString::fromUtf8(h.name);
    const QString argument = QString::fromUtf8(h.argument);
    if (argument.isEmpty())
        return name;
    return name.endsWith(u':') ? QString(name + argument) : QString(name + u' ' + argument);
}

// Qt's own options of a window program (QGuiApplication, QApplication, the xcb platform), which Qt
// reads and removes itself; both "-style" and "--style" work.
const QStringList& qtOptionsWithValue()
{
    static const QStringList o{QStringLiteral("platform"),
                               QStringLiteral("platformpluginpath"),
                               QStringLiteral("platformtheme"),
                               QStringLiteral("plugin"),
                               QStringLiteral("qwindowgeometry"),
                               QStringLiteral("geometry"),
                               QStringLiteral("qwindowicon"),
                               QStringLiteral("icon"),
                               QStringLiteral("qwindowtitle"),
                               QStringLiteral("title"),
                               QStringLiteral("session"),
                               QStringLiteral("name"),
                               QStringLiteral("display"),
                               QStringLiteral("style"),
                               QStringLiteral("stylesheet"),
                               QStringLiteral("visual"),
                               QStringLiteral("ncols"),
                               QStringLiteral("cmap"),
                               QStringLiteral("im"),
                               QStringLiteral("qmljsdebugger"),
                               QStringLiteral("graphicssystem")};
    return o;
}

const QStringList& qtFlags()
{
    static const QStringList o{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                               QStringLiteral("nograb"),  QStringLiteral("dograb"),
                               QStringLiteral("sync"),    QStringLiteral("testability")};
    return o;
}

} // namespace

QString UsageText()
{
    QString text = QStringLiteral(
        "Aufruf:\n"
        "  kvdokman [/K:INI] [/U:BENUTZER] [/P:KENNWORT]\n"
        "  kvdokman /K:INI --report DATEI [--csv DATEI] [--auto-correct] [--path-map GESPEICHERT=LOKAL ...]\n"
        "  kvdokman /K:INI --move-folder ALT --to NEU [--path-map GESPEICHERT=LOKAL ...] [--dry-run]\n"
        "           [--only-existing]\n"
        "  kvdokman /K:INI --undo-move-folder\n"
        "  kvdokman --help | --version\n"
        "\n"
        "KORVAN-DokumentenManager: verknüpft Dokumente mit Artikeln und Kontakten des KORVAN-ERP.\n");
    int width = 0;
    for (const SwitchGroup& g : switchGroups())
        for (const SwitchHelp& h : g.switches)
            width = std::max(width, int(switchLabel(h).size()));
    for (const SwitchGroup& g : switchGroups()) {
        text += u'\n' + QString::fromUtf8(g.title) + u'\n';
        for (const SwitchHelp& h : g.switches) {
            // The description wrapped at the words, each line indented to its column.
            QString line = QStringLiteral("  ") + switchLabel(h).leftJustified(width + 2);
            const qsizetype indent = line.size();
            bool first = true;
            for (const QString& word : QString::fromUtf8(h.text).split(u' ')) {
                if (!first && line.size() + 1 + word.size() > kUsageWidth) {
                    text += line + u'\n';
                    line = QString(indent, u' ') + word;
                } else {
                    line += (first ? QString() : QStringLiteral(" ")) + word;
                }
                first = false;
            }
            text += line + u'\n';
        }
    }
    text +=
        QStringLiteral("\nRückgabewert der Befehle ohne Fenster: 0 erledigt (--report: keine ungültige\n"
                       "Verknüpfung), 1 ungültige Verknüpfungen aufgeführt, 3 Verknüpfungen nicht prüfbar,\n"
                       "2 Fehler.\n");
    return text;
}

int CheckCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (arguments.contains(QStringLiteral("--help"))) {
        out << UsageText();
        out.flush();
        return 0;
    }
    if (arguments.contains(QStringLiteral("--version"))) {
        out << appinfo::applicationTitle() << u' ' << appinfo::programVersion() << u'\n';
        out.flush();
        return 0;
    }
    // The commands without windows check their own arguments.
    if (IsReportCommand(arguments) || IsMoveFolderCommand(arguments))
        return -1;
    const auto refuse = [&](const QString& message) {
        err << QStringLiteral("kvdokman: ") << message << u'\n' << u'\n' << UsageText();
        err.flush();
        return 2;
    };
    // Qt's options with a value take the next argument when it does not follow "=".
    QList<CommandLineSwitch> qtSwitches;
    for (const QString& o : qtOptionsWithValue())
        qtSwitches << CommandLineSwitch{u'-' + o, true} << CommandLineSwitch{QStringLiteral("--") + o, true};
    for (const CommandLineArgument& read : ReadCommandLine(arguments, qtSwitches)) {
        const QString& arg = read.text;
        if (!arg.startsWith(u'-'))
            continue;
        const QString name = arg.section(u'=', 0, 0);
        for (const SwitchGroup& g : switchGroups())
            for (const SwitchHelp& h : g.switches)
                if (name == QString::fromUtf8(h.name) && *h.command)
                    return refuse(QStringLiteral("Der Schalter ") + name + QStringLiteral(" gilt nur mit ") +
                                  QString::fromUtf8(h.command) + u'.');
        if (read.known >= 0)
            continue;
        const QString qtName =
            (arg.startsWith(QStringLiteral("--")) ? arg.mid(2) : arg.mid(1)).section(u'=', 0, 0);
        if (qtFlags().contains(qtName))
            continue;
        return refuse(QStringLiteral("Unbekannter Schalter: ") + arg);
    }
    return -1;
}

int runApplication(int argc, char* argv[])
{
    UseGermanFormatsWithoutSystemLocale();
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const int exitCode = CheckCommandLine(arguments, StandardOutputStream(), StandardErrorStream());
        if (exitCode >= 0)
            return exitCode;
        // The invalid-link report for administrators runs without any window and without a login.
        if (IsReportCommand(arguments))
            return runReportCommand(arguments);
        if (IsMoveFolderCommand(arguments))
            return runMoveFolderCommand(arguments);
    }
    allowEmbeddedBrowserForRoot();
    // The embedded browser (help window, document viewer) wants this before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KvApplication app(argc, argv);
    InstallGermanQtTexts(app);
    RegisterProgramWindows();
    int result = 0;
    {
        TFrmMain window(QCoreApplication::arguments().mid(1));
        ConnectProgramWindows(window);
        window.FormShow();
        if (!window.programEnded()) {
            window.show();
            result = app.exec();
        }
    }
    closeDatabaseConnections();
    return result;
}
