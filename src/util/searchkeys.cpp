// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/searchkeys.h"

// Turns a Qt key into the code the search rule counts. It checks keypad keys first, then the
// digit, letter and function-key ranges by offset, then the named control keys; anything left gets
// the shared OEM code or 0.
int WindowsVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // Qt reports keypad digits with the same key values as the main keyboard, so only this
    // modifier tells them apart: keypad 7 gives 96 + 7 = 103, not 55.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return 96 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return 106;
        case Qt::Key_Plus:
            return 107;
        case Qt::Key_Minus:
            return 109;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 110;
        case Qt::Key_Slash:
            return 111;
        default:
            // A keypad key not listed here, such as Enter or an arrow, falls through to the
            // main-keyboard rules below.
            break;
        }
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    // Letters count by their upper-case ASCII code whatever the shift state: Key_C gives 65 + 2 =
    // 67.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    // F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Clear:
        return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return 91;
    case Qt::Key_Super_R:
        return 92;
    case Qt::Key_Menu:
        return 93;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    default:
        break;
    }
    // Dead keys (accents) sit on OEM keys.
    if (qtKey >= Qt::Key_Dead_Grave && qtKey <= Qt::Key_Dead_Longsolidusoverlay)
        return 220;
    // Any other character key (umlauts, punctuation, symbols) is an OEM key, all of which have
    // codes from 186 upwards; 186 stands for them.
    if ((qtKey > Qt::Key_Space && qtKey < Qt::Key_Escape) ||
        (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()))
        return 186;
    // Neither the key ranges nor the event's text gave a code, so this key never requeries the
    // list.
    return 0;
}

bool SearchKeyCodeRequeries(int virtualKey)
{
    // Every code from 48 upwards counts, including 186 and 220. Of the lower codes only Backspace
    // and Delete count, so Space (32), the arrows and Shift leave the list as it is.
    return virtualKey >= 48 || virtualKey == 8 || virtualKey == 46;
}
