// SPDX-License-Identifier: GPL-3.0-or-later
#include "smbshare.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

bool runScript(const QString& action)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"), {env("KV_SMB_SCRIPT"), action, env("KV_SMB_BASE"), env("KV_SMB_PORT")});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int counter = 0;

} // namespace

QString SmbShare::unavailableReason()
{
    if (env("KV_SMB_MOUNTED").isEmpty())
        return QStringLiteral("keine SMB-Freigabe: KV_SMB_MOUNTED nicht gesetzt (über ctest starten)");
    QFile note(env("KV_SMB_BASE") + QStringLiteral("/unavailable"));
    if (note.open(QIODevice::ReadOnly))
        return QStringLiteral("keine SMB-Freigabe: ") + QString::fromUtf8(note.readAll()).trimmed();
    return {};
}

SmbShare::SmbShare(const QString& testName)
{
    QString name = testName;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    folder_ =
        name + u'-' + QString::number(QCoreApplication::applicationPid()) + u'-' + QString::number(++counter);
    QDir().mkpath(serverPath());
    // The server runs as root with the share's files created 0664/0775: open to the client's user.
    ::chmod(QFile::encodeName(serverPath()).constData(), 0777);
}

SmbShare::~SmbShare()
{
    QDir(serverPath()).removeRecursively();
}

QString SmbShare::serverPath(const QString& relative) const
{
    QString p = env("KV_SMB_SHARE") + u'/' + folder_;
    return relative.isEmpty() ? p : p + u'/' + relative;
}

QString SmbShare::mountedPath(const QString& relative) const
{
    QString p = env("KV_SMB_MOUNTED") + u'/' + folder_;
    return relative.isEmpty() ? p : p + u'/' + relative;
}

bool SmbShare::putFile(const QString& relative, const QByteArray& content) const
{
    const QString path = serverPath(relative);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

bool SmbShare::stopServer()
{
    return runScript(QStringLiteral("stopsmb"));
}

bool SmbShare::startServer()
{
    if (!runScript(QStringLiteral("startsmb")))
        return false;
    // smbnetfs reconnects at the next call that finds the server again; a file made on the
    // server's side now and found through the mount shows that the share answers again (a lookup
    // of the share's root alone may come from the client's cache).
    const QString probe =
        QStringLiteral("/.kv-probe-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    {
        QFile f(env("KV_SMB_SHARE") + probe);
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    const QByteArray mounted = QFile::encodeName(env("KV_SMB_MOUNTED") + probe);
    const QDeadlineTimer deadline(20000);
    bool back = false;
    while (!back && !deadline.hasExpired()) {
        struct stat st;
        back = ::stat(mounted.constData(), &st) == 0;
        if (!back)
            QThread::msleep(200);
    }
    QFile::remove(env("KV_SMB_SHARE") + probe);
    return back;
}
