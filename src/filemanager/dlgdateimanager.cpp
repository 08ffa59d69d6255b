// SPDX-License-Identifier: GPL-3.0-or-later
#include "filemanager/dlgdateimanager.h"

#include "db/query.h"
#include "links/articlelinkdrop.h"
#include "links/filelinks.h"
#include "links/linkedfile.h"
#include "session/appcontext.h"
#include "session/appinfo.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "widgets/dlginputpara.h"
#include "widgets/gridselection.h"
#include "widgets/namedwidgets.h"
#include "widgets/placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

// Icons of the folder tree and the file list. Without a desktop icon theme (a plain X session, a
// minimal desktop) the system gives no icons at all and folders look like files; the style's
// folder, drive and file pictures stand in for the missing ones.
class FallbackIconProvider : public QFileIconProvider
{
public:
    // The theme's icon comes first. Network, desktop, trash and any other type without a case fall
    // back to the plain file picture.
    QIcon icon(IconType type) const override
    {
        const QIcon themed = QFileIconProvider::icon(type);
        if (!themed.isNull())
            return themed;
        switch (type) {
        case Computer:
            return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
        case Drive:
            return QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
        case Folder:
            return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        default:
            return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        }
    }
    // A root (a drive, or "/") gets the drive picture.
    QIcon icon(const QFileInfo& info) const override
    {
        const QIcon themed = QFileIconProvider::icon(info);
        if (!themed.isNull())
            return themed;
        // A root that the theme gives no icon for gets the style's drive icon.
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }
};

// The file list's model: sizes and dates in the program's formats (the file system model writes
// them in the system's locale, English in a session without one), and the column "Attr".
class FileListModel : public QFileSystemModel
{
public:
    using QFileSystemModel::QFileSystemModel;
    // Columns 0 to 3 are the base model's name, size, type and date. AttrColumn is added after
    // them.
    enum { SizeColumn = 1, DateColumn = 3, AttrColumn = 4, ColumnCount = 5 };

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Only column 0 has children, so the list stays flat under its folder row.
        return parent.column() > 0 ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // The base model has no fifth column, so the Attr text, its alignment and the lack of any
        // other role all come from here.
        if (index.column() == AttrColumn) {
            if (role == Qt::DisplayRole)
                return FileAttributesText(fileInfo(index));
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            return {};
        }
        // A folder shows no size.
        if (role == Qt::DisplayRole && index.column() == SizeColumn)
            return isDir(index) ? QString() : FileSizeText(size(index));
        if (role == Qt::DisplayRole && index.column() == DateColumn)
            return FileDateText(lastModified(index));
        return QFileSystemModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && section == AttrColumn) {
            if (role == Qt::DisplayRole)
                return QStringLiteral("Attr");
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            return {};
        }
        return QFileSystemModel::headerData(section, orientation, role);
    }
    // The base model cannot sort by Attr, so a click on that header sorts by name.
    void sort(int column, Qt::SortOrder order) override
    {
        QFileSystemModel::sort(column == AttrColumn ? 0 : column, order);
    }
};

// The group of the window placement.
QString settingsSection()
{
    return QStringLiteral("DateiManager");
}

// The setting for the file system's top ("My Computer" with its drives on Windows, "/" elsewhere).
QString myComputerSetting()
{
    return QStringLiteral("sfMyComputer");
}

// On Windows the empty path gives the model's top level, the drives. Everywhere else the top is
// "/".
QString fileSystemTop()
{
#ifdef Q_OS_WIN
    return QString(); // the model's top level lists the drives
#else
    return QDir::rootPath();
#endif
}

// Shows the folder tree from its top folder down: of the top folder's siblings only the top folder
// stays, so it is the tree's one top node.
class TreeTopProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // invalidateFilter runs filterAcceptsRow again for every row.
    void setTop(const QModelIndex& sourceTop)
    {
        top_ = sourceTop;
        invalidateFilter();
    }
    QModelIndex top() const { return top_; }

protected:
    // Only rows that share the top's parent are filtered. For top "/home/a", the folder "/home/b"
    // is hidden, while everything below "/home/a", and every row with another parent, stays.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!top_.isValid() || parent != top_.parent())
            return true;
        return row == top_.row();
    }

private:
    // A persistent index follows its row while the file system model inserts and sorts rows as it
    // loads.
    QPersistentModelIndex top_;
};

// The link list's columns: titles, and the picture flag as a check box.
class LinkListModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Field names are compared in capitals, whatever case the database gives them.
    QString fieldName(int column) const
    {
        const auto* sql = qobject_cast<const QSqlQueryModel*>(sourceModel());
        return sql ? sql->record().fieldName(column).toUpper() : QString();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // BILDKENNZ is shown as a check box only: 1 is checked, and 0, a NULL or any other value
        // is unchecked.
        if (index.isValid() && fieldName(index.column()) == u"BILDKENNZ") {
            const QVariant v = QIdentityProxyModel::data(index, Qt::DisplayRole);
            if (role == Qt::CheckStateRole)
                return v.toInt() == 1 ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return QVariant();
        }
        return QIdentityProxyModel::data(index, role);
    }

    // A field that is not in the table of columns keeps the header the query's model gives.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString title = titleOf(fieldName(section));
            if (!title.isEmpty())
                return title;
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    // chars is the width of a column, measured in average characters of the grid's font.
    struct Column
    {
        const char* field;
        const char* title;
        int chars;
    };
    static const std::array<Column, 7>& columns()
    {
        // The order of this table is the order arrangeLinkColumns lays the columns out in.
        static const std::array<Column, 7> c{{{"TYP", "Typ", 23},
                                              {"BEZEICHNUNG", "Bezeichnung", 34},
                                              {"ARTNR", "Art.Nr.", 20},
                                              {"LFDNR", "LfdNr", 5},
                                              {"DATEINAME", "Datei", 13},
                                              {"PFADNAME", "Pfad", 61},
                                              {"BILDKENNZ", "Auftr.Bild?", 10}}};
        return c;
    }
    static QString titleOf(const QString& field)
    {
        for (const Column& c : columns())
            if (field == QLatin1String(c.field))
                return QString::fromUtf8(c.title);
        return QString();
    }
};

// A 56 by 32 picture of an arrow pointing right: the shaft runs from y 11 to 21, and the head
// reaches x 54 at its middle, y 16.
QPixmap arrowPixmap()
{
    QPixmap pm(56, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(2, 11);
    path.lineTo(34, 11);
    path.lineTo(34, 3);
    path.lineTo(54, 16);
    path.lineTo(34, 29);
    path.lineTo(34, 21);
    path.lineTo(2, 21);
    path.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    p.setBrush(QColor(70, 110, 220));
    p.drawPath(path);
    return pm;
}

QString helpText()
{
    return QStringLiteral(
        "Wenn Sie eine Verknüpfung erstellen wollen, so ziehen Sie den Pfeil mit der Maus auf das "
        "Dokumentenfenster in den Artikeln oder Kontakten.\n\n"
        "Also:\n\n"
        "Zuerst öffnen Sie ein Fenster mit Dokumenten-Verknüpfungen, z.B. die Artikel-Dokumente. Dort suchen "
        "Sie einen Artikel aus.\n\n"
        "Dann öffnen Sie den Datei-Manager und suchen die gewünschte Datei aus.\n\n"
        "Anschließend ziehen Sie den Pfeil auf das Fenster der Dokumenten-Verknüpfungen.");
}

} // namespace

// Sizes are counted in steps of 1024 with one decimal, so 1536 bytes show as 1.5 KB, with the
// locale's decimal separator.
QString FileSizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// An invalid time, for example one the file system could not give, shows as empty.
QString FileDateText(const QDateTime& when)
{
    if (!when.isValid())
        return QString();
    return when.toString(appinfo::shortDateFormat() + QStringLiteral(" HH:mm"));
}

// The letters always come in the order D R H L, so a hidden read-only folder shows "DRH".
QString FileAttributesText(const QFileInfo& info)
{
    QString attributes;
    if (info.isDir())
        attributes += u'D';
    // Read-only as the file's attribute says (its owner may not write), whoever looks at it.
    if (!info.permissions().testFlag(QFileDevice::WriteOwner))
        attributes += u'R';
    if (info.isHidden())
        attributes += u'H';
    if (info.isSymLink())
        attributes += u'L';
    return attributes;
}

// Zero or a negative count gives an empty text, so a question it is appended to stays unchanged. A
// count of 2 adds a paragraph after a blank line.
QString TDlgDateiManager::OtherFolderLinksNote(int count)
{
    if (count <= 0)
        return QString();
    return QStringLiteral("\r\n\r\nDie Liste zeigt ") + QString::number(count) +
           QStringLiteral(" weitere Verknüpfung(en) auf eine gleichnamige Datei in einem anderen Ordner; "
                          "diese bleiben erhalten.");
}

TDlgDateiManager::TDlgDateiManager(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("DlgDateiManager"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("DokumentenManager"));
    resize(1150, 620);
    arrow_ = arrowPixmap();
    // The default runs the drag until it is dropped. setDragExecutor can replace it.
    dragExecutor_ = [](QDrag& drag) { drag.exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction); };

    // The right-hand grid shows the link rows this query reads.
    qryMArtBild = new Query(QStringLiteral("qryMArtBild"), this, ctx.connectionName);

    // Left: folder history and the folder tree.
    panOrdner = new QWidget(this);
    panOrdner->setObjectName(QStringLiteral("panOrdner"));
    btnPfadZurueck = makeButton(panOrdner, "btnPfadZurueck", QString());
    btnPfadZurueck->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    btnPfadZurueck->setToolTip(QStringLiteral("Zurück"));
    btnPfadVor = makeButton(panOrdner, "btnPfadVor", QString());
    btnPfadVor->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    btnPfadVor->setToolTip(QStringLiteral("Vorwärts"));
    // One provider for every window and model, kept to the end of the program: the models may ask
    // for icons until they are destroyed.
    static FallbackIconProvider* const iconProvider = new FallbackIconProvider;
    treeModel_ = new QFileSystemModel(this);
    treeModel_->setObjectName(QStringLiteral("LMDShellFolder1Tree"));
    treeModel_->setIconProvider(iconProvider);
    // The tree lists folders and drives only, never files.
    treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    treeModel_->setRootPath(fileSystemTop());
    treeModel_->sort(0, Qt::AscendingOrder);
    treeProxy_ = new TreeTopProxy(this);
    treeProxy_->setSourceModel(treeModel_);
    LMDShellTree1 = new QTreeView(panOrdner);
    LMDShellTree1->setObjectName(QStringLiteral("LMDShellTree1"));
    LMDShellTree1->setModel(treeProxy_);
    LMDShellTree1->setHeaderHidden(true);
    // Only the name column stays visible in the tree.
    for (int c = 1; c < treeModel_->columnCount(); ++c)
        LMDShellTree1->hideColumn(c);
    LMDShellTree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* folderBar = new QHBoxLayout;
    folderBar->addWidget(btnPfadZurueck);
    folderBar->addWidget(btnPfadVor);
    folderBar->addWidget(makeLabel(panOrdner, "labOrdner", QStringLiteral("Ordner:")));
    folderBar->addStretch();
    auto* folderLayout = new QVBoxLayout(panOrdner);
    folderLayout->setContentsMargins(2, 2, 2, 2);
    folderLayout->addLayout(folderBar);
    folderLayout->addWidget(LMDShellTree1, 1);

    // Middle: the header with the fields and buttons, and the file list.
    panDateien = new QWidget(this);
    panDateien->setObjectName(QStringLiteral("panDateien"));
    editDatei = new QLineEdit(panDateien);
    editDatei->setObjectName(QStringLiteral("editDatei"));
    editDatei->setReadOnly(true);
    editPfad = new QLineEdit(panDateien);
    editPfad->setObjectName(QStringLiteral("editPfad"));
    editPfad->setReadOnly(true);
    editPfad->setMinimumWidth(220);
    imgVerknuepfungDateiManager = new QLabel(panDateien);
    imgVerknuepfungDateiManager->setObjectName(QStringLiteral("imgVerknuepfungDateiManager"));
    imgVerknuepfungDateiManager->setPixmap(arrow_);
    imgVerknuepfungDateiManager->setCursor(Qt::OpenHandCursor);
    imgVerknuepfungDateiManager->setToolTip(QStringLiteral("Pfeil auf Dokumente im Hauptfenster ziehen."));
    auto* labVerkn =
        makeLabel(panDateien, "labVerknuepfungErstellen", QStringLiteral("Verknüpfung erstellen:"));
    QFont underlined = labVerkn->font();
    underlined.setUnderline(true);
    labVerkn->setFont(underlined);
    btnHilfeVerknuepfungen = makeButton(panDateien, "btnHilfeVerknuepfungen", QString());
    btnHilfeVerknuepfungen->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHilfeVerknuepfungen->setToolTip(QStringLiteral("Hilfe zum Erstellen von Verknüpfungen"));
    chkSucheDateiInDok = new QCheckBox(QStringLiteral("Datei in Dokumentenverknüpfungen suchen"), panDateien);
    chkSucheDateiInDok->setObjectName(QStringLiteral("chkSucheDateiInDok"));
    cboAnsicht = new QComboBox(panDateien);
    cboAnsicht->setObjectName(QStringLiteral("cboAnsicht"));
    cboAnsicht->addItems({QStringLiteral("Symbol"), QStringLiteral("Liste"), QStringLiteral("Details"),
                          QStringLiteral("Kleines Symbol")});
    // Set before the view style is applied: FormShow later takes the saved index, or keeps this
    // one.
    cboAnsicht->setCurrentIndex(Details);
    btnDokuLoeschen = makeButton(panDateien, "btnDokuLoeschen", QStringLiteral("Datei löschen"));
    btnOpenDok = makeButton(panDateien, "btnOpenDok", QStringLiteral("Öffnen"));
    btnViewDok = makeButton(panDateien, "btnViewDok", QStringLiteral("Anzeigen"));
    btnViewDok->setToolTip(QStringLiteral("Dokument anzeigen (Geht nicht bei allen Datei-Typen!)"));
    btnArtikelDokuUmbenennen =
        makeButton(panDateien, "btnArtikelDokuUmbenennen", QStringLiteral("Datei umbenennen"));

    listModel_ = new FileListModel(this);
    listModel_->setObjectName(QStringLiteral("LMDShellFolder1"));
    listModel_->setIconProvider(iconProvider);
    listModel_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    listModel_->setReadOnly(true); // renames go through the command that keeps the links in step
    LMDShellList1 = new QStackedWidget(panDateien);
    LMDShellList1->setObjectName(QStringLiteral("LMDShellList1"));
    lstSymbole = new QListView(LMDShellList1);
    lstSymbole->setObjectName(QStringLiteral("lstSymbole"));
    lstSymbole->setModel(listModel_);
    lstDetails = new QTreeView(LMDShellList1);
    lstDetails->setObjectName(QStringLiteral("lstDetails"));
    lstDetails->setModel(listModel_);
    // Both views share lstSymbole's selection model, so fileSelection() is right whichever view is
    // showing, and a switch of views keeps the selection.
    lstDetails->setSelectionModel(lstSymbole->selectionModel());
    lstDetails->setRootIsDecorated(false);
    lstDetails->setItemsExpandable(false);
    lstDetails->setSortingEnabled(true);
    lstDetails->sortByColumn(0, Qt::AscendingOrder);
    lstDetails->setAllColumnsShowFocus(true);
    // Columns: Name, Type, Size (right-aligned), Attr, Date Modified.
    QHeaderView* listHeader = lstDetails->header();
    // Model order is Name, Size, Type, Date, Attr. Moving Type to place 1 gives Name, Type, Size,
    // Date, Attr, and moving Attr to place 3 gives Name, Type, Size, Attr, Date.
    listHeader->moveSection(listHeader->visualIndex(2), 1);
    listHeader->moveSection(listHeader->visualIndex(FileListModel::AttrColumn), 3);
    listHeader->setMaximumSectionSize(300);
    // Widths are given by model column, not by place on screen.
    const int widths[] = {180, 96, 150, 120, 80}; // by the model's columns Name, Size, Type, Date, Attr
    for (int c = 0; c < FileListModel::ColumnCount; ++c)
        lstDetails->setColumnWidth(c, widths[c]);
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(lstSymbole), static_cast<QAbstractItemView*>(lstDetails)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setDragEnabled(false);
        // The viewports are watched for the Ctrl drag and for the press that precedes a change of
        // selection.
        v->viewport()->installEventFilter(this);
    }
    // The list's context menu: the window's own commands for the selected file.
    popDateien = new QMenu(this);
    popDateien->setObjectName(QStringLiteral("popDateien"));
    auto addCommand = [this](const char* name, const QString& text, void (TDlgDateiManager::*command)()) {
        QAction* a = popDateien->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, command);
    };
    addCommand("popOeffnen", QStringLiteral("Öffnen"), &TDlgDateiManager::btnOpenDokClick);
    addCommand("popAnzeigen", QStringLiteral("Anzeigen"), &TDlgDateiManager::btnViewDokClick);
    addCommand("popUmbenennen", QStringLiteral("Datei umbenennen..."),
               &TDlgDateiManager::btnArtikelDokuUmbenennenClick);
    addCommand("popLoeschen", QStringLiteral("Datei löschen..."), &TDlgDateiManager::btnDokuLoeschenClick);
    // The menu's commands act on the file named in the fields, so they are enabled only while one
    // is.
    connect(popDateien, &QMenu::aboutToShow, this, [this] {
        for (QAction* a : popDateien->actions())
            a->setEnabled(!editDatei->text().isEmpty());
    });
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(lstSymbole), static_cast<QAbstractItemView*>(lstDetails)}) {
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& pos) {
            // A right click on empty space opens no menu.
            if (v->indexAt(pos).isValid())
                popDateien->popup(v->viewport()->mapToGlobal(pos));
        });
    }
    LMDShellList1->addWidget(lstSymbole);
    LMDShellList1->addWidget(lstDetails);
    LMDShellList1->setCurrentWidget(lstDetails);

    auto* fields = new QGridLayout;
    fields->addWidget(makeLabel(panDateien, "labDateien", QStringLiteral("Dateien:")), 0, 0, 1, 2);
    fields->addWidget(makeLabel(panDateien, "labDatei", QStringLiteral("Datei:")), 1, 0);
    fields->addWidget(editDatei, 1, 1);
    fields->addWidget(makeLabel(panDateien, "labPfad", QStringLiteral("Pfad:")), 2, 0);
    fields->addWidget(editPfad, 2, 1);
    auto* linkBox = new QGridLayout;
    linkBox->addWidget(imgVerknuepfungDateiManager, 0, 0, 2, 1);
    linkBox->addWidget(labVerkn, 0, 1);
    auto* labPfeil = makeLabel(panDateien, "labPfeilZiehen",
                               QStringLiteral("Pfeil auf Dokumente im Hauptfenster ziehen."));
    labPfeil->setWordWrap(true);
    labPfeil->setMaximumWidth(170);
    linkBox->addWidget(labPfeil, 1, 1);
    linkBox->addWidget(btnHilfeVerknuepfungen, 0, 2, 2, 1);
    auto* header = new QHBoxLayout;
    header->addLayout(fields, 1);
    header->addLayout(linkBox);
    auto* options = new QHBoxLayout;
    options->addWidget(chkSucheDateiInDok);
    options->addStretch();
    options->addWidget(makeLabel(panDateien, "labAnsicht", QStringLiteral("Ansicht:")));
    options->addWidget(cboAnsicht);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDokuLoeschen);
    buttons->addWidget(btnOpenDok);
    buttons->addWidget(btnViewDok);
    buttons->addWidget(btnArtikelDokuUmbenennen);
    buttons->addStretch();
    auto* filesLayout = new QVBoxLayout(panDateien);
    filesLayout->setContentsMargins(2, 2, 2, 2);
    filesLayout->addLayout(header);
    filesLayout->addLayout(options);
    filesLayout->addLayout(buttons);
    filesLayout->addWidget(LMDShellList1, 1);

    // Right: the article links of the selected file.
    panDokumente = new QWidget(this);
    panDokumente->setObjectName(QStringLiteral("panDokumente"));
    grdMArtBild = new QTableView(panDokumente);
    grdMArtBild->setObjectName(QStringLiteral("grdMArtBild"));
    auto* linkModel = new LinkListModel(grdMArtBild);
    linkModel->setSourceModel(qryMArtBild->model());
    grdMArtBild->setModel(linkModel);
    KeepCurrentRowSelected(grdMArtBild);
    grdMArtBild->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMArtBild->setSelectionMode(QAbstractItemView::SingleSelection);
    grdMArtBild->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMArtBild->verticalHeader()->hide();
    grdMArtBild->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grdMArtBild->horizontalHeader()->setFont(QFont(QStringLiteral("Arial")));
    grdMArtBild->horizontalHeader()->setSectionsMovable(false);
    auto* docsLayout = new QVBoxLayout(panDokumente);
    docsLayout->setContentsMargins(2, 2, 2, 2);
    docsLayout->addWidget(
        makeLabel(panDokumente, "labArtikelDokumente", QStringLiteral("Artikel-Dokumentenverknüpfung:")));
    docsLayout->addWidget(grdMArtBild, 1);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(panOrdner);
    splitter->addWidget(panDateien);
    splitter->addWidget(panDokumente);
    splitter->setStretchFactor(1, 1);
    // With the starting width of 1150 the middle pane gets 542 pixels. Stretch factor 1 gives it
    // all later growth.
    splitter->setSizes({285, width() - 285 - 323, 323});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // The note on how links are made, floating over the window.
    panHinwVerknuepfung = new QFrame(this);
    panHinwVerknuepfung->setObjectName(QStringLiteral("panHinwVerknuepfung"));
    panHinwVerknuepfung->setFrameShape(QFrame::Box);
    panHinwVerknuepfung->setAutoFillBackground(true);
    QPalette notePalette = panHinwVerknuepfung->palette();
    notePalette.setColor(QPalette::Window, notePalette.color(QPalette::ToolTipBase));
    notePalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    panHinwVerknuepfung->setPalette(notePalette);
    labHinweis = makeLabel(panHinwVerknuepfung, "labHinweis", helpText());
    labHinweis->setWordWrap(true);
    labHinweis->setFixedWidth(380);
    btnHinweisClose = makeButton(panHinwVerknuepfung, "btnHinweisClose", QString());
    btnHinweisClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnHinweisClose->setToolTip(QStringLiteral("Hinweis schließen"));
    auto* noteLayout = new QHBoxLayout(panHinwVerknuepfung);
    noteLayout->addWidget(labHinweis);
    noteLayout->addWidget(btnHinweisClose, 0, Qt::AlignTop);
    // The note stays hidden until the help button shows it.
    panHinwVerknuepfung->hide();

    imgVerknuepfungDateiManager->installEventFilter(this);

    connect(cboAnsicht, &QComboBox::currentIndexChanged, this, &TDlgDateiManager::cboAnsichtChange);
    connect(btnPfadZurueck, &QPushButton::clicked, this, &TDlgDateiManager::btnPfadZurueckClick);
    connect(btnPfadVor, &QPushButton::clicked, this, &TDlgDateiManager::btnPfadVorClick);
    connect(btnOpenDok, &QPushButton::clicked, this, &TDlgDateiManager::btnOpenDokClick);
    connect(btnViewDok, &QPushButton::clicked, this, &TDlgDateiManager::btnViewDokClick);
    connect(btnArtikelDokuUmbenennen, &QPushButton::clicked, this,
            &TDlgDateiManager::btnArtikelDokuUmbenennenClick);
    connect(btnDokuLoeschen, &QPushButton::clicked, this, &TDlgDateiManager::btnDokuLoeschenClick);
    connect(btnHilfeVerknuepfungen, &QPushButton::clicked, this,
            &TDlgDateiManager::btnHilfeVerknuepfungenClick);
    connect(btnHinweisClose, &QPushButton::clicked, this, &TDlgDateiManager::btnHinweisCloseClick);
    // One connection covers both views through their shared selection model.
    connect(fileSelection(), &QItemSelectionModel::selectionChanged, this,
            &TDlgDateiManager::LMDShellList1SelectItem);
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(lstSymbole), static_cast<QAbstractItemView*>(lstDetails)}) {
        connect(v, &QAbstractItemView::clicked, this, &TDlgDateiManager::LMDShellList1ItemSelected);
        connect(v, &QAbstractItemView::activated, this, &TDlgDateiManager::fileActivated);
    }
    connect(LMDShellTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TDlgDateiManager::treeFolderChosen);
    // The columns are arranged again after every open, because each open makes a new result and
    // new columns.
    connect(qryMArtBild, &Query::afterOpen, this, &TDlgDateiManager::arrangeLinkColumns);
    // The grid stops repainting while the query has its controls disabled.
    connect(qryMArtBild, &Query::controlsEnabledChanged, grdMArtBild,
            [this](bool enabled) { grdMArtBild->setUpdatesEnabled(enabled); });

    // The history is still empty here, so both buttons start disabled.
    updateHistoryButtons();
}

TDlgDateiManager::~TDlgDateiManager() = default;

QItemSelectionModel* TDlgDateiManager::fileSelection() const
{
    return lstSymbole->selectionModel();
}

// Whichever of the two views the stack currently shows.
QAbstractItemView* TDlgDateiManager::fileView() const
{
    return qobject_cast<QAbstractItemView*>(LMDShellList1->currentWidget());
}

void TDlgDateiManager::setDragExecutor(std::function<void(QDrag&)> executor)
{
    dragExecutor_ = std::move(executor);
}

// The folder field and the name are joined as they stand, so the folder field carries its own
// separator.
QString TDlgDateiManager::selectedFile() const
{
    return editDatei->text().isEmpty() ? QString() : editPfad->text() + editDatei->text();
}

// ---- Show and close ----------------------------------------------------------------------------

void TDlgDateiManager::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show the program asks for reloads the settings; one the window system makes, such as
    // a restore from minimized, does not.
    if (!event->spontaneous())
        FormShow();
}

void TDlgDateiManager::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event); // accepted: the window is hidden, not destroyed
}

void TDlgDateiManager::FormShow()
{
    // The placement is restored on the first show only. Later shows keep the size the user left.
    if (!shownOnce_) {
        shownOnce_ = true;
        RestoreWindowPlacement(this, settingsSection());
    }
    FileManagerSettings s;
    if (!ctx_.settingsFileName.isEmpty())
        s.load(ctx_.settingsFileName);
    {
        // The signal is blocked and the view is applied once below. An index outside the list
        // gives -1, which leaves the style as it was.
        const QSignalBlocker block(cboAnsicht);
        cboAnsicht->setCurrentIndex(s.cboAnsichtItemIndex >= 0 && s.cboAnsichtItemIndex < cboAnsicht->count()
                                        ? s.cboAnsichtItemIndex
                                        : -1);
    }
    cboAnsichtChange();
    chkSucheDateiInDok->setChecked(s.chkSucheDateiInDok);
    // Also sets the current folder and adds it to the history.
    setRootFolder(s.RootFolder);
    setWindowTitle(QDir::toNativeSeparators(currentFolder_));
}

void TDlgDateiManager::FormClose()
{
    // Settings are saved only when there is a settings file, but the placement is saved in every
    // case.
    if (!ctx_.settingsFileName.isEmpty()) {
        FileManagerSettings s;
        s.cboAnsichtItemIndex = cboAnsicht->currentIndex();
        s.chkSucheDateiInDok = chkSucheDateiInDok->isChecked();
        // The empty current folder, the drive list on Windows, is saved as the "My Computer"
        // setting, which setRootFolder reads back as the top.
        s.RootFolder =
            currentFolder_.isEmpty() ? myComputerSetting() : QDir::toNativeSeparators(currentFolder_);
        s.save(ctx_.settingsFileName);
    }
    SaveWindowPlacement(this, settingsSection());
}

// ---- Folders ------------------------------------------------------------------------------------

void TDlgDateiManager::setRootFolder(const QString& setting)
{
    // The "My Computer" setting (in any case of letters), an empty setting, or a path that is no
    // longer a folder all give the file system's top.
    QString root = fileSystemTop();
    if (setting.compare(myComputerSetting(), Qt::CaseInsensitive) != 0 && !setting.isEmpty()) {
        const QFileInfo fi(setting);
        if (fi.isDir())
            root = QDir::cleanPath(fi.absoluteFilePath());
    }
    rootFolder_ = root;
    // An empty root (the drive list) gives no top, so the filter passes everything.
    const QModelIndex top = root.isEmpty() ? QModelIndex() : treeModel_->index(root);
    // treeProxy_ is the TreeTopProxy made in the constructor.
    auto* proxy = static_cast<TreeTopProxy*>(treeProxy_);
    proxy->setTop(top);
    // The view's root is the parent of the top, whose other children the filter removes, so the
    // top folder is the one node at the top of the tree.
    LMDShellTree1->setRootIndex(top.isValid() ? treeProxy_->mapFromSource(top.parent()) : QModelIndex());
    if (top.isValid())
        LMDShellTree1->expand(treeProxy_->mapFromSource(top));
    setCurrentFolder(root);
}

void TDlgDateiManager::setCurrentFolder(const QString& path)
{
    // Made absolute and clean, so "/home/x/../y/" is stored as "/home/y" and compares equal to the
    // same folder reached another way.
    const QString folder = path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Choosing the current folder again refreshes it and adds no history entry.
    if (historyPos_ >= 0 && history_.at(historyPos_) == folder) {
        showFolder(folder);
        return;
    }
    // Entries ahead of the position are dropped, as in a browser: with [A, B, C] at A, going to D
    // leaves [A, D] at D.
    while (history_.size() > historyPos_ + 1)
        history_.removeLast();
    history_ << folder;
    historyPos_ = int(history_.size()) - 1;
    showFolder(folder);
}

void TDlgDateiManager::showFolder(const QString& folder)
{
    currentFolder_ = folder;
    const QModelIndex listRoot = listModel_->setRootPath(folder);
    lstSymbole->setRootIndex(listRoot);
    lstDetails->setRootIndex(listRoot);
    // The selection is cleared. With nothing selected, takeSelection returns early, so the fields
    // keep naming the last file.
    fileSelection()->clear();

    // The tree follows the list.
    const QModelIndex inTree = treeProxy_->mapFromSource(treeModel_->index(folder));
    if (inTree.isValid()) {
        // The flag keeps treeFolderChosen from adding this folder to the history a second time.
        syncingTree_ = true;
        LMDShellTree1->setCurrentIndex(inTree);
        LMDShellTree1->scrollTo(inTree);
        syncingTree_ = false;
    }
    // Before the first show, FormShow sets the title itself.
    if (shownOnce_)
        setWindowTitle(QDir::toNativeSeparators(folder));
    updateHistoryButtons();
}

void TDlgDateiManager::treeFolderChosen()
{
    // Changes that showFolder makes itself are ignored.
    if (syncingTree_)
        return;
    const QModelIndex index = treeProxy_->mapToSource(LMDShellTree1->currentIndex());
    if (index.isValid())
        setCurrentFolder(treeModel_->filePath(index));
}

void TDlgDateiManager::updateHistoryButtons()
{
    // Back needs an earlier entry, and Forward needs a later one.
    btnPfadZurueck->setEnabled(historyPos_ > 0);
    btnPfadVor->setEnabled(historyPos_ >= 0 && historyPos_ < history_.size() - 1);
}

void TDlgDateiManager::btnPfadZurueckClick()
{
    if (historyPos_ <= 0)
        return;
    --historyPos_;
    // Back and Forward move through the history without changing it, since showFolder is called
    // and not setCurrentFolder.
    showFolder(history_.at(historyPos_));
}

void TDlgDateiManager::btnPfadVorClick()
{
    if (historyPos_ < 0 || historyPos_ >= history_.size() - 1)
        return;
    ++historyPos_;
    showFolder(history_.at(historyPos_));
}

void TDlgDateiManager::fileActivated(const QModelIndex& index)
{
    const QFileInfo fi = listModel_->fileInfo(index);
    // A double click or Enter opens a folder in the list; a file opens in the system's program for
    // it.
    if (fi.isDir())
        setCurrentFolder(fi.absoluteFilePath());
    else if (fi.isFile())
        msg().openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

// ---- View style ---------------------------------------------------------------------------------

void TDlgDateiManager::cboAnsichtChange()
{
    applyViewStyle(cboAnsicht->currentIndex());
}

void TDlgDateiManager::applyViewStyle(int index)
{
    switch (index) {
    case LargeIcons:
        lstSymbole->setViewMode(QListView::IconMode);
        // Names wrap under their picture (up to three lines), as on the desktop.
        lstSymbole->setIconSize(QSize(32, 32));
        // The cell is 112 wide, and tall enough for the picture, three lines of name and 14 pixels
        // of space: 91 with a line spacing of 15.
        lstSymbole->setGridSize(QSize(112, 32 + 3 * lstSymbole->fontMetrics().lineSpacing() + 14));
        lstSymbole->setWordWrap(true);
        lstSymbole->setFlow(QListView::LeftToRight);
        lstSymbole->setWrapping(true);
        LMDShellList1->setCurrentWidget(lstSymbole);
        break;
    case List:
        lstSymbole->setViewMode(QListView::ListMode);
        lstSymbole->setIconSize(QSize(16, 16));
        lstSymbole->setGridSize(QSize());
        lstSymbole->setWordWrap(false);
        lstSymbole->setFlow(QListView::TopToBottom);
        lstSymbole->setWrapping(true);
        LMDShellList1->setCurrentWidget(lstSymbole);
        break;
    case Details:
        LMDShellList1->setCurrentWidget(lstDetails);
        break;
    case SmallIcons:
        lstSymbole->setViewMode(QListView::ListMode);
        lstSymbole->setIconSize(QSize(16, 16));
        lstSymbole->setGridSize(QSize(150, 22));
        lstSymbole->setWordWrap(false);
        lstSymbole->setFlow(QListView::LeftToRight);
        lstSymbole->setWrapping(true);
        LMDShellList1->setCurrentWidget(lstSymbole);
        break;
    default:
        return; // any other index leaves the style as it is
    }
    // Reached only by the four known styles, since every other index returns above.
    lstSymbole->setResizeMode(QListView::Adjust);
    // Names of one folder often share their beginning ("Bedienungsanleitung ..."): a cut name keeps
    // its end, where they differ.
    lstSymbole->setTextElideMode(Qt::ElideMiddle);
    // Recorded only for a known index.
    viewStyle_ = ViewStyle(index);
}

// ---- Selection and lookup -----------------------------------------------------------------------

void TDlgDateiManager::setFields(const QString& folder, const QString& fileName)
{
    editPfad->setText(folder);
    editDatei->setText(fileName);
}

void TDlgDateiManager::takeSelection(bool withCaption)
{
    QModelIndexList selected;
    // Whole rows are selected, so each row comes once per column; only column 0 is kept.
    for (const QModelIndex& i : fileSelection()->selectedIndexes())
        if (i.column() == 0)
            selected << i;
    if (selected.isEmpty())
        return;
    // Sorted by row, because the selection keeps the order in which entries were picked.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // The first selected entry in the order of the list.
    const QFileInfo fi = listModel_->fileInfo(selected.first());
    // A folder as the first entry clears the fields.
    if (fi.isFile())
        setFields(LinkFolderOf(fi.absolutePath()), fi.fileName());
    else
        setFields(QString(), QString());
    // The link lookup runs only when the check box is on and a file is named.
    if (chkSucheDateiInDok->isChecked() && !editDatei->text().isEmpty())
        FindFileLinks(editDatei->text());
    if (withCaption)
        setWindowTitle(QDir::toNativeSeparators(currentFolder_));
}

void TDlgDateiManager::LMDShellList1SelectItem()
{
    // Marks that the click which follows has already been taken by this change.
    selectionChangedByPress_ = true;
    takeSelection(false);
}

void TDlgDateiManager::LMDShellList1ItemSelected()
{
    // A click that changed the selection has been taken already; a click on the entry that was
    // selected takes it again (and runs the lookup again).
    if (!selectionChangedByPress_)
        takeSelection(true);
    else
        setWindowTitle(QDir::toNativeSeparators(currentFolder_));
    selectionChangedByPress_ = false;
}

bool TDlgDateiManager::FindFileLinks(const QString& fileName)
{
    // Fills qryMArtBild with the links of every file of that name.
    return ::FindFileLinks(*qryMArtBild, fileName);
}

void TDlgDateiManager::arrangeLinkColumns()
{
    auto* model = static_cast<LinkListModel*>(grdMArtBild->model());
    QHeaderView* header = grdMArtBild->horizontalHeader();
    const int charWidth = grdMArtBild->fontMetrics().averageCharWidth();
    int visual = 0;
    // Each known field moves to the next place in table order and gets its width: Bezeichnung, at
    // an average of 7 pixels, gets 34 × 7 + 8 = 246. Fields not in the table stay behind the known
    // ones.
    for (const LinkListModel::Column& c : LinkListModel::columns()) {
        for (int col = 0; col < model->columnCount(); ++col) {
            if (model->fieldName(col) != QLatin1String(c.field))
                continue;
            header->moveSection(header->visualIndex(col), visual++);
            grdMArtBild->setColumnWidth(col, c.chars * charWidth + 8);
            break;
        }
    }
    // TEXT is hidden; every other column is shown.
    for (int col = 0; col < model->columnCount(); ++col)
        grdMArtBild->setColumnHidden(col, model->fieldName(col) == u"TEXT");
}

// ---- Commands -----------------------------------------------------------------------------------

void TDlgDateiManager::btnOpenDokClick()
{
    if (editDatei->text().isEmpty())
        return;
    // The field may hold native separators; they are turned to "/" before the file URL is made.
    msg().openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(selectedFile())));
}

void TDlgDateiManager::btnViewDokClick()
{
    if (editDatei->text().isEmpty())
        return;
    // Viewing is optional: without a viewDocument handler the button does nothing.
    if (ctx_.viewDocument)
        ctx_.viewDocument(selectedFile());
}

void TDlgDateiManager::btnArtikelDokuUmbenennenClick()
{
    const QString folder = editPfad->text();
    const QString oldName = editDatei->text();
    if (oldName.isEmpty())
        return;
    TDlgInputPara dialog(this);
    dialog.setWindowTitle(QStringLiteral("Dokument umbenennen"));
    dialog.labText->setText(QStringLiteral("Dokument ") + folder + QStringLiteral(" umbenennen"));
    dialog.Label1->setText(QStringLiteral("Neuer Name:"));
    dialog.Label2->clear();
    dialog.Label3->clear();
    dialog.Label4->clear();
    dialog.fldInput1->setText(oldName);
    if (msg().execDialog(dialog) != QDialog::Accepted)
        return;
    const QString newName = dialog.fldInput1->text();
    // Every link that names this very file follows: article links and contact documents.
    QList<LinkedRow> links;
    try {
        // A failed lookup has been reported already. The file keeps its name.
        links = FindLinksOfFile(ctx_, folder, oldName);
    } catch (const AbortSignal&) {
        return;
    }
    if (!msg().askYesNo(LinkedRenameQuestion(folder, oldName, newName, links, nullptr)))
        return;
    int gone = 0;
    // Anything other than a rename stops here. gone counts links that disappeared between the
    // lookup and the rename.
    if (RenameLinkedFile(ctx_, folder, oldName, newName, links, &gone) != LinkedRenameResult::Renamed)
        return;
    if (gone > 0)
        msg().warning(LinksGoneDuringRenameText(gone));
    // The fields name the file by its new name (the list drops the old entry by itself).
    QString newFolder;
    QString newFile;
    // The path is split again, so a new name that holds a folder part puts that folder in the path
    // field.
    SplitFilePath(folder + newName, &newFolder, &newFile);
    setFields(LinkFolderOf(QFileInfo(newFolder).absoluteFilePath()), newFile);
}

void TDlgDateiManager::btnDokuLoeschenClick()
{
    const QString folder = editPfad->text();
    const QString name = editDatei->text();
    if (name.isEmpty())
        return;
    // The links of this very file: the lookup runs for it now, whatever the check box says.
    if (!FindFileLinks(name))
        return;
    const QList<FileLink> listed = FileLinksOf(*qryMArtBild);
    // Only links that name this folder go with the file. With 3 rows listed and 1 here, the
    // question names 1 link and the note tells of 2 others.
    const QList<FileLink> links = LinksOfFile(listed, folder, name);
    // The list shows the links of every file of this name; only those of this file go with it.
    if (!msg().askYesNo(DeleteFileQuestion(int(links.size())) +
                        OtherFolderLinksNote(int(listed.size() - links.size()))))
        return;
    try {
        // The fields are cleared only when the delete reports success, or when it fails after the
        // file is gone.
        if (DeleteFileAndLinks(ctx_, folder, name, links))
            setFields(QString(), QString());
    } catch (const AbortSignal&) {
        // reported by the query layer; the file is gone already
        setFields(QString(), QString());
    }
}

void TDlgDateiManager::btnHilfeVerknuepfungenClick()
{
    panHinwVerknuepfung->adjustSize();
    // The note is centred across the window, a third of the way down, and kept at 0 or more when
    // the window is smaller than the note.
    panHinwVerknuepfung->move(std::max(0, (width() - panHinwVerknuepfung->width()) / 2),
                              std::max(0, (height() - panHinwVerknuepfung->height()) / 3));
    panHinwVerknuepfung->raise();
    panHinwVerknuepfung->show();
}

void TDlgDateiManager::btnHinweisCloseClick()
{
    panHinwVerknuepfung->hide();
}

// ---- Drag ---------------------------------------------------------------------------------------

bool TDlgDateiManager::eventFilter(QObject* watched, QEvent* event)
{
    const bool fromImage = watched == imgVerknuepfungDateiManager;
    const bool fromList = watched == lstSymbole->viewport() || watched == lstDetails->viewport();
    if (!fromImage && !fromList)
        return QWidget::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A press in the list clears the flag; a selection change that follows sets it again
        // before the click arrives.
        if (fromList)
            selectionChangedByPress_ = false;
        // The arrow picture always, the list only with Ctrl held.
        if (e->button() == Qt::LeftButton && (fromImage || (e->modifiers() & Qt::ControlModifier))) {
            dragSource_ = widget;
            // Viewport coordinates, which is what indexAt expects.
            dragStart_ = e->position().toPoint();
            dragEntry_ = QPersistentModelIndex();
            if (fromList)
                if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget()))
                    dragEntry_ = view->indexAt(dragStart_);
        } else {
            dragSource_ = nullptr;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (dragSource_ == widget && (e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            dragSource_ = nullptr;
            startDrag(widget);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // A release before that distance cancels the drag.
        dragSource_ = nullptr;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TDlgDateiManager::startDrag(QWidget* source)
{
    // A Ctrl-drag from the list drags the file under the mouse: it becomes the selected entry (the
    // press toggled it in or out of the selection), so that the fields, and the drop, name it.
    if (source != imgVerknuepfungDateiManager && dragEntry_.isValid()) {
        // The entry in column 0, since fileInfo is asked by the name column.
        const QModelIndex entry = dragEntry_.sibling(dragEntry_.row(), 0);
        const QFileInfo fi = listModel_->fileInfo(entry);
        if (fi.isFile()) {
            // With the signal blocked the selection slot does not run, so takeSelection is called
            // directly and the viewport is repainted by hand.
            const QSignalBlocker block(fileSelection());
            fileSelection()->setCurrentIndex(entry,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            fileView()->viewport()->update();
            takeSelection(false);
        }
    }
    dragEntry_ = QPersistentModelIndex();
    // What a drop links is the file of the two fields, the entry last selected.
    const QString path = selectedFile();
    if (path.isEmpty())
        return;
    // QPointer becomes null if the drag is destroyed while the executor runs, so deleteLater runs
    // only on a drag that still exists.
    QPointer<QDrag> drag = new QDrag(source);
    drag->setMimeData(MakeFileDragData(path));
    drag->setPixmap(arrow_);
    drag->setHotSpot(QPoint(arrow_.width() / 2, arrow_.height() / 2));
    dragExecutor_(*drag);
    if (drag)
        drag->deleteLater();
}
