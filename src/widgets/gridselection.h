// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractItemView;

// The current row of a grid stays visibly selected: a Ctrl+click on the selected row or a click
// below the last row would take the highlight away while the row stays current, and the buttons
// would then act on a row the user no longer sees. Connects to the view's present selection model
// (call again after the view got a new model).
void KeepCurrentRowSelected(QAbstractItemView* view);
