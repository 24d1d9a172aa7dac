// SPDX-License-Identifier: MIT
// Hostile files and a file system that changes under the window: what the user sees, and that
// nothing outside a value is ever written.

#include "masking/texts.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "special_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/native_files.h"
#include "tests/support/unprivileged.h"
#include "window/attention_box.h"
#include "window/list_controls.h"
#include "window/message_box.h"
#include "window/xform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <memory>

using namespace keyblot;
using masking::texts::DoneBanner;

namespace {

// This is the keyword whose value masking replaces. maskedForm and the crafted files always look
// for it followed by a backslash.
const QByteArray Keyword = "PATIENT ID";

// Returns a file whose text holds the keyword and the given value between $BEGINDATA and $TOT
// pairs, passed through test::craftFcs.
QByteArray fcsWith(const QByteArray &value)
{
    return test::craftFcs("\\$BEGINDATA\\0\\" + Keyword + "\\" + value + "\\$TOT\\10\\");
}

// The same layout with a comment in place of the keyword, so no byte of it is ever masked.
QByteArray fcsWithout()
{
    return test::craftFcs("\\$BEGINDATA\\0\\$TOT\\10\\$COM\\no identifier here\\");
}

// What masking must make of a file made by fcsWith or fcsWithout.
QByteArray maskedForm(const QByteArray &bytes)
{
    // Finds the first keyword that is followed by a backslash. The value runs from the next byte
    // up to the following backslash and is overwritten with as many X, so the length never
    // changes. For "PATIENT ID\J DOE\" the five bytes J DOE become XXXXX. Without the keyword, the
    // bytes come back unchanged.
    const qsizetype key = bytes.indexOf(Keyword + "\\");
    if (key < 0)
        return bytes;
    const qsizetype first = key + Keyword.size() + 1;
    const qsizetype end = bytes.indexOf('\\', first);
    QByteArray out = bytes;
    out.replace(first, end - first, QByteArray(end - first, 'X'));
    return out;
}

// A symbolic link is not counted, so checkBatch skips a b.fcs that is a link and reads nothing
// through it.
bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink();
}

bool onLinux()
{
    // Some expected reasons are pinned only on Linux. Elsewhere those rows leave the reason empty,
    // and checkFailure then only asks that some reason is given.
    return QSysInfo::kernelType() == QLatin1String("linux");
}

// Returns the system's text for an errno value, which must follow "Cannot ... \"path\": " in the
// message.
QString systemReason(int error)
{
    return qt_error_string(error);
}

// Says what prepareBatch does to b.fcs, or to the directory, after the list is filled; None leaves
// all three files as written.
enum class Fault {
    None,
    Deleted,
    Renamed,
    ReplacedByDirectory,
    ReplacedByFifo,
    ReplacedByDeviceLink,
    LinkTargetDeleted,
    NoReadPermission,
    ReadOnlyWithKeyword,
    ReadOnlyWithoutKeyword,
    DirectoryNotSearchable,
    // For WriteBeyondLimit the size limit sits at b's first value byte. For WriteAcrossLimit it
    // sits three bytes further in, so part of the value is written.
    WriteBeyondLimit,
    WriteAcrossLimit,
};

} // namespace

// Registers Fault so it can be a QTest data column read with QFETCH.
Q_DECLARE_METATYPE(Fault)

class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fileSizes_data();
    void fileSizes();
    void largeSparseFile();
    void batchFault_data();
    void batchFault();
    void permissionFault_data();
    void permissionFault();
    void unreadableDirectory();
    void startUpInAnUnlistableDirectory();
    void inspectionFault_data();
    void inspectionFault();
    void awkwardNames_data();
    void awkwardNames();
    void namesThatAreNotText();
    void specialFilesNotListed();
    void symbolicLink();

private:
    // A window listing dir; false when the listing failed (the failure is recorded).
    bool openWindowOn(const QString &dir);
    int entry(const QString &name) const;
    void maskEntries(const QStringList &names);
    // Sets up a, b and c for the fault, fills the list, then lets the fault happen to b.
    bool prepareBatch(Fault fault, const QString &dir);
    void checkBatch(const QString &dir, const QString &failing, const QString &operation,
                    const QString &reason, int handled);
    void checkFailure(const QString &operation, const QString &path, const QString &reason,
                      const QString &context = {});

    // The window under test; openWindowOn makes it anew, and cleanup destroys it.
    std::unique_ptr<window::XForm> m_form;
    // Messages handed to the error sink, in order; checkFailure expects exactly one.
    QStringList m_messages;
    // Exit codes handed to the end hook; checkFailure expects the single code 1.
    QList<int> m_ends;
    // Holds the bytes of a, b and c as prepareBatch wrote them, read before any fault. checkBatch
    // can compare against them even after b is gone or unreadable.
    QMap<QString, QByteArray> m_before;
    QMap<QString, QByteArray> m_failedAs; // a failing file that is not left as it was
    // The size limit batchFault applies around masking; -1 when the row needs none.
    qint64 m_sizeLimit = -1;
};

void TestFaults::init()
{
    // Every test starts with empty records. The hooks route errors and ends into the fields above,
    // and the message-box hook answers yes to any question.
    m_messages.clear();
    m_ends.clear();
    m_before.clear();
    m_failedAs.clear();
    m_sizeLimit = -1;
    platform::Process::setErrorSink(
        [this](const QString &, const QString &message) { m_messages.append(message); });
    platform::Process::setEndHook([this](int code) { m_ends.append(code); });
    window::setMsgBoxHook([](const QString &, int, const QString &) { return window::vbYes; });
    // A hostile file may leave a value for the check after DONE: never wait on a real box.
    window::setRestBoxHook(
        [](const QString &, const QString &) { return window::RestAnswer::LeaveThem; });
}

void TestFaults::cleanup()
{
    // The limit is lifted first, because a failed check can leave batchFault before its own
    // unlimitFileSize. The form is destroyed while the test's hooks are still installed.
    test::unlimitFileSize();
    m_form.reset();
    platform::Process::resetHooks();
    window::setMsgBoxHook({});
    window::setRestBoxHook({});
}

bool TestFaults::openWindowOn(const QString &dir)
{
    m_form = std::make_unique<window::XForm>();
    return m_form->Dir1->setPath(dir);
}

int TestFaults::entry(const QString &name) const
{
    for (int i = 0; i < m_form->File1->ListCount(); ++i)
        if (m_form->File1->List(i) == name)
            return i;
    return -1;
}

void TestFaults::maskEntries(const QStringList &names)
{
    // Selects each named row, then runs the masking click once for the whole selection. A name
    // that is not listed fails the check and returns before the click.
    for (const QString &name : names) {
        const int i = entry(name);
        QVERIFY2(i >= 0, qPrintable(name + QStringLiteral(" is not listed")));
        m_form->File1->setSelected(i, true);
    }
    m_form->X_Out_Click();
}

void TestFaults::checkFailure(const QString &operation, const QString &path, const QString &reason,
                              const QString &context)
{
    // A failure must end the program once, with code 1, and give one message starting "Cannot
    // <operation> \"<native path>\": ". With a reason given, the reason follows the head directly
    // and closes with one full stop: "It is not a regular file" must appear as "It is not a
    // regular file.", and a reason already ending in "." gets no second one. With no reason, at
    // least two characters must follow the head. The context may appear anywhere in the message.
    QCOMPARE(m_ends, QList<int>{1});
    QCOMPARE(m_messages.size(), 1);
    const QString &message = m_messages.first();
    const QString head =
        QStringLiteral("Cannot %1 \"%2\": ").arg(operation, QDir::toNativeSeparators(path));
    QVERIFY2(message.startsWith(head), qPrintable(message));
    if (!reason.isEmpty())
        QVERIFY2(
            message.contains(head + reason +
                             (reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."))),
            qPrintable(message)); // one full stop, the reason's own where it has one
    else
        QVERIFY2(message.size() > head.size() + 1, qPrintable(message)); // some reason is given
    if (!context.isEmpty())
        QVERIFY2(message.contains(context), qPrintable(message));
}

// Short files, and values at the edge of the 2000-byte window.
void TestFaults::fileSizes_data()
{
    // Each row gives the file's bytes, the bytes expected after masking, and the text
    // KeyWordStatus must show.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("status");

    using masking::texts::BatchFound;
    using masking::texts::BatchNotFound;
    using masking::texts::BatchNoValue;
    using test::placed;
    const QByteArray P = Keyword;
    // With no keyword there is nothing to mask, so the bytes come back unchanged and the status is
    // not-found.
    QTest::newRow("zero bytes") << QByteArray() << QByteArray() << BatchNotFound;
    QTest::newRow("one backslash") << QByteArray("\\") << QByteArray("\\") << BatchNotFound;
    // The keyword with no value closed by a backslash counts as found without a value, and the
    // bytes stay as they are.
    QTest::newRow("keyword is the whole file") << P << P << BatchNoValue;
    QTest::newRow("file ends inside the value")
        << (P + "\\J DOE") << (P + "\\J DOE") << BatchNoValue;
    // Counting bytes from 1, as the row names do, the keyword starts at 1981. Its 10 bytes and a
    // backslash put the value at 1992, so "JOHN DO" ends at 1998 and the closing backslash is byte
    // 1999, the file's last. The next two rows lengthen the value by one and two bytes, moving
    // that backslash to 2000, still inside the window, and then to 2001, outside it, where the
    // value is left alone.
    QTest::newRow("1999 bytes, closing backslash last")
        << placed(1999, 1981, P + "\\JOHN DO\\") << placed(1999, 1981, P + "\\XXXXXXX\\")
        << BatchFound;
    QTest::newRow("value ends at byte 1999, closing backslash at 2000")
        << placed(2400, 1981, P + "\\JOHN DOE\\") << placed(2400, 1981, P + "\\XXXXXXXX\\")
        << BatchFound;
    QTest::newRow("value ends at byte 2000, closing backslash past the window")
        << placed(2400, 1981, P + "\\JOHN DOE1\\") << placed(2400, 1981, P + "\\JOHN DOE1\\")
        << BatchNoValue;
    // The keyword in the header's padding: the first backslash after it opens the text part,
    // and what follows is a keyword name, not a value.
    const QByteArray beforeText = QByteArray("FCS3.0    ") + "      80" + "     120" + "     121" +
                                  "     300" + "       0" + "       0" + placed(22, 3, P) +
                                  "\\$TOT\\10\\$PAR\\2\\$COM\\abcdefghijkl\\" +
                                  QByteArray(300, '\\');
    // The expected bytes equal the input, so nothing in this file may change.
    QTest::newRow("keyword before the text part") << beforeText << beforeText << BatchNoValue;
}

void TestFaults::fileSizes()
{
    // In every row masking finishes normally, with the DONE banner and no message or end, whatever
    // the status. QTEST compares 'after' and 'status' straight from the data.
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.fcs"));
    test::writeFile(path, bytes);
    QVERIFY(openWindowOn(dir.path()));
    maskEntries({QStringLiteral("file.fcs")});
    QTEST(test::readFile(path), "after");
    QTEST(m_form->KeyWordStatus->text(), "status");
    QCOMPARE(m_form->Pt_Name->text(), DoneBanner);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_ends.isEmpty());
}

// Several GiB that the scan must never read: only the value's bytes change, the length stays.
void TestFaults::largeSparseFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.fcs"));
    const QByteArray head = fcsWith("J DOE");
    // 5 GiB plus 17 is 5368709137 bytes. resize fills the file out with zero bytes, which takes no
    // disk space where the file system keeps it sparse.
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 17; // past every 32-bit offset
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(head), head.size());
        // Where the file cannot grow this far, the test skips rather than fails.
        if (!f.resize(size))
            QSKIP("the temporary directory's file system cannot hold a sparse file of 5 GiB");
    }
    QVERIFY(openWindowOn(dir.path()));
    maskEntries({QStringLiteral("large.fcs")});
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(m_form->Pt_Name->text(), DoneBanner);

    QFile f(path);
    QCOMPARE(f.size(), size);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The masked head followed by zeros shows the value was masked in place. The unchanged size
    // and the zero tail show nothing was appended or cut.
    QCOMPARE(f.read(4096), maskedForm(head) + QByteArray(4096 - head.size(), '\0'));
    QVERIFY(f.seek(size - 4096));
    QCOMPARE(f.read(4096), QByteArray(4096, '\0'));
}

bool TestFaults::prepareBatch(Fault fault, const QString &dir)
{
    const QDir d(dir);
    const QString b = d.filePath(QStringLiteral("b.fcs"));
    // a and c always hold a value. b holds one too, except for ReadOnlyWithoutKeyword. For
    // LinkTargetDeleted, b is a link to a file inside a subdirectory.
    test::writeFile(d.filePath(QStringLiteral("a.fcs")), fcsWith("ANNA A"));
    test::writeFile(d.filePath(QStringLiteral("c.fcs")), fcsWith("CARL C"));
    if (fault == Fault::LinkTargetDeleted) {
        d.mkdir(QStringLiteral("elsewhere"));
        test::writeFile(d.filePath(QStringLiteral("elsewhere/b.fcs")), fcsWith("BERT B"));
        if (!QFile::link(d.filePath(QStringLiteral("elsewhere/b.fcs")), b))
            return false;
    } else {
        test::writeFile(b,
                        fault == Fault::ReadOnlyWithoutKeyword ? fcsWithout() : fcsWith("BERT B"));
    }
    if (fault == Fault::WriteBeyondLimit || fault == Fault::WriteAcrossLimit) {
        // b's value far enough in that a and c are written below the limit and b is not.
        const QByteArray bytes =
            test::craftFcs("\\$COM\\" + QByteArray(1200, 'c') + "\\" + Keyword + "\\BERT B\\");
        // value is the offset of b's first value byte. With the limit equal to it, no value byte
        // can be written. With the limit three bytes further, "BERT B" is left as "XXXT B", the
        // form m_failedAs records for checkBatch.
        const qsizetype value = bytes.indexOf(Keyword) + Keyword.size() + 1;
        m_sizeLimit = fault == Fault::WriteBeyondLimit ? value : value + 3;
        if (fault == Fault::WriteAcrossLimit)
            m_failedAs.insert(QStringLiteral("b.fcs"), QByteArray(bytes).replace(value, 3, "XXX"));
        test::writeFile(b, bytes);
    }
    // The snapshot is taken after every write and before any permission change, while all three
    // files are still readable.
    for (const char *name : {"a.fcs", "b.fcs", "c.fcs"})
        m_before.insert(name, test::readFile(d.filePath(name)));

    if (!openWindowOn(dir))
        return false;
    // Any count but three, such as a listed subdirectory, fails the preparation.
    if (m_form->File1->ListCount() != 3)
        return false;

    // Read bits alone, for owner, user, group and others: b can be opened for reading but not for
    // writing.
    constexpr auto readOnly =
        QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
    switch (fault) {
    case Fault::None:
        return true;
    case Fault::Deleted:
        return QFile::remove(b);
    case Fault::Renamed:
        return QFile::rename(b, d.filePath(QStringLiteral("b-renamed.fcs")));
    case Fault::ReplacedByDirectory:
        return QFile::remove(b) && d.mkdir(QStringLiteral("b.fcs"));
    case Fault::ReplacedByFifo:
        return QFile::remove(b) && test::makeFifo(b);
    case Fault::ReplacedByDeviceLink:
        return QFile::remove(b) && QFile::link(QStringLiteral("/dev/zero"), b);
    case Fault::LinkTargetDeleted:
        return QFile::remove(d.filePath(QStringLiteral("elsewhere/b.fcs")));
    case Fault::NoReadPermission:
        // Write bits only, so b cannot even be opened for reading.
        return QFile::setPermissions(b, QFile::WriteOwner | QFile::WriteUser);
    case Fault::ReadOnlyWithKeyword:
    case Fault::ReadOnlyWithoutKeyword:
        return QFile::setPermissions(b, readOnly);
    // batchFault applies the size limit itself, after this preparation, so the writes above are
    // not bound by it.
    case Fault::WriteBeyondLimit:
    case Fault::WriteAcrossLimit:
        return true;
    // Read and write without execute: names stay listed, but no entry can be opened, so a is the
    // first to fail and none is handled.
    case Fault::DirectoryNotSearchable:
        return QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                              QFile::WriteUser);
    }
    // Reached only for a value outside the switch; false fails the caller's QVERIFY.
    return false;
}

// Files before the failing one are masked, it and those after it are untouched, and the user
// is told which file, what failed, why, and how far the batch got.
void TestFaults::checkBatch(const QString &dir, const QString &failing, const QString &operation,
                            const QString &reason, int handled)
{
    const QDir d(dir);
    // Execute is given back to the directory first; otherwise, after DirectoryNotSearchable, no
    // file could be read here. Each regular file then gets owner read and write for the same
    // reason.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList names = {QStringLiteral("a.fcs"), QStringLiteral("b.fcs"),
                               QStringLiteral("c.fcs")};
    // reached turns true at the failing name and stays true. That file and every later one must
    // match its snapshot, and earlier ones their masked form. With failing b.fcs, a is masked and
    // b and c are unchanged. With no failing name, the second test below never holds, so all three
    // must be masked.
    bool reached = failing.isEmpty();
    for (const QString &name : names) {
        const QString path = d.filePath(name);
        reached = reached || name == failing;
        if (!isRegularFile(path))
            continue; // gone or replaced: nothing of it can have been written
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // A failing file listed in m_failedAs, the partly written b, is compared with that form
        // instead of its snapshot.
        const QByteArray expected =
            name == failing && m_failedAs.contains(name) ? m_failedAs.value(name)
            : reached && !failing.isEmpty()              ? m_before.value(name)
                                                         : maskedForm(m_before.value(name));
        QVERIFY2(test::readFile(path) == expected, qPrintable(name));
    }
    const QString renamed = d.filePath(QStringLiteral("b-renamed.fcs"));
    // A renamed b must still hold its original bytes under the new name.
    if (QFile::exists(renamed))
        QCOMPARE(test::readFile(renamed), m_before.value(QStringLiteral("b.fcs")));
    if (failing.isEmpty()) {
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(m_ends.isEmpty());
        QCOMPARE(m_form->Pt_Name->text(), DoneBanner);
        return;
    }
    // The expected path is built the way the program builds a batch entry's path, so both name the
    // file alike.
    const QString path = masking::BatchEntryPath(m_form->File1->Path(), failing);
    // With handled 1, the message must say "1 of the 3 selected files had been handled before it".
    checkFailure(
        operation, path, reason,
        QStringLiteral("%1 of the 3 selected files had been handled before it").arg(handled));
    // CurrentFile names the failing file, and the banner shows the batch did not finish.
    QCOMPARE(m_form->CurrentFile->text(), QDir::toNativeSeparators(path));
    QVERIFY(m_form->Pt_Name->text() != DoneBanner);
    // Only a write that reached an open-for-writing file can have left part of a value.
    const bool mayBePartial =
        operation == QLatin1String("write") &&
        QLatin1String(QTest::currentDataTag()) != QLatin1String("read-only file with the keyword");
    QCOMPARE(m_messages.value(0).contains(QStringLiteral("partly masked")), mayBePartial);
}

void TestFaults::batchFault_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("handled");

    const QString b = QStringLiteral("b.fcs");
    const QString open = QStringLiteral("open");
    // Opening an entry that was deleted, renamed or left as a dangling link fails as a missing
    // file.
    const QString missing = systemReason(ENOENT);
    // handled counts the files done before the failing one: 3 when none fails, and 1 when b fails
    // after a.
    QTest::newRow("nothing goes wrong") << Fault::None << QString() << QString() << QString() << 3;
    QTest::newRow("deleted after listing") << Fault::Deleted << b << open << missing << 1;
    QTest::newRow("renamed after listing") << Fault::Renamed << b << open << missing << 1;
    QTest::newRow("link target deleted") << Fault::LinkTargetDeleted << b << open << missing << 1;
    QTest::newRow("replaced by a directory")
        << Fault::ReplacedByDirectory << b << open
        << (onLinux() ? QStringLiteral("It is a directory, not a file") : QString()) << 1;
    QTest::newRow("replaced by a FIFO")
        << Fault::ReplacedByFifo << b << open
        << (onLinux() ? QStringLiteral("It is not a regular file") : QString()) << 1;
    QTest::newRow("replaced by a link to a device")
        << Fault::ReplacedByDeviceLink << b << open
        << (onLinux() ? QStringLiteral("It is not a regular file") : QString()) << 1;
    // A full disk or a quota, seen through the limit on the size of written files.
    QTest::newRow("write refused: no room left")
        << Fault::WriteBeyondLimit << b << QStringLiteral("write") << systemReason(EFBIG) << 1;
    // Only the bytes below the limit become X: the user is sent to check this file.
    QTest::newRow("write cut short: room for part of the value")
        << Fault::WriteAcrossLimit << b << QStringLiteral("write") << QString() << 1;
}

void TestFaults::batchFault()
{
    QFETCH(Fault, fault);
    if (fault == Fault::ReplacedByFifo && !onLinux())
        QSKIP("FIFOs are made here on Linux only");
    if (fault == Fault::ReplacedByDeviceLink && !QFile::exists(QStringLiteral("/dev/zero")))
        QSKIP("no /dev/zero on this system");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(prepareBatch(fault, dir.path()));
    // A shortcut holds bytes of its own, so deleting elsewhere/b.fcs would not make b fail.
    if (fault == Fault::LinkTargetDeleted &&
        !QFileInfo(QDir(dir.path()).filePath(QStringLiteral("b.fcs"))).isSymbolicLink())
        QSKIP("QFile::link makes a shortcut here, a file of its own");
    // The limit is set only now, after every file is written and the list is filled. It is lifted
    // right after masking, before checkBatch reads the files.
    if (m_sizeLimit >= 0 && !test::limitFileSize(m_sizeLimit))
        QSKIP("no way to limit the size of written files here");
    maskEntries({QStringLiteral("a.fcs"), QStringLiteral("b.fcs"), QStringLiteral("c.fcs")});
    test::unlimitFileSize();
    // These QFETCH calls read from permissionFault_data when permissionFault runs this body.
    QFETCH(QString, failing);
    QFETCH(QString, operation);
    QFETCH(QString, reason);
    QFETCH(int, handled);
    checkBatch(dir.path(), failing, operation, reason, handled);
}

void TestFaults::permissionFault_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("handled");

    // The EACCES text, expected both for opens refused by file or directory permissions and for
    // the refused write.
    const QString denied = systemReason(EACCES);
    QTest::newRow("file without read permission")
        << Fault::NoReadPermission << QStringLiteral("b.fcs") << QStringLiteral("open") << denied
        << 1;
    // Refused at the write, not at the open: the file is read and its value located first.
    QTest::newRow("read-only file with the keyword")
        << Fault::ReadOnlyWithKeyword << QStringLiteral("b.fcs") << QStringLiteral("write")
        << denied << 1;
    // A read-only file with no value is never written, so the batch finishes as though nothing
    // were wrong.
    QTest::newRow("read-only file without the keyword")
        << Fault::ReadOnlyWithoutKeyword << QString() << QString() << QString() << 3;
    // Without search permission even a cannot be opened, so handled is 0.
    QTest::newRow("directory no longer searchable")
        << Fault::DirectoryNotSearchable << QStringLiteral("a.fcs") << QStringLiteral("open")
        << denied << 0;
}

void TestFaults::permissionFault()
{
    // Where test::runWherePermissionsBind returns false, the test returns at once without any
    // check.
    if (!test::runWherePermissionsBind())
        return;
    // Runs batchFault's body on this test's rows.
    batchFault();
}

// Listing a directory that cannot be read ends the program before any file is touched.
void TestFaults::unreadableDirectory()
{
    if (!test::runWherePermissionsBind())
        return;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString locked = QDir(dir.path()).filePath(QStringLiteral("locked"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    test::writeFile(locked + QStringLiteral("/a.fcs"), fcsWith("ANNA A"));
    // Write and search permission, but no read: the directory's names cannot be listed.
    QVERIFY(QFile::setPermissions(locked, QFile::WriteOwner | QFile::ExeOwner));
    const bool listed = openWindowOn(locked);
    // Read permission comes back before any check, so the temporary directory can still be listed
    // and removed if a check fails.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!listed);
    // The listing failed, ended the program once with code 1 and gave one message, and the file
    // inside is untouched.
    checkFailure(QStringLiteral("open the directory"), locked, systemReason(EACCES));
    QCOMPARE(test::readFile(locked + QStringLiteral("/a.fcs")), fcsWith("ANNA A"));
}

// Started in a directory that cannot be listed, a desktop user sees the error box, not a line
// on a standard error that no one reads.
void TestFaults::startUpInAnUnlistableDirectory()
{
    if (!test::runWherePermissionsBind())
        return;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString locked = QDir(dir.path()).filePath(QStringLiteral("locked"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    QVERIFY(QFile::setPermissions(locked, QFile::WriteOwner | QFile::ExeOwner));
    // The working directory is saved here and restored after the window is made.
    const QString startedIn = QDir::currentPath();
    QVERIFY(QDir::setCurrent(locked));

    QString shown;
    QTimer answer;
    // Every 10 ms the timer looks for a modal message box, records its text and accepts it. Timer
    // events run only while an event loop does, so the box is answered from within its own modal
    // loop during openMainWindow.
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    answer.start(10);
    const auto form = window::openMainWindow();
    answer.stop();
    // The working directory and permissions are restored before the checks, which may return
    // early.
    QDir::setCurrent(startedIn);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY2(shown.startsWith(QStringLiteral("Cannot open the directory \"%1\": %2.")
                                  .arg(QDir::toNativeSeparators(locked), systemReason(EACCES))),
             qPrintable(shown));
    QCOMPARE(m_ends, QList<int>{1});
    QVERIFY(m_messages.isEmpty()); // shown in the box, not elsewhere
}

// The double-click only reads, but a file that is gone or is no file still ends the program.
void TestFaults::inspectionFault_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("deleted after listing") << Fault::Deleted << systemReason(ENOENT);
    QTest::newRow("replaced by a directory")
        << Fault::ReplacedByDirectory
        << (onLinux() ? QStringLiteral("It is a directory, not a file") : QString());
    QTest::newRow("replaced by a FIFO")
        << Fault::ReplacedByFifo
        << (onLinux() ? QStringLiteral("It is not a regular file") : QString());
}

void TestFaults::inspectionFault()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    if (fault == Fault::ReplacedByFifo && !onLinux())
        QSKIP("FIFOs are made here on Linux only");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The list is filled and b selected while b is still a regular file. The row's fault, removal
    // or replacement by a directory or a FIFO, follows, and only the double-click meets it.
    QVERIFY(prepareBatch(Fault::None, dir.path()));
    m_form->File1->setListIndex(entry(QStringLiteral("b.fcs")));
    const QString b = QDir(dir.path()).filePath(QStringLiteral("b.fcs"));
    QVERIFY(fault == Fault::Deleted ? QFile::remove(b)
            : fault == Fault::ReplacedByDirectory
                ? QFile::remove(b) && QDir(dir.path()).mkdir(QStringLiteral("b.fcs"))
                : QFile::remove(b) && test::makeFifo(b));
    m_form->File1_DblClick();
    // The read-only inspection fails the same way a batch open does: one message, end code 1, and
    // b shown as the current file.
    checkFailure(QStringLiteral("open"), b, reason);
    QCOMPARE(m_form->CurrentFile->text(), QDir::toNativeSeparators(b));
}

// Names that a shell or a path join would get wrong are plain names to Keyblot.
void TestFaults::awkwardNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // in the list and the fields
    const auto row = [](const char *kind, const QString &name) {
        QTest::newRow(kind) << name << name;
    };
    row("spaces", QStringLiteral("  two  spaces .fcs"));
    row("non-ASCII letters", QStringLiteral("Ünïcødé Þórr 日本 Ωμέγα.fcs"));
    row("leading dash", QStringLiteral("-rf --help.fcs"));
    row("backslash", QStringLiteral("a\\b\\\\c.fcs"));
    row("quote and percent", QStringLiteral("it's 100% \"PATIENT ID\" %1 %2.fcs"));
    // Spelt out: a list row would show the first line alone.
    QTest::newRow("line break") << QStringLiteral("first line\nsecond line.fcs")
                                << QStringLiteral("first line[U+000A]second line.fcs");
}

void TestFaults::awkwardNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    // A backslash separator marks Windows name rules, where the skipped characters cannot appear
    // in a name.
    const bool windowsNames = platform::separator() == QLatin1Char('\\');
    if (windowsNames && (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('\n')) ||
                         name.contains(QLatin1Char('"'))))
        QSKIP("backslashes, double quotes and line breaks cannot be part of a name here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir(dir.path()).filePath(name);
    const QByteArray before = fcsWith("J DOE");
    test::writeFile(path, before);
    // zz.fcs must stay unchanged, so masking the awkward name touches that file alone.
    test::writeFile(QDir(dir.path()).filePath(QStringLiteral("zz.fcs")), fcsWith("OTHER"));
    QVERIFY(openWindowOn(dir.path()));
    // Built from the shown text, which for the line-break row is the spelt-out form and not the
    // name on disk.
    const QString shownPath = QDir(dir.path()).filePath(shown);

    maskEntries({shown});
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
    QCOMPARE(test::readFile(path), maskedForm(before));
    QCOMPARE(test::readFile(QDir(dir.path()).filePath(QStringLiteral("zz.fcs"))), fcsWith("OTHER"));
    QCOMPARE(m_form->CurrentFile->text(), QDir::toNativeSeparators(shownPath));

    // The double-click finds the file by the same name and shows the value masked.
    m_form->File1->setListIndex(entry(shown));
    m_form->File1_DblClick();
    // Five X for the five bytes of "J DOE", read back from the file masked above.
    QCOMPARE(m_form->Pt_Name->text(), QStringLiteral("XXXXX"));
    QCOMPARE(m_form->CurrentFile->text(), QDir::toNativeSeparators(shownPath));

    // And a failure names it as it is shown.
    QVERIFY(QFile::remove(path));
    // With the file removed, the same entry now fails, and the message names it as shown.
    m_form->File1_DblClick();
    checkFailure(QStringLiteral("open"), shownPath, systemReason(ENOENT));
}

// A folder and files named in Latin-1, as copied from an older system, and a name that would
// pose as another on screen: listed, entered, inspected and masked by their own bytes.
void TestFaults::namesThatAreNotText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // remover is declared after dir, so it is destroyed first and deals with the tree of raw byte
    // names before QTemporaryDir's own removal.
    const test::NativeTreeRemover remover(QFile::encodeName(dir.path()));
    const QByteArray folder = QFile::encodeName(dir.path()) + "/M\xfcller";
    const QByteArray latin1 = folder + "/Patient_M\xfcller.fcs";
    const QByteArray override = folder + "/f_rtl\xe2\x80\xaegnp.fcs";
    if (!test::makeNativeDirectory(folder))
        QSKIP("this system takes only names that are text");
    QVERIFY(test::writeNativeFile(latin1, fcsWith("J DOE")));
    QVERIFY(test::writeNativeFile(override, fcsWith("R L O")));
    QVERIFY(openWindowOn(dir.path()));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

    // Entered with a double-click, as a person does.
    const QString shownFolder = QDir::toNativeSeparators(dir.path()) + platform::separator() +
                                QStringLiteral("M\ufffdller");
    QListWidgetItem *item = nullptr;
    for (int i = 0; i < m_form->Dir1->count(); ++i) {
        // Rows are trimmed before comparing, so padding around a folder name does not hide the
        // match.
        if (m_form->Dir1->item(i)->text().trimmed() == QStringLiteral("M\ufffdller"))
            item = m_form->Dir1->item(i);
    }
    QVERIFY(item);
    const QPoint at = m_form->Dir1->visualItemRect(item).center();
    // A click to select, then a double-click and a release at the item's centre, the events a
    // mouse sends.
    QTest::mouseClick(m_form->Dir1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(m_form->Dir1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(m_form->Dir1->viewport(), Qt::LeftButton, {}, at);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
    QCOMPARE(m_form->Dir1->Path(), shownFolder);
    QCOMPARE(m_form->File1->Path(), shownFolder);
    QStringList listed;
    for (int i = 0; i < m_form->File1->ListCount(); ++i)
        listed.append(m_form->File1->List(i));
    const QString shownLatin1 = QStringLiteral("Patient_M\ufffdller.fcs");
    // The right-to-left override is spelt out as [U+202E], as the line break is in awkwardNames.
    QCOMPARE(listed, QStringList({QStringLiteral("f_rtl[U+202E]gnp.fcs"), shownLatin1}));

    m_form->File1->setListIndex(entry(shownLatin1));
    m_form->File1_DblClick();
    QCOMPARE(m_form->CurrentFile->text(), shownFolder + platform::separator() + shownLatin1);
    // Inspection reaches the Latin-1 file through its own bytes and shows its value unmasked.
    QCOMPARE(m_form->Pt_Name->text(), QStringLiteral("J DOE"));

    maskEntries(listed);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
    QCOMPARE(m_form->Pt_Name->text(), DoneBanner);
    // Both files are masked in place, read back through their native byte names.
    QCOMPARE(test::readNativeFile(latin1), maskedForm(fcsWith("J DOE")));
    QCOMPARE(test::readNativeFile(override), maskedForm(fcsWith("R L O")));

    // Back up with Backspace, by the folder's own bytes too.
    QTest::keyClick(m_form->Dir1, Qt::Key_Backspace);
    QCOMPARE(m_form->Dir1->Path(), QDir::toNativeSeparators(dir.path()));

    // A failure names the file as the list shows it.
    QVERIFY(m_form->Dir1->setPath(platform::NativePath(folder)));
    m_form->File1->setListIndex(entry(shownLatin1));
    {
        // The inner block ends the remover at once, so the selected file is gone before the
        // double-click.
        const test::NativeTreeRemover gone(latin1);
    }
    m_form->File1_DblClick();
    checkFailure(QStringLiteral("open"), shownFolder + platform::separator() + shownLatin1,
                 systemReason(ENOENT));
}

// Only regular files are listed, so a FIFO or a device never reaches the batch by choice.
void TestFaults::specialFilesNotListed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir d(dir.path());
    // Besides a.fcs, the folder holds a subdirectory, a link to a missing file and, on Linux, a
    // FIFO, a link to /dev/zero and a link to the FIFO, each with a .fcs name.
    test::writeFile(d.filePath(QStringLiteral("a.fcs")), fcsWith("ANNA A"));
    QVERIFY(d.mkdir(QStringLiteral("subdirectory.fcs")));
    QVERIFY(QFile::link(d.filePath(QStringLiteral("gone.fcs")),
                        d.filePath(QStringLiteral("dangling.fcs"))));
    QStringList expected = {QStringLiteral("a.fcs")};
    // A shortcut (what QFile::link makes on Windows) is a file of its own.
    if (!QFileInfo(d.filePath(QStringLiteral("dangling.fcs"))).isSymbolicLink())
        expected.append(QStringLiteral("dangling.fcs"));
    if (onLinux()) {
        QVERIFY(test::makeFifo(d.filePath(QStringLiteral("pipe.fcs"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), d.filePath(QStringLiteral("zero.fcs"))));
        QVERIFY(QFile::link(d.filePath(QStringLiteral("pipe.fcs")),
                            d.filePath(QStringLiteral("to-pipe.fcs"))));
    }
    QVERIFY(openWindowOn(dir.path()));
    QStringList listed;
    for (int i = 0; i < m_form->File1->ListCount(); ++i)
        listed.append(m_form->File1->List(i));
    // Joined with | so that a mismatch prints both lists on one line.
    QCOMPARE(listed.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
}

// The target of a link is masked; the link stays a link, and the user sees the link's path.
void TestFaults::symbolicLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir d(dir.path());
    QVERIFY(d.mkdir(QStringLiteral("store")));
    QVERIFY(d.mkdir(QStringLiteral("listed")));
    // The target lies outside the listed folder, so only the link can be selected.
    const QString target = d.filePath(QStringLiteral("store/real.fcs"));
    const QString link = d.filePath(QStringLiteral("listed/link.fcs"));
    const QByteArray before = fcsWith("J DOE");
    test::writeFile(target, before);
    if (!QFile::link(target, link))
        QSKIP("this file system cannot hold symbolic links");
    if (!QFileInfo(link).isSymbolicLink())
        QSKIP("QFile::link makes a shortcut here, a file of its own");
    QVERIFY(openWindowOn(d.filePath(QStringLiteral("listed"))));

    maskEntries({QStringLiteral("link.fcs")});
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
    // The target holds the masked value, and the link still points at the same target rather than
    // being replaced by a written file.
    QCOMPARE(test::readFile(target), maskedForm(before));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    // CurrentFile shows the link's path, not the target's.
    QCOMPARE(m_form->CurrentFile->text(), QDir::toNativeSeparators(link));
}

// Runs the tests inside an application object, which the window and the real message box need.
QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
