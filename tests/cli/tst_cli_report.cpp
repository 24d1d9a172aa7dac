// SPDX-License-Identifier: MIT
// What keyblot-cli's reports say of one file, in every format: the text scope, the audit of
// the whole text part, names and values that cannot change a terminal or forge a line, and a
// closed output.
#include "tests/support/fixtures.h"
#include "tests/support/native_files.h"
#include "tests/support/process_run.h"
#include "tests/support/sparse_fcs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace keyblot;
using test::buildFcs;
using test::FcsSet;
using test::readFile;
using test::writeFile;

namespace {

using Run = test::ProcessRun;

// Runs the keyblot-cli executable whose path KEYBLOT_CLI holds, with these arguments; the tests
// read the returned run's status, out and err.
Run cli(const QStringList &arguments)
{
    return test::runProcess(QStringLiteral(KEYBLOT_CLI), arguments);
}

using Fields = QHash<QByteArray, QByteArray>;

// Turns a TSV report into one map per data line, keyed by the header line's column names. Example:
// "path\tvalue\n/a\tJ\n" gives one row, path /a and value J. Any line with another number of
// fields empties the whole result, so a tab or line feed that leaked out of an escaped field shows
// up as an empty list or a failed count.
QList<Fields> tsvRows(const QByteArray &out)
{
    QList<QByteArray> lines = out.split('\n');
    // A report ends in a line feed, which leaves an empty last piece after the split; dropping it
    // keeps that piece from being read as a cut line.
    if (lines.value(lines.size() - 1).isEmpty())
        lines.removeLast();
    // The first line names the columns; each later line is matched to them by position.
    const QList<QByteArray> columns = lines.takeFirst().split('\t');
    QList<Fields> rows;
    for (const QByteArray &line : std::as_const(lines)) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != columns.size())
            return {}; // a forged or cut line
        Fields row;
        for (qsizetype i = 0; i < columns.size(); ++i)
            row.insert(columns.at(i), fields.at(i));
        rows.append(row);
    }
    return rows;
}

// The bytes a printed text stands for: the report's escapes undone.
QByteArray unprinted(const QByteArray &printed)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const char c = printed.at(i);
        // Any byte but a backslash is copied; so is a backslash that ends the text, since nothing
        // follows it to undo.
        if (c != '\\' || i + 1 == printed.size()) {
            bytes += c;
            continue;
        }
        // The byte after a backslash picks the escape: t, n and r give tab, line feed and carriage
        // return, x takes two hex digits, and any other byte stands for itself, so a doubled
        // backslash gives one.
        const char e = printed.at(++i);
        if (e == 't')
            bytes += '\t';
        else if (e == 'n')
            bytes += '\n';
        else if (e == 'r')
            bytes += '\r';
        else if (e == 'x') {
            // Two hex digits make one byte, \x1b giving the single byte 0x1b; moving i past them
            // lets the loop go on after the escape.
            bytes += char(printed.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            bytes += e;
        }
    }
    return bytes;
}

// A raw control byte (C0 but the line feed that ends a line, DEL, C1 as UTF-8), a character
// that reorders text, or bytes that are not UTF-8.
bool holdsRawControl(const QByteArray &output, bool tsv = false)
{
    // First pass over the raw bytes: C0 controls but the line feed (and the tab when tsv is set),
    // and DEL.
    for (char c : output) {
        const uchar u = uchar(c);
        if ((u < 0x20 && u != '\n' && !(tsv && u == '\t')) || u == 0x7f)
            return true;
    }
    // Bytes that are not UTF-8 decode to replacement characters and so do not encode back to the
    // same bytes; the mismatch marks them.
    const QString text = QString::fromUtf8(output);
    if (text.toUtf8() != output)
        return true;
    // Second pass over the decoded text: C1 controls written as UTF-8, the embedding and override
    // marks U+202A to U+202E, the isolates U+2066 to U+2069, and U+FFFD itself.
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x80 && u <= 0x9f) || (u >= 0x202a && u <= 0x202e) ||
            (u >= 0x2066 && u <= 0x2069) || u == 0xfffd)
            return true;
    }
    return false;
}

// The keyword name the built files store their patient value under.
const QByteArray P = "PATIENT ID";

// A backslash-delimited file holding PATIENT ID's value.
QByteArray withPatient(const QByteArray &value, const test::Pairs &more = {})
{
    // With a backslash delimiter, any backslash in a value is stored doubled; $TOT comes first,
    // then PATIENT ID, then the extra pairs in their order.
    FcsSet set;
    set.delimiter = '\\';
    set.keywords = test::Pairs{{"$TOT", "100"}, {P, value}} + more;
    return buildFcs({set});
}

// The file with each listed value (as stored, escapes doubled) turned to X where it follows
// its name: what masking must give.
QByteArray xedOut(QByteArray bytes, char delimiter, const test::Pairs &values)
{
    // Each pair is found as delimiter, name, delimiter, stored value, delimiter, so the same value
    // under another keyword is left alone. Example: with '|', name "patient id" and value "A|B
    // 77", the stored text is "A||B 77" and its seven bytes become X, the file's length unchanged.
    for (const auto &[name, value] : values) {
        QByteArray stored = value;
        stored.replace(QByteArray(1, delimiter), QByteArray(2, delimiter));
        const QByteArray pair = delimiter + name + delimiter + stored + delimiter;
        // The search resumes one byte on, so back-to-back pairs that share a delimiter are each
        // found; the X's keep the length, so later offsets stay true. The offset skips the opening
        // delimiter, the name and the delimiter after it.
        for (qsizetype at = bytes.indexOf(pair); at >= 0; at = bytes.indexOf(pair, at + 1))
            bytes.replace(at + name.size() + 2, stored.size(), QByteArray(stored.size(), 'X'));
    }
    return bytes;
}

} // namespace

// QtTest runs the slots below in declaration order; each _data slot builds the rows its test slot
// is run once for.
class TestCliReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void awkwardNamesRoundTrip_data();
    void awkwardNamesRoundTrip();
    void tooLargeText_data();
    void tooLargeText();
    void textScope_data();
    void textScope();
    void namesInEitherEncoding_data();
    void namesInEitherEncoding();
    void auditNamesWhatWouldClearIt();
    void manyAlike_data();
    void manyAlike();
    void realSamples();
    void manifest_data();
    void manifest();
    void closedOutput_data();
    void closedOutput();
    void summaryAndUsage_data();
    void summaryAndUsage();
};

void TestCliReport::initTestCase()
{
    // Every test runs this executable, so a missing one fails here first, with its path as the
    // message.
    QVERIFY2(QFile::exists(QStringLiteral(KEYBLOT_CLI)), KEYBLOT_CLI);
    // Both variables are removed from this process's environment before any command runs.
    qunsetenv("DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
}

void TestCliReport::awkwardNamesRoundTrip_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Five formats, each with inspect, audit and a text-scope dry-run mask: 15 rows, plus the
    // quiet mask below. The audit and mask rows add --show-values so the TSV value column can be
    // read back.
    for (const char *format : {"tsv", "jsonl", "json", "text", "html"}) {
        QTest::addRow("inspect %s", format) << QStringList{
            QStringLiteral("inspect"), QStringLiteral("--format"), QLatin1String(format)};
        QTest::addRow("audit %s", format)
            << QStringList{QStringLiteral("audit"), QStringLiteral("--show-values"),
                           QStringLiteral("--format"), QLatin1String(format)};
        QTest::addRow("mask text %s", format) << QStringList{QStringLiteral("mask"),
                                                             QStringLiteral("--scope"),
                                                             QStringLiteral("text"),
                                                             QStringLiteral("--dry-run"),
                                                             QStringLiteral("--show-values"),
                                                             QStringLiteral("--format"),
                                                             QLatin1String(format)};
    }
    // -q with the default format: nothing on standard output, while the unopenable file is still
    // reported on standard error.
    QTest::newRow("mask quiet") << QStringList{QStringLiteral("mask"), QStringLiteral("-q")};
}

// Every name is printed so that it cannot move the cursor, hide what follows or start a line,
// and is read back byte for byte from TSV and JSON.
void TestCliReport::awkwardNamesRoundTrip()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const test::NativeTreeRemover remover(QFile::encodeName(dir.path()));
    const QByteArray root = QFile::encodeName(dir.path()) + "/tree";
    // A file system that takes only names valid as text refuses these byte names; the test skips
    // instead of failing.
    if (!test::makeNativeDirectory(root))
        QSKIP("this system takes only names that are text");
    // Each name carries one hazard: a tab, a line feed, a backslash followed by text that reads
    // like an escape, an escape sequence, a C1 control as UTF-8, a lone Latin-1 byte and a raw
    // 0x9b (neither one UTF-8), DEL, a carriage return, a character that reorders text, and plain
    // UTF-8. The c1 name is split into two literals because a C++ hex escape takes every hex digit
    // after it, and the 2 would join it.
    const QList<QByteArray> names = {
        "tab\there.fcs",
        "line\nfeed.fcs",
        "back\\slash\\x41.fcs",
        "esc\x1b[8mhidden.fcs",
        "c1\xc2\x9b"
        "2J.fcs",
        "latin\xfc.fcs",
        "raw\x9b.fcs",
        "del\x7f.fcs",
        "cr\rx.fcs",
        "rtl\xe2\x80\xaegnp.fcs",
        "caf\xc3\xa9 \xe6\x97\xa5.fcs",
    };
    QSet<QByteArray> expected;
    for (const QByteArray &name : names) {
        // Every file holds the same value with an escape byte and a Latin-1 byte, which the TSV
        // rows must give back exactly.
        if (!test::writeNativeFile(root + '/' + name, withPatient("J\x1b[2JDOE\xe9")))
            QSKIP("this system takes only names that are text");
        // Paths are kept as the bytes handed to the file system, the form unprinted() must
        // rebuild.
        expected.insert(root + '/' + name);
    }
    // A file that cannot be opened: its name goes to standard error too, -q included.
    const QByteArray gone = root + "/gone\x1b]0;owned\x07.fcs";
    // QFile::link makes a symbolic link to a target that does not exist, so the name is listed but
    // opening it fails; its name carries an escape sequence ended by BEL (0x07).
    QVERIFY(QFile::link(QStringLiteral("nowhere"), QFile::decodeName(gone)));

    // -r and the tree's directory follow the row's arguments.
    const Run run = cli(arguments + QStringList{QStringLiteral("-r"), QFile::decodeName(root)});
    // Every row, -q included, expects status 3 from this tree.
    QCOMPARE(run.status, 3);
    // In TSV, a tab separates fields: the round trip below shows that none stands in one.
    QVERIFY2(!holdsRawControl(run.out, arguments.contains(QStringLiteral("tsv"))),
             run.out.constData());
    QVERIFY2(!holdsRawControl(run.err), run.err.constData());
    // Standard error holds exactly one line, the unopenable file's, so no name on it broke into a
    // second line.
    QCOMPARE(run.err.count('\n'), 1);
    // The name shows ESC and BEL as \x1b and \x07.
    QVERIFY2(run.err.contains("gone\\x1b]0;owned\\x07.fcs"), run.err.constData());

    QSet<QByteArray> paths;
    // QStringList::contains matches whole arguments, so "json" does not match "jsonl" and each
    // format takes its own branch.
    if (arguments.contains(QStringLiteral("tsv"))) {
        const QList<Fields> rows = tsvRows(run.out);
        QVERIFY(!rows.isEmpty());
        for (const Fields &row : rows) {
            paths.insert(unprinted(row.value("path")));
            // The value column is checked only where a row has a non-empty one.
            if (row.contains("value") && !row.value("value").isEmpty())
                QCOMPARE(unprinted(row.value("value")), QByteArray("J\x1b[2JDOE\xe9"));
        }
    } else if (arguments.contains(QStringLiteral("jsonl")) ||
               arguments.contains(QStringLiteral("json"))) {
        QList<QJsonObject> objects;
        if (arguments.contains(QStringLiteral("json"))) {
            QJsonParseError error;
            // The json format is one array of objects, jsonl one object per line; each is parsed
            // strictly.
            const QJsonArray all = QJsonDocument::fromJson(run.out, &error).array();
            QCOMPARE(error.error, QJsonParseError::NoError);
            for (const QJsonValue &v : all)
                objects.append(v.toObject());
        } else {
            for (const QByteArray &line : run.out.trimmed().split('\n')) {
                QJsonParseError error;
                objects.append(QJsonDocument::fromJson(line, &error).object());
                QCOMPARE(error.error, QJsonParseError::NoError);
            }
        }
        // The last object is the run's summary; it is taken off so each object left stands for a
        // file.
        QVERIFY(objects.takeLast().contains(QStringLiteral("summary")));
        for (const QJsonObject &o : std::as_const(objects)) {
            // A JSON string holds only text, so a path with non-UTF-8 bytes must arrive escaped as
            // \xHH; unprinted() turns it back into the original bytes.
            paths.insert(unprinted(o.value(QStringLiteral("path")).toString().toUtf8()));
            // The only error a file may carry here is failing to open, which is the dangling link.
            if (o.contains(QStringLiteral("error")))
                QCOMPARE(o.value(QStringLiteral("error"))[QStringLiteral("step")].toString(),
                         QStringLiteral("open"));
        }
    } else {
        // The text and html formats are for reading: -q must leave standard output empty, and html
        // must list every file.
        if (arguments.contains(QStringLiteral("-q")))
            QVERIFY(run.out.isEmpty());
        // The 11 written files plus the link give 12 rows.
        if (arguments.contains(QStringLiteral("html"))) // a row per file, all of them
            QCOMPARE(run.out.count("<tr class="), expected.size() + 1);
        return; // words for people: no round trip promised
    }
    // Every written file and the link come back byte for byte from the TSV and JSON rows.
    QCOMPARE(paths, expected + QSet<QByteArray>{gone});
}

void TestCliReport::textScope_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<test::Pairs>("identifiers"); // every value the text scope must mask
    QTest::addColumn<QList<int>>("dataSets");     // of each occurrence, as inspect lists them
    QTest::addColumn<bool>("headerSees");         // the window's reading finds it

    const QByteArray id = "J DOE 1954";
    FcsSet late;
    late.delimiter = '\\';
    // 2100 bytes of COMMENT put PATIENT ID past byte 2000, beyond what the header scope reads, so
    // headerSees is false.
    late.keywords = {{"$TOT", "100"}, {"COMMENT", QByteArray(2100, 'c')}, {P, id}};
    QTest::newRow("after byte 2000")
        << buildFcs({late}) << '\\' << test::Pairs{{P, id}} << QList<int>{1} << false;

    FcsSet first, second;
    first.delimiter = '\\';
    first.keywords = {{"$TOT", "1"}, {P, id}};
    // The second data set uses '/' and a value holding it, stored as K//ROE; textScope masks it
    // separately since identifiers lists only the first set's value.
    second.delimiter = '/';
    second.keywords = {{"$TOT", "1"}, {P, "K/ROE"}};
    // PATIENT ID is in both data sets, so inspect lists data sets 1 and 2; the first one sits
    // early enough for the header scope.
    QTest::newRow("second data set, other delimiter")
        << buildFcs({first, second}) << '\\' << test::Pairs{{P, id}} << QList<int>{1, 2} << true;

    FcsSet piped;
    piped.delimiter = '|';
    // A lower-case name with the delimiter inside its value: the text scope must match the name in
    // this letter case and read past the doubled delimiter.
    piped.keywords = {{"$TOT", "1"}, {"patient id", "A|B 77"}};
    QTest::newRow("escaped delimiter, other letter case")
        << buildFcs({piped}) << '|' << test::Pairs{{"patient id", "A|B 77"}} << QList<int>{1}
        << false;

    FcsSet supplemental;
    supplemental.delimiter = '\\';
    supplemental.keywords = {{"$TOT", "1"}};
    // The value lives only in supplemental TEXT, which the header scope does not see.
    supplemental.supplemental = {{P, id}};
    QTest::newRow("supplemental TEXT")
        << buildFcs({supplemental}) << '\\' << test::Pairs{{P, id}} << QList<int>{1} << false;
}

// mask --scope text masks every occurrence and nothing else, twice changes nothing, inspect
// lists each occurrence, and the audit that found them finds nothing after.
void TestCliReport::textScope()
{
    QFETCH(QByteArray, bytes);
    QFETCH(char, delimiter);
    QFETCH(test::Pairs, identifiers);
    QFETCH(QList<int>, dataSets);
    QFETCH(bool, headerSees);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.fcs"));
    // The file is written fresh for each row; the header-scope mask below changes it, and it is
    // restored before the text-scope mask.
    writeFile(path, bytes);

    // Inspect with --scope text gives one TSV row per occurrence, each found, in data set order.
    Run run = cli({QStringLiteral("inspect"), QStringLiteral("--scope"), QStringLiteral("text"),
                   QStringLiteral("--format"), QStringLiteral("tsv"), path});
    QCOMPARE(run.status, 0);
    QList<int> listed;
    for (const Fields &row : tsvRows(run.out)) {
        QCOMPARE(row.value("outcome"), QByteArray("found"));
        QVERIFY(row.value("value").isEmpty()); // only with --show-values
        listed << row.value("data_set").toInt();
    }
    QCOMPARE(listed, dataSets);

    run = cli({QStringLiteral("audit"), QStringLiteral("--format"), QStringLiteral("tsv"), path});
    // Audit exits 1 with one row per occurrence; its first row advises the text scope.
    QCOMPARE(run.status, 1);
    QCOMPARE(tsvRows(run.out).size(), dataSets.size());
    QCOMPARE(tsvRows(run.out).first().value("remedy"), QByteArray("mask --scope text"));

    // The header scope sees only the window's part: the audit still finds the rest.
    run = cli({QStringLiteral("mask"), path});
    // Either 0 or 1 is accepted from the header-scope mask; what is checked is that the file
    // changes exactly when headerSees is true.
    QVERIFY(run.status == 0 || run.status == 1);
    QCOMPARE(readFile(path) != bytes, headerSees);
    // Restoring the original makes the text-scope mask start from the bytes the expected result is
    // built on.
    writeFile(path, bytes);

    run = cli({QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"), path});
    QVERIFY2(run.status == 0, run.out + run.err);
    // The expected file is the original with each identifier's stored bytes turned to X; with two
    // data sets, the second one's '/'-delimited pair is masked as well.
    QByteArray expected = xedOut(bytes, delimiter, identifiers);
    if (dataSets.size() > 1)
        expected = xedOut(expected, '/', {{P, "K/ROE"}});
    QCOMPARE(readFile(path), expected);
    // The row must mask something, so an untouched file cannot pass the comparison above.
    QVERIFY(expected != bytes);

    // A second text-scope mask finds only X's, exits 0 and leaves the bytes as they are.
    run = cli({QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"), path});
    QCOMPARE(run.status, 0);
    QCOMPARE(readFile(path), expected);
    // The audit that found every occurrence now exits 0 with no data rows.
    run = cli({QStringLiteral("audit"), QStringLiteral("--format"), QStringLiteral("tsv"), path});
    QCOMPARE(run.status, 0);
    QVERIFY(tsvRows(run.out).isEmpty());
}

// Four chained data sets of 63 MiB of TEXT each, a few KiB on the disk, the last one holding
// a value: the reader stops at its bound of 64 MiB of text per file, and the file needs a
// person, never is it clean, whichever command and however many workers.
void TestCliReport::tooLargeText_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("note");
    // The note the unreadable finding must end with; the mask row expects it followed by words
    // saying nothing was masked there.
    const QByteArray note = "cannot be read: it is too large: more than 64 MiB of text in one file "
                            "is not read";
    QTest::newRow("audit") << QStringList{QStringLiteral("audit")} << note;
    // -j 8 and identity keywords must give the same single unreadable finding as the plain audit.
    QTest::newRow("audit, identity keywords, -j 8")
        << QStringList{QStringLiteral("audit"), QStringLiteral("--identity-keywords"),
                       QStringLiteral("-j"), QStringLiteral("8")}
        << note;
    QTest::newRow("mask --scope text")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text")}
        << note + ": not masked there";
}

void TestCliReport::tooLargeText()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, note);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.fcs"));
    // Four data sets of 63 MiB (66,060,288 bytes) of TEXT each, the last holding the value. The
    // first set fits under the 64 MiB (67,108,864 bytes) bound; with the second the total reaches
    // 126 MiB, so data set 2 is where reading stops.
    QVERIFY(test::writeSparseChain(path, 4, qint64(63) << 20, "J DOE 1957"));
    const Run run =
        cli(arguments + QStringList{QStringLiteral("--format"), QStringLiteral("tsv"), path});
    // Status 1 in every row: the file needs a person, whether audited or masked.
    QCOMPARE(run.status, 1);
    QList<Fields> unreadable; // mask also lists the first data set's value, masked already
    for (const Fields &row : tsvRows(run.out)) {
        // The names in the data sets the reader did not read: no value of theirs is vouched for.
        if (row.value("finding") == "name-not-vouched-for")
            continue;
        // Rows with an empty finding are passed over; any other finding is kept.
        if (!row.value("finding").isEmpty())
            unreadable << row;
    }
    // Exactly one finding: unreadable, in data set 2, with the note expected for the command.
    QCOMPARE(unreadable.size(), 1);
    QCOMPARE(unreadable[0].value("finding"), QByteArray("unreadable"));
    QCOMPARE(unreadable[0].value("data_set"), QByteArray("2"));
    QVERIFY2(unreadable[0].value("note").endsWith(note), unreadable[0].value("note"));
    QFile file(path); // the last data set's value is out of reach: left as it is
    // The seek goes three spans of 63 MiB plus 66 bytes in, 198,181,062 bytes, and the 400 bytes
    // read there must still hold the value as written, '/'-delimited.
    QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(3 * ((qint64(63) << 20) + 58 + 8)));
    QVERIFY(file.read(400).contains("PATIENT ID/J DOE 1957/"));
}

// A name asked for from a UTF-8 terminal is found as the file writes it, UTF-8 or Latin-1, and
// printed as the file writes it: UTF-8 as it is, any other byte as "\xHH".
void TestCliReport::namesInEitherEncoding_data()
{
    QTest::addColumn<QByteArray>("name"); // as the file writes it
    QTest::addColumn<QString>("keyword"); // as asked
    QTest::addColumn<QByteArray>("printed");

    // The same É is two bytes in UTF-8 and one in Latin-1; the printed form keeps the UTF-8 bytes
    // as they are and shows the Latin-1 byte as \xc9.
    const QString nom = QStringLiteral("NOM PR\u00c9NOM");
    QTest::newRow("UTF-8 in the file")
        << QByteArray("NOM PR\xc3\x89NOM") << nom << QByteArray("NOM PR\xc3\x89NOM");
    QTest::newRow("Latin-1 in the file")
        << QByteArray("NOM PR\xc9NOM") << nom << QByteArray("NOM PR\\xc9NOM");
    // U+00A0 is one byte in Latin-1, shown as \xa0; the name differs from PATIENT ID only by it.
    QTest::newRow("a no-break space in Latin-1")
        << QByteArray("PATIENT ID\xa0") << QStringLiteral("PATIENT ID\u00a0")
        << QByteArray("PATIENT ID\\xa0");
}

void TestCliReport::namesInEitherEncoding()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, keyword);
    QFETCH(QByteArray, printed);
    // The replace at the end looks for name/J DOE/, so it relies on this set's default delimiter
    // being '/'.
    FcsSet set;
    set.keywords = {{"$TOT", "1"}, {name, "J DOE"}};
    const QByteArray bytes = buildFcs({set});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.fcs"));
    writeFile(path, bytes);

    // Audit with the keyword asked as UTF-8 text exits 1 and prints the name in the file's own
    // bytes or escapes.
    Run run = cli({QStringLiteral("audit"), QStringLiteral("--keyword"), keyword, path});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains(": " + printed + " holds a value that is not masked"), run.out);
    // The text-scope mask of that keyword must succeed and say the printed name was masked.
    run = cli({QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"),
               QStringLiteral("--keyword"), keyword, path});
    QVERIFY2(run.status == 0, run.out + run.err);
    QVERIFY2(run.out.contains(printed + " masked"), run.out);
    // Only the value's five bytes change, to XXXXX; the name, in either encoding, is untouched.
    QCOMPARE(readFile(path), QByteArray(bytes).replace(name + "/J DOE/", name + "/XXXXX/"));
    // Afterward the same audit exits 0.
    run = cli({QStringLiteral("audit"), QStringLiteral("--keyword"), keyword, path});
    QCOMPARE(run.status, 0);
}

// The value also stands in $FIL, a note and the file's name: each finding says what clears it,
// placed where that is, and the command it advises is one a shell runs as it reads.
void TestCliReport::auditNamesWhatWouldClearIt()
{
    QTemporaryDir dir;
    // The file name holds jdoe77 in lower case and the value is JDOE77; $FIL and the note hold it
    // in other cases too, and the expected findings still list each place.
    const QString path = dir.filePath(QStringLiteral("jdoe77-run.fcs"));
    // $FIL holds backslashes, the file's delimiter, so they are stored doubled; the note's name
    // holds apostrophes that the advice must quote for a shell.
    const QByteArray original = withPatient(
        "JDOE77", {{"$FIL", "C:\\runs\\JDoe77-run.fcs"}, {"O'BRIEN'S NOTE", "for jdoe77"}});
    writeFile(path, original);
    const QStringList audit = {QStringLiteral("audit"), QStringLiteral("--format"),
                               QStringLiteral("tsv"), path};

    Run run = cli(audit);
    QCOMPARE(run.status, 1);
    QSet<QByteArray> found;
    for (const Fields &row : tsvRows(run.out)) {
        // Each finding is reduced to keyword, finding and remedy, so the set comparison below
        // checks all of them at once, whatever their order.
        found << row.value("keyword") + ' ' + row.value("finding") + ": " + row.value("remedy");
        // The $FIL finding places the value at the 1-based byte where $FIL's value starts, indexOf
        // plus one.
        if (row.value("finding") == "value-in-other-keyword" && row.value("note").endsWith("$FIL"))
            QCOMPARE(row.value("value_at").toLongLong(), original.indexOf("C:\\") + 1);
        // Only add --keyword advice is run, and only where a POSIX shell is at /bin/sh.
        if (!row.value("remedy").startsWith("add --keyword ") ||
            QDir::separator() != QLatin1Char('/') || !QFile::exists(QStringLiteral("/bin/sh")))
            continue; // what a POSIX shell reads of the advice
        QProcess sh;
        // set -- splits the remedy as a shell would, so $3 is the keyword after quote removal.
        // Example: add --keyword 'O'"'"'BRIEN'"'"'S NOTE' gives O'BRIEN'S NOTE, which the note
        // must end with after a space.
        sh.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("set -- %1; printf %s \"$3\"")
                                            .arg(QString::fromUtf8(row.value("remedy")))});
        QVERIFY(sh.waitForFinished());
        const QByteArray named = sh.readAllStandardOutput();
        QVERIFY2(row.value("note").endsWith(" " + named), row.value("remedy"));
    }
    // One finding per place the value stands: unmasked in PATIENT ID, in $FIL, in the note and in
    // the file name.
    QCOMPARE(found, QSet<QByteArray>({
                        "PATIENT ID unmasked: mask --scope text",
                        "PATIENT ID value-in-other-keyword: add --keyword '$FIL'",
                        "PATIENT ID value-in-other-keyword: add --keyword "
                        "'O'\"'\"'BRIEN'\"'\"'S NOTE'",
                        "PATIENT ID value-in-file-name: rename the file",
                    }));

    // Masking PATIENT ID alone leaves $FIL as it was: the audit with $FIL named finds it.
    run = cli({QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"), path});
    QCOMPARE(run.status, 1); // the file name holds the value
    // Once PATIENT ID's value is masked, the default audit exits 0 even though $FIL and the note
    // still hold it.
    QCOMPARE(cli(audit).status, 0);
    // Naming $FIL makes the audit report it; its first row is $FIL's.
    run = cli(audit + QStringList{QStringLiteral("--keyword"), QStringLiteral("$FIL")});
    QCOMPARE(run.status, 1);
    QCOMPARE(tsvRows(run.out).first().value("keyword"), QByteArray("$FIL"));

    // --identity-keywords masks $FIL along with PATIENT ID; the note's value stays, as the
    // expected bytes show.
    run = cli({QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"),
               QStringLiteral("--identity-keywords"), path});
    QCOMPARE(readFile(path),
             xedOut(original, '\\', {{P, "JDOE77"}, {"$FIL", "C:\\runs\\JDoe77-run.fcs"}}));
    // With the same keywords named, the audit finds nothing.
    QCOMPARE(cli(audit + QStringList{QStringLiteral("--identity-keywords")}).status, 0);
}

void TestCliReport::manyAlike_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("format");
    // Two commands in four formats: eight rows.
    for (const char *command : {"audit", "mask"}) {
        for (const char *format : {"text", "tsv", "json", "jsonl"})
            QTest::addRow("%s %s", command, format)
                << QString::fromLatin1(command) << QString::fromLatin1(format);
    }
}

// 700 values of PATIENT ID, each also in $FIL and in the file's name: 300 rows of each kind,
// then one that says how many more there are and where the first of them lies. Every value
// is masked all the same.
void TestCliReport::manyAlike()
{
    QFETCH(QString, command);
    QFETCH(QString, format);
    // 700 values against a list of 300 rows per kind leaves 400 for the closing row of each kind.
    constexpr int Values = 700;
    constexpr int Listed = 300;
    // Default '/' delimiter; $FIL holds the file's name, so the value stands in both $FIL and the
    // file name.
    test::Pairs pairs{{"$TOT", "100"}, {"$FIL", "jdoe77-run.fcs"}};
    for (int i = 0; i < Values; ++i)
        pairs.append({P, "JDOE77"});
    FcsSet set;
    set.keywords = pairs;
    const QByteArray original = buildFcs({set});
    // The 1-based byte of the first value past the listed ones.
    qsizetype at = -1;
    // Searching Listed + 1 times, each from one byte past the last hit, ends on the 301st
    // occurrence, the first not listed.
    for (int i = 0; i <= Listed; ++i)
        at = original.indexOf("/" + P + "/JDOE77/", at + 1);
    // The value starts past the slash, the 10-byte name and the next slash: at + 12 counting from
    // 0, so at + 13 = at + P.size() + 3 counting from 1.
    const QByteArray firstRest = QByteArray::number(at + P.size() + 3);
    // A value in $FIL is placed where $FIL's value is: the same place for every one.
    const QByteArray filAt = QByteArray::number(original.indexOf("/jdoe77-run.fcs/") + 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("jdoe77-run.fcs"));
    writeFile(path, original);
    QStringList arguments = {command, QStringLiteral("--format"), format, path};
    if (command == QLatin1String("mask"))
        arguments << QStringLiteral("--scope") << QStringLiteral("text");
    const Run run = cli(arguments);
    // Both commands exit 1: the file name still holds the value after masking.
    QCOMPARE(run.status, 1);
    const bool mask = command == QLatin1String("mask");
    // Every one of the 700 values is masked, not only the 300 listed.
    if (mask)
        QCOMPARE(readFile(path), xedOut(original, '/', {{P, "JDOE77"}}));

    // What each kind of row says past the listed ones.
    const QByteArray rest = QByteArray::number(Values - Listed);
    // Mask's rows are checked for the file-name kind alone, audit's for all three kinds.
    const QList<QByteArray> kinds =
        mask ? QList<QByteArray>{"value-in-file-name"}
             : QList<QByteArray>{"unmasked", "value-in-other-keyword", "value-in-file-name"};
    if (format == QLatin1String("text")) {
        // The place of the first unlisted value, as the text format prints it.
        const QByteArray place =
            " (data set 1, primary TEXT, value at byte " + firstRest + ", 6 bytes)";
        if (mask) {
            // 300 masked lines, then one line for the 400 more, with their place and count.
            QCOMPARE(run.out.count("PATIENT ID masked, "), Listed);
            QVERIFY2(run.out.contains("PATIENT ID: " + rest + " more values from here on" + place +
                                      ": " + rest + " masked;"),
                     run.out.right(600).constData());
        } else {
            const QByteArray inFil = "the value of PATIENT ID also stands in $FIL";
            for (const QByteArray &words :
                 {QByteArray("PATIENT ID holds a value that is not masked"), inFil,
                  QByteArray("the value of PATIENT ID also stands in the file's name")}) {
                // The $FIL finding is placed at $FIL's value, 14 bytes long; the other two at the
                // first unlisted PATIENT ID value.
                const QByteArray wordsPlace =
                    words == inFil
                        ? " (data set 1, primary TEXT, value at byte " + filAt + ", 14 bytes)"
                        : place;
                // Each kind prints 300 listed lines, then one that sums up the other 400, where
                // they begin and what clears them.
                QCOMPARE(run.out.count(words + " ("), Listed);
                QVERIFY2(run.out.contains(words + ": " + rest + " findings alike from here on" +
                                          wordsPlace + "; to clear it: "),
                         words.constData());
            }
        }
        return;
    }

    QList<Fields> rows;
    if (format == QLatin1String("tsv")) {
        rows = tsvRows(run.out);
    } else {
        // The JSON formats hold one object per file, each with a rows array; the rows are
        // flattened into the same maps TSV gives.
        QList<QJsonObject> files;
        if (format == QLatin1String("json")) {
            for (const QJsonValue &v : QJsonDocument::fromJson(run.out).array())
                files.append(v.toObject());
        } else {
            for (const QByteArray &line : run.out.trimmed().split('\n'))
                files.append(QJsonDocument::fromJson(line).object());
        }
        for (const QJsonObject &file : std::as_const(files)) {
            for (const QJsonValue &row : file.value(QStringLiteral("rows")).toArray()) {
                Fields fields;
                const QJsonObject o = row.toObject();
                // Numbers become their integer text, such as 14, so value_at and length compare as
                // they would in TSV.
                for (auto it = o.begin(); it != o.end(); ++it)
                    fields.insert(it.key().toUtf8(),
                                  it->isDouble() ? QByteArray::number(qint64(it->toDouble()))
                                                 : it->toString().toUtf8());
                rows.append(fields);
            }
        }
    }
    // 300 listed rows plus one closing row per kind: 903 for audit, 301 for mask.
    QCOMPARE(rows.size(), (mask ? 1 : 3) * (Listed + 1));
    for (const QByteArray &kind : kinds) {
        QList<Fields> ofKind;
        for (const Fields &row : std::as_const(rows)) {
            if (row.value("finding") == kind)
                ofKind.append(row);
        }
        // The closing row is the last of its kind and carries the place of the first unlisted
        // value and the count left; the first row carries no such words.
        QCOMPARE(ofKind.size(), Listed + 1);
        const Fields &last = ofKind.last();
        QCOMPARE(last.value("keyword"), P);
        const bool inFil = kind == "value-in-other-keyword";
        QCOMPARE(last.value("value_at"), inFil ? filAt : firstRest);
        QCOMPARE(last.value("length"), QByteArray(inFil ? "14" : "6"));
        const QByteArray note = last.value("note");
        QVERIFY2(note.contains(mask ? rest + " more values from here on: " + rest + " masked"
                                    : ": " + rest + " findings alike from here on"),
                 note.constData());
        QVERIFY(!ofKind.first().value("note").contains("from here on"));
    }
}

// The samples: positions read from the files by hand; after the widest mask, the audit finds
// only what it cannot read, and no byte but an X changed.
void TestCliReport::realSamples()
{
    KEYBLOT_REQUIRE_SAMPLES();
    QTemporaryDir dir;
    // Copies are worked on, so the originals stay for the byte comparison at the end.
    for (const QString &name : test::sampleNames())
        QVERIFY(QFile::copy(QDir(test::samplesDir()).filePath(name), dir.filePath(name)));

    // tasbe: PATIENT ID after byte 2000 under form feeds; cyanofilter: $FIL in six data sets.
    Run run =
        cli({QStringLiteral("inspect"), QStringLiteral("--scope"), QStringLiteral("text"),
             QStringLiteral("--keyword"), QStringLiteral("PATIENT ID"), QStringLiteral("--keyword"),
             QStringLiteral("$FIL"), QStringLiteral("--format"), QStringLiteral("tsv"),
             dir.filePath(QStringLiteral("tasbe__07-29-11_A_006_P3.fcs")),
             dir.filePath(QStringLiteral("cyanofilter__2019-03-25_at_12-37-08pm_"
                                         "Rstarted.fcs"))});
    QCOMPARE(run.status, 0);
    QStringList places;
    // Only found rows give a place: keyword, data set, 1-based byte and length of the value.
    for (const Fields &row : tsvRows(run.out)) {
        if (row.value("outcome") == "found")
            places << QString::fromUtf8(row.value("keyword") + ' ' + row.value("data_set") + ' ' +
                                        row.value("value_at") + ' ' + row.value("length"));
    }
    // One PATIENT ID and seven $FIL values, in data set and byte order.
    QCOMPARE(places, QStringList({
                         QStringLiteral("PATIENT ID 1 2488 1"),
                         QStringLiteral("$FIL 1 366 21"),
                         QStringLiteral("$FIL 1 518 64"),
                         QStringLiteral("$FIL 2 343489 64"),
                         QStringLiteral("$FIL 3 672071 64"),
                         QStringLiteral("$FIL 4 996999 64"),
                         QStringLiteral("$FIL 5 1298522 64"),
                         QStringLiteral("$FIL 6 1594236 64"),
                     }));

    // The widest mask: text scope, identity keywords, the whole directory; 0 or 1 is accepted.
    run = cli({QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"),
               QStringLiteral("--identity-keywords"), QStringLiteral("-r"), dir.path()});
    QVERIFY2(run.status == 0 || run.status == 1, run.err.constData());
    // The audit then lists, per file, every finding left.
    run = cli({QStringLiteral("audit"), QStringLiteral("--identity-keywords"), QStringLiteral("-r"),
               QStringLiteral("--format"), QStringLiteral("jsonl"), dir.path()});
    QSet<QString> unreadable;
    for (const QByteArray &line : run.out.trimmed().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        for (const QJsonValue &row : o.value(QStringLiteral("rows")).toArray()) {
            const QString finding = row[QStringLiteral("finding")].toString();
            const QString name = QFileInfo(o.value(QStringLiteral("path")).toString()).fileName();
            // Its writer keeps a copy of the TEXT's lines outside every segment.
            if (finding == QLatin1String("name-not-vouched-for") &&
                name == QLatin1String("flowio__coulter.lmd"))
                continue;
            // Any finding left must be one the tool cannot act on: the file is unreadable or not
            // FCS.
            QVERIFY2(finding == QLatin1String("unreadable") || finding == QLatin1String("not-fcs"),
                     line.constData());
            unreadable << name;
        }
    }
    // Exactly one sample is left with findings, and it is unreadable.
    QCOMPARE(unreadable, QSet<QString>({QStringLiteral("fcsparser__cyflow_cube_8.fcs")}));

    // Every copy keeps its size, and each byte that differs from the original is an X.
    for (const QString &name : test::sampleNames()) {
        const QByteArray before = readFile(QDir(test::samplesDir()).filePath(name));
        const QByteArray after = readFile(dir.filePath(name));
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (after.at(i) != before.at(i))
                QVERIFY2(after.at(i) == 'X', qPrintable(name + QString::number(i)));
        }
    }
}

void TestCliReport::manifest_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("inside"); // the manifest in the tree's directory, an older one there
    // Mask and audit writing into the tree over an older manifest, and audit writing elsewhere,
    // where names are whole paths.
    QTest::newRow("mask, in the tree") << QStringLiteral("mask") << true;
    QTest::newRow("audit, in the tree") << QStringLiteral("audit") << true;
    QTest::newRow("audit, elsewhere") << QStringLiteral("audit") << false;
}

// One line per file as sha256sum writes it, digests of the bytes after the run, names from the
// manifest's directory (escaped as sha256sum escapes them) or whole; never its own line.
void TestCliReport::manifest()
{
    QFETCH(QString, command);
    QFETCH(bool, inside);
    // The Windows build's manifests are compared byte for byte with this build's instead.
    if (QDir::separator() != QLatin1Char('/'))
        QSKIP("checked with sha256sum on a POSIX system");
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    const test::NativeTreeRemover remover(top);
    const QByteArray root = top + "/study";
    QVERIFY(test::makeNativeDirectory(root));
    QVERIFY(test::makeNativeDirectory(root + "/sub"));
    // Two FCS files, one in a subdirectory, and a text file that the manifest must also list.
    QList<QByteArray> names = {"a.fcs", "sub/b.fcs", "notes.txt"};
    // Names with a backslash or a line feed are added only where the file system takes them; the
    // empty write probes that.
    for (const QByteArray &name : {QByteArray("back\\slash.fcs"), QByteArray("line\nfeed.fcs")}) {
        if (test::writeNativeFile(root + '/' + name, {}))
            names.append(name);
    }
    // Each FCS file holds a value made from its own name, so no two digests match.
    for (const QByteArray &name : std::as_const(names))
        QVERIFY(test::writeNativeFile(root + '/' + name, name.endsWith(".txt")
                                                             ? QByteArray("notes\n")
                                                             : withPatient("J DOE " + name)));
    QVERIFY(test::makeNativeDirectory(top + "/elsewhere"));
    // Inside, the manifest lies in the tree itself and must not list itself; an older one is left
    // there to be replaced.
    const QByteArray manifest = inside ? root + "/SHA256SUMS" : top + "/elsewhere/SUMS";
    if (inside)
        QVERIFY(test::writeNativeFile(manifest, "an older manifest\n"));

    const Run run =
        cli({command, QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("--manifest"),
             QFile::decodeName(manifest), QFile::decodeName(root)});
    // Mask exits 0 after masking; audit exits 1 with the values still there. -q leaves standard
    // output empty.
    QCOMPARE(run.status, command == QLatin1String("mask") ? 0 : 1);
    QVERIFY(run.out.isEmpty());
    QSet<QByteArray> expected;
    for (const QByteArray &name : std::as_const(names)) {
        QFile file(QFile::decodeName(root + '/' + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Digests are of the files as they are after the run, so mask's manifest describes the
        // masked bytes.
        const QByteArray digest =
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        // Relative to the manifest's directory when inside, the whole path otherwise.
        QByteArray path = inside ? name : root + '/' + name;
        // sha256sum marks a line whose name needed escaping with a leading backslash. Backslashes
        // are doubled before line feeds become \n, so the new backslash is not doubled. Example:
        // back\slash.fcs becomes \<digest>  back\\slash.fcs.
        const bool escaped = path.contains('\\') || path.contains('\n');
        path.replace("\\", "\\\\").replace("\n", "\\n");
        // Two spaces part digest and name, as in sha256sum's text-mode line.
        expected.insert((escaped ? "\\" : "") + digest + "  " + path);
    }
    QFile written(QFile::decodeName(manifest));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = written.readAll().split('\n');
    // The file ends in a line feed, so the split's last piece is empty; the line count then equals
    // the file count, with no line for the manifest.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), names.size());
    QCOMPARE(QSet<QByteArray>(lines.begin(), lines.end()), expected);
    // The masked a.fcs holds no J DOE.
    if (command == QLatin1String("mask"))
        QVERIFY(!readFile(QFile::decodeName(root + "/a.fcs")).contains("J DOE"));

    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    // sha256sum -c is run only when it is installed and the names are relative to the tree.
    if (sha256sum.isEmpty() || !inside)
        return;
    QProcess check;
    check.setWorkingDirectory(QFile::decodeName(root));
    // --strict makes malformed lines fail the check, so exit 0 means every line parsed and
    // matched.
    check.start(sha256sum,
                {QStringLiteral("-c"), QStringLiteral("--strict"), QStringLiteral("SHA256SUMS")});
    QVERIFY(check.waitForFinished());
    QCOMPARE(check.exitCode(), 0);
    QByteArray changed = readFile(QFile::decodeName(root + "/sub/b.fcs"));
    // Flipping the lowest bit of b.fcs's last byte must make the same check fail with status 1.
    changed[changed.size() - 1] = char(changed.back() ^ 1);
    writeFile(QFile::decodeName(root + "/sub/b.fcs"), changed);
    check.start(sha256sum, {QStringLiteral("-c"), QStringLiteral("SHA256SUMS")});
    QVERIFY(check.waitForFinished());
    QCOMPARE(check.exitCode(), 1);
}

void TestCliReport::closedOutput_data()
{
    QTest::addColumn<QString>("redirect");
    // ">&-" closes standard output for the command; "| true" hands it to a reader that exits
    // without reading.
    QTest::newRow("closed") << QStringLiteral(">&-");
    QTest::newRow("reader quits") << QStringLiteral("| true");
}

// A closed output stops nothing: every file is masked, and the run says its report was cut.
void TestCliReport::closedOutput()
{
    QFETCH(QString, redirect);
    if (QDir::separator() != QLatin1Char('/') || !QFile::exists(QStringLiteral("/bin/sh")))
        QSKIP("needs a POSIX shell to close the output");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tree")));
    // $FIL holds the value with .fcs after it; identity keywords mask it whole.
    const QByteArray original = withPatient("J DOE 1954", {{"$FIL", "J DOE 1954.fcs"}});
    const int count = 400; // more report than a pipe holds
    for (int i = 0; i < count; ++i)
        writeFile(dir.filePath(QStringLiteral("tree/%1.fcs").arg(i)), original);

    QProcess shell;
    // $0, $1 and $2 are the executable, the tree and the status file. The braces put the redirect
    // on the command and the echo together, and writing $? to a file keeps the command's status
    // where a pipeline would give true's.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("{ \"$0\" mask --scope text --identity-keywords -r \"$1\"; "
                                "echo $? > \"$2\"; } %1")
                     .arg(redirect),
                 QStringLiteral(KEYBLOT_CLI), dir.filePath(QStringLiteral("tree")),
                 dir.filePath(QStringLiteral("status"))});
    // Up to two minutes for the 400 files.
    QVERIFY(shell.waitForFinished(120000));
    // Status 3 says the run could not write its whole report.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("status"))).trimmed(), QByteArray("3"));
    // Standard error stays open and must begin with the cut-report message.
    QVERIFY2(shell.readAllStandardError().startsWith("keyblot-cli: cannot write the report: "),
             "no word of the cut report");
    const QByteArray masked =
        xedOut(original, '\\', {{P, "J DOE 1954"}, {"$FIL", "J DOE 1954.fcs"}});
    // Every file is masked although the report stopped early.
    for (int i = 0; i < count; ++i)
        QCOMPARE(readFile(dir.filePath(QStringLiteral("tree/%1.fcs").arg(i))), masked);
}

void TestCliReport::summaryAndUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said"); // the summary line, or the usage message's start

    // Without a format, the last line of standard output is the summary.
    QTest::newRow("one file") << QStringList{QStringLiteral("mask")} << 0
                              << QByteArray("1 file, 1 masked");
    QTest::newRow("dry run") << QStringList{QStringLiteral("mask"), QStringLiteral("--scope"),
                                            QStringLiteral("text"), QStringLiteral("--dry-run")}
                             << 0 << QByteArray("1 file, 1 would be masked");
    QTest::newRow("audit") << QStringList{QStringLiteral("audit")} << 1
                           << QByteArray("1 file, 1 needs attention");
    // Status 2 rows are usage errors: the start of the message on standard error is checked, and
    // the file must stay as written.
    QTest::newRow("identity keywords in the header scope")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--identity-keywords")} << 2
        << QByteArray("keyblot-cli: --identity-keywords goes with --scope text or audit");
    QTest::newRow("any keyword in the header scope")
        << QStringList{QStringLiteral("inspect"), QStringLiteral("--keyword"),
                       QStringLiteral("$FIL")}
        << 2 << QByteArray("keyblot-cli: Unknown keyword \"$FIL\"");
    QTest::newRow("unknown scope")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("all")}
        << 2 << QByteArray("keyblot-cli: Unknown scope \"all\"");
    QTest::newRow("a layout keyword")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"),
                       QStringLiteral("--keyword"), QStringLiteral("$BEGINDATA")}
        << 2 << QByteArray("keyblot-cli: Cannot mask $BEGINDATA");
    QTest::newRow("manifest with inspect")
        << QStringList{QStringLiteral("inspect"), QStringLiteral("--manifest"),
                       QStringLiteral("SUMS")}
        << 2 << QByteArray("keyblot-cli: --manifest goes with mask and audit");
    QTest::newRow("html") << QStringList{QStringLiteral("mask"), QStringLiteral("--format"),
                                         QStringLiteral("html")}
                          << 0 << QByteArray("</html>");
    // An escape in a keyword is echoed back as \x1b, not as a raw byte.
    QTest::newRow("escape in a keyword")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--keyword"),
                       QStringLiteral("\x1b[8mPATIENT ID")}
        << 2 << QByteArray("keyblot-cli: Unknown keyword \"\\x1b[8mPATIENT ID\"");
}

void TestCliReport::summaryAndUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.fcs"));
    writeFile(path, withPatient("J DOE"));

    // The file's path goes after the row's arguments.
    const Run run = cli(arguments + QStringList{path});
    QCOMPARE(run.status, status);
    // Status 2: the message starts as expected, holds no raw control byte, and the file still
    // equals a fresh build of the same content.
    if (status == 2) {
        QVERIFY2(run.err.startsWith(said), run.err.constData());
        QVERIFY(!holdsRawControl(run.err));
        QCOMPARE(readFile(path), withPatient("J DOE"));
    } else {
        // Otherwise the last line of standard output, its trailing line feed trimmed, is the
        // summary or the html closing tag.
        QCOMPARE(run.out.trimmed().split('\n').last(), said);
    }
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
