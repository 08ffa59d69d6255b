// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the program and of the benchmark programs: --help and --version print and end
// without a window, an unknown switch is refused with the usage; Qt's own options and the
// switches of the commands without windows are left to those who read them.
#include "app/application.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program of the build with an environment without any display: what is tested here must
// work without one.
Run runProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = {})
{
    Run r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, arguments);
    if (!p.waitForStarted(60000)) {
        r.err = QStringLiteral("not started: ") + p.errorString();
        return r;
    }
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not end");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString buildFile(const QString& name)
{
    return qEnvironmentVariable("KV_BINARY_DIR") + u'/' + name;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

    QString program() const { return buildFile(QStringLiteral("kvdokman")); }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("KV_BINARY_DIR"), "KV_BINARY_DIR is set by the test's CMake");
        QVERIFY2(QFileInfo(program()).isExecutable(),
                 qPrintable(program() + QStringLiteral(" is not built")));
    }

    // "--help": the German usage on standard output, exit code 0, no window (there is no display).
    void help()
    {
        const Run r = runProgram(program(), {QStringLiteral("--help")});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("Aufruf:\n")));
        QCOMPARE(r.out, UsageText());
        for (const char* text :
             {"/K:INI", "/U:BENUTZER", "/P:KENNWORT", "--report DATEI", "--csv DATEI", "--auto-correct",
              "--path-map GESPEICHERT=LOKAL", "--move-folder ALT --to NEU", "--to NEU", "--dry-run",
              "--only-existing", "--undo-move-folder", "--help", "--version", "Trennzeichen",
              "diese Hilfe anzeigen"})
            QVERIFY2(r.out.contains(QString::fromUtf8(text)), text);
        // Readable in a terminal: the lines are wrapped.
        for (const QString& line : r.out.split(u'\n'))
            QVERIFY2(line.size() <= 100, qPrintable(line));
    }

    void version_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("alone") << QStringList{"--version"};
        QTest::newRow("with program switches") << QStringList{"/K:/nirgends/KORVAN", "--version"};
    }
    void version()
    {
        QFETCH(QStringList, arguments);
        const Run r = runProgram(program(), arguments);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("KORVAN-DokumentenManager 2.0.131015\n"));
    }

    // An unknown switch, or one that belongs to a command without windows given alone: a message and
    // the usage on standard error, exit code 2, nothing on standard output.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << QStringList{"--hilfe"} << "kvdokman: Unbekannter Schalter: --hilfe";
        QTest::newRow("unknown with value")
            << QStringList{"/U:ANNA", "--farbe=rot"} << "kvdokman: Unbekannter Schalter: --farbe=rot";
        QTest::newRow("single dash") << QStringList{"-h"} << "kvdokman: Unbekannter Schalter: -h";
        QTest::newRow("dash alone") << QStringList{"-"} << "kvdokman: Unbekannter Schalter: -";
        QTest::newRow("dry run without a move")
            << QStringList{"--dry-run"} << "kvdokman: Der Schalter --dry-run gilt nur mit --move-folder.";
        QTest::newRow("correction without a report")
            << QStringList{"--auto-correct"}
            << "kvdokman: Der Schalter --auto-correct gilt nur mit --report.";
        QTest::newRow("path pair without a report")
            << QStringList{"--path-map=K:\\=/mnt/k"}
            << "kvdokman: Der Schalter --path-map gilt nur mit --report.";
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run r = runProgram(program(), arguments);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, message + QStringLiteral("\n\n") + UsageText());
    }

    // What goes on to the program or to a command (checked in the program, without starting it):
    // Qt's own options with their values, arguments beginning with "/" (ignored unless /K, /U, /P,
    // as on Windows), and everything after a command switch (the command reads its own).
    void goesOn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("program switches") << QStringList{"/K:/srv/korvan/KORVAN", "/U=ANNA", "/p:x"};
        QTest::newRow("other slash arguments") << QStringList{"/Z", "/home/anna/datei.txt"};
        QTest::newRow("plain argument") << QStringList{"datei.txt"};
        QTest::newRow("qt style") << QStringList{"-style", "Fusion"};
        QTest::newRow("qt style with =") << QStringList{"--style=Fusion"};
        QTest::newRow("qt platform value that looks like a switch") << QStringList{"-platform", "-x"};
        QTest::newRow("qt reverse") << QStringList{"-reverse"};
        QTest::newRow("report reads its own") << QStringList{"--report", "r.html", "--frei"};
        QTest::newRow("csv reads its own") << QStringList{"--csv=r.csv", "--dry-run"};
        QTest::newRow("move reads its own") << QStringList{"--move-folder", "A=B", "--to", "C"};
        QTest::newRow("undo reads its own") << QStringList{"--undo-move-folder", "--frei"};
    }
    void goesOn()
    {
        QFETCH(QStringList, arguments);
        QString out, err;
        QTextStream o(&out), e(&err);
        QCOMPARE(CheckCommandLine(arguments, o, e), -1);
        QCOMPARE(out, QString());
        QCOMPARE(err, QString());
    }

    // "--help" wins wherever it stands, also beside a command.
    void helpBesideACommand()
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        QCOMPARE(CheckCommandLine(
                     {QStringLiteral("--report"), QStringLiteral("r.html"), QStringLiteral("--help")}, o, e),
                 0);
        QCOMPARE(out, UsageText());
        QCOMPARE(err, QString());
    }

    // The benchmark and generator programs refuse "--help" and unknown arguments with a usage line
    // and exit code 2, before they generate anything into the current folder.
    void benchmarksRefuseUnknownArguments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        for (const char* name : {"bench_articles", "bench_contacts", "bench_drivers", "bench_inifile",
                                 "bench_query", "bench_report", "bench_suggest", "gen_bigdb", "gen_demo"})
            QTest::addRow("%s --help", name) << QString::fromLatin1(name) << QStringList{"--help"};
        QTest::newRow("bench_suggest value missing") << "bench_suggest" << QStringList{"--files"};
        QTest::newRow("bench_suggest unknown after a good one")
            << "bench_suggest" << QStringList{"--files", "10", "--frei", "1"};
        QTest::newRow("bench_inifile not a size") << "bench_inifile" << QStringList{"viel"};
        QTest::newRow("bench_inifile unknown second") << "bench_inifile" << QStringList{"1", "optionen"};
        QTest::newRow("bench_report unknown") << "bench_report" << QStringList{"--links", "10", "--frei"};
        QTest::newRow("gen_demo unknown switch") << "gen_demo" << QStringList{"demo", "--frei"};
        QTest::newRow("gen_bigdb no target") << "gen_bigdb" << QStringList{"--articles", "5"};
    }
    void benchmarksRefuseUnknownArguments()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        const QString bench = qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/bench/") + name;
        QVERIFY2(QFileInfo(bench).isExecutable(), qPrintable(bench + QStringLiteral(" is not built")));
        QTemporaryDir work;
        // The benchmarks that need a display get the offscreen platform by themselves.
        const Run r = runProgram(bench, arguments, work.path());
        QCOMPARE(r.exitCode, 2);
        const QString printed = r.err + r.out;
        QVERIFY2(printed.contains(QStringLiteral("usage: ") + name), qPrintable(printed));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
