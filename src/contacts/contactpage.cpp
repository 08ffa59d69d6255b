// SPDX-License-Identifier: GPL-3.0-or-later
#include "contacts/contactpage.h"

#include "contacts/contactsearch.h"
#include "db/collation.h"
#include "db/connectionloss.h"
#include "db/firstscreen.h"
#include "db/queryops.h"
#include "db/sqlitesupport.h"
#include "links/contactlinks.h"
#include "links/linkedfile.h"
#include "session/appcontext.h"
#include "util/inifile.h"
#include "util/messages.h"
#include "util/sharecheck.h"
#include "widgets/dlginputpara.h"
#include "widgets/flowlayout.h"
#include "widgets/gridlayout.h"
#include "widgets/gridselection.h"
#include "widgets/linktooltip.h"
#include "widgets/pagecommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>

namespace {

// Builds and drives the contacts page. On the left, search controls sit above a contact grid on
// qryAdrSearch; on the right, buttons sit above a document grid on qryDokument; a splitter holds
// the two panes side by side. Each query's current row and its grid's current index follow each
// other both ways, and syncing_ stops the echo; a new current contact reruns the document query
// for that contact. Column layouts come from GridLayoutStore, with defaults from the two column
// tables; missing sections are written to the layout file before the first search. When the
// marking box is checked, DokCellDelegate asks grdDokCalcCellColors for each document cell, and
// links whose file is missing are drawn in red.
struct GridColumn
{
    const char* field;
    const char* title;
    int width; // characters
};

// Columns of the contact grid in grid order.
const GridColumn kAdrColumns[] = {
    {"ANZAHL", "Anz.Dok.", 8},
    {"KURZNAME", "Kurzname", 20},
    {"LANDKENNZ", "Land", 5},
    {"PLZ", "PLZ", 8},
    {"ORT", "Ort", 15},
    {"STR", "Str.", 15},
    {"ANSCHRIFT", "Name/Firma", 30},
    {"TELGESCH", "Tel.gesch.", 20},
    {"TELEFAX", "Fax", 20},
    {"TELPRIV", "Tel.priv.", 21},
    {"TELMOBIL", "Tel.mobil", 20},
    {"BEMERKUNG", "Bem.", 20},
    {"HOMEPAGE", "Internet", 25},
    {"STICHWORT", "Stichwort", 20},
    {"KUNDENNR", "KundenNr.", 8},
    {"LIEFERNR", "Lief.Nr.", 8},
    {"MAIL", "MAIL", 30},
    {"ADRNR", "Adr.~Nr.", 6},
};

// Columns of the document grid in grid order; ID and D_DOKUMENTENART are not shown.
const GridColumn kDokColumns[] = {
    {"D_DATEINAME", "Dok.-Name", 24},
    {"D_PFAD", "Dok.-Pfad", 31},
    {"D_BEZUG_AUFTRNR", "Zu Auftr.Nr.", 9},
    {"D_BETREFF", "Betreff", 29},
    {"D_BEMERKUNG", "Bemerkung", 25},
    {"ERFDATUM", "Erf.-Datum", 12},
    {"ERFUSER", "Benutzer", 7},
    {"D_BEZUG_BESTELLNR", "Zu Best.Nr.", 10},
    {"D_BEZUG_RECHNNR", "Zu Rech.Nr.", 10},
};

// Section names in the layout file, one per grid; both GridLayoutStore and ensureLayoutSection use
// them.
const QString kAdrSection = QStringLiteral("frmAuftragwwDBGrid1");
const QString kDokSection = QStringLiteral("FrmMaingrdDok");

// Field-to-title map for GridLayoutStore's defaults. Titles are read as UTF-8 and may hold "~",
// which TwoLineHeader draws as a line break.
template <size_t N> QHash<QString, QString> titlesOf(const GridColumn (&cols)[N])
{
    QHash<QString, QString> h;
    for (const GridColumn& c : cols)
        h.insert(QString::fromLatin1(c.field), QString::fromUtf8(c.title));
    return h;
}

template <size_t N> QHash<QString, int> widthsOf(const GridColumn (&cols)[N])
{
    QHash<QString, int> h;
    for (const GridColumn& c : cols)
        h.insert(QString::fromLatin1(c.field), c.width);
    return h;
}

// Writes the grid's default layout (order, widths, titles) when the layout file has none yet, so
// that the grid shows its columns in their order from the start.
template <size_t N> void ensureLayoutSection(const QString& section, const GridColumn (&cols)[N])
{
    // A section that already exists is left as it is, including one the user has changed.
    IniFile ini(GridLayoutStore::layoutFilePath());
    if (ini.sectionExists(section))
        return;
    QList<QPair<QString, QString>> values;
    // Each value is width;;title;;F. For ADRNR that gives "6;;Adr.~Nr.;;F".
    for (const GridColumn& c : cols)
        values << qMakePair(QString::fromLatin1(c.field), QString::number(c.width) + QStringLiteral(";;") +
                                                              QString::fromUtf8(c.title) +
                                                              QStringLiteral(";;F"));
    ini.writeSection(section, values);
}

// Column titles where "~" breaks the title into two lines; room for two title lines.
class TwoLineHeader : public QHeaderView
{
public:
    explicit TwoLineHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        // Only the drawn text changes: "Adr.~Nr." is drawn as "Adr." over "Nr.", while the model's
        // header data keeps the "~".
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        option->text.replace(u'~', u'\n');
    }
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // Two text lines plus 8 pixels, so every header gets the same height whether or not its
        // title breaks.
        const int twoLines = 2 * fontMetrics().lineSpacing() + 8;
        size.setHeight(std::max(size.height(), twoLines));
        return size;
    }
};

// Upper-case input of the search box.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // Replaces the text while it is typed and accepts any input, so the box holds only what
        // UpperCaseChars returns.
        input = UpperCaseChars(input);
        return Acceptable;
    }
};

// A date or date-time shows as dd.MM.yyyy, with the time only when it is not midnight. A string is
// tried as ISO, then as "yyyy-MM-dd HH:mm:ss", then as a bare date; a string none of these reads
// is shown as it came.
QString formatDateValue(const QVariant& value)
{
    QDateTime dt;
    if (value.typeId() == QMetaType::QDateTime) {
        dt = value.toDateTime();
    } else if (value.typeId() == QMetaType::QDate) {
        dt = QDateTime(value.toDate(), QTime(0, 0));
    } else {
        const QString s = value.toString().trimmed();
        dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
            // The size test accepts only a bare ten-character date; a longer string that merely
            // starts with a date stays unparsed and is shown unchanged.
            if (d.isValid() && s.size() == 10)
                dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid())
            return value.toString();
    }
    // Reached for a QDateTime or QDate value that is invalid, such as a null date from the
    // database: the cell shows nothing.
    if (!dt.isValid())
        return QString();
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Cells of the document grid: the marking of invalid links and the date column's format.
class DokCellDelegate : public QStyledItemDelegate
{
public:
    DokCellDelegate(const ContactPage* page, QObject* parent) : QStyledItemDelegate(parent), page_(page) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the ERFDATUM column's text is replaced. The value is read with EditRole, so the
        // formatter gets the database value rather than Qt's display text.
        if (const auto* model = qobject_cast<const QSqlQueryModel*>(index.model())) {
            if (model->record().fieldName(index.column()) == u"ERFDATUM")
                option->text = formatDateValue(index.data(Qt::EditRole));
        }
        QColor text, background;
        const bool highlighted = option->state.testFlag(QStyle::State_Selected);
        // The page decides the colors. A selected cell gets new highlight colors; an unselected
        // one only a new text color, so the grid's own background stays.
        if (page_->grdDokCalcCellColors(index.row(), highlighted, &text, &background)) {
            if (highlighted) {
                option->palette.setColor(QPalette::Highlight, background);
                option->palette.setColor(QPalette::HighlightedText, text);
            } else {
                option->palette.setColor(QPalette::Text, text);
            }
        }
    }

private:
    const ContactPage* page_;
};

// Settings shared by both grids: read-only, one selection at a time, interactive and movable
// columns. With tab navigation off, Tab leaves the grid instead of moving between cells.
void setupGrid(QTableView* grid)
{
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(true);
    grid->setShowGrid(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setMaximumSectionSize(-1);
}

// Sets the grid's current cell to the query's current row (keeping the column).
void syncGridRow(QTableView* grid, Query* query, bool wholeRow)
{
    // Nothing happens when the query is closed, has no current row, or its row is not yet fetched
    // into the model.
    QAbstractItemModel* model = grid->model();
    const int row = query->isOpen() ? query->currentRow() : -1;
    if (!model || row < 0 || row >= model->rowCount())
        return;
    const QModelIndex current = grid->currentIndex();
    // Already on that row: returning here keeps the user's column and avoids a selection change
    // that would signal back.
    if (current.isValid() && current.row() == row)
        return;
    // With no current cell, the column shown first (visual position 0) is used; after columns are
    // moved, this need not be logical column 0.
    int column = current.isValid() ? current.column() : grid->horizontalHeader()->logicalIndex(0);
    if (column < 0)
        column = 0;
    const QModelIndex index = model->index(row, column);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    // The contact grid selects whole rows; the document grid selects only the cell.
    if (wholeRow)
        flags |= QItemSelectionModel::Rows;
    grid->selectionModel()->setCurrentIndex(index, flags);
    grid->scrollTo(index);
}

} // namespace

// The queries are created before the panes, because buildSearchPane and buildDocumentPane bind the
// grids to their models. buildCommands comes last, because it uses editSearchKontakte and grdDok.
ContactPage::ContactPage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("ContactPage"));
    qryAdrSearch = new Query(QStringLiteral("qryAdrSearch"), this, ctx_.connectionName);
    // A large contact list shows its first screen before the server has computed it all.
    qryAdrSearch->setFirstScreenRows(kFirstScreenRows);
    qryDokument = new Query(QStringLiteral("qryDokument"), this, ctx_.connectionName);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("splKontakte"));
    splitter_->setChildrenCollapsible(false);
    buildSearchPane();
    buildDocumentPane();
    // The list pane keeps room for its search controls and the document pane for its check box
    // (its buttons wrap), so that a small main window narrows the grids rather than cutting
    // captions.
    panKontakteGrid->setMinimumWidth(std::max(200, panKontakteGrid->layout()->minimumSize().width()));
    panKontakteDokumente->setMinimumWidth(std::max(200, chkKontakteUngueltVerknMark->sizeHint().width() + 4));
    splitter_->addWidget(panKontakteGrid);
    splitter_->addWidget(panKontakteDokumente);
    // When the page grows, only the document pane takes the extra width.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // gridPaneWidth_ holds its initial value here; loadSettings later applies the stored width.
    splitter_->setSizes({gridPaneWidth_, 400});
    // A user's drag is kept in gridPaneWidth_, which storeSettings saves.
    connect(splitter_, &QSplitter::splitterMoved, this,
            [this] { gridPaneWidth_ = splitter_->sizes().value(0); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    buildCommands();
}

ContactPage::~ContactPage() = default;

void ContactPage::buildCommands()
{
    QAction* search = NewSearchCommand(this, "actKontakteSuchen", editSearchKontakte);
    // F5 refreshes the page, except in the search box, whose eventFilter keeps F5 for itself.
    QAction* refresh = NewPageCommand(this, "actKontakteAktualisieren", QStringLiteral("&Aktualisieren"),
                                      QKeySequence(Qt::Key_F5), &ContactPage::btnKontakteRefreshClick);
    QAction* open = NewPageCommand(this, "actKontaktOpenDok", QStringLiteral("Ö&ffnen"), {},
                                   &ContactPage::btnKontaktOpenDokClick);
    QAction* view = NewPageCommand(this, "actKontaktViewDok", QStringLiteral("An&zeigen"), {},
                                   &ContactPage::btnKontaktViewDokClick);
    QAction* add = NewPageCommand(this, "actKontaktDokuNeu", QStringLiteral("&Neue Verknüpfung..."), {},
                                  &ContactPage::btnKontaktDokuNeuClick);
    QAction* rename = NewPageCommand(this, "actKontaktDokuUmbenennen", QStringLiteral("Datei &umbenennen..."),
                                     QKeySequence(Qt::Key_F2), &ContactPage::btnKontaktDokuUmbenennenClick);
    // The delete key deletes a link only in the document grid (after the question).
    QAction* remove = NewPageCommand(
        grdDok, "actDokuKontaktLoeschen", QStringLiteral("Verknüpfung &löschen"),
        QKeySequence(Qt::Key_Delete), [this] { btnDokuKontaktLoeschenClick(); }, Qt::WidgetShortcut);
    // The same list is the document grid's context menu and the tail of the page's command list.
    const QList<QAction*> linkCommands{open, view, NewCommandSeparator(this), add, rename, remove};
    SetGridContextCommands(grdDok, linkCommands);
    commands_ = QList<QAction*>{search, refresh, NewCommandSeparator(this)} + linkCommands;
}

void ContactPage::buildSearchPane()
{
    panKontakteGrid = new QWidget;
    panKontakteGrid->setObjectName(QStringLiteral("panKontakteGrid"));

    editSearchKontakte = new QLineEdit;
    editSearchKontakte->setObjectName(QStringLiteral("editSearchKontakte"));
    // The validator is parented to the box and is destroyed with it.
    editSearchKontakte->setValidator(new UpperCaseValidator(editSearchKontakte));
    {
        QPalette p = editSearchKontakte->palette();
        p.setColor(QPalette::Base, Qt::cyan);
        editSearchKontakte->setPalette(p);
    }
    editSearchKontakte->setToolTip(QStringLiteral("Suchbegriff eingeben, bezieht sich auf die Angabe "
                                                  "\"Sortierung\" rechts! Jokerzeichen ist das \"%\""));
    // The page filters the box's keys: arrows and page keys move in the contact list, and released
    // keys may requery the list (see eventFilter).
    editSearchKontakte->installEventFilter(this);

    btnKontakteRefresh = new QPushButton;
    btnKontakteRefresh->setObjectName(QStringLiteral("btnKontakteRefresh"));
    btnKontakteRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnKontakteRefresh->setToolTip(QStringLiteral("Anzeige aktualisieren"));

    chkKontakteNurMitDoks = new QCheckBox(QStringLiteral("Nur Kontakte mit Dok's."));
    chkKontakteNurMitDoks->setObjectName(QStringLiteral("chkKontakteNurMitDoks"));

    cboSearchKontaktArt = new QComboBox;
    cboSearchKontaktArt->setObjectName(QStringLiteral("cboSearchKontaktArt"));
    cboSearchKontaktArt->addItems(
        {QStringLiteral("Alle"), QStringLiteral("Nur Kunden"), QStringLiteral("Nur Lieferanten")});
    // No entry is chosen at first, so index -1 reaches the filter until the user picks one.
    cboSearchKontaktArt->setCurrentIndex(-1);

    cboFilterStatus = new QComboBox;
    cboFilterStatus->setObjectName(QStringLiteral("cboFilterStatus"));
    cboFilterStatus->addItems({QStringLiteral("Aktiv"), QStringLiteral("Inaktiv"),
                               QStringLiteral("Marketing"), QStringLiteral("Storno")});
    cboFilterStatus->setCurrentIndex(-1);

    // The label holds the field the list is sorted by. KURZNAME is the default, a header click
    // replaces it, and RefreshContactList passes it on as orderBy.
    labOrderByKontakte = new QLabel(QStringLiteral("KURZNAME"));
    labOrderByKontakte->setObjectName(QStringLiteral("labOrderByKontakte"));
    labOrderByKontakte->setToolTip(
        QStringLiteral("Sortierung wählen durch Klick auf die Tabellen-Überschrift"));

    auto* search = new QGroupBox(QStringLiteral("Suchen:"));
    auto* searchLayout = new QGridLayout(search);
    searchLayout->addWidget(editSearchKontakte, 0, 0);
    searchLayout->addWidget(btnKontakteRefresh, 0, 1);
    searchLayout->addWidget(chkKontakteNurMitDoks, 0, 2);
    auto* artLabel = new QLabel(QStringLiteral("Kontakt-Art:"));
    artLabel->setBuddy(cboSearchKontaktArt);
    auto* statusLabel = new QLabel(QStringLiteral("Kontakt-Status:"));
    statusLabel->setBuddy(cboFilterStatus);
    auto* lists = new QHBoxLayout;
    lists->addWidget(artLabel);
    lists->addWidget(cboSearchKontaktArt);
    lists->addWidget(statusLabel);
    lists->addWidget(cboFilterStatus);
    lists->addStretch();
    searchLayout->addLayout(lists, 1, 0, 1, 3);

    auto* sort = new QGroupBox(QStringLiteral("Sortieren:"));
    auto* sortLayout = new QVBoxLayout(sort);
    sortLayout->addWidget(labOrderByKontakte);

    auto* top = new QHBoxLayout;
    top->addWidget(search, 1);
    top->addWidget(sort);

    grdAdrSearch = new QTableView;
    grdAdrSearch->setObjectName(QStringLiteral("grdAdrSearch"));
    // The header is replaced before setupGrid, so the header settings made there apply to the
    // TwoLineHeader.
    grdAdrSearch->setHorizontalHeader(new TwoLineHeader(grdAdrSearch));
    setupGrid(grdAdrSearch);
    grdAdrSearch->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAdrSearch->horizontalHeader()->setSectionsClickable(true);
    grdAdrSearch->horizontalHeader()->setHighlightSections(false);
    // The model is set before KeepCurrentRowSelected and the selection connection below, because
    // setting a model gives the view a new selection model.
    grdAdrSearch->setModel(qryAdrSearch->model());
    KeepCurrentRowSelected(grdAdrSearch);

    auto* layout = new QVBoxLayout(panKontakteGrid);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(grdAdrSearch, 1);

    // The store arranges the columns of grdAdrSearch for qryAdrSearch under kAdrSection, with the
    // table's titles and widths as defaults.
    adrLayout_ = new GridLayoutStore(grdAdrSearch, qryAdrSearch, kAdrSection, this);
    adrLayout_->setDefaultTitles(titlesOf(kAdrColumns));
    adrLayout_->setDefaultWidths(widthsOf(kAdrColumns));

    connect(btnKontakteRefresh, &QPushButton::clicked, this, &ContactPage::btnKontakteRefreshClick);
    connect(chkKontakteNurMitDoks, &QCheckBox::clicked, this, &ContactPage::chkKontakteNurMitDoksClick);
    connect(cboSearchKontaktArt, &QComboBox::activated, this, &ContactPage::cboSearchKontaktArtClick);
    connect(cboFilterStatus, &QComboBox::activated, this, &ContactPage::cboFilterStatusClick);
    connect(grdAdrSearch->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ContactPage::grdAdrSearchTitleButtonClick);
    // Connected after setModel, so the signal comes from the selection model actually in use.
    connect(grdAdrSearch->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // syncing_ is set while the page moves the grid itself, so that move is not
                // written back to the query.
                if (!syncing_ && current.isValid())
                    qryAdrSearch->setCurrentRow(current.row());
            });
    connect(qryAdrSearch, &Query::currentChanged, this, &ContactPage::qryAdrSearchCurrentChanged);
    // While the query has its controls disabled, the grid stops repainting.
    connect(qryAdrSearch, &Query::controlsEnabledChanged, grdAdrSearch, &QWidget::setUpdatesEnabled);
}

void ContactPage::buildDocumentPane()
{
    panKontakteDokumente = new QWidget;
    panKontakteDokumente->setObjectName(QStringLiteral("panKontakteDokumente"));

    auto* title = new QLabel(QStringLiteral("Dokumente"));
    {
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        title->setPalette(p);
    }

    chkKontakteUngueltVerknMark = new QCheckBox(QStringLiteral("Ungültige Verknüpfungen prüfen/markieren"));
    chkKontakteUngueltVerknMark->setObjectName(QStringLiteral("chkKontakteUngueltVerknMark"));
    connect(chkKontakteUngueltVerknMark, &QCheckBox::toggled, this,
            &ContactPage::chkKontakteUngueltVerknMarkClick);

    panKontakteButtons = new QWidget;
    panKontakteButtons->setObjectName(QStringLiteral("panKontakteButtons"));
    auto makeButton = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, panKontakteButtons);
        b->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            b->setToolTip(hint);
        return b;
    };
    btnKontaktDokuNeu = makeButton("btnKontaktDokuNeu", QStringLiteral("Neu verkn."),
                                   QStringLiteral("Dokument neu verknüpfen"));
    btnDokuKontaktLoeschen = makeButton("btnDokuKontaktLoeschen", QStringLiteral("Löschen"),
                                        QStringLiteral("Verknüpfung mit Dokument löschen"));
    btnKontaktOpenDok =
        makeButton("btnKontaktOpenDok", QStringLiteral("Öffnen"), QStringLiteral("Dokument öffnen"));
    btnKontaktViewDok = makeButton("btnKontaktViewDok", QStringLiteral("Anzeigen"),
                                   QStringLiteral("Dokument anzeigen (Geht nicht bei allen Datei-Typen!)"));
    btnKontaktDokuUmbenennen =
        makeButton("btnKontaktDokuUmbenennen", QStringLiteral("Datei umbenennen"), QString());
    // In a narrow pane the bar wraps into a second row rather than cutting captions.
    auto* buttons = new FlowLayout(panKontakteButtons);
    for (QPushButton* b : {btnKontaktDokuNeu, btnDokuKontaktLoeschen, btnKontaktOpenDok, btnKontaktViewDok,
                           btnKontaktDokuUmbenennen})
        buttons->addWidget(b);

    grdDok = new QTableView;
    grdDok->setObjectName(QStringLiteral("grdDok"));
    setupGrid(grdDok);
    // Single cells, not rows, are selected in the document grid; syncGridRow uses the same mode
    // for it.
    grdDok->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Header clicks do nothing here; only the contact list is sorted by clicking a title.
    grdDok->horizontalHeader()->setSectionsClickable(false);
    grdDok->setItemDelegate(new DokCellDelegate(this, grdDok));
    // Each row's tooltip comes from its stored folder and file name. It is empty when the query is
    // closed or the row is outside the model.
    RowToolTips::install(grdDok, [this](int row) {
        QSqlQueryModel* model = qryDokument->isOpen() ? qryDokument->model() : nullptr;
        if (!model || row < 0 || row >= model->rowCount())
            return QString();
        const QSqlRecord rec = model->record(row);
        return LinkNotCheckedText(rec.value(QStringLiteral("D_PFAD")).toString(),
                                  rec.value(QStringLiteral("D_DATEINAME")).toString());
    });
    grdDok->setModel(qryDokument->model());
    KeepCurrentRowSelected(grdDok);

    auto* layout = new QVBoxLayout(panKontakteDokumente);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(title);
    layout->addWidget(chkKontakteUngueltVerknMark);
    layout->addWidget(panKontakteButtons);
    layout->addWidget(grdDok, 1);

    dokLayout_ = new GridLayoutStore(grdDok, qryDokument, kDokSection, this);
    dokLayout_->setDefaultTitles(titlesOf(kDokColumns));
    dokLayout_->setDefaultWidths(widthsOf(kDokColumns));
    // After the layout store has arranged the columns: the key and the kind are not shown.
    connect(qryDokument, &Query::afterOpen, this, [this] {
        // Hiding is no change of the layout by the user: keep the store's flag as it was, or every
        // requery would write the layout file.
        const bool changed = dokLayout_->layoutChanged();
        const QSqlRecord rec = qryDokument->model()->record();
        // Hidden by field name, so this works whatever order the layout store gave the columns.
        for (const char* hidden : {"ID", "D_DOKUMENTENART"}) {
            const int col = rec.indexOf(QString::fromLatin1(hidden));
            if (col >= 0)
                grdDok->horizontalHeader()->setSectionHidden(col, true);
        }
        // The date column shows its dates whole (digits are wider than the average character that
        // the width in characters is counted in).
        if (const int col = rec.indexOf(QStringLiteral("ERFDATUM")); col >= 0) {
            // Width of "00.00.0000", plus the focus frame margin on both sides, plus 8 pixels. The
            // column is only widened here.
            const int needed =
                grdDok->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) +
                2 * grdDok->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdDok) + 8;
            if (grdDok->columnWidth(col) < needed)
                grdDok->setColumnWidth(col, needed);
        }
        dokLayout_->setLayoutChanged(changed);
    });

    connect(btnKontaktDokuNeu, &QPushButton::clicked, this, &ContactPage::btnKontaktDokuNeuClick);
    connect(btnDokuKontaktLoeschen, &QPushButton::clicked, this, &ContactPage::btnDokuKontaktLoeschenClick);
    connect(btnKontaktOpenDok, &QPushButton::clicked, this, &ContactPage::btnKontaktOpenDokClick);
    connect(btnKontaktViewDok, &QPushButton::clicked, this, &ContactPage::btnKontaktViewDokClick);
    connect(btnKontaktDokuUmbenennen, &QPushButton::clicked, this,
            &ContactPage::btnKontaktDokuUmbenennenClick);
    // A double click opens the document, like the open button.
    connect(grdDok, &QTableView::doubleClicked, this, &ContactPage::btnKontaktOpenDokClick);
    connect(grdDok->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Same guard as for the contact grid: a move made by syncGridRow is not passed
                // back.
                if (!syncing_ && current.isValid())
                    qryDokument->setCurrentRow(current.row());
            });
    connect(qryDokument, &Query::currentChanged, this, &ContactPage::qryDokumentCurrentChanged);
    connect(qryDokument, &Query::controlsEnabledChanged, grdDok, &QWidget::setUpdatesEnabled);
}

// ---------------------------------------------------------------------------------------------
// Settings and page life

void ContactPage::loadSettings()
{
    // Keeps the splitter's current total width and gives the grid pane the stored width. When the
    // total is not larger than that, 400 pixels are added for the document pane. Example: stored
    // 500, current sizes 300 and 200, total 500, which is not larger than 500, so the sizes become
    // 500 and 400.
    const UserSettings& s = ctx_.settings;
    chkKontakteNurMitDoks->setChecked(s.chkKontakteNurMitDoks);
    chkKontakteUngueltVerknMark->setChecked(s.chkKontakteUngueltVerknMark);
    gridPaneWidth_ = s.panKontakteGridWidth;
    const QList<int> sizes = splitter_->sizes();
    int total = sizes.value(0) + sizes.value(1);
    if (total <= gridPaneWidth_)
        total = gridPaneWidth_ + 400;
    splitter_->setSizes({gridPaneWidth_, total - gridPaneWidth_});
}

void ContactPage::storeSettings()
{
    UserSettings& s = ctx_.settings;
    s.chkKontakteNurMitDoks = chkKontakteNurMitDoks->isChecked();
    s.chkKontakteUngueltVerknMark = chkKontakteUngueltVerknMark->isChecked();
    // The splitter width saved is the last one dragged or loaded, as kept in gridPaneWidth_.
    s.panKontakteGridWidth = gridPaneWidth_;
}

void ContactPage::pageEntered()
{
    // The list stays as it is (closed until the user first searches).
    editSearchKontakte->setFocus();
}

void ContactPage::closeQueries()
{
    // Only these two queries are closed; both are reopened by a search and by a change of contact.
    CloseQuery(*qryDokument);
    CloseQuery(*qryAdrSearch);
}

void ContactPage::ensureDefaultLayouts()
{
    // Runs once per page: the first search writes any missing default sections, and later searches
    // skip the file check.
    if (layoutsChecked_)
        return;
    layoutsChecked_ = true;
    ensureLayoutSection(kAdrSection, kAdrColumns);
    ensureLayoutSection(kDokSection, kDokColumns);
}

// ---------------------------------------------------------------------------------------------
// Contact search

qint64 ContactPage::currentAdrnr() const
{
    // 0 means no contact; callers treat an adrnr of 0 or less as none.
    if (!qryAdrSearch->isOpen() || qryAdrSearch->currentRow() < 0)
        return 0;
    return qryAdrSearch->value(QStringLiteral("ADRNR")).toLongLong();
}

QString ContactPage::currentKurzname() const
{
    if (!qryAdrSearch->isOpen() || qryAdrSearch->currentRow() < 0)
        return QString();
    return qryAdrSearch->text(QStringLiteral("KURZNAME"));
}

qint64 ContactPage::currentAdrnrIfOpen() const
{
    return qryAdrSearch->isOpen() ? currentAdrnr() : 0;
}

// Builds the filter from the controls, reruns the list and, for a positive adrnr, moves back to
// that contact. Rows are fetched further until the contact is found or the model has no more. The
// list's controls stay disabled while this runs.
void ContactPage::RefreshContactList(qint64 adrnr)
{
    // An empty sort label falls back to KURZNAME.
    if (labOrderByKontakte->text().isEmpty())
        labOrderByKontakte->setText(QStringLiteral("KURZNAME"));

    ContactFilter filter;
    filter.searchText = editSearchKontakte->text();
    filter.statusIndex = cboFilterStatus->currentIndex();
    filter.kindIndex = cboSearchKontaktArt->currentIndex();
    filter.onlyWithDocs = chkKontakteNurMitDoks->isChecked();
    filter.orderBy = labOrderByKontakte->text();
    filter.caseInsensitiveColumns =
        db::CaseInsensitiveColumns(qryAdrSearch->database(), QStringLiteral("~ADR"));
    filter.upperLikeFunction = db::LeaveOutUpper() && db::HasSqliteUpperLike(qryAdrSearch->database());

    // Default layout sections are written before the first open, so the layout store finds them
    // when the columns arrive.
    ensureDefaultLayouts();
    // Held for the whole refresh; through controlsEnabledChanged the grid also stops repainting
    // until it ends.
    ControlsDisabled disabled(qryAdrSearch);
    try {
        CloseQuery(*qryAdrSearch);
        qryAdrSearch->setSql(BuildContactListSql(filter, db::databaseType()));
        OpenQuery(*qryAdrSearch, true);
        if (adrnr > 0) {
            // Return to the contact: search the rows, fetching more as needed.
            QSqlQueryModel* model = qryAdrSearch->model();
            const int col = model->record().indexOf(QStringLiteral("ADRNR"));
            // The loop ends when ADRNR is not a column (col below 0), when the contact is found,
            // or when a fetch adds no row. A contact no longer in the list leaves the current row
            // as OpenQuery set it.
            for (int row = 0; col >= 0; ++row) {
                if (row >= model->rowCount()) {
                    if (!model->canFetchMore())
                        break;
                    model->fetchMore();
                    if (row >= model->rowCount())
                        break;
                }
                if (model->data(model->index(row, col), Qt::EditRole).toLongLong() == adrnr) {
                    qryAdrSearch->setCurrentRow(row);
                    break;
                }
            }
        }
    } catch (const ConnectionLostSignal&) {
        // Told once already; the list stays empty.
    } catch (const AbortSignal&) {
        // An abort is reported with a sound and a warning, and the list stays as it is.
        msg().playSound(Messages::Sound::Question);
        msg().warning(AbortSignal::text());
    }
}

void ContactPage::qryAdrSearchCurrentChanged()
{
    // syncing_ around the grid move keeps currentRowChanged from setting the query's row again;
    // then the documents follow the new contact.
    syncing_ = true;
    syncGridRow(grdAdrSearch, qryAdrSearch, true);
    syncing_ = false;
    datAdrSearchDataChange();
}

void ContactPage::datAdrSearchDataChange()
{
    RefreshContactLinks();
}

void ContactPage::btnKontakteRefreshClick()
{
    // Refresh keeps the current contact. When the list is closed this passes 0, so no contact is
    // looked for.
    RefreshContactList(currentAdrnrIfOpen());
}

void ContactPage::chkKontakteNurMitDoksClick()
{
    RefreshContactList(currentAdrnrIfOpen());
}

void ContactPage::searchTextRule()
{
    // A list choice with an empty search box searches for "*": the contacts that have at least
    // one of the five text columns filled.
    if (editSearchKontakte->text().isEmpty())
        editSearchKontakte->setText(QStringLiteral("*"));
}

void ContactPage::cboSearchKontaktArtClick()
{
    searchTextRule();
    RefreshContactList(currentAdrnrIfOpen());
}

void ContactPage::cboFilterStatusClick()
{
    searchTextRule();
    RefreshContactList(currentAdrnrIfOpen());
}

void ContactPage::grdAdrSearchTitleButtonClick(int logicalIndex)
{
    // A header click sorts by that column's field and starts at the top (adrnr 0); an index
    // outside the record gives an empty name and nothing happens.
    const QString field = qryAdrSearch->model()->record().fieldName(logicalIndex);
    if (field.isEmpty())
        return;
    labOrderByKontakte->setText(field);
    RefreshContactList(0);
}

// Moves by delta from the current row, fetching rows as needed and clamping to the first and last
// row. Example: current row 95, delta 10, 100 rows and nothing more to fetch: target 105 becomes
// 99.
void ContactPage::moveContactRows(int delta)
{
    if (!qryAdrSearch->isOpen() || qryAdrSearch->currentRow() < 0)
        return;
    QSqlQueryModel* model = qryAdrSearch->model();
    int target = std::max(0, qryAdrSearch->currentRow() + delta);
    while (target >= model->rowCount() && model->canFetchMore())
        model->fetchMore();
    target = std::min(target, model->rowCount() - 1);
    // target is -1 only when the model has no rows.
    if (target >= 0)
        qryAdrSearch->setCurrentRow(target);
}

// Returns true for the keys it uses, so eventFilter stops them and the line edit does not also
// handle them.
bool ContactPage::editSearchKontakteKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
        moveContactRows(-10);
        return true;
    case Qt::Key_PageDown:
        moveContactRows(10);
        return true;
    case Qt::Key_Up:
        moveContactRows(-1);
        return true;
    case Qt::Key_Down:
        moveContactRows(1);
        return true;
    default:
        return false;
    }
}

void ContactPage::editSearchKontakteKeyUp(QKeyEvent* event)
{
    // A held key requeries once, on its release; auto-repeated releases are ignored.
    if (event->isAutoRepeat())
        return;
    // SearchKeyRequeries decides from the key's Windows virtual-key code whether this release
    // requeries the list.
    if (SearchKeyRequeries(WindowsVirtualKey(event->key(), event->modifiers(), event->text()))) {
        // Every keystroke requeries: a broken connection is told once, not per key.
        db::QuietConnectionLoss quiet;
        // A typed search starts at the top of the new list rather than at the current contact.
        RefreshContactList(0);
    }
}

bool ContactPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editSearchKontakte) {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
            // F5 in the search field stays one of its keys (released, it requeries the list once),
            // not the page's refresh command as well.
            event->accept();
            return true;
        }
        // Only handled key presses are swallowed; releases are acted on and then passed on as
        // well.
        if (event->type() == QEvent::KeyPress) {
            if (editSearchKontakteKeyDown(static_cast<QKeyEvent*>(event)))
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            editSearchKontakteKeyUp(static_cast<QKeyEvent*>(event));
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Document links

void ContactPage::RefreshContactLinks()
{
    // Disabled before the contact check, so the early return is covered by the same scope.
    ControlsDisabled disabled(qryDokument);
    const qint64 adrnr = currentAdrnr();
    if (adrnr <= 0)
        return; // no current contact: the list keeps its rows
    try {
        CloseQuery(*qryDokument);
        // The documents are always those of the contact current at this moment.
        qryDokument->setSql(BuildContactLinksSql(adrnr));
        OpenQuery(*qryDokument, true);
    } catch (const ConnectionLostSignal&) {
        // Told once already.
    } catch (const AbortSignal&) {
        msg().playSound(Messages::Sound::Question);
        msg().warning(AbortSignal::text());
    }
}

void ContactPage::qryDokumentCurrentChanged()
{
    syncing_ = true;
    syncGridRow(grdDok, qryDokument, false);
    syncing_ = false;
}

bool ContactPage::hasCurrentDocument() const
{
    return qryDokument->isOpen() && qryDokument->currentRow() >= 0;
}

QString ContactPage::currentDocumentPath() const
{
    // The stored folder and file name are turned into a local path by LocalLinkPath, for opening
    // and viewing.
    return LocalLinkPath(qryDokument->text(QStringLiteral("D_PFAD")),
                         qryDokument->text(QStringLiteral("D_DATEINAME")));
}

void ContactPage::btnKontaktDokuNeuClick()
{
    try {
        const qint64 adrnr = currentAdrnr();
        if (adrnr <= 0)
            return;
        const QString fileName = msg().openFileName(
            this, QStringLiteral("Öffnen"), ctx_.settings.OpenDialog2InitialDir,
            QStringLiteral("Alle Dateien (*.*);;Word Dokumente (*.doc);;Excel-Dateien (*.xls);;"
                           "Bilder (*.bmp *.jpg *.tif *.gif)"));
        // An empty file name means the dialog was cancelled; nothing is inserted.
        if (fileName.isEmpty())
            return;
        InsertContactLink(ctx_, adrnr, currentKurzname(), fileName);
        // The next file dialog opens in the folder where this file was chosen.
        ctx_.settings.OpenDialog2InitialDir = InitialDirFromFile(fileName);
        RefreshContactLinks();
    } catch (const AbortSignal&) {
    }
}

void ContactPage::btnDokuKontaktLoeschenClick()
{
    try {
        if (!hasCurrentDocument())
            return;
        // The list is reloaded only when DeleteContactLink reports that the link was deleted.
        if (DeleteContactLink(ctx_, qryDokument->value(QStringLiteral("ID")).toLongLong()))
            RefreshContactLinks();
    } catch (const AbortSignal&) {
    }
}

void ContactPage::btnKontaktOpenDokClick()
{
    // A row without a file name is not opened.
    if (!hasCurrentDocument() || qryDokument->text(QStringLiteral("D_DATEINAME")).isEmpty())
        return;
    msg().openUrl(QUrl::fromLocalFile(currentDocumentPath()));
}

void ContactPage::btnKontaktViewDokClick()
{
    if (!hasCurrentDocument())
        return;
    // viewDocument may be unset, and then the view button does nothing.
    if (ctx_.viewDocument)
        ctx_.viewDocument(currentDocumentPath());
}

void ContactPage::btnKontaktDokuUmbenennenClick()
{
    // Asks for the new name, finds every link to the same file, asks again naming those links, and
    // then lets RenameLinkedFile rename the file and update the links.
    try {
        if (!hasCurrentDocument())
            return;
        const qint64 id = qryDokument->value(QStringLiteral("ID")).toLongLong();
        const QString folder = qryDokument->text(QStringLiteral("D_PFAD"));
        const QString oldName = qryDokument->text(QStringLiteral("D_DATEINAME"));

        QString newName;
        {
            TDlgInputPara dlg(this);
            dlg.setWindowTitle(QStringLiteral("Dokument umbenennen"));
            dlg.labText->setText(QStringLiteral("Dokument ") + folder + oldName +
                                 QStringLiteral(" umbenennen"));
            dlg.Label1->setText(QStringLiteral("Neuer Name:"));
            dlg.Label2->setText(QString());
            dlg.Label3->setText(QString());
            dlg.Label4->setText(QString());
            dlg.fldInput1->setText(oldName);
            // Cancelling reloads the documents and ends the action.
            if (msg().execDialog(dlg) != QDialog::Accepted) {
                RefreshContactLinks();
                return;
            }
            newName = dlg.fldInput1->text();
        }
        // Every link of the file follows the rename, the article links included.
        LinkedRow current;
        current.table = LinkTable::Contact;
        current.id = id;
        current.folder = folder;
        current.fileName = oldName;
        const QList<LinkedRow> links = FindLinksOfFile(ctx_, current);
        // The question names every link found; answering no leaves file and links untouched.
        if (!msg().askYesNo(LinkedRenameQuestion(folder, oldName, newName, links, &current)))
            return;
        int gone = 0;
        // RenameLinkedFile fills gone. A positive count brings a warning, and the list is reloaded
        // after a successful rename either way.
        const LinkedRenameResult result = RenameLinkedFile(ctx_, folder, oldName, newName, links, &gone);
        // A failed link update ends the action (file and links are back as they were).
        if (result == LinkedRenameResult::LinkUpdateFailed || result == LinkedRenameResult::RollbackFailed)
            return;
        if (gone > 0)
            msg().warning(LinksGoneDuringRenameText(gone));
        RefreshContactLinks();
    } catch (const AbortSignal&) {
    }
}

void ContactPage::chkKontakteUngueltVerknMarkClick()
{
    // The marking changes at once: the document grid is painted again (each cell tests its file).
    grdDok->viewport()->update();
}

bool ContactPage::grdDokCalcCellColors(int row, bool highlighted, QColor* text, QColor* background) const
{
    // Returns false, leaving the delegate's colors alone, when marking is off or the query is
    // closed.
    if (!chkKontakteUngueltVerknMark->isChecked() || !qryDokument->isOpen())
        return false;
    QSqlQueryModel* model = qryDokument->model();
    const QSqlRecord rec = model->record();
    const int pathCol = rec.indexOf(QStringLiteral("D_PFAD"));
    const int nameCol = rec.indexOf(QStringLiteral("D_DATEINAME"));
    // Also false when a needed column is missing or the row is outside the model.
    if (pathCol < 0 || nameCol < 0 || row < 0 || row >= model->rowCount())
        return false;
    const QString folder = model->data(model->index(row, pathCol), Qt::EditRole).toString();
    const QString name = model->data(model->index(row, nameCol), Qt::EditRole).toString();
    // Through the path mapping; a link that cannot be tested is not marked (its tooltip says why).
    if (StoredLinkState(folder, name) != LinkState::Missing)
        return false;
    // A selected missing link is white on red; an unselected one has red text. The invalid
    // background is never used, since the delegate sets only the text color for unselected cells.
    if (highlighted) {
        *background = QColor(255, 0, 0);
        *text = QColor(Qt::white);
    } else {
        *text = QColor(255, 0, 0);
        *background = QColor();
    }
    return true;
}
