// SPDX-License-Identifier: MIT
#include "process.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace keyblot::platform {

namespace {

void defaultSink(const QString &title, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(message));
}

void defaultEnd(int exitCode)
{
    // Leave through the event loop when it runs, so that the handler's return is the last
    // step; before the loop has started (a failure at load) there is nothing to return to.
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(exitCode);
    else
        std::exit(exitCode);
}

Process::ErrorSink &sink()
{
    static Process::ErrorSink s = defaultSink;
    return s;
}

Process::EndHook &endHook()
{
    static Process::EndHook h = defaultEnd;
    return h;
}

} // namespace

QString Failure::message() const
{
    QString text = QStringLiteral("Cannot %1 \"%2\": %3")
                       .arg(operation, QDir::toNativeSeparators(path), reason);
    // The system's words end without a full stop, Keyblot's own with one.
    if (!reason.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    if (!context.isEmpty())
        text += QLatin1Char('\n') + context;
    text += QStringLiteral("\nKeyblot will now close.");
    return text;
}

void Process::fail(const Failure &failure)
{
    sink()(QStringLiteral("Keyblot: error"), failure.message());
    end(1);
}

void Process::end(int exitCode)
{
    endHook()(exitCode);
}

void Process::setErrorSink(ErrorSink s)
{
    sink() = s ? std::move(s) : ErrorSink(defaultSink);
}

void Process::setEndHook(EndHook h)
{
    endHook() = h ? std::move(h) : EndHook(defaultEnd);
}

void Process::resetHooks()
{
    setErrorSink({});
    setEndHook({});
}

bool Process::setCurrentDirectory(const QString &path)
{
    return QDir::setCurrent(path);
}

QString Process::currentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

} // namespace keyblot::platform
