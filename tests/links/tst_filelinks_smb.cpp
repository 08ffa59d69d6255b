// SPDX-License-Identifier: GPL-3.0-or-later
// Renaming a linked file on a real SMB share (Samba on loopback, mounted through smbnetfs): the
// share ignores letter case, so every spelling of the name follows the rename; a file that a client
// holds open is not renamed, and the user is told so in German.
#include "db/query.h"
#include "links/linkedfile.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "smbshare.h"
#include "testdb.h"
#include "util/foldercase.h"
#include "util/pathmap.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

class TestFileLinksSmb : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<Query> qry1;
    std::unique_ptr<Query> qryExec;
    AppContext ctx;

    void addLink(const QString& artnr, const QString& name, const QString& folder)
    {
        QVERIFY(tdb->exec(
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                           "VALUES ('%1', 1, '%2', '%3', '', 0)")
                .arg(artnr, name, folder)));
    }
    QString nameOf(const QString& artnr)
    {
        return tdb->scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='%1'").arg(artnr))
            .toString();
    }

private slots:
    void init()
    {
        KV_REQUIRE_SMB();
        tdb = std::make_unique<TestDatabase>();
        qry1 = std::make_unique<Query>(QStringLiteral("qry1"));
        qryExec = std::make_unique<Query>(QStringLiteral("qryExec"));
        ctx.qry1 = qry1.get();
        ctx.qryExec = qryExec.get();
    }
    void cleanup()
    {
        SetCurrentPathMap(PathMap());
        qryExec.reset();
        qry1.reset();
        ctx = AppContext();
        tdb.reset();
    }

    // The Windows workplaces stored the file in three spellings; on the share they are one file,
    // and the rename carries all of them. A link to another file of that name on a local folder
    // stays.
    void everySpellingFollowsTheRename()
    {
        SmbShare share(QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(share.putFile(QStringLiteral("Zeichnungen/Plan.pdf"), "plan"));
        const QString folder = share.mountedPath(QStringLiteral("Zeichnungen/"));
        QVERIFY(FolderIgnoresCase(folder));
        PathMap map;
        QVERIFY(map.add(QStringLiteral("K:\\"), share.mountedFolder()));
        SetCurrentPathMap(map);
        addLink(QStringLiteral("S1"), QStringLiteral("Plan.pdf"), folder);
        addLink(QStringLiteral("S2"), QStringLiteral("PLAN.PDF"), QStringLiteral("K:\\Zeichnungen\\"));
        addLink(QStringLiteral("S3"), QStringLiteral("plan.pdf"), QStringLiteral("K:\\ZEICHNUNGEN\\"));
        addLink(QStringLiteral("S4"), QStringLiteral("plan.pdf"), tdb->dir() + QStringLiteral("/lokal/"));

        const QList<LinkedRow> found = FindLinksOfFile(ctx, folder, QStringLiteral("Plan.pdf"));
        QCOMPARE(found.size(), 3);
        ScriptedMessages m;
        QCOMPARE(
            RenameLinkedFile(ctx, folder, QStringLiteral("Plan.pdf"), QStringLiteral("Plan-2.pdf"), found),
            LinkedRenameResult::Renamed);
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(QDir(share.serverPath(QStringLiteral("Zeichnungen"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("Plan-2.pdf")});
        for (const char* artnr : {"S1", "S2", "S3"})
            QCOMPARE(nameOf(QLatin1String(artnr)), QStringLiteral("Plan-2.pdf"));
        QCOMPARE(nameOf(QStringLiteral("S4")), QStringLiteral("plan.pdf"));
    }

    // A client holds the file open: the share refuses the rename (busy). Nothing changes, neither
    // on the share nor in the links, and the message says why in German.
    void fileHeldOpenIsNotRenamed()
    {
        SmbShare share(QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(share.putFile(QStringLiteral("offen.pdf"), "offen"));
        const QString folder = share.mountedFolder();
        addLink(QStringLiteral("O1"), QStringLiteral("offen.pdf"), folder);
        // The holder: an open handle through the share, as a colleague's program keeps one.
        const int fd =
            ::open(QFile::encodeName(share.mountedPath(QStringLiteral("offen.pdf"))).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        ScriptedMessages m;
        const LinkedRenameResult result =
            RenameLinkedFile(ctx, folder, QStringLiteral("offen.pdf"), QStringLiteral("zu.pdf"),
                             FindLinksOfFile(ctx, folder, QStringLiteral("offen.pdf")));
        ::close(fd);
        QCOMPARE(result, LinkedRenameResult::RenameFailed);
        QCOMPARE(m.shown.size(), 1);
        QVERIFY2(m.lastText().contains(QStringLiteral("geöffnet oder gesperrt")), qPrintable(m.lastText()));
        QVERIFY2(m.lastText().contains(QStringLiteral("nichts geändert")), qPrintable(m.lastText()));
        QCOMPARE(QDir(share.serverPath()).entryList(QDir::Files), QStringList{QStringLiteral("offen.pdf")});
        QCOMPARE(nameOf(QStringLiteral("O1")), QStringLiteral("offen.pdf"));
    }
};

QTEST_GUILESS_MAIN(TestFileLinksSmb)
#include "tst_filelinks_smb.moc"
