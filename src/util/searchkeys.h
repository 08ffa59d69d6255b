// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <Qt>

// The key rule of the search boxes: a released key requeries the list when its Windows virtual-key
// code is 48 or higher (digits, letters, numeric pad, function keys, punctuation), or it is
// Backspace (8) or Delete (46). The article and the contact search share it; the contact search
// leaves out F7 to F9.

// The Windows virtual-key code of a key event, as the search box's key rule counts keys:
// letters and digits their ASCII codes, every other printable character (umlauts, punctuation,
// keypad digits and operators) a code of 48 or higher, space 32, and the control keys their codes.
// 0 for a key without a code.
int WindowsVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
bool SearchKeyCodeRequeries(int virtualKey);
