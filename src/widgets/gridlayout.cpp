// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/gridlayout.h"

#include "db/query.h"
#include "session/config.h"
#include "util/inifile.h"
#include "util/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {
// A function-local static shared by every store: an empty string means no override, so
// setLayoutFilePath with an empty path brings back the lookup beside the program or in the
// configuration folder.
QString& layoutPathOverride()
{
    static QString p;
    return p;
}

// One flag for the whole process, not per grid, so a failing file is reported by the first grid
// that saves and stays quiet for all others until clearSaveFailureNotice resets it.
bool& saveFailureReported()
{
    static bool reported = false;
    return reported;
}

// The widest column a stored layout may ask for, in characters.
constexpr int kMaxWidthChars = 1000;

// A stored column width in characters: a number within 0..kMaxWidthChars, a longer run of digits
// the widest column, anything else (negative, not a number) 0, that is no stored width.
int storedWidthChars(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Examples: " 12 " gives 12, "-5" is clamped to 0, "2000" to 1000; a run of digits too long
    // for a qlonglong fails toLongLong and is caught below as the widest column; "abc" and "" give
    // 0.
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return int(std::clamp<qlonglong>(n, 0, kMaxWidthChars));
    const bool digits = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
    return digits ? kMaxWidthChars : 0;
}
} // namespace

GridLayoutStore::GridLayoutStore(QTableView* grid, Query* query, const QString& section, QObject* parent)
    : QObject(parent), grid_(grid), section_(section)
{
    // Saving hooks in before the query closes, while the header still shows the user's layout;
    // loading and applying hook in after it opens.
    connect(query, &Query::beforeClose, this, &GridLayoutStore::queryAboutToClose);
    connect(query, &Query::afterOpen, this, &GridLayoutStore::queryOpened);
    QHeaderView* h = grid->horizontalHeader();
    connect(h, &QHeaderView::sectionMoved, this, [this] {
        // applyLayout sets applying_ while it moves and resizes sections itself, so only the
        // user's own changes mark the layout as changed.
        if (!applying_)
            changed_ = true;
    });
    connect(h, &QHeaderView::sectionResized, this, [this] {
        if (!applying_)
            changed_ = true;
    });
}

QString GridLayoutStore::layoutFilePath()
{
    if (!layoutPathOverride().isEmpty())
        return layoutPathOverride();
    const QFileInfo program(ProgramFilePath());
    const QString name = program.completeBaseName() + QStringLiteral(".ini");
    if (KeepFilesBesideProgram(program.absolutePath()))
        return program.absolutePath() + u'/' + name;
    return ProgramConfigFolder() + u'/' + name;
}

void GridLayoutStore::setLayoutFilePath(const QString& path)
{
    layoutPathOverride() = path;
}

void GridLayoutStore::clearSaveFailureNotice()
{
    saveFailureReported() = false;
}

int GridLayoutStore::charWidth() const
{
    // Falls back to 7 pixels when the grid is gone or the font reports 0, so the divisions in
    // captureFromGrid never divide by zero.
    const int w = grid_ ? grid_->fontMetrics().averageCharWidth() : 7;
    return w > 0 ? w : 7;
}

int GridLayoutStore::titleWidth(const QString& title) const
{
    // The titles use a larger font than the cells: a default width in characters of the cell font
    // is widened so that the whole title shows.
    QHeaderView* h = grid_->horizontalHeader();
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    int widest = 0;
    for (const QString& line : title.split(u'~')) // "~" breaks a title into lines
        widest = qMax(widest, h->fontMetrics().horizontalAdvance(line));
    // Example: title "Datum~Eingang" with lines of 60 and 80 pixels and a header margin of 4 gives
    // 80 + 8 + 2 = 90 pixels.
    return widest + 2 * margin + 2;
}

void GridLayoutStore::captureFromGrid()
{
    if (!grid_ || !grid_->model())
        return;
    auto* model = qobject_cast<QSqlQueryModel*>(grid_->model());
    QHeaderView* h = grid_->horizontalHeader();
    QList<Column> cols;
    // Walks the header in visual order so columns_ records the order the user sees; hidden
    // sections are left out of the stored layout.
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical))
            continue;
        Column c;
        c.field = model ? model->record().fieldName(logical)
                        : grid_->model()->headerData(logical, Qt::Horizontal).toString();
        // Rounds pixels to the nearest character: 100 pixels at 7 per character gives (100 + 3) /
        // 7 = 14.
        c.widthChars = (h->sectionSize(logical) + charWidth() / 2) / charWidth();
        c.title = grid_->model()->headerData(logical, Qt::Horizontal).toString();
        if (!c.field.isEmpty())
            cols << c;
    }
    // A grid that yields no named columns keeps the layout captured or loaded before.
    if (!cols.isEmpty())
        columns_ = cols;
}

bool GridLayoutStore::saveLayout()
{
    // Capturing first makes the file hold the grid as it is now, not the layout last loaded.
    captureFromGrid();
    QList<QPair<QString, QString>> values;
    for (const Column& c : columns_)
        values << qMakePair(c.field, QString::number(c.widthChars) + QStringLiteral(";;") + c.title +
                                         QStringLiteral(";;F"));
    // Nothing to write counts as success and leaves the file untouched.
    if (values.isEmpty())
        return true;
    const QString file = layoutFilePath();
    // The user's configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (IniFile(file).writeSection(section_, values))
        return true;
    // Said once: the grids save at every requery, and the layouts still hold until the program ends.
    if (!saveFailureReported()) {
        saveFailureReported() = true;
        msg().warning(QStringLiteral("Die Spalten-Einstellungen der Listen konnten nicht in der Datei ") +
                      QDir::toNativeSeparators(file) +
                      QStringLiteral(" gespeichert werden.\nSie gelten nur bis zum Ende des Programms."));
    }
    return false;
}

void GridLayoutStore::loadLayout()
{
    const auto values = IniFile(layoutFilePath()).readSection(section_);
    if (values.isEmpty())
        return;
    QList<Column> cols;
    for (const auto& kv : values) {
        // parts.value returns an empty string for a missing part, so a bare "12" gives width 12
        // and no title, and the trailing "F" is ignored.
        const QStringList parts = kv.second.split(QStringLiteral(";;"));
        Column c;
        c.field = kv.first;
        c.widthChars = storedWidthChars(parts.value(0));
        c.title = parts.value(1);
        cols << c;
    }
    columns_ = cols;
}

void GridLayoutStore::applyLayout()
{
    if (!grid_ || !grid_->model())
        return;
    auto* model = qobject_cast<QSqlQueryModel*>(grid_->model());
    // Only a QSqlQueryModel is handled, since the stored keys are matched against its record's
    // field names.
    if (!model)
        return;
    applying_ = true;
    QHeaderView* h = grid_->horizontalHeader();
    const QSqlRecord rec = model->record();
    // Default titles and widths first, then the stored layout on top.
    for (int i = 0; i < rec.count(); ++i) {
        const QString f = rec.fieldName(i);
        if (defaultTitles_.contains(f))
            model->setHeaderData(i, Qt::Horizontal, defaultTitles_.value(f));
        if (defaultWidths_.contains(f))
            h->resizeSection(i, qMax(defaultWidths_.value(f) * charWidth(),
                                     titleWidth(model->headerData(i, Qt::Horizontal).toString())));
    }
    // visual counts only the stored columns found in the record; each is moved to that position,
    // so they come first in stored order and fields not in the layout follow in their existing
    // order.
    int visual = 0;
    for (const Column& c : std::as_const(columns_)) {
        const int logical = rec.indexOf(c.field);
        // A stored field the query no longer returns is skipped without taking a position.
        if (logical < 0)
            continue;
        const int from = h->visualIndex(logical);
        if (from != visual)
            h->moveSection(from, visual);
        // A stored width that is still the default one is widened to its title as the default is.
        if (c.widthChars > 0 && c.widthChars == defaultWidths_.value(c.field, -1))
            h->resizeSection(
                logical,
                qMax(c.widthChars * charWidth(),
                     titleWidth(c.title.isEmpty() ? model->headerData(logical, Qt::Horizontal).toString()
                                                  : c.title)));
        else if (c.widthChars > 0)
            h->resizeSection(logical, c.widthChars * charWidth());
        if (!c.title.isEmpty())
            model->setHeaderData(logical, Qt::Horizontal, c.title);
        ++visual;
    }
    applying_ = false;
}

void GridLayoutStore::queryAboutToClose()
{
    // An unchanged layout is not written, so a requery without user changes costs no file access.
    if (changed_)
        saveLayout();
}

void GridLayoutStore::queryOpened()
{
    // changed_ starts true, so the first open reads the file; later opens reload only after a user
    // change was saved on close, and clear the flag again.
    if (changed_) {
        loadLayout();
        changed_ = false;
    }
    // Applied after every open, since a requery resets the header's order, widths and titles.
    applyLayout();
}
