// SPDX-License-Identifier: MIT
#include "unprivileged.h"

#include <QStandardPaths>

#include <unistd.h>

namespace keyblot::test {

bool permissionsIgnored()
{
    return ::geteuid() == 0;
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
