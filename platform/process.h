// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

namespace keyblot::platform {

// A failed platform operation, as the user is told about it.
struct Failure
{
    QString operation; // what was being done, e.g. "open for reading"
    QString path;      // the file or directory concerned, any separators
    QString reason;    // the system's own words
    QString context;   // anything the caller adds, e.g. how far a batch got

    QString message() const;
};

// The program's failure rule and its end, gathered so that tests can observe both.
class Process
{
public:
    using ErrorSink = std::function<void(const QString &title, const QString &message)>;
    using EndHook = std::function<void(int exitCode)>;

    // Shows the failure and ends the program. Callers return at once afterwards: no further
    // step of a handler runs.
    static void fail(const Failure &failure);
    // Ends the program at once.
    static void end(int exitCode = 0);

    static void setErrorSink(ErrorSink sink);
    static void setEndHook(EndHook hook);
    // Where the standard sink is not set, failures go to standard error.
    static void resetHooks();

    static bool setCurrentDirectory(const QString &path);
    static QString currentDirectory();
};

} // namespace keyblot::platform
