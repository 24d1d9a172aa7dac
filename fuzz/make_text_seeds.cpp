// SPDX-License-Identifier: MIT
// Writes the text reader's seed corpus: the start of every real sample file (enough for its
// text segments), and crafted files for each delimiter, escapes, empty values, supplemental
// TEXT, several data sets, CRC fields and offsets one byte off. Seeds are generated, not
// kept in the repository.
//
//   keyblot_fuzz_text_seeds OUTPUT_DIR [SAMPLES_DIR]

#include "tests/support/fcs_builder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>

#include <cstdio>

using namespace keyblot::test;

namespace {

constexpr qint64 SampleBytes = 16384; // scripts/fuzz passes the same -max_len

QList<QPair<QByteArray, QByteArray>> crafted()
{
    QList<QPair<QByteArray, QByteArray>> seeds;
    const Pairs ids = {{"$FIL", "J DOE 1957.fcs"}, {"PATIENT ID", "J DOE"}, {"$TOT", "10"}};
    for (char d : {'\\', '/', '|', '#', '!', '\x0c', '\t', '\n', '\x1e'}) {
        FcsSet set;
        set.delimiter = d;
        set.keywords = ids;
        set.keywords.append(
            {QByteArray("$COM"), QByteArray("a") + d + "b"}); // an escaped delimiter
        set.keywords.append({QByteArray("EMPTY"), QByteArray()});
        seeds.append({"delimiter-" + QByteArray::number(uchar(d)), buildFcs({set})});
    }
    FcsSet plain;
    plain.keywords = ids;
    FcsSet withSupplemental = plain;
    withSupplemental.supplemental = {{"SAMPLE ID", "S-17"}, {"$SRC", "ward 4"}};
    seeds.append({"supplemental", buildFcs({withSupplemental})});
    seeds.append({"three-data-sets", buildFcs({plain, withSupplemental, plain})});
    FcsSet crc = plain;
    crc.crc = "   12345";
    seeds.append({"crc-field", buildFcs({crc})});

    QList<FcsLayout> layout;
    const QByteArray built = buildFcs({plain}, &layout);
    QByteArray late = built;
    setHeaderField(late, 0, 1, layout.first().textEnd + 1);
    seeds.append({"end-one-late", late});
    QByteArray early = built;
    setHeaderField(early, 0, 1, layout.first().textEnd - 1);
    seeds.append({"end-one-early", early});
    QByteArray moved = built;
    setHeaderField(moved, 0, 0, 57);
    seeds.append({"begin-one-early", moved});
    QByteArray loop = buildFcs({plain, plain});
    const qsizetype next = loop.indexOf("$NEXTDATA/") + 10;
    loop.replace(next, 10, "0000000010");
    seeds.append({"nextdata-loop", loop});
    QByteArray open = built;
    open.chop(plain.dataSize + 8 + 1); // the last value loses its closing delimiter
    seeds.append({"unterminated", open});

    FcsSet space = plain;
    space.delimiter = ' ';
    space.keywords = requiredKeywords() + Pairs{{"PATIENT  ID", "J DOE"}};
    seeds.append({"space-delimiter", buildFcs({space})});
    FcsSet leading = plain;
    leading.keywords = requiredKeywords() + Pairs{{"$FIL", "/data/run1.fcs"}, {"PATIENT ID", "/J"}};
    seeds.append({"value-starts-with-delimiter", buildFcs({leading})});
    seeds.append({"begin-on-comma", beginOnComma(leading)});
    FcsSet twice = plain;
    twice.keywords.append(qMakePair(QByteArray("$nextdata"), QByteArray("0")));
    seeds.append({"nextdata-twice", buildFcs({twice, plain})});
    // What an ordinary reader shows and a parse alone misses: a value whose delimiter is not
    // doubled, pairs in ANALYSIS, names that differ from the ones asked by a "$" or a byte.
    FcsSet unescaped = plain;
    unescaped.keywords =
        requiredKeywords() +
        Pairs{{"$FIL", "runs/x.fcs"}, {"PATIENT ID", "John Smith"}, {"$COM", "a/b"}};
    seeds.append(
        {"unescaped-delimiters",
         buildFcs({unescaped}).replace("runs//x.fcs", "runs/xx.fcs").replace("a//b", "a/bb")});
    QByteArray analysis = built;
    const QByteArray pairs = "/PATIENT ID/John Smith/";
    setHeaderField(analysis, 0, 4, analysis.size());
    setHeaderField(analysis, 0, 5, analysis.size() + pairs.size() - 1);
    seeds.append({"analysis-pairs", analysis + pairs});
    FcsSet variants = plain;
    variants.keywords = requiredKeywords() +
                        Pairs{{"$PATIENT ID", "J DOE"}, {"SRC", "J DOE"}, {"PATIENT ID\xa0", "J"}};
    seeds.append({"name-variants", buildFcs({variants})});
    // Recipes: inputs that do not start with "F" are built into files by the target.
    for (int i = 0; i < 16; ++i) {
        QByteArray recipe(1, 'G');
        for (int j = 0; j < 96; ++j)
            recipe += char((i * 131 + j * 37 + (i ^ j)) & 0xff);
        seeds.append({"recipe-" + QByteArray::number(i), recipe});
    }
    return seeds;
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
            if (!write(out.filePath(QStringLiteral("sample-") + name), f.read(SampleBytes)))
                return 1;
            ++written;
        }
    }
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
