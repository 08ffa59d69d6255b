// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAbstractItemView;

// Shows a tooltip over the rows of a link list: text(row) gives it (empty for none). The link
// lists say with it why a link was not tested (its share cannot be reached, no pair maps its
// drive, the test failed).
class RowToolTips : public QObject
{
    Q_OBJECT
public:
    using Text = std::function<QString(int row)>;
    // Installs itself on the view's viewport; owned by the view.
    static RowToolTips* install(QAbstractItemView* view, Text text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RowToolTips(QAbstractItemView* view, Text text);
    QAbstractItemView* view_;
    Text text_;
};

// The tooltip of a link whose file was not tested or whose test failed ("Nicht geprüft: /mnt/k/
// nicht erreichbar", "Nicht geprüft: keine Berechtigung: /mnt/k/Privat/"), and of a link whose name
// Windows does not allow ("Name unter Windows nicht zulässig"); empty for a link that was tested.
QString LinkNotCheckedText(const QString& folder, const QString& fileName);
