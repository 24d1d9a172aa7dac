// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace keyblot::test {

// What a program run to its end gave.
struct ProcessRun
{
    int status = -1; // -1: it crashed or did not end in time
    QByteArray out;
    QByteArray err;
};

// Runs program with input on its standard input, then closed; waits at most two minutes.
ProcessRun
runProcess(const QString &program, const QStringList &arguments,
           const QString &workingDirectory = {}, const QByteArray &input = {},
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace keyblot::test
