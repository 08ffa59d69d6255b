// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of every window of the program on the demo database, as a user sees them after the
// login as ADMIN: run by scripts/screenshots.sh (offscreen, default window sizes).
//   kv_screenshots <checkout> <output folder>
// The program's windows are driven through their own commands; modal dialogs are photographed where
// the program runs them and then closed.
#include "app/application.h"
#include "app/dlganmeldung.h"
#include "app/dlgerststart.h"
#include "app/frmmain.h"
#include "app/updatecheck.h"
#include "articles/articlepage.h"
#include "contacts/contactpage.h"
#include "filemanager/dlgdateimanager.h"
#include "printing/previewform.h"
#include "printing/printdialogs.h"
#include "repair/dlgvorschlaege.h"
#include "report/reportpage.h"
#include "session/appcontext.h"
#include "util/messages.h"
#include "viewers/documentviewer.h"
#include "viewers/helpviewer.h"
#include "widgets/dlginputpara.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <cstdio>
#include <functional>

namespace {

QString g_out;
QStringList g_written;

// Lets the windows settle (layouts, file lists that load in the background, web pages).
void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until the condition holds, at most timeoutMs.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (condition())
            return true;
        settle(100);
    }
    return condition();
}

void shoot(QWidget* w, const QString& name)
{
    settle();
    const QString file = g_out + u'/' + name + QStringLiteral(".png");
    if (w->grab().save(file))
        g_written << name;
    else
        std::fprintf(stderr, "kv_screenshots: %s not written\n", qPrintable(file));
}

// Messages as in the program, except that modal dialogs are photographed and closed by a handler
// (by the dialog's class) and message boxes are answered without showing them.
class ShotMessages : public GuiMessages
{
public:
    QHash<QString, std::function<int(QDialog&)>> handlers;
    QStringList texts;

    Answer show(Kind, const QString& text, Buttons buttons, const QString&) override
    {
        texts << text;
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::No : Answer::Ok;
    }
    int execDialog(QDialog& dialog) override
    {
        const auto handler = handlers.value(QString::fromLatin1(dialog.metaObject()->className()));
        dialog.show();
        settle();
        const int result = handler ? handler(dialog) : int(QDialog::Rejected);
        dialog.hide();
        return result;
    }
    bool openUrl(const QUrl&) override { return true; }
    bool startDetached(const QString&, const QStringList&) override { return true; }
};

// The first row of a grid's query model whose field satisfies the test; -1 when none.
int rowWhere(QTableView* grid, const QString& field, const std::function<bool(const QString&)>& test)
{
    auto* model = qobject_cast<QSqlQueryModel*>(grid->model());
    if (!model)
        return -1;
    while (model->canFetchMore())
        model->fetchMore();
    for (int r = 0; r < model->rowCount(); ++r)
        if (test(model->record(r).value(field).toString()))
            return r;
    return -1;
}

void selectRow(QTableView* grid, int row)
{
    if (row < 0)
        return;
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (grid->isColumnHidden(c))
            continue;
        const QModelIndex index = grid->model()->index(row, c);
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        grid->scrollTo(index);
        return;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    UseGermanFormatsWithoutSystemLocale();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KvApplication app(argc, argv);
    InstallGermanQtTexts(app);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kv_screenshots <checkout> <output folder>\n");
        return 2;
    }
    // The demo's folders are relative to the checkout.
    QDir::setCurrent(args.at(1));
    g_out = QDir(args.at(2)).absolutePath();
    QDir().mkpath(g_out);

    ShotMessages messages;
    Messages::setInstance(&messages);
    RegisterProgramWindows();

    // The first start of the installed program without KORVAN.INI (the package ships no demo).
    {
        TDlgErststart first(QStringLiteral("/usr/bin/KORVAN.INI"), QString());
        first.show();
        waitFor([&] { return first.isVisible(); });
        shoot(&first, QStringLiteral("erststart"));
    }

    // Login: the dialog with the user's short name from the command line; the password typed.
    messages.handlers.insert(QStringLiteral("TDlgAnmeldung"), [](QDialog& d) {
        auto& login = static_cast<TDlgAnmeldung&>(d);
        login.fldPasswort->setFocus();
        shoot(&login, QStringLiteral("login"));
        login.fldPasswort->setText(QStringLiteral("admin"));
        login.btnOk->click();
        return d.result();
    });
    TFrmMain window({QStringLiteral("/K:demo/KORVAN"), QStringLiteral("/U:ADMIN")});
    ConnectProgramWindows(window);
    window.FormShow();
    if (window.programEnded()) {
        std::fprintf(stderr, "kv_screenshots: the start-up ended (%s)\n",
                     qPrintable(messages.texts.join(u'|')));
        return 1;
    }
    window.show();
    waitFor([&] { return window.isVisible(); });
    shoot(&window, QStringLiteral("menu"));
    AppContext& ctx = window.context();
    ctx.showWaitPanel(QStringLiteral("Artikelgruppen werden gelesen..."), 40);
    ctx.setWaitProgress(26);
    shoot(&window, QStringLiteral("menu-wait"));
    ctx.hideWaitPanel();

    // Article documents: articles with documents, the invalid ones marked.
    window.btnMenuZuArtikelClick();
    ArticlePage* articles = window.articlePage;
    articles->findChild<QCheckBox*>(QStringLiteral("chkArtikelNurMitDoks"))->setChecked(true);
    articles->findChild<QCheckBox*>(QStringLiteral("chkArtUngueltVerknMark"))->setChecked(true);
    articles->RefreshArticleList();
    auto* articleGrid = articles->findChild<QTableView*>(QStringLiteral("grdArtikel"));
    selectRow(articleGrid, rowWhere(articleGrid, QStringLiteral("ANZBILDER"),
                                    [](const QString& n) { return n.toInt() >= 3; }));
    QTableView* linkGrid = articles->linkGrid();
    selectRow(linkGrid, 0);
    shoot(&window, QStringLiteral("articles"));

    // The rename's input dialog.
    messages.handlers.insert(QStringLiteral("TDlgInputPara"), [](QDialog& d) {
        shoot(&d, QStringLiteral("input"));
        return int(QDialog::Rejected);
    });
    articles->btnArtikelDokuUmbenennenClick();

    // The document viewer on a text file of the demo, then on a picture or PDF when there is one.
    const int textRow = rowWhere(linkGrid, QStringLiteral("DATEINAME"), [](const QString& n) {
        return n.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    });
    if (textRow >= 0) {
        selectRow(linkGrid, textRow);
        articles->btnArtikelViewDokClick();
    } else {
        ctx.viewDocument(QDir::current().absoluteFilePath(QStringLiteral("README.md")));
    }
    if (TDlgDokView* viewer = TDlgDokView::instance()) {
        shoot(viewer, QStringLiteral("viewer"));
        viewer->hide();
    }

    // Contact documents.
    window.btnMenuZuKontakteClick();
    ContactPage* contacts = window.contactPage;
    contacts->findChild<QCheckBox*>(QStringLiteral("chkKontakteNurMitDoks"))->setChecked(true);
    contacts->btnKontakteRefreshClick();
    shoot(&window, QStringLiteral("contacts"));

    // Invalid-link report, its preview and the preview's dialogs.
    window.LMDSpeedButton1Click();
    window.reportPage->btnUngueltigeVerknRefreshClick();
    shoot(&window, QStringLiteral("report"));
    {
        // The page's work-list menu, and the suggestions for the missing files.
        QMenu* menu = window.reportPage->btnArbeitsliste->menu();
        menu->popup(window.reportPage->btnArbeitsliste->mapToGlobal(
            QPoint(0, window.reportPage->btnArbeitsliste->height())));
        shoot(menu, QStringLiteral("report-worklist"));
        menu->hide();
        window.reportPage->actVorschlaegeSuchen->trigger();
        if (auto* suggestions = window.reportPage->findChild<TDlgVorschlaege*>()) {
            shoot(suggestions, QStringLiteral("report-suggestions"));
            suggestions->close();
        }
    }
    messages.handlers.insert(QStringLiteral("TDlgSeiteEinrichten"), [](QDialog& d) {
        shoot(&d, QStringLiteral("pagesetup"));
        return int(QDialog::Rejected);
    });
    messages.handlers.insert(QStringLiteral("TDlgGoPage"), [](QDialog& d) {
        shoot(&d, QStringLiteral("gotopage"));
        return int(QDialog::Rejected);
    });
    messages.handlers.insert(QStringLiteral("TPreviewForm"), [](QDialog& d) {
        auto& preview = static_cast<TPreviewForm&>(d);
        preview.resize(1227, 760);
        preview.ScrollBox1Resize();
        shoot(&preview, QStringLiteral("preview"));
        preview.btnSeiteEinrichtenClick();
        preview.PageNumSpeedClick();
        return int(QDialog::Rejected);
    });
    window.reportPage->btnUngueltigeVerknDruckClick();
    {
        TPrnStatusForm status(&window);
        bool stop = false;
        status.show();
        status.ViewerPrintProgress(3, stop);
        shoot(&status, QStringLiteral("printstatus"));
    }
    {
        TDlgShowUpdateTip update(&window);
        update.show();
        shoot(&update, QStringLiteral("update"));
    }
    window.btnArtikellZurueckClick();

    // File manager: the demo's files, a file with its article links.
    window.bntMenuDateiManagerClick();
    if (auto* fm = qobject_cast<TDlgDateiManager*>(window.fileManagerWindow())) {
        fm->setCurrentFolder(QDir::current().absoluteFilePath(QStringLiteral("demo/files/Zeichnungen")));
        fm->chkSucheDateiInDok->setChecked(true);
        fm->cboAnsicht->setCurrentIndex(TDlgDateiManager::Details);
        QFileSystemModel* files = fm->fileModel();
        const QModelIndex folder = files->index(fm->currentFolder());
        waitFor([&] { return files->rowCount(folder) > 0; });
        settle(500);
        files->sort(0);
        for (int r = 0; r < files->rowCount(folder); ++r) {
            const QModelIndex entry = files->index(r, 0, folder);
            if (!files->isDir(entry)) {
                fm->fileSelection()->select(entry,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                break;
            }
        }
        shoot(fm, QStringLiteral("filemanager"));
        fm->hide();
    }

    // Help: the manual of the demo's help folder, then a search.
    window.menHilfeHTMLClick();
    if (auto* help = qobject_cast<TDlgHilfeHTML*>(window.helpWindow())) {
        waitFor([&] { return help->btnZurueck->isEnabled(); });
        settle(1500);
        shoot(help, QStringLiteral("help"));
        help->btnSucheClick();
        help->editSuchbegriff->setText(QStringLiteral("Verknüpfung"));
        help->btnSuchenStartClick();
        waitFor([&] { return help->lboxSucheTreffer->count() > 0; });
        settle(1500);
        shoot(help, QStringLiteral("help-search"));
        help->close();
    }

    window.close();
    settle();
    std::printf("%s\n", qPrintable(g_written.join(u' ')));
    Messages::setInstance(nullptr);
    return 0;
}
