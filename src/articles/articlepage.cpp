// SPDX-License-Identifier: GPL-3.0-or-later
#include "articles/articlepage.h"

#include "articles/griddelegate.h"
#include "db/collation.h"
#include "db/connectionloss.h"
#include "db/firstscreen.h"
#include "db/literals.h"
#include "db/queryops.h"
#include "links/articlelinks.h"
#include "links/linkedfile.h"
#include "session/appcontext.h"
#include "util/messages.h"
#include "util/sharecheck.h"
#include "viewers/documentviewer.h"
#include "widgets/dlginputpara.h"
#include "widgets/flowlayout.h"
#include "widgets/gridlayout.h"
#include "widgets/gridselection.h"
#include "widgets/linktooltip.h"
#include "widgets/pagecommands.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>

namespace {

QString crlf()
{
    return QStringLiteral("\r\n");
}

// Upper-cases what is typed into the search box.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Replaces the typed text with UpperText's result and returns Acceptable for every input, so
    // no keystroke is refused, only converted. The cursor position is left as the line edit
    // computed it.
    State validate(QString& input, int& /*pos*/) const override
    {
        input = UpperText(input);
        return Acceptable;
    }
};

// The selected row stays visible when the grid does not have the focus.
void keepSelectionVisible(QTableView* grid)
{
    // Copies the active highlight colours into the inactive group, so the selected row keeps the
    // same colours after the focus moves to the tree, the search box or the other grid.
    QPalette p = grid->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    grid->setPalette(p);
}

// A query has a usable current row only when it is open, its current row is not -1 and it is not
// past its last record. All current-article and current-link checks below go through this test.
bool hasRow(const Query* q)
{
    return q->isOpen() && q->currentRow() >= 0 && !q->eof();
}

// Columns of the article list in the order of the table; INAKTIV is read but not shown.
const QStringList& articleColumns()
{
    // The list is built on the first call and shared after that. queryOpened uses its order as the
    // visual column order and hides every query field that is not listed, so INAKTIV stays hidden
    // but is still readable through cellValue.
    static const QStringList c{
        QStringLiteral("ANZBILDER"),   QStringLiteral("ARTNR"),      QStringLiteral("TYP"),
        QStringLiteral("BEZEICHNUNG"), QStringLiteral("OBERGRUPPE"), QStringLiteral("GRUPPE"),
        QStringLiteral("UNTGRUPPE"),   QStringLiteral("HERSTELLER"), QStringLiteral("LAGERORT"),
        QStringLiteral("KENNZ1"),      QStringLiteral("KENNZ2"),     QStringLiteral("KENNZ3"),
        QStringLiteral("KENNZ4"),      QStringLiteral("KENNZ5"),     QStringLiteral("ARTIKELART")};
    return c;
}

// TEXT is selected by RefreshArticleLinks but is not listed here, so queryOpened hides it in the
// link grid.
const QStringList& linkColumns()
{
    static const QStringList c{QStringLiteral("DATEINAME"), QStringLiteral("PFADNAME"),
                               QStringLiteral("BILDKENNZ"), QStringLiteral("LFDNR"), QStringLiteral("ARTNR")};
    return c;
}

} // namespace

// The five queries are children of the page and run on the context's connection. They must exist
// before buildUi, because the widgets and commands built there refer to them. The layout stores
// are created after bindGrid.
ArticlePage::ArticlePage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("ArticlePage"));
    qryArtGrupp = new Query(QStringLiteral("qryArtGrupp"), this, ctx_.connectionName);
    qryAGruppen = new Query(QStringLiteral("qryAGruppen"), this, ctx_.connectionName);
    qryAGrupp2 = new Query(QStringLiteral("qryAGrupp2"), this, ctx_.connectionName);
    qryMArt = new Query(QStringLiteral("qryMArt"), this, ctx_.connectionName);
    // A large article list shows its first screen before the server has computed it all.
    qryMArt->setFirstScreenRows(kFirstScreenRows);
    qryMArtBild = new Query(QStringLiteral("qryMArtBild"), this, ctx_.connectionName);

    buildUi();

    // The page's own handlers see an opened query before the layout stores do.
    bindGrid(grdArtikel, qryMArt);
    bindGrid(grdMArtBild, qryMArtBild);

    // The store is bound to the article grid and its query under its own name. The titles and
    // widths below are defaults, and queryOpened still sets the column order each time the query
    // opens.
    artikelLayout_ = new GridLayoutStore(grdArtikel, qryMArt, QStringLiteral("FrmMaingrdArtikel"), this);
    artikelLayout_->setDefaultTitles({{QStringLiteral("ANZBILDER"), QStringLiteral("Anz.Dok.")},
                                      {QStringLiteral("ARTNR"), QStringLiteral("Art.Nr.")},
                                      {QStringLiteral("TYP"), QStringLiteral("Typ")},
                                      {QStringLiteral("BEZEICHNUNG"), QStringLiteral("Bezeichnung")},
                                      {QStringLiteral("OBERGRUPPE"), QStringLiteral("Obergruppe")},
                                      {QStringLiteral("GRUPPE"), QStringLiteral("Gruppe")},
                                      {QStringLiteral("UNTGRUPPE"), QStringLiteral("Unt.Gruppe")},
                                      {QStringLiteral("HERSTELLER"), QStringLiteral("Hersteller")},
                                      {QStringLiteral("LAGERORT"), QStringLiteral("Lagerort")},
                                      {QStringLiteral("KENNZ1"), QStringLiteral("KENNZ1")},
                                      {QStringLiteral("KENNZ2"), QStringLiteral("KENNZ2")},
                                      {QStringLiteral("KENNZ3"), QStringLiteral("KENNZ3")},
                                      {QStringLiteral("KENNZ4"), QStringLiteral("KENNZ4")},
                                      {QStringLiteral("KENNZ5"), QStringLiteral("KENNZ5")},
                                      {QStringLiteral("ARTIKELART"), QStringLiteral("Art.art")}});
    // Widths are given per field name, in the store's own unit. Fields not listed here, such as
    // INAKTIV, get no default.
    artikelLayout_->setDefaultWidths({{QStringLiteral("ANZBILDER"), 8},
                                      {QStringLiteral("ARTNR"), 15},
                                      {QStringLiteral("TYP"), 27},
                                      {QStringLiteral("BEZEICHNUNG"), 36},
                                      {QStringLiteral("OBERGRUPPE"), 9},
                                      {QStringLiteral("GRUPPE"), 7},
                                      {QStringLiteral("UNTGRUPPE"), 10},
                                      {QStringLiteral("HERSTELLER"), 18},
                                      {QStringLiteral("LAGERORT"), 10},
                                      {QStringLiteral("KENNZ1"), 15},
                                      {QStringLiteral("KENNZ2"), 15},
                                      {QStringLiteral("KENNZ3"), 15},
                                      {QStringLiteral("KENNZ4"), 15},
                                      {QStringLiteral("KENNZ5"), 15},
                                      {QStringLiteral("ARTIKELART"), 10}});

    // Same pattern for the link grid, with a separate store name so the two grids' layouts are
    // kept apart.
    linkLayout_ = new GridLayoutStore(grdMArtBild, qryMArtBild, QStringLiteral("FrmMaingrdMArtBild"), this);
    linkLayout_->setDefaultTitles({{QStringLiteral("DATEINAME"), QStringLiteral("Datei")},
                                   {QStringLiteral("PFADNAME"), QStringLiteral("Pfad")},
                                   {QStringLiteral("BILDKENNZ"), QStringLiteral("Auftr.Bild?")},
                                   {QStringLiteral("LFDNR"), QStringLiteral("LfdNr")},
                                   {QStringLiteral("ARTNR"), QStringLiteral("Art.Nr.")}});
    linkLayout_->setDefaultWidths({{QStringLiteral("DATEINAME"), 49},
                                   {QStringLiteral("PFADNAME"), 61},
                                   {QStringLiteral("BILDKENNZ"), 10},
                                   {QStringLiteral("LFDNR"), 5},
                                   {QStringLiteral("ARTNR"), 20}});
}

// All widgets, queries, delegates and stores are Qt children of the page or its widgets, so the
// parent chain deletes them.
ArticlePage::~ArticlePage() = default;

// ---------------------------------------------------------------------------------------------
// Window

void ArticlePage::buildUi()
{
    // Only one page (tsAuswahl) is added to the stacked widget. pageEntered switches back to it on
    // each visit.
    LMDPageControl2 = new QStackedWidget(this);
    LMDPageControl2->setObjectName(QStringLiteral("LMDPageControl2"));
    tsAuswahl = new QWidget(LMDPageControl2);
    tsAuswahl->setObjectName(QStringLiteral("tsAuswahl"));
    LMDPageControl2->addWidget(tsAuswahl);

    splitter_ = new QSplitter(Qt::Horizontal, tsAuswahl);
    splitter_->setObjectName(QStringLiteral("splitterArtikel"));
    // The panes are added in the order tree, list, links. Index 0 and index 2 of the splitter's
    // sizes are therefore the tree width and the document width that applyPaneWidths and
    // storeSettings use.
    splitter_->addWidget(buildTreePane());
    splitter_->addWidget(buildListPane());
    splitter_->addWidget(buildLinkPane());
    // Only the list pane takes extra width when the window grows. The tree and the link pane keep
    // their sizes.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setChildrenCollapsible(false);
    // The tree may get narrow; the list keeps room for its search and filter controls and the link
    // pane for its check box (its buttons wrap), so that a small main window narrows the grids
    // rather than cutting captions.
    panArtikelTree->setMinimumWidth(60);
    // For example, a TopPanel whose minimum size hint is 420 pixels gives the list pane a
    // 420-pixel minimum. A hint below 200 leaves the minimum at 200.
    panArtGrids->setMinimumWidth(std::max(200, TopPanel->minimumSizeHint().width()));
    panArtikelDokumente->setMinimumWidth(std::max(150, chkArtUngueltVerknMark->sizeHint().width() + 4));

    auto* auswahlLayout = new QVBoxLayout(tsAuswahl);
    auswahlLayout->setContentsMargins(0, 0, 0, 0);
    auswahlLayout->addWidget(splitter_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LMDPageControl2);
    LMDPageControl2->setCurrentWidget(tsAuswahl);

    // Runs after the panes exist, because the commands refer to EditSearch and grdMArtBild.
    // loadSettings comes last so that the check boxes and the splitter are already built.
    buildCommands();
    loadSettings();
}

void ArticlePage::buildCommands()
{
    // The search command is bound to the search box. The others call page slots and carry the
    // shortcuts F5 (refresh) and F2 (rename).
    QAction* search = NewSearchCommand(this, "actArtikelSuchen", EditSearch);
    QAction* refresh = NewPageCommand(this, "actArtikelAktualisieren", QStringLiteral("&Aktualisieren"),
                                      QKeySequence(Qt::Key_F5), &ArticlePage::btnArtikelRefreshClick);
    QAction* open = NewPageCommand(this, "actArtikelOpenDok", QStringLiteral("Ö&ffnen"), {},
                                   &ArticlePage::btnArtikelOpenDokClick);
    QAction* view = NewPageCommand(this, "actArtikelViewDok", QStringLiteral("An&zeigen"), {},
                                   &ArticlePage::btnArtikelViewDokClick);
    QAction* add = NewPageCommand(this, "actDokuNeu", QStringLiteral("&Neue Verknüpfung..."), {},
                                  &ArticlePage::btnDokuNeuClick);
    QAction* change = NewPageCommand(this, "actArtikelVerknAendern", QStringLiteral("Verknüpfung ä&ndern..."),
                                     {}, &ArticlePage::btnArtikelVerknAendernClick);
    QAction* rename = NewPageCommand(this, "actArtikelDokuUmbenennen", QStringLiteral("Datei &umbenennen..."),
                                     QKeySequence(Qt::Key_F2), &ArticlePage::btnArtikelDokuUmbenennenClick);
    // The delete key deletes a link only in the link grid (after the question).
    QAction* remove = NewPageCommand(
        grdMArtBild, "actDokuLoeschen", QStringLiteral("Verknüpfung &löschen"), QKeySequence(Qt::Key_Delete),
        [this] { btnDokuLoeschenClick(); }, Qt::WidgetShortcut);
    // The same action objects serve the link grid's context menu and the page's command list, so a
    // shortcut or an enabled state on one of them applies in both places.
    const QList<QAction*> linkCommands{open, view, NewCommandSeparator(this), add, change, rename, remove};
    SetGridContextCommands(grdMArtBild, linkCommands);
    // The page's commands are search and refresh, then a separator, then the link commands with
    // their own separator.
    commands_ = QList<QAction*>{search, refresh, NewCommandSeparator(this)} + linkCommands;
}

QWidget* ArticlePage::buildTreePane()
{
    panArtikelTree = new QWidget;
    panArtikelTree->setObjectName(QStringLiteral("panArtikelTree"));

    // panAuswahl holds the three filter labels that RefreshArticleList reads as main group, group
    // and sub group.
    panAuswahl = new QWidget(panArtikelTree);
    panAuswahl->setObjectName(QStringLiteral("panAuswahl"));
    // The filter labels start empty, so that a requery before the first click filters nothing.
    labOBERGRUPPE = new QLabel(panAuswahl);
    labOBERGRUPPE->setObjectName(QStringLiteral("labOBERGRUPPE"));
    labGruppe = new QLabel(panAuswahl);
    labGruppe->setObjectName(QStringLiteral("labGruppe"));
    labGru2 = new QLabel(panAuswahl);
    labGru2->setObjectName(QStringLiteral("labGru2"));
    auto* labels = new QVBoxLayout(panAuswahl);
    labels->setContentsMargins(4, 4, 4, 4);
    labels->setSpacing(2);
    // Each label is indented 12 pixels more than the one above it, giving indents of 0, 12 and 24.
    int indent = 0;
    for (QLabel* l : {labOBERGRUPPE, labGruppe, labGru2}) {
        l->setIndent(indent);
        // Setting the minimum height to one text line keeps an empty label from shrinking, so the
        // tree below does not jump when a filter is set or cleared.
        l->setMinimumHeight(l->fontMetrics().height());
        labels->addWidget(l);
        indent += 12;
    }

    TreeView1 = new QTreeWidget(panArtikelTree);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setFont(QFont(QStringLiteral("Arial"), 9));
    TreeView1->setIndentation(19);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A zero icon size leaves no room for icons in front of node texts.
    TreeView1->setIconSize(QSize(0, 0));
    // Only mouse clicks on an item start a requery. Moving the current item with the keyboard does
    // not call TreeView1Click.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });

    auto* layout = new QVBoxLayout(panArtikelTree);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panAuswahl);
    layout->addWidget(TreeView1, 1);
    return panArtikelTree;
}

QWidget* ArticlePage::buildListPane()
{
    panArtGrids = new QWidget;
    panArtGrids->setObjectName(QStringLiteral("panArtGrids"));

    TopPanel = new QWidget(panArtGrids);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));

    LMDGroupBox1 = new QGroupBox(QStringLiteral("Suchen:"), TopPanel);
    LMDGroupBox1->setObjectName(QStringLiteral("LMDGroupBox1"));
    EditSearch = new QLineEdit(LMDGroupBox1);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    // The validator is owned by the edit and upper-cases every entry, including pasted text.
    EditSearch->setValidator(new UpperCaseValidator(EditSearch));
    EditSearch->setToolTip(
        QStringLiteral("Suchbegriff eingeben, bezieht sich auf die Angabe \"Sortierung\" rechts! "
                       "Jokerzeichen ist das \"%\""));
    QPalette pal = EditSearch->palette();
    pal.setColor(QPalette::Base, Qt::cyan);
    EditSearch->setPalette(pal);
    // The page filters the edit's key events. See eventFilter for the F5 override, the row keys
    // and the requery on key release.
    EditSearch->installEventFilter(this);
    btnArtikelRefresh = new QPushButton(LMDGroupBox1);
    btnArtikelRefresh->setObjectName(QStringLiteral("btnArtikelRefresh"));
    btnArtikelRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnArtikelRefresh->setToolTip(QStringLiteral("Anzeige aktualisieren"));
    btnArtikelRefresh->setAutoDefault(false);
    chkArtikelNurMitDoks = new QCheckBox(QStringLiteral("Nur Art. mit Dok's."), LMDGroupBox1);
    chkArtikelNurMitDoks->setObjectName(QStringLiteral("chkArtikelNurMitDoks"));
    // The edit and its refresh button on the first line, the switch below: the group box is as
    // tall as the kind group beside it anyway, and the edit keeps room for a search term.
    EditSearch->setMinimumWidth(EditSearch->fontMetrics().horizontalAdvance(u'W') * 12);
    auto* g1 = new QGridLayout(LMDGroupBox1);
    g1->addWidget(EditSearch, 0, 0);
    g1->addWidget(btnArtikelRefresh, 0, 1);
    g1->addWidget(chkArtikelNurMitDoks, 1, 0, 1, 2, Qt::AlignLeft);
    g1->setColumnStretch(0, 1);

    LMDGroupBox2 = new QGroupBox(QStringLiteral("Sortieren:"), TopPanel);
    LMDGroupBox2->setObjectName(QStringLiteral("LMDGroupBox2"));
    labOrderBy = new QLabel(QStringLiteral("ARTNR"), LMDGroupBox2);
    labOrderBy->setObjectName(QStringLiteral("labOrderBy"));
    labOrderBy->setToolTip(QStringLiteral("Sortierung wählen durch Klick auf die Tabellen-Überschrift"));
    auto* g2 = new QHBoxLayout(LMDGroupBox2);
    g2->addWidget(labOrderBy);

    rgrpArtikelart = new QGroupBox(QStringLiteral("Artikelart:"), TopPanel);
    rgrpArtikelart->setObjectName(QStringLiteral("rgrpArtikelart"));
    rgrpArtikelart->setToolTip(
        QStringLiteral("Filter für die Artikelart Miete/Verkauf/Arb.zeit/Dienstleistungen oder Alle"));
    rgrpArtikelartButtons = new QButtonGroup(rgrpArtikelart);
    auto* g3 = new QGridLayout(rgrpArtikelart);
    // A button's index in this list is its id in the button group, and RefreshArticleList passes
    // that id as kindIndex.
    const QStringList kinds{QStringLiteral("Alle"), QStringLiteral("Miete"), QStringLiteral("Verkauf"),
                            QStringLiteral("Diensteistungen"), QStringLiteral("Arbeitszeit")};
    for (int i = 0; i < kinds.size(); ++i) {
        auto* rb = new QRadioButton(kinds.at(i), rgrpArtikelart);
        rb->setObjectName(QStringLiteral("rgrpArtikelart%1").arg(i));
        rgrpArtikelartButtons->addButton(rb, i);
        // With five buttons, i % 3 gives the row and i / 3 the column: ids 0, 1 and 2 land in rows
        // 0 to 2 of column 0, and ids 3 and 4 in rows 0 and 1 of column 1.
        g3->addWidget(rb, i % 3, i / 3); // two columns, filled top to bottom
    }
    // Id 0 starts checked, so checkedId is never -1 before the first click. RefreshArticleList
    // still clamps it to 0.
    rgrpArtikelartButtons->button(0)->setChecked(true);
    connect(rgrpArtikelartButtons, &QButtonGroup::idClicked, this, [this] { rgrpArtikelartClick(); });

    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(2, 2, 2, 2);
    top->addWidget(LMDGroupBox1, 1);
    top->addWidget(LMDGroupBox2);
    top->addWidget(rgrpArtikelart);

    grdArtikel = new QTableView(panArtGrids);
    grdArtikel->setObjectName(QStringLiteral("grdArtikel"));
    grdArtikel->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdArtikel->setSelectionMode(QAbstractItemView::SingleSelection);
    grdArtikel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdArtikel->setShowGrid(true);
    keepSelectionVisible(grdArtikel);
    grdArtikel->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grdArtikel->verticalHeader()->setVisible(false);
    // Each row is the font's line height plus 6 pixels.
    grdArtikel->verticalHeader()->setDefaultSectionSize(grdArtikel->fontMetrics().height() + 6);
    QHeaderView* header = grdArtikel->horizontalHeader();
    // The user may drag columns. queryOpened restores the default order each time the query opens,
    // and the layout store's layout is applied on top of it.
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFont(QFont(QStringLiteral("Segoe UI"), 11));
    header->setHighlightSections(false);
    // A click on a header sorts the list by that column. The logical section number is turned into
    // the query field's name, which becomes the new order column. If the model is not a
    // QSqlQueryModel, the click does nothing.
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        auto* m = qobject_cast<QSqlQueryModel*>(grdArtikel->model());
        if (m)
            grdArtikelTitleButtonClick(m->record().fieldName(logical));
    });
    // The delegate recomputes each cell's colours while painting, from the row's ARTIKELART,
    // INAKTIV and ANZBILDER values. The selected state is passed so that highlighted rows get
    // their own colours.
    artikelDelegate_ = new GridCellDelegate(
        [this](QStyleOptionViewItem& o, const QModelIndex& index) {
            CellColors colors;
            grdArtikelCalcCellColors(index, o.state & QStyle::State_Selected, colors);
            GridCellDelegate::applyColors(o, colors);
            // The ARTIKELART cell shows ArticleKindText of the stored value instead of the raw
            // value. Colouring still uses the raw value.
            if (index.column() == columnOf(index, QStringLiteral("ARTIKELART")))
                o.text = ArticleKindText(index.data());
        },
        grdArtikel);
    grdArtikel->setItemDelegate(artikelDelegate_);

    auto* layout = new QVBoxLayout(panArtGrids);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopPanel);
    layout->addWidget(grdArtikel, 1);

    // The refresh button, the document switch and the kind group all requery the list with the
    // current filter.
    connect(btnArtikelRefresh, &QPushButton::clicked, this, &ArticlePage::btnArtikelRefreshClick);
    connect(chkArtikelNurMitDoks, &QCheckBox::clicked, this, &ArticlePage::chkArtikelNurMitDoksClick);
    return panArtGrids;
}

QWidget* ArticlePage::buildLinkPane()
{
    panArtikelDokumente = new QWidget;
    panArtikelDokumente->setObjectName(QStringLiteral("panArtikelDokumente"));

    auto* title = new QLabel(QStringLiteral("Dokumente"), panArtikelDokumente);
    title->setObjectName(QStringLiteral("labDokumente"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QPalette red = title->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    title->setPalette(red);

    chkArtUngueltVerknMark =
        new QCheckBox(QStringLiteral("Ungültige Verknüpfungen prüfen/markieren"), panArtikelDokumente);
    chkArtUngueltVerknMark->setObjectName(QStringLiteral("chkArtUngueltVerknMark"));
    // toggled also fires when loadSettings calls setChecked, which only clears the validity cache
    // and repaints the link grid. It does not query anything.
    connect(chkArtUngueltVerknMark, &QCheckBox::toggled, this, &ArticlePage::chkArtUngueltVerknMarkClick);

    panArtikelButtons = new QWidget(panArtikelDokumente);
    panArtikelButtons->setObjectName(QStringLiteral("panArtikelButtons"));
    // The six captions need more than the pane's default width: the bar wraps into a second row.
    auto* bar = new FlowLayout(panArtikelButtons);
    // The lambda stores the new button in the member passed by reference, names it, and adds it to
    // the bar in call order.
    auto button = [&](QPushButton*& b, const char* name, const QString& text, const QString& hint) {
        b = new QPushButton(text, panArtikelButtons);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        bar->addWidget(b);
    };
    button(btnDokuNeu, "btnDokuNeu", QStringLiteral("Neue Verkn."),
           QStringLiteral("Neue Dokumenten-Verknüpfung erstellen"));
    button(btnArtikelVerknAendern, "btnArtikelVerknAendern", QStringLiteral("V. ändern"),
           QStringLiteral("Dokumenten-Verknüpfung ändern"));
    button(btnDokuLoeschen, "btnDokuLoeschen", QStringLiteral("Löschen"),
           QStringLiteral("Verknüpfung mit Dokument löschen"));
    button(btnArtikelOpenDok, "btnArtikelOpenDok", QStringLiteral("Öffnen"),
           QStringLiteral("Dokument öffnen"));
    button(btnArtikelViewDok, "btnArtikelViewDok", QStringLiteral("Anzeigen"),
           QStringLiteral("Dokument anzeigen (Geht nicht bei allen Datei-Typen!)"));
    button(btnArtikelDokuUmbenennen, "btnArtikelDokuUmbenennen", QStringLiteral("Datei umbenennen"),
           QString());

    grdMArtBild = new QTableView(panArtikelDokumente);
    grdMArtBild->setObjectName(QStringLiteral("grdMArtBild"));
    grdMArtBild->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMArtBild->setSelectionMode(QAbstractItemView::SingleSelection);
    grdMArtBild->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMArtBild->setWordWrap(true);
    grdMArtBild->setTabKeyNavigation(false);
    grdMArtBild->verticalHeader()->setVisible(false);
    // Header clicks are switched off, so the link grid cannot be re-sorted from its header. Its
    // order comes from the ORDER BY in RefreshArticleLinks.
    grdMArtBild->horizontalHeader()->setSectionsClickable(false);
    grdMArtBild->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette white = grdMArtBild->palette();
    white.setColor(QPalette::Base, Qt::white);
    grdMArtBild->setPalette(white);
    keepSelectionVisible(grdMArtBild);
    // The filter watches the viewport's paint events, so the file validity cache is emptied before
    // every repaint.
    grdMArtBild->viewport()->installEventFilter(this);
    // The link delegate colours rows as invalid only when checking is switched on. It draws
    // BILDKENNZ as a check box instead of text.
    linkDelegate_ = new GridCellDelegate(
        [this](QStyleOptionViewItem& o, const QModelIndex& index) {
            CellColors colors;
            grdMArtBildCalcCellColors(index, o.state & QStyle::State_Selected, colors);
            GridCellDelegate::applyColors(o, colors);
            if (index.column() == columnOf(index, QStringLiteral("BILDKENNZ"))) {
                o.features |= QStyleOptionViewItem::HasCheckIndicator;
                // For example, a value of 1 shows a checked box, while 0, another number or a null
                // value (toInt gives 0) shows an unchecked box.
                o.checkState = index.data().toInt() == 1 ? Qt::Checked : Qt::Unchecked;
                o.text.clear();
            }
        },
        grdMArtBild);
    grdMArtBild->setItemDelegate(linkDelegate_);
    // The tooltip for a row is built from that row's PFADNAME and DATEINAME. Column 0 serves only
    // to name the row, and cellValue reads the named columns.
    RowToolTips::install(grdMArtBild, [this](int row) {
        const QModelIndex any = qryMArtBild->model() ? qryMArtBild->model()->index(row, 0) : QModelIndex();
        return LinkNotCheckedText(cellValue(any, QStringLiteral("PFADNAME")).toString(),
                                  cellValue(any, QStringLiteral("DATEINAME")).toString());
    });
    // A double click has the same effect as the "Anzeigen" button: it shows the current link's
    // file.
    connect(grdMArtBild, &QTableView::doubleClicked, this, [this] { btnArtikelViewDokClick(); });

    auto* layout = new QVBoxLayout(panArtikelDokumente);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(title);
    layout->addWidget(chkArtUngueltVerknMark);
    layout->addWidget(panArtikelButtons);
    layout->addWidget(grdMArtBild, 1);

    connect(btnDokuNeu, &QPushButton::clicked, this, &ArticlePage::btnDokuNeuClick);
    connect(btnArtikelVerknAendern, &QPushButton::clicked, this, &ArticlePage::btnArtikelVerknAendernClick);
    connect(btnDokuLoeschen, &QPushButton::clicked, this, &ArticlePage::btnDokuLoeschenClick);
    connect(btnArtikelOpenDok, &QPushButton::clicked, this, &ArticlePage::btnArtikelOpenDokClick);
    connect(btnArtikelViewDok, &QPushButton::clicked, this, &ArticlePage::btnArtikelViewDokClick);
    connect(btnArtikelDokuUmbenennen, &QPushButton::clicked, this,
            &ArticlePage::btnArtikelDokuUmbenennenClick);
    return panArtikelDokumente;
}

// A grid follows its query: the grid shows the query's model, the grid's current row is the query's
// current row (both ways), and the grid does not repaint while the query's controls are disabled.
void ArticlePage::bindGrid(QTableView* grid, Query* query)
{
    // Each open of the query rebinds the grid if needed and resets the column order and the column
    // lookup table.
    connect(query, &Query::afterOpen, this, [this, grid, query] { queryOpened(grid, query); });
    // Only an article row change reloads the links, and only while the article query's controls
    // are enabled. Moves during a requery therefore do not reload the links for every intermediate
    // row.
    connect(query, &Query::currentChanged, this, [this, grid, query] {
        syncGridToQuery(grid, query);
        if (query == qryMArt && !query->controlsDisabled())
            datMArtDataChange();
    });
    // Enabling the controls also signals currentChanged, which brings the grid and the links along.
    connect(query, &Query::controlsEnabledChanged, grid, [grid](bool enabled) {
        grid->setUpdatesEnabled(enabled);
        if (enabled)
            grid->viewport()->update();
    });
    // The cell colours depend on the row: a new top row repaints the whole grid.
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, grid->viewport(),
            qOverload<>(&QWidget::update));
}

// The grid is rebound only when the query hands out a different model object. Otherwise the
// selection connection would be made a second time on every reopen.
void ArticlePage::queryOpened(QTableView* grid, Query* query)
{
    if (grid->model() != query->model()) {
        grid->setModel(query->model());
        KeepCurrentRowSelected(grid);
        // The grid's current row pushes into the query. syncing_ blocks this while syncGridToQuery
        // is moving the grid to the query's row, so the change does not loop back.
        connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, query](const QModelIndex& current) {
                    if (syncing_ || !current.isValid() || !query->isOpen())
                        return;
                    if (current.row() != query->currentRow())
                        query->setCurrentRow(current.row());
                });
    }
    // Cached validity results belong to row numbers of the previous result, so they are dropped
    // when the link query reopens.
    if (grid == grdMArtBild)
        linkValidCache_.clear();
    auto* model = query->model();
    if (!model)
        return;
    // The default column order and the hidden columns; a stored layout is applied on top of it.
    const QSqlRecord rec = model->record();
    // The lookup table maps each field name of the record to its logical column. It is rebuilt on
    // every open, so columnOf stays valid even if the select list changes.
    QHash<QString, int>& columns = grid == grdArtikel ? articleColumns_ : linkColumns_;
    columns.clear();
    for (int i = 0; i < rec.count(); ++i)
        columns.insert(rec.fieldName(i), i);
    const QStringList& order = grid == grdArtikel ? articleColumns() : linkColumns();
    // The default order is no change of the layout by the user: the layout store keeps its flag, or
    // every requery would write and read the layout file again.
    GridLayoutStore* store = grid == grdArtikel ? artikelLayout_ : linkLayout_;
    const bool layoutChanged = store && store->layoutChanged();
    QHeaderView* h = grid->horizontalHeader();
    int visual = 0;
    // Listed fields are moved to consecutive visual positions in list order, and fields missing
    // from the record use no slot. For example, if ANZBILDER is logical 2, it is moved to visual
    // 0. If ARTNR is absent, TYP then takes visual 1.
    for (const QString& field : order) {
        const int logical = rec.indexOf(field);
        if (logical < 0)
            continue;
        h->setSectionHidden(logical, false);
        if (h->visualIndex(logical) != visual)
            h->moveSection(h->visualIndex(logical), visual);
        ++visual;
    }
    // Any field not in the list is hidden, such as INAKTIV in the article grid and TEXT in the
    // link grid.
    for (int i = 0; i < rec.count(); ++i)
        if (!order.contains(rec.fieldName(i)))
            h->setSectionHidden(i, true);
    if (store)
        store->setLayoutChanged(layoutChanged);
}

// Moves the grid's current index to the query's current row. With a closed query or a row of -1,
// the grid's selection is cleared instead.
void ArticlePage::syncGridToQuery(QTableView* grid, Query* query)
{
    auto* sel = grid->selectionModel();
    if (!sel || grid->model() != query->model())
        return;
    // While syncing_ is set, the currentRowChanged handler from queryOpened returns without
    // touching the query.
    syncing_ = true;
    const int row = query->isOpen() ? query->currentRow() : -1;
    auto* model = grid->model();
    if (row >= 0) {
        // The model may hold fewer rows than the query's current row, so more rows are fetched
        // until that row exists or the model has no more to give.
        while (row >= model->rowCount() && model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
        // Keep the current column, so that the grid does not scroll sideways.
        int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : -1;
        // If no column is current, or the current one is hidden, the first visible column in
        // visual order is used instead, so the index never lands on a hidden column.
        if (column < 0 || grid->isColumnHidden(column)) {
            const QHeaderView* h = grid->horizontalHeader();
            for (int visual = 0; visual < h->count() && column < 0; ++visual)
                if (!h->isSectionHidden(h->logicalIndex(visual)))
                    column = h->logicalIndex(visual);
        }
        // If every column is hidden, column stays -1 and column 0 is used. An invalid index (a row
        // beyond the fetched rows) leaves the selection unchanged.
        const QModelIndex idx = model->index(row, std::max(column, 0));
        if (idx.isValid()) {
            sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            grid->scrollTo(idx);
        }
    } else {
        sel->clear();
    }
    syncing_ = false;
}

// Handles two watched objects, the search edit and the link grid's viewport. Every event is passed
// on to QWidget::eventFilter unless one of the early returns consumes it.
bool ArticlePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditSearch) {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
            // F5 in the search field stays one of its keys (released, it requeries the list once),
            // not the page's refresh command as well.
            event->accept();
            return true;
        }
        // A key that EditSearchKeyDown turns into a row step moves the list's current row. The
        // edit never sees that key press.
        if (event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (EditSearchKeyDown(ke->key()))
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            auto* ke = static_cast<QKeyEvent*>(event);
            // Auto-repeat releases are skipped, so holding a key down requeries once, on the real
            // release.
            if (!ke->isAutoRepeat())
                EditSearchKeyUp(ke->key(), ke->modifiers(), ke->text());
        }
    } else if (watched == grdMArtBild->viewport() && event->type() == QEvent::Paint) {
        // Each repaint tests each visible row's file once.
        linkValidCache_.clear();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Settings

void ArticlePage::loadSettings()
{
    // Restores both switches and the stored pane widths. The widths are applied now only if the
    // page is already visible; otherwise showEvent applies them on the first show, once the
    // splitter has a real width.
    const UserSettings& s = ctx_.settings;
    // setChecked does not emit clicked, so loading this switch does not requery the article list.
    chkArtikelNurMitDoks->setChecked(s.chkArtikelNurMitDoks);
    chkArtUngueltVerknMark->setChecked(s.chkArtUngueltVerknMark);
    treeWidth_ = s.panArtikelTreeWidth;
    documentsWidth_ = s.panArtikelDokumenteWidth;
    widthsApplied_ = false;
    if (isVisible())
        applyPaneWidths();
}

// Writes the switches and pane widths back into the context's settings. Storing them to disk is
// left to the settings owner.
void ArticlePage::storeSettings()
{
    UserSettings& s = ctx_.settings;
    s.chkArtikelNurMitDoks = chkArtikelNurMitDoks->isChecked();
    s.chkArtUngueltVerknMark = chkArtUngueltVerknMark->isChecked();
    // The pane widths as the user left them; a page never shown keeps the stored ones.
    const QList<int> sizes = splitter_->sizes();
    // Widths are taken from the splitter only after they were applied and only when both side
    // panes have a nonzero width. A page that was never shown, or a collapsed pane, keeps the
    // loaded values.
    if (widthsApplied_ && sizes.size() == 3 && sizes.at(0) > 0 && sizes.at(2) > 0) {
        treeWidth_ = sizes.at(0);
        documentsWidth_ = sizes.at(2);
    }
    s.panArtikelTreeWidth = treeWidth_;
    s.panArtikelDokumenteWidth = documentsWidth_;
}

void ArticlePage::applyPaneWidths()
{
    // For example, with a splitter 800 pixels wide, a tree of 150 and documents of 250, the sizes
    // become 150, 400 and 250. If the splitter is only 300 wide, the total is raised to 600, which
    // still leaves the list 200.
    const int total = std::max(splitter_->width(), treeWidth_ + documentsWidth_ + 200);
    splitter_->setSizes({treeWidth_, total - treeWidth_ - documentsWidth_, documentsWidth_});
    widthsApplied_ = true;
}

void ArticlePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // showEvent applies the widths only once, until loadSettings resets widthsApplied_.
    if (!widthsApplied_)
        applyPaneWidths();
}

// Each visit shows the selection page and makes sure the group tree exists. BuildArticleGroupTree
// returns at once after the first successful start.
void ArticlePage::pageEntered()
{
    LMDPageControl2->setCurrentWidget(tsAuswahl);
    BuildArticleGroupTree();
}

void ArticlePage::closeQueries()
{
    // Closes the link query first, then the article list, then the three tree queries.
    for (Query* q : {qryMArtBild, qryMArt, qryAGrupp2, qryAGruppen, qryArtGrupp})
        CloseQuery(*q);
}

// ---------------------------------------------------------------------------------------------
// Article group tree

QTreeWidgetItem* ArticlePage::addNode(QTreeWidgetItem* parent, const QString& text, NodeKind kind)
{
    // Without a parent, the node becomes a top-level item of the tree. The node kind is stored in
    // Qt::UserRole, where TreeView1Click reads it back.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
    node->setText(0, text);
    node->setData(0, Qt::UserRole, static_cast<int>(kind));
    TreeView1CalcNodeAttributes(node);
    return node;
}

void ArticlePage::TreeView1CalcNodeAttributes(QTreeWidgetItem* node)
{
    const QString text = node->text(0);
    QFont f = TreeView1->font();
    // Any node whose text starts with '-' or '+' is drawn bold, which includes every heading node,
    // since buildGroupTreeRows makes headings from exactly such codes.
    f.setBold(text.startsWith(u'-') || text.startsWith(u'+'));
    node->setFont(0, f);
}

void ArticlePage::BuildArticleGroupTree()
{
    // Built once per run, also when an earlier build stopped half way.
    if (TreeView1->topLevelItemCount() > 0)
        return;

    // The wait panel and its progress are optional hooks of the context, and each is called only
    // when it is set.
    if (ctx_.showWaitPanel)
        ctx_.showWaitPanel(QStringLiteral("Artikelgruppen werden erstellt..."), 100);
    if (ctx_.setWaitProgress)
        ctx_.setWaitProgress(0);
    // Painting is off while thousands of nodes may be added. Cleanup turns it back on.
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();

    // The destructor runs both when buildGroupTreeRows returns and when it throws. Either way the
    // three tree queries are closed, painting is re-enabled and the wait panel is hidden. The
    // exception itself still reaches the caller.
    struct Cleanup
    {
        ArticlePage* page;
        ~Cleanup()
        {
            for (Query* q : {page->qryAGruppen, page->qryArtGrupp, page->qryAGrupp2})
                CloseQuery(*q);
            page->TreeView1->setUpdatesEnabled(true);
            if (page->ctx_.hideWaitPanel)
                page->ctx_.hideWaitPanel();
        }
    } cleanup{this};

    buildGroupTreeRows();
}

void ArticlePage::buildGroupTreeRows()
{
    // The "*" root is a top-level node of its own. Clicking it clears all three filters.
    QTreeWidgetItem* root = addNode(nullptr, QStringLiteral("*"), NodeKind::Root);

    // buildGroupTreeRows needs the context's general query qry1 to count the main groups. Without
    // it, the logic_error still leaves through Cleanup.
    if (!ctx_.qry1)
        throw std::logic_error("general query qry1 missing");
    Query& q1 = *ctx_.qry1;
    OpenSql(q1, {QStringLiteral("SELECT count(*) as N FROM ~ARTGRUPP")});
    // An empty result (eof) counts as zero main groups.
    const int count = q1.eof() ? 0 : q1.value(QStringLiteral("N")).toInt();
    CloseQuery(q1);
    // With no main group there is nothing to advance; with more than 100 the bar stands still.
    const int step = count > 0 ? 100 / count : 0;

    CloseQuery(*qryArtGrupp);
    // Main groups are read in SORTKENNZ order, so headings and their groups appear in the tree in
    // that order.
    qryArtGrupp->addLine(QStringLiteral("SELECT * FROM ~ARTGRUPP ORDER BY SORTKENNZ"));
    OpenQuery(*qryArtGrupp, true);

    // Until the first heading is read, heading is null, and main groups are added as top-level
    // items next to the root.
    QTreeWidgetItem* heading = nullptr;
    QTreeWidgetItem* mainGroup = root;
    int progress = 0;
    while (!qryArtGrupp->eof()) {
        // For example, 3 main groups give a step of 33, and the bar shows 33, 66 and 99. With 150
        // groups, 100 / 150 is 0 and the bar stays at 0.
        progress += step;
        if (ctx_.setWaitProgress)
            ctx_.setWaitProgress(progress);

        const QString code = qryArtGrupp->text(QStringLiteral("GRUPPENBEZ"));
        // A heading owns the groups filed under its own code, so that a click on such a group
        // filters on the main group those groups belong to.
        QTreeWidgetItem* owner = nullptr;
        // A code starting with '+' or '-' starts a new top-level heading. Every following plain
        // code becomes a main group under the latest heading.
        if (code.startsWith(u'+') || code.startsWith(u'-')) {
            heading = addNode(nullptr, code, NodeKind::Heading);
            owner = heading;
        } else {
            mainGroup = addNode(heading, code, NodeKind::MainGroup);
            owner = mainGroup;
        }

        // Group codes are compared as exact literals: a code with an apostrophe finds its rows.
        CloseQuery(*qryAGruppen);
        qryAGruppen->addLine(QStringLiteral("SELECT * FROM ~AGRUPPEN WHERE OBERGRUPPE=") + SqlExact(code) +
                             QStringLiteral(" ORDER BY SORTKENNZ"));
        OpenQuery(*qryAGruppen, true);
        // Each group of the current code is added under the heading or main group that owns it.
        // For each group, the sub groups are then queried.
        while (!qryAGruppen->eof()) {
            const QString group = qryAGruppen->text(QStringLiteral("GRUPPE"));
            QTreeWidgetItem* groupNode = addNode(owner, group, NodeKind::Group);

            CloseQuery(*qryAGrupp2);
            qryAGrupp2->addLine(QStringLiteral("SELECT * FROM ~AGRUPP2"));
            qryAGrupp2->addLine(QStringLiteral("WHERE OBERGRUPPE=") + SqlExact(code));
            // OBERGRUPPE must match exactly, while GRUPPE is compared upper-cased on both sides,
            // so "Abc" and "ABC" find the same sub groups.
            qryAGrupp2->addLine(QStringLiteral("AND   UPPER(GRUPPE)=") + SqlExact(UpperText(group)) +
                                QStringLiteral("  ORDER BY SORTKENNZ"));
            OpenQuery(*qryAGrupp2, true);
            while (!qryAGrupp2->eof()) {
                const QString sub = qryAGrupp2->text(QStringLiteral("UNTGRUPPE"));
                // Rows with an empty UNTGRUPPE add no node.
                if (!sub.isEmpty())
                    addNode(groupNode, sub, NodeKind::SubGroup);
                qryAGrupp2->next();
            }
            qryAGruppen->next();
        }
        qryArtGrupp->next();
    }
}

// Sets the three filter labels from the clicked node's place in the tree and requeries the article
// list with them.
void ArticlePage::TreeView1Click()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node)
        return;
    const auto kind = static_cast<NodeKind>(node->data(0, Qt::UserRole).toInt());
    switch (kind) {
    // A heading is only a caption. The labels and the list stay as they are.
    case NodeKind::Heading:
        return;
    case NodeKind::Root:
        labOBERGRUPPE->clear();
        labGruppe->clear();
        labGru2->clear();
        break;
    case NodeKind::MainGroup:
        labOBERGRUPPE->setText(node->text(0));
        labGruppe->clear();
        labGru2->clear();
        break;
    case NodeKind::Group:
        // A group's parent may be a main group or a heading, and its text becomes the main-group
        // filter. A top-level group without a parent sets an empty one.
        labOBERGRUPPE->setText(node->parent() ? node->parent()->text(0) : QString());
        labGruppe->setText(node->text(0));
        labGru2->clear();
        break;
    case NodeKind::SubGroup: {
        // A sub group takes its group from the parent and the main group from the grandparent. A
        // missing link in that chain gives an empty filter label.
        QTreeWidgetItem* group = node->parent();
        QTreeWidgetItem* mainGroup = group ? group->parent() : nullptr;
        labOBERGRUPPE->setText(mainGroup ? mainGroup->text(0) : QString());
        labGruppe->setText(group ? group->text(0) : QString());
        labGru2->setText(node->text(0));
        break;
    }
    }
    // The guard covers the whole requery, including the one RefreshArticleList opens inside it.
    ControlsDisabled disabled(qryMArt);
    RefreshArticleList();
}

// ---------------------------------------------------------------------------------------------
// Article list

void ArticlePage::RefreshArticleList()
{
    // The search text, order column, tree labels, kind and document switch together form the
    // filter. The query is closed and rebuilt from BuildArticleListSql's lines on every call.
    const QString search = ArticleSearchText(EditSearch->text());
    WaitCursor cursor(Messages::Cursor::Wait);
    // The order label is normalised by ArticleOrderColumn before it is read into the filter, so
    // the label always shows the column actually used.
    labOrderBy->setText(ArticleOrderColumn(labOrderBy->text()));

    ControlsDisabled disabled(qryMArt);
    try {
        CloseQuery(*qryMArt);
        ArticleListFilter filter;
        filter.searchText = search;
        filter.orderBy = labOrderBy->text();
        filter.mainGroup = labOBERGRUPPE->text();
        filter.group = labGruppe->text();
        filter.subGroup = labGru2->text();
        // checkedId is -1 when no button is checked, and the clamp turns that into 0, the first
        // button.
        filter.kindIndex = std::max(0, rgrpArtikelartButtons->checkedId());
        filter.onlyWithDocuments = chkArtikelNurMitDoks->isChecked();
        // The collation check is made for ~MART on the list query's own database each time the
        // list is rebuilt.
        filter.caseInsensitiveColumns =
            db::CaseInsensitiveColumns(qryMArt->database(), QStringLiteral("~MART"));
        for (const QString& line : BuildArticleListSql(filter))
            qryMArt->addLine(line);
        // Only ConnectionLostSignal and AbortSignal are caught here. Any other exception reaches
        // the caller.
        OpenQuery(*qryMArt, true);
    } catch (const ConnectionLostSignal&) {
        // Told once already; the list stays empty.
    } catch (const AbortSignal&) {
        msg().playSound(Messages::Sound::Question);
        msg().show(Messages::Kind::Error,
                   QStringLiteral("Die Artikel-Datenbank-Abfrage war nicht erfolgreich:") + crlf() +
                       AbortSignal::text());
    }
}

void ArticlePage::btnArtikelRefreshClick()
{
    RefreshArticleList();
}

void ArticlePage::chkArtikelNurMitDoksClick()
{
    RefreshArticleList();
}

void ArticlePage::rgrpArtikelartClick()
{
    RefreshArticleList();
}

// The clicked column's field name becomes the order label and the list is requeried sorted by it.
// The search box then applies to that column, as its tooltip says.
void ArticlePage::grdArtikelTitleButtonClick(const QString& fieldName)
{
    labOrderBy->setText(fieldName);
    RefreshArticleList();
}

// Returns true when SearchKeyRowStep maps the key to a nonzero step. Keys with step 0 are left to
// the edit.
bool ArticlePage::EditSearchKeyDown(int key)
{
    const int step = SearchKeyRowStep(key);
    if (step == 0)
        return false;
    moveArticleRow(step);
    return true;
}

// SearchKeyRequeries decides from the key, its modifiers and its text whether this release changes
// the search.
void ArticlePage::EditSearchKeyUp(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    if (SearchKeyRequeries(key, modifiers, text)) {
        // Every keystroke requeries: a broken connection is told once, not per key.
        db::QuietConnectionLoss quiet;
        RefreshArticleList();
    }
}

// Moves the list's current row by delta, fetching rows as needed and clamping to the last row. A
// closed list, or one without a model, is left alone.
void ArticlePage::moveArticleRow(int delta)
{
    if (!qryMArt->isOpen() || !qryMArt->model())
        return;
    QAbstractItemModel* model = qryMArt->model();
    // With no current row (-1), the move starts from row 0.
    const int current = std::max(0, qryMArt->currentRow());
    int target = std::max(0, current + delta);
    // Fetching stops once the target row exists or the model can give no more rows.
    while (target >= model->rowCount() && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    // For example, from row 10 with a delta of 20 and only 25 rows in total, the target becomes
    // 24. With no rows, the target is -1 and nothing moves.
    target = std::min(target, model->rowCount() - 1);
    if (target >= 0 && target != qryMArt->currentRow())
        qryMArt->setCurrentRow(target);
}

// Reached from bindGrid whenever the article row changes with controls enabled. It reloads the
// links of the new article.
void ArticlePage::datMArtDataChange()
{
    RefreshArticleLinks();
}

// Returns -1 for a model other than the two queries' models, and also for a field the current
// record lacks.
int ArticlePage::columnOf(const QModelIndex& index, const QString& field) const
{
    // Column numbers are looked up once per open of the query (each painted cell asks).
    const QHash<QString, int>* columns = nullptr;
    if (index.model() == qryMArt->model())
        columns = &articleColumns_;
    else if (index.model() == qryMArtBild->model())
        columns = &linkColumns_;
    if (!columns)
        return -1;
    return columns->value(field, -1);
}

// A field that cannot be found gives an invalid QVariant instead of a cell from a wrong column.
QVariant ArticlePage::cellValue(const QModelIndex& index, const QString& field) const
{
    const int column = columnOf(index, field);
    return column < 0 ? QVariant() : index.model()->data(index.model()->index(index.row(), column));
}

// INAKTIV is hidden but still read from its logical column through cellValue.
void ArticlePage::grdArtikelCalcCellColors(const QModelIndex& index, bool highlighted, CellColors& colors)
{
    ArticleCellColors(cellValue(index, QStringLiteral("ARTIKELART")),
                      cellValue(index, QStringLiteral("INAKTIV")),
                      cellValue(index, QStringLiteral("ANZBILDER")), highlighted, colors);
}

// An article whose ARTNR is empty counts as no current article, so no link can be added to it and
// none can be deleted or changed through it.
bool ArticlePage::hasCurrentArticle() const
{
    return hasRow(qryMArt) && !qryMArt->text(QStringLiteral("ARTNR")).isEmpty();
}

// Gives an empty string when the list has no usable row.
QString ArticlePage::currentArtNr() const
{
    return hasRow(qryMArt) ? qryMArt->text(QStringLiteral("ARTNR")) : QString();
}

// Only the link query's row is checked, not whether an article is current.
bool ArticlePage::hasCurrentLink() const
{
    return hasRow(qryMArtBild);
}

// ---------------------------------------------------------------------------------------------
// Links of the current article

void ArticlePage::RefreshArticleLinks()
{
    // Reloads the link list for the current article inside a controls guard. With no article, the
    // link query is simply closed.
    ControlsDisabled disabled(qryMArtBild);
    // Without a current article the list shows no links (rather than those of an earlier article).
    const QString artnr = currentArtNr();
    // An empty ARTNR closes the link query, and the grid then shows nothing.
    if (artnr.isEmpty()) {
        CloseQuery(*qryMArtBild);
        return;
    }
    try {
        CloseQuery(*qryMArtBild);
        qryMArtBild->addLine(
            QStringLiteral("select ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT, BILDKENNZ FROM ~MARTBILD"));
        qryMArtBild->addLine(QStringLiteral("WHERE ARTNR=") + SqlExact(artnr)); // the key as stored
        qryMArtBild->addLine(QStringLiteral("ORDER BY ARTNR,DATEINAME"));
        OpenQuery(*qryMArtBild, true);
    } catch (const ConnectionLostSignal&) {
        // Told once already.
    } catch (const AbortSignal&) {
        msg().playSound(Messages::Sound::Question);
        msg().show(Messages::Kind::Warning, QStringLiteral("Die Dokumenten-Abfrage war nicht erfolgreich:") +
                                                crlf() + AbortSignal::text());
    }
}

// Results are cached per row until the cache is cleared by a repaint, a reopen or the switch. Each
// row's file is therefore tested at most once per paint.
bool ArticlePage::linkRowValid(int row)
{
    const auto it = linkValidCache_.constFind(row);
    if (it != linkValidCache_.constEnd())
        return it.value();
    const QModelIndex any = qryMArtBild->model() ? qryMArtBild->model()->index(row, 0) : QModelIndex();
    // fileTests_ counts the tests actually made, not the cache hits.
    ++fileTests_;
    // Through the path mapping; a link that cannot be tested (share not reachable, no pair for its
    // drive) is not marked: its tooltip says why.
    const bool valid =
        StoredLinkState(cellValue(any, QStringLiteral("PFADNAME")).toString(),
                        cellValue(any, QStringLiteral("DATEINAME")).toString()) != LinkState::Missing;
    // Only LinkState::Missing marks a row invalid. Every other state is stored as valid.
    linkValidCache_.insert(row, valid);
    return valid;
}

// Also reached when loadSettings changes the switch, because it is connected to toggled.
void ArticlePage::chkArtUngueltVerknMarkClick()
{
    // The marking changes at once: the files are tested anew and the link grid is painted again.
    linkValidCache_.clear();
    grdMArtBild->viewport()->update();
}

// With the switch off, no file is tested and the colours stay as they are.
void ArticlePage::grdMArtBildCalcCellColors(const QModelIndex& index, bool highlighted, CellColors& colors)
{
    if (!chkArtUngueltVerknMark->isChecked() || !index.isValid())
        return;
    if (!linkRowValid(index.row()))
        InvalidLinkCellColors(highlighted, colors);
}

// Opens the current link's file with the desktop's default program. A link without a file name is
// ignored.
void ArticlePage::btnArtikelOpenDokClick()
{
    if (!hasCurrentLink())
        return;
    // LocalLinkPath combines the stored folder and file name into a local path.
    const QString name = qryMArtBild->text(QStringLiteral("DATEINAME"));
    if (name.isEmpty())
        return;
    // The desktop's answer is not looked at: a missing file gives no message from here.
    msg().openUrl(QUrl::fromLocalFile(LocalLinkPath(qryMArtBild->text(QStringLiteral("PFADNAME")), name)));
}

// Shows the file through the context's viewer hook when one is set, and otherwise in a TDlgDokView
// window.
void ArticlePage::btnArtikelViewDokClick()
{
    if (!hasCurrentLink())
        return;
    const QString path = LocalLinkPath(qryMArtBild->text(QStringLiteral("PFADNAME")),
                                       qryMArtBild->text(QStringLiteral("DATEINAME")));
    // Unlike opening, an empty file name is not rejected here before the path is built.
    if (ctx_.viewDocument)
        ctx_.viewDocument(path);
    else
        TDlgDokView::showFile(ctx_, path);
}

// Needs both a current link and a current article, and deletes the link identified by ARTNR and
// LFDNR.
void ArticlePage::btnDokuLoeschenClick()
{
    if (!hasCurrentLink() || !hasCurrentArticle())
        return;
    try {
        // After an AbortSignal the list is not reloaded, and nothing further is reported from
        // here.
        DeleteArticleLink(ctx_, currentArtNr(), qryMArtBild->value(QStringLiteral("LFDNR")).toInt(), true);
        RefreshArticleLinks();
    } catch (const AbortSignal&) {
    }
}

// Asks for a file, links it to the current article, remembers its folder and reloads the links.
// Cancelling the file dialog changes nothing.
void ArticlePage::btnDokuNeuClick()
{
    if (!hasCurrentArticle())
        return;
    const QString file = AskArticleFile(ctx_, this);
    if (file.isEmpty())
        return;
    try {
        InsertArticleLink(ctx_, currentArtNr(), file);
        // The folder is remembered only after the insert succeeded, because an AbortSignal from
        // InsertArticleLink skips this line.
        RememberArticleFileFolder(ctx_, file);
        RefreshArticleLinks();
    } catch (const AbortSignal&) {
    }
}

// The links are reloaded only when ChangeArticleLink returns true.
void ArticlePage::btnArtikelVerknAendernClick()
{
    if (!hasCurrentLink() || !hasCurrentArticle())
        return;
    try {
        if (ChangeArticleLink(ctx_, currentArtNr(), qryMArtBild->value(QStringLiteral("LFDNR")).toInt(),
                              this))
            RefreshArticleLinks();
    } catch (const AbortSignal&) {
    }
}

// Renames the current link's file and every link that points to it, after asking.
void ArticlePage::btnArtikelDokuUmbenennenClick()
{
    if (!hasCurrentLink())
        return;
    // Folder, name, ARTNR and LFDNR are read before the dialog opens, so the rename uses the row
    // that was current when it started.
    const QString folder = qryMArtBild->text(QStringLiteral("PFADNAME"));
    const QString name = qryMArtBild->text(QStringLiteral("DATEINAME"));
    const QString artnr = qryMArtBild->text(QStringLiteral("ARTNR"));
    const int lfdnr = qryMArtBild->value(QStringLiteral("LFDNR")).toInt();

    QString newName;
    {
        // The dialog lives only inside this block and is gone before the question and the rename.
        TDlgInputPara dlg(this);
        dlg.setWindowTitle(QStringLiteral("Dokument umbenennen"));
        dlg.labText->setText(QStringLiteral("Dokument ") + folder + name + QStringLiteral(" umbenennen"));
        dlg.Label1->setText(QStringLiteral("Neuer Name:"));
        for (QLabel* unused : {dlg.Label2, dlg.Label3, dlg.Label4})
            unused->clear();
        dlg.fldInput1->setText(name);
        // Cancelling still reloads the link list before returning.
        if (msg().execDialog(dlg) != QDialog::Accepted) {
            RefreshArticleLinks();
            return;
        }
        newName = dlg.fldInput1->text();
    }

    // Every link of the file follows the rename: this one, other articles' and contacts' links.
    LinkedRow current;
    // Describes the current link so that FindLinksOfFile and the question can tell it apart from
    // the file's other links.
    current.table = LinkTable::Article;
    current.artnr = artnr;
    current.lfdnr = lfdnr;
    current.folder = folder;
    current.fileName = name;
    QList<LinkedRow> links;
    try {
        // If the lookup aborts, the method returns without renaming anything and without
        // reloading.
        links = FindLinksOfFile(ctx_, current);
    } catch (const AbortSignal&) {
        return;
    }
    // Answering no leaves the file and every link untouched.
    if (!msg().askYesNo(LinkedRenameQuestion(folder, name, newName, links, &current)))
        return;

    // A failed rename on disk leaves file and links as they were; a failed link update puts the file
    // and the links back and says so.
    int gone = 0;
    // gone is filled by RenameLinkedFile, and the warning is shown only after a successful rename
    // that reported at least one link gone.
    if (RenameLinkedFile(ctx_, folder, name, newName, links, &gone) == LinkedRenameResult::Renamed &&
        gone > 0)
        msg().warning(LinksGoneDuringRenameText(gone));
    // The list is reloaded whatever the rename's result was.
    RefreshArticleLinks();
}
