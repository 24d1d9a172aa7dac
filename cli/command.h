// SPDX-License-Identifier: MIT
#pragma once

#include "platform/native_path.h"

#include <QList>
#include <QString>

namespace keyblot::cli {

// The whole of a keyblot-cli run: arguments (argv[0] first, as the system passed them) to exit
// status. Needs a QCoreApplication; stop requests and the standard streams are set up by the
// caller.
int runCommandLine(const QList<platform::NativePath> &arguments, const QString &version);

} // namespace keyblot::cli
