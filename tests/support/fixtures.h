// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/fcs_builder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

namespace keyblot::test {

// The directory of real FCS files used as read-only fixtures: KEYBLOT_SAMPLES_DIR from the
// environment, else the one the build was configured with.
QString samplesDir();
// Whether that directory holds sample files.
bool samplesPresent();
// Every sample file's name, sorted.
QStringList sampleNames();
// Copies a sample into dir (writable) and returns the copy's path.
QString copySample(const QString &name, const QString &dir);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace keyblot::test

// Skips the test function, naming the directory, when the sample files are not there.
#define KEYBLOT_REQUIRE_SAMPLES()                                                                  \
    do {                                                                                           \
        if (!keyblot::test::samplesPresent())                                                      \
            QSKIP(qPrintable(QStringLiteral("no sample files in %1 (set KEYBLOT_SAMPLES_DIR)")     \
                                 .arg(keyblot::test::samplesDir())));                              \
    } while (false)
