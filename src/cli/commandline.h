// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The one reader of the command line's switches, for every command without windows and for the
// start-up check of the program window.

// A switch a command knows.
struct CommandLineSwitch
{
    QString name;            // "--report", "-style"
    bool takesValue = false; // given as "SWITCH VALUE" or "SWITCH=VALUE"
};

// One argument as read: a known switch (with its value), or any other argument as it stands.
struct CommandLineArgument
{
    QString text;          // the argument as given (without a value taken from the next one)
    int known = -1;        // the index of the switch in the list; -1: not a known switch
    QString value;         // the value of a switch that takes one
    bool hasValue = false; // false when such a switch ends the line without its value
};

// Reads the arguments (without the program name) in their order. A known switch that takes a value
// takes it after "=" or from the next argument, whatever that holds; a switch without a value is
// known only as it stands ("--dry-run=1" is not "--dry-run"). A switch may be given several times:
// each one is an argument of its own.
QList<CommandLineArgument> ReadCommandLine(const QStringList& arguments,
                                           const QList<CommandLineSwitch>& switches);

// True when the argument is the switch or the switch with a value after "=".
bool NamesSwitch(const QString& argument, const QString& name);

// An argument of a command that is none of its switches: a switch ("--x", "--x=1") it refuses with
// *error = "Unbekannte Option: --x"; anything else (the program's own /K, /U and /P) goes to *rest.
void TakeOtherArgument(const CommandLineArgument& argument, QStringList* rest, QString* error);
