#include "platform/file_slot.h"
#include "platform/file_system.h"
#include "platform/list_controls.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace keyblot;

class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileListShowsRegularFilesSortedByName();
    void namesSortAsCaseInsensitiveCompare();
    void drivesStartWithTheSystemRoot();
    void fileSlot();
};

void TestPlatform::fileListShowsRegularFilesSortedByName()
{
    QTemporaryDir dir;
    for (const char *name : {"b.fcs", "A.FCS", "a.fcs", "with space.fcs", ".hidden"})
        test::writeFile(dir.filePath(QLatin1String(name)), "FCS");
    QDir(dir.path()).mkdir(QStringLiteral("subdir"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("b.fcs")), dir.filePath(QStringLiteral("link.fcs"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling.fcs"))));

    platform::FileListBox list;
    QVERIFY(list.setPath(dir.path()));
    QStringList names;
    for (int i = 0; i < list.ListCount(); ++i)
        names << list.List(i);
    QCOMPARE(names, (QStringList{"A.FCS", "a.fcs", "b.fcs", "link.fcs", "with space.fcs"}));
    QCOMPARE(list.Path(), QDir::toNativeSeparators(dir.path()));
    QCOMPARE(list.FileName(), QString());

    list.setListIndex(3);
    list.setSelected(1, true);
    QCOMPARE(list.FileName(), QStringLiteral("link.fcs"));
    QVERIFY(list.Selected(1) && list.Selected(3) && !list.Selected(0));
}

// The lists fold each name once; the order must stay that of compare(Qt::CaseInsensitive)
// with ties broken by code point, also for letters whose folding is not plain ASCII.
void TestPlatform::namesSortAsCaseInsensitiveCompare()
{
    QStringList names = {"b.fcs", "A.FCS", "a.fcs", "a", "A", "_x", "~x", "10", "9", "Z", "[",
                         "\u00e4", "\u00c4", "\u00df", "\u1e9e", "ss", "SS", "\u03c3", "\u03c2", "\u03a3",
                         "\u0130", "i", "I", "\u0131", "\ufb00", "ff", "\U00010400", "\U00010428",
                         "\u00e9.fcs", "E.fcs", "\u00c9.FCS", "a b", "a_b", "\u212a", "k", "K"};
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    std::reverse(names.begin(), names.end());
    platform::sortNames(names);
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

    QVERIFY(!slot.open(dir.path(), platform::FileSlot::Access::Read));
    QVERIFY2(slot.errorString().contains(QStringLiteral("directory")), qPrintable(slot.errorString()));
    QVERIFY(!slot.open(dir.filePath(QStringLiteral("missing")), platform::FileSlot::Access::Read));
    QVERIFY(!slot.errorString().isEmpty());

    // Opened for reading only, a write is refused and the file stays as it was.
    QVERIFY(slot.open(path, platform::FileSlot::Access::Read));
    QVERIFY(slot.seek(3));
    QVERIFY(!slot.write("XX"));
    QVERIFY(!slot.errorString().isEmpty());
    QVERIFY(slot.close());
    QCOMPARE(test::readFile(path), QByteArray("0123456789"));

    // Byte 1 is the first: positions are 1-based, and writing inside keeps the length.
    QVERIFY(slot.openForUpdate(path));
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

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
