// SPDX-License-Identifier: MIT
// Writes the fuzzer's seed corpus: the first 2000 bytes of every real sample file, and crafted
// windows at the edges of the scan. Seeds are generated, not kept in the repository.
//
//   keyblot_fuzz_seeds OUTPUT_DIR [SAMPLES_DIR]     SAMPLES_DIR: the configured one by default

#include "tests/support/fcs_builder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>

#include <cstdio>

using namespace keyblot;

namespace {

using test::placed;

// A header declaring the text part at byte offsets begin..end (inclusive, from 0).
QByteArray header(int begin, int end, const QByteArray &version = "FCS3.0")
{
    return test::fcsHeader(begin, end, end + 1, end + 200, version);
}

// A valid FCS file whose text part (starting with its delimiter) is text, then event data.
QByteArray fcs(const QByteArray &text)
{
    const int begin = 58;
    return header(begin, begin + int(text.size()) - 1) + text + test::eventBytes(300);
}

QList<QPair<QByteArray, QByteArray>> crafted()
{
    const QByteArray P = "PATIENT ID";
    const QByteArray S = "SAMPLE ID";
    const QByteArray text = "\\$TOT\\10\\PATIENT ID\\J DOE\\";
    const int last = int(text.size()) - 1; // the text's last byte, counted from its first
    return {
        {"empty", {}},
        {"one-byte", "\\"},
        {"keyword-only", P},
        {"short-value", P + "\\J\\"},
        {"short-ends-in-value", P + "\\JOHN"},
        {"worked-example", placed(2000, 301, P + "\\J DOE\\")},
        {"sample-id", placed(2000, 40, S + "\\NA\\")},
        {"both-keywords", placed(2000, 100, S + "\\A\\" + P + "\\B\\")},
        {"empty-value", placed(2000, 100, P + "\\\\next\\")},
        {"doubled-backslash", placed(2000, 100, P + "\\AB\\\\CD\\")},
        {"close-at-2000", placed(2000, 1980, P + "\\ABCDEFGH\\")},
        {"close-at-2001", placed(2001, 1981, P + "\\ABCDEFGH\\")},
        {"keyword-at-1991", placed(2000, 1991, P)},
        {"keyword-at-1992", placed(2000, 1992, P)},
        {"backslashes-before-keyword", placed(2000, 1, "\\AB\\ " + P + " no value")},
        {"inside-a-value", placed(2000, 10, "\\$COM\\see PATIENT ID\\first\\PATIENT ID\\second\\")},
        {"fcs-backslash", fcs("\\$BEGINDATA\\0\\PATIENT ID\\J DOE\\$TOT\\10\\")},
        {"fcs-sample", fcs("\\$TOT\\10\\SAMPLE ID\\NA\\$PAR\\2\\")},
        {"fcs-pipe", fcs("|$TOT|10|PATIENT ID|123456|$PAR|2|")},
        {"fcs-slash-with-paths", fcs("/$FIL/C:\\DATA\\A.FCS/PATIENT ID/123/$X/C:\\B\\C/")},
        {"fcs-value-runs-out", fcs("\\$TOT\\10\\PATIENT ID\\J DOE")},
        {"fcs-keyword-before-text",
         header(80, 140) + placed(22, 5, P) + "\\$TOT\\10\\$PAR\\2\\" + QByteArray(40, ' ')},
        {"fcs-zero-offsets", header(0, 0) + "\\PATIENT ID\\J DOE\\"},
        {"fcs-begin-after-end", header(200, 100) + "\\PATIENT ID\\J DOE\\"},
        {"fcs-text-past-window", header(2100, 3000) + "\\PATIENT ID\\J DOE\\"},
        {"fcs-lower-case", "fcs" + fcs("\\PATIENT ID\\J\\").mid(3)},
        {"fcs2", header(58, 90, "FCS2.0") + "\\SAMPLE ID\\Default Patient ID\\$X\\1\\"},
        {"fcs-keyword-text-in-value", fcs("\\$COM\\PATIENT ID removed\\PATIENT ID\\John Doe\\")},
        {"fcs-longer-keyword-first", fcs("\\PATIENT IDTYPE\\MRN\\PATIENT ID\\123456789\\")},
        {"control-byte-in-value", placed(2000, 100,
                                         P + "\\AB\x01"
                                             "CD\\")},
        {"prefix-then-pipe-fcs", QByteArray(128, '\0') + fcs("|$TOT|10|PATIENT ID|123456|$PAR|2|")},
        // Text-part offsets one byte off: the value is still taken.
        {"fcs-begin-one-past", header(59, 58 + last) + text},
        {"fcs-begin-one-before", header(57, 58 + last) + text},
        {"fcs-end-one-short", header(58, 58 + last - 1) + text},
    };
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [SAMPLES_DIR]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    int written = 0;
    for (const auto &[name, bytes] : crafted()) {
        if (!write(out.filePath(QStringLiteral("crafted-") + QString::fromLatin1(name)), bytes))
            return 1;
        ++written;
    }
    // Without sample files the crafted seeds still serve.
    const QDir samples(argc == 3 ? QString::fromLocal8Bit(argv[2])
                                 : QStringLiteral(KEYBLOT_SAMPLES_DIR));
    {
        for (const QString &name : samples.entryList(QDir::Files, QDir::Name)) {
            if (name.endsWith(QLatin1String(".md")))
                continue;
            QFile f(samples.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            if (!write(out.filePath(QStringLiteral("sample-") + name), f.read(2000)))
                return 1;
            ++written;
        }
    }
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
