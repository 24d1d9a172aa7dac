#include "platform/file_slot.h"
#include "platform/file_system.h"
#include "platform/list_controls.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace keyblot;

class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileListShowsRegularFilesSortedByName();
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
