// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/console.h"

#include "db/dialect.h"
#include "session/config.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

bool SameFileName(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath())
        return true;
#ifdef Q_OS_UNIX
    // Both there: the same file when device and inode agree (links, "..", another spelling).
    struct stat sa;
    struct stat sb;
    if (::stat(QFile::encodeName(fa.absoluteFilePath()).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(fb.absoluteFilePath()).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    // Not there yet: the same name in the same folder (its canonical form, when it exists).
    auto canonical = [](const QFileInfo& f) {
        const QString folder = QFileInfo(f.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? QDir::cleanPath(f.absoluteFilePath())
                                : QString(folder + u'/' + f.fileName());
    };
    return canonical(fa) == canonical(fb);
}

QTextStream& StandardErrorStream()
{
    static QTextStream stream(stderr);
    return stream;
}

QTextStream& StandardOutputStream()
{
    static QTextStream stream(stdout);
    return stream;
}

bool ReadHeadlessConfig(const QStringList& programSwitches, Config& config, ConsoleMessages& console)
{
    ParseCommandLine(programSwitches, config);
    const QString programFolder = programFileFolder();
    if (config.iniFilePath.isEmpty())
        config.iniFilePath = defaultIniFilePath(programFolder);
    // Started without /K and without KORVAN.INI beside the program: the INI file the user chose at a
    // first start of the windows.
    UseRememberedKorvanIni(programSwitches, config);
    if (!QFileInfo(config.iniFilePath).isFile()) {
        console.write(QStringLiteral("Die INI-Datei \"") + config.iniFilePath +
                      QStringLiteral("\" wurde nicht gefunden."));
        return false;
    }
    db::clearTerminationRequest();
    ReadKorvanIni(config, programFolder);
    if (db::terminationRequested()) {
        // The unknown database type has been reported.
        db::clearTerminationRequest();
        return false;
    }
    return true;
}

namespace {
QString oneLine(const QString& text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line.simplified();
}
} // namespace

void ConsoleMessages::write(const QString& text)
{
    QTextStream& s = err_ ? *err_ : StandardErrorStream();
    s << QStringLiteral("kvdokman: ") << oneLine(text) << Qt::endl;
}

Messages::Answer ConsoleMessages::show(Kind kind, const QString& text, Buttons buttons,
                                       const QString& caption)
{
    // A question has no one to answer it: it is answered No without being written.
    if (buttons == Buttons::Ok || buttons == Buttons::OkCancel)
        write(text);
    return answerOf(kind, buttons, caption);
}

Messages::Answer ConsoleMessages::answerOf(Kind, Buttons buttons, const QString&)
{
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::No;
    case Buttons::OkCancel:
        return Answer::Cancel;
    case Buttons::Ok:
        break;
    }
    return Answer::Ok;
}

int ConsoleMessages::execDialog(QDialog&)
{
    return QDialog::Rejected;
}

int RunConsoleCommand(const std::function<int(QTextStream& out, QTextStream& err)>& run, QTextStream* out,
                      QTextStream* err)
{
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "kvdokman";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    return run(out ? *out : StandardOutputStream(), err ? *err : StandardErrorStream());
}
