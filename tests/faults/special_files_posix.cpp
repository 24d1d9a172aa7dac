#include "special_files.h"

#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyblot::test {

bool permissionsIgnored()
{
    return ::geteuid() == 0;
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

QStringList unprivilegedPrefix()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return {};
    // nobody: owns nothing here, so the permissions of the test's own files bind it.
    return {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

} // namespace keyblot::test

namespace keyblot::test {

namespace {
struct rlimit savedLimit;
void (*savedHandler)(int) = SIG_DFL;
bool limited = false;
} // namespace

bool limitFileSize(qint64 bytes)
{
    if (limited || ::getrlimit(RLIMIT_FSIZE, &savedLimit) != 0)
        return false;
    struct rlimit lower = savedLimit;
    lower.rlim_cur = rlim_t(bytes);
    savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &lower) != 0) {
        std::signal(SIGXFSZ, savedHandler);
        return false;
    }
    limited = true;
    return true;
}

void unlimitFileSize()
{
    if (!limited)
        return;
    ::setrlimit(RLIMIT_FSIZE, &savedLimit);
    std::signal(SIGXFSZ, savedHandler);
    limited = false;
}

} // namespace keyblot::test
