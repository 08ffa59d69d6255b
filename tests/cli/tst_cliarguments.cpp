// SPDX-License-Identifier: GPL-3.0-or-later
// The arguments of the commands without windows: how switches and their values are read, and what
// the commands answer to arguments they cannot take (exit code 2, the message on standard error,
// nothing on standard output).
#include "cli/commandline.h"
#include "cli/movefoldercli.h"
#include "cli/reportcli.h"

#include <QTextStream>
#include <QtTest>

// Data-driven tests: each slot ending in _data builds named rows, and QtTest runs the slot of the
// same name without the suffix once per row, where QFETCH reads that row's columns.
class TestCliArguments : public QObject
{
    Q_OBJECT

private slots:
    // Each argument read, written as "text" for an unknown one and "#index=value" (or "#index!" for
    // a missing value) for a known switch.
    void readsSwitchesAndValues_data()
    {
        // arguments is what the command line hands over; expected is the encoded form of what
        // ReadCommandLine returns, as built by the loop in readsSwitchesAndValues.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("value after a blank") << QStringList{"--csv", "a.csv"} << QStringList{"#0=a.csv"};
        // Only the first '=' splits name from value, so a value may itself hold '=' as in a=b.csv.
        QTest::newRow("value after =") << QStringList{"--csv=a=b.csv"} << QStringList{"#0=a=b.csv"};
        QTest::newRow("empty value after =") << QStringList{"--csv="} << QStringList{"#0="};
        QTest::newRow("value missing at the end")
            << QStringList{"/K:x", "--csv"} << QStringList{"/K:x", "#0!"};
        // A switch that takes a value swallows the next argument even when it looks like a switch:
        // the first --dry-run becomes the value of --csv, and only the second is read as switch
        // #1.
        QTest::newRow("the next argument is the value, whatever it holds")
            << QStringList{"--csv", "--dry-run", "--dry-run"} << QStringList{"#0=--dry-run", "#1="};
        QTest::newRow("repeated") << QStringList{"--path-map", "K:\\=/mnt/k/", "--path-map=L:\\=/mnt/l/"}
                                  << QStringList{"#2=K:\\=/mnt/k/", "#2=L:\\=/mnt/l/"};
        // Only the bare spelling of a switch without a value is known: '--dry-run=1' and
        // '--dry-runx' come back as unknown text, and the plain '--dry-run' comes back as index 1
        // with an empty value.
        QTest::newRow("a switch without a value is known only as it stands")
            << QStringList{"--dry-run=1", "--dry-run", "--dry-runx"}
            << QStringList{"--dry-run=1", "#1=", "--dry-runx"};
        // Names match whole, so '--csvx' is unknown, and the 'a' after it stays a separate unknown
        // argument rather than becoming a value.
        QTest::newRow("a longer name is another switch")
            << QStringList{"--csvx", "a"} << QStringList{"--csvx", "a"};
        QTest::newRow("blanks and umlauts kept")
            << QStringList{"--csv", " Ä b.csv "} << QStringList{"#0= Ä b.csv "};
    }
    void readsSwitchesAndValues()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        // The position in this list is the number written after '#': --csv is 0, --dry-run 1 and
        // --path-map 2; the bool says whether the switch takes a value.
        const QList<CommandLineSwitch> switches{{"--csv", true}, {"--dry-run", false}, {"--path-map", true}};
        QStringList read;
        for (const CommandLineArgument& a : ReadCommandLine(arguments, switches)) {
            // A negative index marks an argument that matches no switch, and such an argument must
            // never carry a value.
            if (a.known < 0) {
                QVERIFY(!a.hasValue);
                read << a.text;
            } else if (switches.at(a.known).takesValue && !a.hasValue) {
                read << QStringLiteral("#%1!").arg(a.known);
            } else {
                read << QStringLiteral("#%1=").arg(a.known) + a.value;
            }
        }
        QCOMPARE(read, expected);
    }

    // The commands' answers to arguments they cannot take. The report reads all of them and names
    // the last fault; the moved folder stops at the first.
    void refusedArguments_data()
    {
        // report chooses the command: true runs runReportCommand and false runs
        // runMoveFolderCommand. message is the expected start of standard error after the program
        // prefix.
        QTest::addColumn<bool>("report");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("report: file missing")
            << true << QStringList{"/K:x", "--report"} << "--report: der Name der Berichtsdatei fehlt.";
        QTest::newRow("report: empty file after =")
            << true << QStringList{"--report="} << "--report: der Name der Berichtsdatei fehlt.";
        QTest::newRow("report: csv file missing")
            << true << QStringList{"--report", "a.html", "--csv"} << "--csv: der Name der CSV-Datei fehlt.";
        QTest::newRow("report: unknown switch")
            << true << QStringList{"--report", "a.html", "--farbe", "rot"} << "Unbekannte Option: --farbe";
        QTest::newRow("report: a switch without a value given one")
            << true << QStringList{"--auto-correct=1", "--report", "a.html"}
            << "Unbekannte Option: --auto-correct=1";
        // Both '--farbe' and the nameless '--report' are faults, and the report names the later
        // one; the matching move row below names the earlier one.
        QTest::newRow("report: the last fault is named")
            << true << QStringList{"--farbe", "--report"} << "--report: der Name der Berichtsdatei fehlt.";
        QTest::newRow("report: invalid pair")
            << true << QStringList{"--report", "a.html", "--path-map=nix"}
            << "--path-map: die Zuordnung \"nix\" ist ungültig (erwartet: gespeicherter Pfad=lokaler Ordner, "
               "zum Beispiel K:\\=/mnt/k/).";
        // The two names differ only by a doubled slash yet count as one file, and the message
        // quotes the report's spelling.
        QTest::newRow("report: same file twice")
            << true << QStringList{"--report", "/tmp/x.html", "--csv=/tmp//x.html"}
            << "--report und --csv nennen dieselbe Datei (\"/tmp/x.html\")";
        QTest::newRow("move: folders missing") << false << QStringList{"/K:x", "--move-folder"}
                                               << "--move-folder: erwartet ALT --to NEU oder ALT=NEU.";
        QTest::newRow("move: twice") << false << QStringList{"--move-folder", "K:\\a", "--move-folder=K:\\b"}
                                     << "--move-folder steht nur einmal.";
        QTest::newRow("move: new folder missing")
            << false << QStringList{"--move-folder", "K:\\a", "--to"} << "--to: der neue Ordner fehlt.";
        QTest::newRow("move: empty new folder after =")
            << false << QStringList{"--move-folder", "K:\\a", "--to="} << "--to: der neue Ordner fehlt.";
        QTest::newRow("move: new folder twice")
            << false << QStringList{"--move-folder", "K:\\a", "--to", "K:\\b", "--to", "K:\\c"}
            << "--to steht nur einmal.";
        QTest::newRow("move: the first fault is named")
            << false << QStringList{"--farbe", "--move-folder"} << "Unbekannte Option: --farbe";
        QTest::newRow("move: a switch without a value given one")
            << false << QStringList{"--move-folder", "K:\\a=K:\\b", "--dry-run=ja"}
            << "Unbekannte Option: --dry-run=ja";
        // A '--to' without '--move-folder' is refused on its own, even though it has a value.
        QTest::newRow("move: new folder alone")
            << false << QStringList{"--to", "K:\\b"} << "--to gehört zu --move-folder ALT.";
        QTest::newRow("move: undo with a move")
            << false << QStringList{"--undo-move-folder", "--move-folder", "K:\\a=K:\\b"}
            << "--undo-move-folder steht allein, ohne --move-folder.";
    }
    void refusedArguments()
    {
        QFETCH(bool, report);
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Both streams write into strings, so the slot can check that nothing reached standard
        // output.
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const int code = report ? runReportCommand(arguments, &outStream, &errStream)
                                : runMoveFolderCommand(arguments, &outStream, &errStream);
        // QTextStream buffers its writes, so the strings hold the text only after flush.
        outStream.flush();
        errStream.flush();
        // Exit code 2 is the answer to every refused argument, for both commands.
        QCOMPARE(code, 2);
        QVERIFY2(err.startsWith(QStringLiteral("kvdokman: ") + message), qPrintable(err));
        QVERIFY2(out.isEmpty(), qPrintable(out));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestCliArguments)
#include "tst_cliarguments.moc"
