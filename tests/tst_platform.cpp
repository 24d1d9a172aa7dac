// SPDX-License-Identifier: MIT
#include "platform/file_hash.h"
#include "platform/file_slot.h"
#include "platform/file_system.h"
#include "platform/tree_walk.h"
#include "platform/write_back.h"
#include "tests/support/fixtures.h"
#include "tests/support/native_files.h"
#include "tests/support/system_cases.h"
#include "window/list_controls.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace keyblot;

class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileListShowsRegularFilesSortedByName();
    void namesAsTheyAreShown_data();
    void namesAsTheyAreShown();
    void namesShownAlikeStayApart();
    void namesSortAsCaseInsensitiveCompare();
    void drivesStartWithTheSystemRoot();
    void fileSlot();
    void sha256Of_data();
    void sha256Of();
    void systemCases_data();
    void systemCases();
    void linksInATree_data();
    void linksInATree();
    void fileLockKeepsASecondOpenOff();
    void lockLetGoAfterTheWriteBack();
};

void TestPlatform::fileListShowsRegularFilesSortedByName()
{
    QTemporaryDir dir;
    for (const char *name : {"b.fcs", "A.FCS", "a.fcs", "with space.fcs", ".hidden"})
        test::writeFile(dir.filePath(QLatin1String(name)), "FCS");
    QDir(dir.path()).mkdir(QStringLiteral("subdir"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("b.fcs")),
                        dir.filePath(QStringLiteral("link.fcs"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")),
                        dir.filePath(QStringLiteral("dangling.fcs"))));

    window::FileListBox list;
    QVERIFY(list.setPath(dir.path()));
    QStringList names;
    for (int i = 0; i < list.ListCount(); ++i)
        names << list.List(i);
    QStringList expected{"A.FCS", "a.fcs", "b.fcs", "link.fcs", "with space.fcs"};
    // Windows: "a.fcs" is the file "A.FCS" again, and QFile::link makes a shortcut, which is a
    // file of its own, dangling or not.
    if (!QDir(dir.path()).entryList(QDir::Files).contains(QStringLiteral("a.fcs")))
        expected.removeOne(QStringLiteral("a.fcs"));
    if (!QFileInfo(dir.filePath(QStringLiteral("dangling.fcs"))).isSymbolicLink())
        expected.insert(expected.indexOf(QStringLiteral("link.fcs")),
                        QStringLiteral("dangling.fcs"));
    QCOMPARE(names, expected);
    QCOMPARE(list.Path(), QDir::toNativeSeparators(dir.path()));
    QCOMPARE(list.FileName(), QString());

    const int link = int(expected.indexOf(QStringLiteral("link.fcs")));
    list.setListIndex(link);
    list.setSelected(1, true);
    QCOMPARE(list.FileName(), QStringLiteral("link.fcs"));
    QVERIFY(list.Selected(1) && list.Selected(link) && !list.Selected(0));
}

// A name's bytes as the system holds them, and the text the list shows: what is not UTF-8 as
// U+FFFD, and the characters that reorder text, break lines or control a terminal spelt out.
void TestPlatform::namesAsTheyAreShown_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("plain-name_01.fcs")
                           << QStringLiteral("plain-name_01.fcs");
    QTest::newRow("UTF-8 letters")
        << QByteArray("M\xc3\xbcller.fcs") << QStringLiteral("M\u00fcller.fcs");
    QTest::newRow("a Latin-1 byte")
        << QByteArray("Patient_M\xfcller.fcs") << QStringLiteral("Patient_M\ufffdller.fcs");
    QTest::newRow("a sequence cut short")
        << QByteArray("a\xc3.fcs") << QStringLiteral("a\ufffd.fcs");
    QTest::newRow("right-to-left override")
        << QByteArray("f_rtl\xe2\x80\xaegnp.fcs") << QStringLiteral("f_rtl[U+202E]gnp.fcs");
    QTest::newRow("embeddings and isolates")
        << QString::fromUtf16(u"\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069.fcs").toUtf8()
        << QStringLiteral("[U+202A][U+202B][U+202C][U+202D][U+2066][U+2067][U+2068][U+2069].fcs");
    QTest::newRow("directional marks") << QString::fromUtf16(u"a\u200fb\u200ec\u061c.fcs").toUtf8()
                                       << QStringLiteral("a[U+200F]b[U+200E]c[U+061C].fcs");
    QTest::newRow("line and paragraph separators")
        << QString::fromUtf16(u"a\u2028b\u2029.fcs").toUtf8()
        << QStringLiteral("a[U+2028]b[U+2029].fcs");
    QTest::newRow("controls") << QByteArray("a\tb\nc\x1b\x7f\xc2\x85.fcs")
                              << QStringLiteral("a[U+0009]b[U+000A]c[U+001B][U+007F][U+0085].fcs");
    QTest::newRow("right-to-left letters stay")
        << QString::fromUtf16(u"\u05e9\u05dc\u05d5\u05dd.fcs").toUtf8()
        << QString::fromUtf16(u"\u05e9\u05dc\u05d5\u05dd.fcs");
}

void TestPlatform::namesAsTheyAreShown()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const test::NativeTreeRemover remover(QFile::encodeName(dir.path()));
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    if (!test::writeNativeFile(path, "FCS " + name))
        QSKIP("this system takes only names that are text");

    window::FileListBox list;
    QVERIFY(list.setPath(dir.path()));
    QCOMPARE(list.ListCount(), 1);
    QCOMPARE(list.List(0), shown);
    const QVariant native = list.model()->index(0, 0).data(window::FileNameModel::NativeNameRole);
    QCOMPARE(native.value<platform::NativePath>(), list.nativeName(0));
    QCOMPARE(list.nativeName(0).native(), name);

    // Opened by its bytes, not by the text shown.
    platform::FileSlot slot;
    QVERIFY2(
        slot.open(list.nativePath().join(list.nativeName(0)), platform::FileSlot::Access::Read),
        qPrintable(slot.errorString()));
    QByteArray content(64, '\0');
    content.resize(slot.read(content.data(), content.size()));
    QCOMPARE(content, "FCS " + name);
}

// Two names that are shown alike are two entries, each opening its own file.
void TestPlatform::namesShownAlikeStayApart()
{
    QTemporaryDir dir;
    const test::NativeTreeRemover remover(QFile::encodeName(dir.path()));
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    for (const char *name : {"M\xfcller.fcs", "M\xfdller.fcs"}) {
        if (!test::writeNativeFile(base + name, name))
            QSKIP("this system takes only names that are text");
    }
    window::FileListBox list;
    QVERIFY(list.setPath(dir.path()));
    QCOMPARE(list.ListCount(), 2);
    QCOMPARE(list.List(0), list.List(1));
    QCOMPARE(list.nativeName(0).native(), QByteArray("M\xfcller.fcs"));
    QCOMPARE(list.nativeName(1).native(), QByteArray("M\xfdller.fcs"));
}

// The lists fold each name once; the order must stay that of compare(Qt::CaseInsensitive)
// with ties broken by code point, also for letters whose folding is not plain ASCII.
void TestPlatform::namesSortAsCaseInsensitiveCompare()
{
    QStringList names = {"b.fcs",      "A.FCS",  "a.fcs",      "a",          "A",          "_x",
                         "~x",         "10",     "9",          "Z",          "[",          "\u00e4",
                         "\u00c4",     "\u00df", "\u1e9e",     "ss",         "SS",         "\u03c3",
                         "\u03c2",     "\u03a3", "\u0130",     "i",          "I",          "\u0131",
                         "\ufb00",     "ff",     "\U00010400", "\U00010428", "\u00e9.fcs", "E.fcs",
                         "\u00c9.FCS", "a b",    "a_b",        "\u212a",     "k",          "K"};
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    std::reverse(names.begin(), names.end());
    QList<platform::ListedName> listed;
    for (const QString &name : names)
        listed.append({platform::NativePath::fromText(name), name});
    platform::sortNames(listed);
    names.clear();
    for (const platform::ListedName &name : listed)
        names.append(name.display());
    QCOMPARE(names, expected);
}

void TestPlatform::drivesStartWithTheSystemRoot()
{
    const QList<platform::Drive> drives = platform::listDrives();
    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.first().root, platform::systemRoot());
    QCOMPARE(platform::driveOf(QDir::tempPath(), drives).isEmpty(), false);
}

void TestPlatform::fileSlot()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    test::writeFile(path, "0123456789");
    platform::FileSlot slot;

    const auto at = [](const QString &path) { return platform::NativePath::fromText(path); };
    QVERIFY(!slot.open(at(dir.path()), platform::FileSlot::Access::Read));
    QVERIFY2(slot.errorString().contains(QStringLiteral("directory")),
             qPrintable(slot.errorString()));
    QVERIFY(
        !slot.open(at(dir.filePath(QStringLiteral("missing"))), platform::FileSlot::Access::Read));
    QVERIFY(!slot.errorString().isEmpty());

    // Opened for reading only, a write is refused and the file stays as it was.
    QVERIFY(slot.open(at(path), platform::FileSlot::Access::Read));
    QVERIFY(slot.seek(3));
    QVERIFY(!slot.write("XX"));
    QVERIFY(!slot.errorString().isEmpty());
    QVERIFY(slot.close());
    QCOMPARE(test::readFile(path), QByteArray("0123456789"));

    // Byte 1 is the first: positions are 1-based, and writing inside keeps the length.
    QVERIFY(slot.openForUpdate(at(path)));
    QVERIFY(slot.isWritable());
    QVERIFY(!slot.seek(0));
    QVERIFY(slot.seek(3));
    QVERIFY(slot.write("XX"));
    char buffer[4] = {};
    QCOMPARE(slot.read(buffer, 4), qint64(4));
    QCOMPARE(QByteArray(buffer, 4), QByteArray("4567"));
    QVERIFY(slot.close());
    QVERIFY(!slot.isOpen());
    QCOMPARE(test::readFile(path), QByteArray("01XX456789"));
}

void TestPlatform::sha256Of_data()
{
    // The reads are of 256 KiB: sizes about their edges.
    constexpr int Piece = 256 << 10;
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("three bytes") << 3;
    QTest::newRow("one read less a byte") << Piece - 1;
    QTest::newRow("one read") << Piece;
    QTest::newRow("one read and a byte") << Piece + 1;
    QTest::newRow("several reads") << 3 * Piece + 100;
}

// The digest of every byte, in order, from a hash made elsewhere; the empty file's and "abc"'s
// are the published ones.
void TestPlatform::sha256Of()
{
    QFETCH(int, size);
    QByteArray contents(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        contents[i] = char(i * 131 % 251);
    if (size == 3)
        contents = "abc";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    test::writeFile(path, contents);

    platform::FileSlot slot;
    QByteArray buffer;
    QString error;
    const std::optional<QByteArray> digest =
        platform::sha256Of(slot, platform::NativePath::fromText(path), std::nullopt, buffer, error);
    QVERIFY2(digest, qPrintable(error));
    QCOMPARE(*digest, QCryptographicHash::hash(contents, QCryptographicHash::Sha256));
    if (size == 0)
        QCOMPARE(digest->toHex(),
                 "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    if (size == 3)
        QCOMPARE(digest->toHex(),
                 "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QVERIFY(!slot.isOpen());

    QVERIFY(!platform::sha256Of(slot, platform::NativePath::fromText(path + QStringLiteral("x")),
                                std::nullopt, buffer, error));
    QVERIFY(!error.isEmpty());
}

void TestPlatform::systemCases_data()
{
    QTest::addColumn<QString>("kind");
    // Each system makes the rows it has (tests/support/system_cases_*.cpp) and skips the rest.
    for (const char *kind :
         {"held open without write sharing", "range locked by another program",
          "read-only attribute", "long path", "reserved name CON", "reserved name AUX.fcs",
          "reserved name NUL", "name ending in a dot", "name ending in a space"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Opened for masking as the window and keyblot-cli open a file named to them (by its path) and
// as keyblot-cli -r opens a file its walk met (by its name within the walked directory): either
// masked, or refused with the case's reason and not a byte changed.
void TestPlatform::systemCases()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QByteArray before("0123456789");
    for (const bool walked : {false, true}) {
        const QString here =
            dir.filePath(walked ? QStringLiteral("walked") : QStringLiteral("named"));
        QVERIFY(QDir().mkdir(here));
        std::optional<test::SystemCase> made = test::makeSystemCase(kind, here, before);
        if (!made)
            QSKIP("not a case on this system");
        if (!made->skip.isEmpty())
            QSKIP(qPrintable(made->skip));
        const platform::NativePath path = platform::NativePath::fromText(made->path);
        std::optional<platform::FileLocation> location;
        if (walked) {
            platform::TreeWalk walk(path.normalized().parent());
            platform::WalkEntry entry;
            while (!location && walk.next(entry)) {
                if (entry.kind == platform::WalkKind::File &&
                    entry.path.fileName() == path.fileName())
                    location = entry.location(platform::FileLocation::Links::Refuse);
            }
            QVERIFY2(location, "the walk did not meet the file");
        } else {
            location = platform::FileLocation(path);
        }
        platform::FileSlot slot;
        const bool opened = slot.openForUpdate(*location);
        const bool masked = opened && slot.seek(3) && slot.write("XX") && slot.flushWrites();
        const QString error = slot.errorString();
        QVERIFY(slot.close() || !masked);
        const QByteArray after = made->read();
        const QString refusal = made->refusal;
        made.reset();
        if (refusal.isEmpty()) {
            QVERIFY2(masked, qPrintable(error));
            QCOMPARE(after, QByteArray("01XX456789"));
        } else {
            QVERIFY(!masked);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            QCOMPARE(after, before);
        }
    }
}

void TestPlatform::linksInATree_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<platform::WalkKind>("walked");
    QTest::newRow("symbolic link to a file")
        << QStringLiteral("symbolic link to a file") << platform::WalkKind::FileLink;
    QTest::newRow("junction to a directory")
        << QStringLiteral("junction to a directory") << platform::WalkKind::DirectoryLink;
}

// What keyblot-cli mask -r refuses: the walk names a link as one and never enters it, and the
// open it makes of a walked file refuses a link put there since. Nothing outside is written.
void TestPlatform::linksInATree()
{
    QFETCH(QString, kind);
    QFETCH(platform::WalkKind, walked);
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkdir(outside));
    QVERIFY(QDir().mkdir(tree));
    const QByteArray before("0123456789");
    test::writeFile(outside + QStringLiteral("/A.FCS"), before);
    const bool toFile = walked == platform::WalkKind::FileLink;
    const QString skip = test::makeLink(kind, tree + QStringLiteral("/link"),
                                        toFile ? outside + QStringLiteral("/A.FCS") : outside);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));

    platform::TreeWalk walk(platform::NativePath::fromText(tree));
    platform::WalkEntry entry;
    QList<std::pair<QString, platform::WalkKind>> seen;
    while (walk.next(entry)) {
        seen.append({entry.path.fileName().display(), entry.kind});
        if (entry.kind == platform::WalkKind::FileLink) {
            platform::FileSlot slot;
            QVERIFY(!slot.openForUpdate(entry.location(platform::FileLocation::Links::Refuse)));
            QCOMPARE(slot.refusal(), platform::OpenRefusal::Link);
        }
    }
    const QList<std::pair<QString, platform::WalkKind>> expected{
        {QStringLiteral("tree"), platform::WalkKind::Directory}, {QStringLiteral("link"), walked}};
    QCOMPARE(seen, expected);
    QCOMPARE(test::readFile(outside + QStringLiteral("/A.FCS")), before);
}

// The lock is the open's: a second open of the same file (here in the same process, as
// another run's would be) cannot take it until the first closes, and reading and writing
// through the first are not barred by it.
void TestPlatform::fileLockKeepsASecondOpenOff()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.fcs"));
    test::writeFile(path, "FCS3.1 and more");
    const platform::NativePath native = platform::NativePath::fromText(path);
    platform::FileSlot first;
    platform::FileSlot second;
    QVERIFY(first.open(native, platform::FileSlot::Access::ReadWrite));
    QVERIFY(first.lock());
    QVERIFY(first.seek(1));
    QVERIFY(first.write("FCS3.0"));
    QVERIFY(second.open(native, platform::FileSlot::Access::Read));
    char head[6];
    QCOMPARE(second.read(head, 6), qint64(6)); // locked against masking, not against reading
    QCOMPARE(QByteArray(head, 6), QByteArray("FCS3.0"));
    QVERIFY(!second.lock());
    QVERIFY(second.errorString().contains(QLatin1String("Another run holds it")));
    QVERIFY(first.close());
    QVERIFY(second.lock());
    QVERIFY(second.close());
}

// A written file's lock goes with its close, whether or not the write-back keeps a copy of its
// handle (it keeps the first file's of each file system, which shares the lock).
void TestPlatform::lockLetGoAfterTheWriteBack()
{
    QTemporaryDir dir;
    platform::WriteBack writeBack;
    for (const char *name : {"first.fcs", "second.fcs"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        test::writeFile(path, "FCS3.1 and more");
        const platform::NativePath native = platform::NativePath::fromText(path);
        platform::FileSlot writer;
        writer.setWriteBack(&writeBack);
        QVERIFY(writer.open(native, platform::FileSlot::Access::ReadWrite));
        QVERIFY(writer.lock());
        QVERIFY(writer.seek(1));
        QVERIFY(writer.write("FCS3.0"));
        QVERIFY(writer.flushWrites());
        QVERIFY(writer.close());
        platform::FileSlot next;
        QVERIFY(next.open(native, platform::FileSlot::Access::ReadWrite));
        QVERIFY2(next.lock(), name);
        QVERIFY(next.close());
    }
    QCOMPARE(writeBack.fileCount(), qsizetype(2));
    QVERIFY(writeBack.finish().isEmpty());
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
