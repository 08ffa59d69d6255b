// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/movefoldercli.h"

#include "app/appcontext.h"
#include "app/config.h"
#include "app/connection.h"
#include "db/dialect.h"
#include "db/query.h"
#include "report/movefolder.h"
#include "report/reportcli.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace {

const QString kMoveSwitch = QStringLiteral("--move-folder");
const QString kUndoSwitch = QStringLiteral("--undo-move-folder");
const QString kDryRunSwitch = QStringLiteral("--dry-run");
const QString kOnlyExistingSwitch = QStringLiteral("--only-existing");
// The connection name used only by this command. run removes it on every path once the connection
// was attempted.
const QString kConnection = QStringLiteral("KvDokManMoveFolder");

struct Arguments
{
    QString oldFolder;
    QString newFolder;
    bool dryRun = false;
    bool onlyExisting = false;
    bool undo = false;
    QStringList rest; // the program's own switches (/K, /U, /P)
    // The first parse error. The loop stops as soon as it is set.
    QString error;
};

void takePair(Arguments& a, const QString& pair)
{
    const qsizetype eq = pair.indexOf(u'=');
    // eq <= 0 rejects both a missing '=' (-1) and an empty old folder ("=D:/x"). Only the first
    // '=' splits: "C:/a=b=D:/c" gives old "C:/a" and new "b=D:/c".
    if (eq <= 0) {
        a.error = QStringLiteral("--move-folder: erwartet ALT=NEU (alter Ordner, \"=\", neuer Ordner).");
        return;
    }
    a.oldFolder = pair.left(eq);
    a.newFolder = pair.mid(eq + 1);
}

Arguments parse(const QStringList& arguments)
{
    Arguments a;
    bool pairSeen = false;
    for (int i = 0; i < arguments.size() && a.error.isEmpty(); ++i) {
        const QString& arg = arguments[i];
        // The pair can be given as the next argument or after "=". A later pair overwrites an
        // earlier one.
        if (arg == kMoveSwitch) {
            pairSeen = true;
            if (i + 1 >= arguments.size())
                a.error =
                    QStringLiteral("--move-folder: erwartet ALT=NEU (alter Ordner, \"=\", neuer Ordner).");
            else
                takePair(a, arguments[++i]);
        } else if (arg.startsWith(kMoveSwitch + u'=')) {
            pairSeen = true;
            takePair(a, arg.mid(kMoveSwitch.size() + 1));
        } else if (arg == kUndoSwitch) {
            a.undo = true;
        } else if (arg == kDryRunSwitch) {
            a.dryRun = true;
        } else if (arg == kOnlyExistingSwitch) {
            a.onlyExisting = true;
        } else if (arg.startsWith(QStringLiteral("--"))) {
            a.error = QStringLiteral("Unbekannte Option: ") + arg;
        } else {
            a.rest << arg;
        }
    }
    // Undo works only from the journal, so a folder pair beside it is refused.
    if (a.error.isEmpty() && pairSeen && a.undo)
        a.error = QStringLiteral("--undo-move-folder steht allein, ohne --move-folder.");
    // The same check that PlanMovedFolder and ApplyMovedFolder make, here reported before any
    // connection is opened.
    if (a.error.isEmpty() && pairSeen) {
        const QString problem = MovedFolderProblem(a.oldFolder, a.newFolder);
        if (!problem.isEmpty())
            a.error = QStringLiteral("--move-folder: ") + problem;
    }
    return a;
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    ConsoleMessages console(&err);
    // While the scope lives, msg() reaches the console, so query errors end up on `err`.
    const MessagesScope scope(&console);

    const Arguments args = parse(arguments);
    if (!args.error.isEmpty()) {
        console.write(args.error);
        return 2;
    }
    Config config;
    if (!ReadHeadlessConfig(args.rest, config, console))
        return 2;
    if (!ConnectDatabase(config, kConnection)) {
        QSqlDatabase::removeDatabase(kConnection);
        console.write(QStringLiteral("Keine Verbindung zur Datenbank."));
        return 2;
    }

    int code = 0;
    {
        // ctx lives in its own block and is destroyed before the connection is closed and removed.
        AppContext ctx;
        ctx.config = config;
        ctx.connectionName = kConnection;
        // The journal is named after the INI file, not after the user's short name as in the
        // page's dialog.
        const QString journal = MoveFolderCommandJournal(config.iniFilePath);
        try {
            if (args.undo) {
                MovedFolderResult result;
                QString error;
                const bool ok = UndoMovedFolder(ctx, journal, &result, &error);
                // The result is printed even on failure when rows were processed, for example when
                // only the final journal append failed.
                if (ok || result.changed + result.gone > 0)
                    out << MovedFolderUndoText(result) << Qt::endl;
                if (!ok) {
                    console.write(error);
                    code = 2;
                }
            } else {
                const MovedFolderPlan plan = PlanMovedFolder(ctx, args.oldFolder, args.newFolder);
                out << MovedFolderCountsText(plan) << Qt::endl;
                if (args.dryRun) {
                    out << QStringLiteral("Probelauf: es wurde nichts geändert.") << Qt::endl;
                } else {
                    MovedFolderResult result;
                    QString error;
                    if (ApplyMovedFolder(ctx, plan, args.onlyExisting, journal, &result, &error)) {
                        out << MovedFolderResultText(result) << QStringLiteral(" Journal: ") << journal
                            << Qt::endl;
                    } else {
                        console.write(error);
                        code = 2;
                    }
                }
            }
        } catch (const AbortSignal&) {
            code = 2; // reported by the query operations
        }
    }
    {
        // The handle lives in a block of its own, so no QSqlDatabase copy remains when
        // removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    return code;
}

} // namespace

bool IsMoveFolderCommand(const QStringList& arguments)
{
    for (const QString& arg : arguments)
        if (arg == kMoveSwitch || arg.startsWith(kMoveSwitch + u'=') || arg == kUndoSwitch)
            return true;
    return false;
}

QString MoveFolderCommandJournal(const QString& iniFilePath)
{
    const QFileInfo ini(iniFilePath);
    // completeBaseName drops only the last suffix: "C:/x/FIRMA.INI" gives
    // "C:/x/FIRMA.verschoben.journal".
    return ini.absolutePath() + u'/' + ini.completeBaseName() + QStringLiteral(".verschoben.journal");
}

int runMoveFolderCommand(const QStringList& arguments, QTextStream* out, QTextStream* err)
{
    std::unique_ptr<QCoreApplication> app;
    // These are static because QCoreApplication keeps a reference to argc, and argv must outlive
    // the application object.
    static int argc = 1;
    static char name[] = "kvdokman";
    static char* argv[] = {name, nullptr};
    // An application that already runs, such as a test's, is used as is. A created one is
    // destroyed when `app` goes out of scope after run.
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    return run(arguments, out ? *out : StandardOutputStream(), err ? *err : StandardErrorStream());
}
