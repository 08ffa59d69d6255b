// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commandline.h"

QList<CommandLineArgument> ReadCommandLine(const QStringList& arguments,
                                           const QList<CommandLineSwitch>& switches)
{
    QList<CommandLineArgument> read;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        CommandLineArgument arg;
        arg.text = arguments.at(i);
        // The loop stops at the first matching switch, so an earlier entry wins; with no match,
        // known stays -1 and the argument is kept as it stands.
        for (qsizetype k = 0; k < switches.size() && arg.known < 0; ++k) {
            const CommandLineSwitch& s = switches.at(k);
            if (arg.text == s.name) {
                arg.known = int(k);
                // The next argument is consumed whatever it holds, e.g. "--report --dry-run" gives
                // value "--dry-run" and skips it; as the last argument the switch keeps hasValue
                // false.
                if (s.takesValue && i + 1 < arguments.size()) {
                    arg.value = arguments.at(++i);
                    arg.hasValue = true;
                }
            } else if (s.takesValue && arg.text.startsWith(s.name + u'=')) {
                arg.known = int(k);
                // For "--report=a.txt" the name's size plus one skips "--report=", leaving
                // "a.txt".
                arg.value = arg.text.mid(s.name.size() + 1);
                arg.hasValue = true;
            }
        }
        read << arg;
    }
    return read;
}

bool NamesSwitch(const QString& argument, const QString& name)
{
    return argument == name || argument.startsWith(name + u'=');
}

void TakeOtherArgument(const CommandLineArgument& argument, QStringList* rest, QString* error)
{
    // Only a leading "--" is refused, so "-x" goes to rest; each refusal overwrites *error.
    if (argument.text.startsWith(QStringLiteral("--")))
        *error = QStringLiteral("Unbekannte Option: ") + argument.text;
    else
        *rest << argument.text;
}
