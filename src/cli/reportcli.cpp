// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/reportcli.h"

#include "cli/commandline.h"
#include "db/dialect.h"
#include "db/query.h"
#include "scan/linkscan.h"
#include "session/config.h"
#include "session/connection.h"
#include "util/oserror.h"
#include "util/pathmap.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Runs the invalid-link scan without a window. parse reads the switches. run reads the headless
// configuration, connects through a DbOpener that records each failed attempt, and scans with
// InvalidLinkScan. It then closes and removes the connection, and only after that writes the
// report page and the CSV whole through QSaveFile and prints one summary line. Messages from the
// connection step are held by HeldMessages and written afterwards, leaving out those that only
// repeat a driver error already listed. The exit code is 2 for any error, 3 for unchecked links, 1
// for invalid links and 0 otherwise, checked in that order.
const QString kReportSwitch = QStringLiteral("--report");
const QString kAutoCorrectSwitch = QStringLiteral("--auto-correct");
const QString kPathMapSwitch = QStringLiteral("--path-map");
const QString kCsvSwitch = QStringLiteral("--csv");
const QString kConnection = QStringLiteral("KvDokManReport");

// Result of parse. pathPairs keeps the text of each accepted pair, so run can add them to the
// workstation's map after loading it.
struct Arguments
{
    QString reportFile;
    QString csvFile;
    bool autoCorrect = false;
    QStringList pathPairs; // "STORED=LOCAL"
    QStringList rest;      // the program's own switches (/K, /U, /P)
    QString error;
};

// Unlike the moved-folder parse, this reads every argument; a later error replaces an earlier one.
// The same-file check runs only after the loop.
Arguments parse(const QStringList& arguments)
{
    // The enum values are the positions in switches below, and arg.known is compared against them,
    // so both lists keep the same order.
    enum { Report, Csv, PathMapPair, AutoCorrect };
    const QList<CommandLineSwitch> switches{
        {kReportSwitch, true}, {kCsvSwitch, true}, {kPathMapSwitch, true}, {kAutoCorrectSwitch, false}};
    Arguments a;
    for (const CommandLineArgument& arg : ReadCommandLine(arguments, switches)) {
        switch (arg.known) {
        case Report:
            a.reportFile = arg.value;
            if (arg.value.isEmpty())
                a.error = QStringLiteral("--report: der Name der Berichtsdatei fehlt.");
            break;
        case Csv:
            a.csvFile = arg.value;
            if (arg.value.isEmpty())
                a.error = QStringLiteral("--csv: der Name der CSV-Datei fehlt.");
            break;
        case PathMapPair:
            // A temporary, empty PathMap only tests the pair; the map used for the scan is built
            // in run from the kept text.
            if (PathMap().addPairText(arg.value))
                a.pathPairs << arg.value;
            else
                a.error = QStringLiteral("--path-map: die Zuordnung \"") + arg.value +
                          QStringLiteral("\" ist ungültig (erwartet: gespeicherter Pfad=lokaler Ordner, "
                                         "zum Beispiel K:\\=/mnt/k/).");
            break;
        case AutoCorrect:
            a.autoCorrect = true;
            break;
        default:
            TakeOtherArgument(arg, &a.rest, &a.error);
        }
    }
    // Checked only when no other error was found and both files are named: both are saved whole,
    // so a CSV written to the report's file would replace the report.
    if (a.error.isEmpty() && !a.reportFile.isEmpty() && !a.csvFile.isEmpty() &&
        SameFileName(a.reportFile, a.csvFile))
        a.error = QStringLiteral("--report und --csv nennen dieselbe Datei (\"") + a.reportFile +
                  QStringLiteral("\"): die CSV-Datei würde den Bericht ersetzen. Bitte zwei verschiedene "
                                 "Dateien angeben.");
    return a;
}

// Keeps the messages of the connection step, to be written as one account of what failed.
class HeldMessages : public ConsoleMessages
{
public:
    // Texts of the messages shown with only an OK button, in the order shown; messages with other
    // buttons are not kept.
    QStringList texts;
    // Gives the answer the plain ConsoleMessages would give through answerOf, but does not call
    // the base show, so run decides afterwards which texts are printed.
    Answer show(Kind kind, const QString& text, Buttons buttons, const QString& caption) override
    {
        if (buttons == Buttons::Ok)
            texts << text;
        return ConsoleMessages::answerOf(kind, buttons, caption);
    }
};

// The scan runs in a block that closes and removes the connection before any file is written. A
// failed save therefore ends with 2 without a connection left open.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    ConsoleMessages console(&err);
    const MessagesScope scope(&console);

    const Arguments args = parse(arguments);
    if (!args.error.isEmpty()) {
        console.write(args.error);
        return 2;
    }
    Config config;
    if (!ReadHeadlessConfig(args.rest, config, console))
        return 2;

    ReportScanResult result;
    PageBuffer page;
    {
        // Each failed attempt with the driver's own error; the interactive program's question about
        // further details has no one to answer it here.
        QStringList failures;
        QStringList errors;
        // Each failed attempt is recorded twice: with its description, for the final account, and
        // as the bare driver error, used below to drop held messages that only repeat it.
        const DbOpener opener = [&](const DbConnectSettings& settings, QString* error) {
            if (OpenDbConnection(kConnection, settings, error))
                return true;
            failures << settings.description + QStringLiteral(" fehlgeschlagen: ") + *error;
            errors << *error;
            return false;
        };
        HeldMessages held;
        bool connected = false;
        {
            // Messages are held only while connecting; this scope ends before the held texts are
            // sorted out and written to console.
            const MessagesScope connecting(&held);
            connected = ConnectDatabase(config, kConnection, opener);
        }
        for (const QString& text : std::as_const(held.texts)) {
            // A held message containing a recorded driver error is dropped, because the failure
            // list already shows that error. Empty errors are skipped, since every text contains
            // the empty string.
            const bool repeatsAnError = std::any_of(errors.cbegin(), errors.cend(), [&](const QString& e) {
                return !e.isEmpty() && text.contains(e);
            });
            if (!repeatsAnError)
                console.write(text);
        }
        if (!connected) {
            QSqlDatabase::removeDatabase(kConnection);
            // On failure, each attempt's failure is written before the closing line.
            for (const QString& failure : std::as_const(failures))
                console.write(failure);
            console.write(QStringLiteral("Keine Verbindung zur Datenbank."));
            return 2;
        }
        bool ok = true;
        {
            // The queries and the scan live in their own block, so they are destroyed before db is
            // closed and the connection removed.
            Query qry1(QStringLiteral("qry1"), nullptr, kConnection);
            Query qryExec(QStringLiteral("qryExec"), nullptr, kConnection);
            InvalidLinkScan scan(qry1, qryExec);
            scan.setAutoCorrect(args.autoCorrect);
            // Rows are collected only when a CSV is asked for.
            scan.setCollectRows(!args.csvFile.isEmpty());
            // The workstation's pairs, added to and overridden by those of the command line.
            PathMap map = PathMap::load(SystemPathMapFile(), QString());
            // The return value is not checked, because parse accepted each of these pairs with
            // addPairText.
            for (const QString& pair : args.pathPairs)
                map.addPairText(pair);
            scan.setPathMap(map);
            try {
                result = scan.run(page);
            } catch (const AbortSignal&) {
                ok = false; // reported by the query operations
            }
        }
        {
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(kConnection);
        // An aborted scan writes neither file.
        if (!ok)
            return 2;
    }

    // Each file only after a complete scan, whole or not at all.
    auto save = [&console](const QString& name, const QByteArray& bytes, const QString& what) {
        // QSaveFile writes to a temporary file and replaces name only on commit, so a failed write
        // leaves an earlier file as it was. A short write also counts as a failure.
        QSaveFile file(name);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return true;
        console.write(what + QStringLiteral(" \"") + name +
                      QStringLiteral("\" kann nicht geschrieben werden: ") + FileErrorText(file));
        return false;
    };
    if (!args.reportFile.isEmpty()) {
        QByteArray bytes;
        // Each page line becomes UTF-8 followed by CR LF, the last line included.
        for (const QString& line : page) {
            bytes += line.toUtf8();
            bytes += "\r\n";
        }
        // A report that cannot be saved ends with 2, and the CSV is not written.
        if (!save(args.reportFile, bytes, QStringLiteral("Die Berichtsdatei")))
            return 2;
    }
    if (!args.csvFile.isEmpty() &&
        !save(args.csvFile, InvalidLinksCsv(result.rows), QStringLiteral("Die CSV-Datei")))
        return 2;

    // Example: 1200 tested, 3 invalid article links and 0 invalid invoice links give "1200
    // Verknüpfungen geprüft, 3 ungültige Artikel-Verknüpfungen, 0 ungültige
    // Eingangsrechnungs-Verknüpfungen" and, with no unchecked link, exit code 1.
    QString summary = QString::number(result.linksTested) + QStringLiteral(" Verknüpfungen geprüft, ") +
                      QString::number(result.invalidArticleLinks) +
                      QStringLiteral(" ungültige Artikel-Verknüpfungen, ") +
                      QString::number(result.invalidInvoiceLinks) +
                      QStringLiteral(" ungültige Eingangsrechnungs-Verknüpfungen");
    if (args.autoCorrect)
        summary += QStringLiteral(", ") + QString::number(result.corrected) + QStringLiteral(" korrigiert");
    if (result.notChecked > 0) {
        QStringList reasons;
        // Each reason becomes "reason: count", in the container's iteration order, and the reasons
        // are joined with "; ".
        for (auto it = result.notCheckedReasons.cbegin(); it != result.notCheckedReasons.cend(); ++it)
            reasons << it.key() + QStringLiteral(": ") + QString::number(it.value());
        summary += QStringLiteral(", ") + QString::number(result.notChecked) +
                   QStringLiteral(" nicht geprüft (") + reasons.join(QStringLiteral("; ")) + u')';
    }
    // Each root with missing files adds its own clause with the missing and tested counts.
    for (const ReportScanResult::RootCount& c : std::as_const(result.incompleteRoots))
        summary += QStringLiteral(", unter ") + c.root + QStringLiteral(" fehlen ") +
                   QString::number(c.missing) + QStringLiteral(" von ") + QString::number(c.tested) +
                   QStringLiteral(
                       " Dateien (Freigabe vermutlich unvollständig eingebunden, dort nichts korrigiert)");
    for (const QString& root : std::as_const(result.uncorrectedRoots))
        summary += QStringLiteral(", unter ") + root +
                   QStringLiteral(" nichts korrigiert (Freigabe nicht durchgehend erreichbar)");
    out << summary << Qt::endl;
    // Links that could not be checked outweigh the invalid ones: the list is not complete.
    if (result.notChecked > 0)
        return 3;
    // Reached only when no link was left unchecked: 1 when any article or invoice link is invalid,
    // otherwise 0.
    return result.invalidArticleLinks + result.invalidInvoiceLinks > 0 ? 1 : 0;
}

} // namespace

// Either --report or --csv selects this command; --auto-correct or --path-map alone do not.
bool IsReportCommand(const QStringList& arguments)
{
    return std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& arg) {
        return NamesSwitch(arg, kReportSwitch) || NamesSwitch(arg, kCsvSwitch);
    });
}

int runReportCommand(const QStringList& arguments, QTextStream* out, QTextStream* err)
{
    return RunConsoleCommand([&](QTextStream& o, QTextStream& e) { return run(arguments, o, e); }, out, err);
}
