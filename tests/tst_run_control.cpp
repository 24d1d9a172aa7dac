// SPDX-License-Identifier: MIT
#include "platform/file_slot.h"
#include "platform/interruption.h"
#include "platform/page_cache.h"
#include "platform/terminal.h"
#include "platform/write_back.h"
#include "tests/support/fixtures.h"
#include "tests/walk_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace keyblot;
using platform::NativePath;

namespace {

// Child roles, run by this program when its first argument names one.

// Waits for a stop request, then does a short piece of work (the file in hand) and ends as a
// stopped run ends; a second signal meanwhile is the system's to handle.
int stopChild()
{
    platform::catchInterruptions();
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer waited;
    waited.start();
    while (platform::interruption() == 0) {
        if (waited.elapsed() > 20000)
            return 99;
        QThread::msleep(5);
    }
    std::printf("stopping %d\n", platform::interruption());
    std::fflush(stdout);
    QThread::msleep(500);
    return platform::interruptedExitStatus();
}

// Writes to standard output until a write fails, then says why.
int pipeChild()
{
    platform::catchInterruptions();
    QFile out;
    if (!out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 98;
    const QByteArray chunk(65536, 'x');
    for (int i = 0; i < 100000; ++i) {
        if (out.write(chunk) < 0) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(out.errorString()));
            return 0;
        }
    }
    return 97; // never refused
}

QByteArray waitForLine(QProcess &process, const QByteArray &start)
{
    QElapsedTimer waited;
    waited.start();
    QByteArray seen;
    while (waited.elapsed() < 20000) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput();
        for (const QByteArray &line : seen.split('\n')) {
            if (line.startsWith(start))
                return line;
        }
    }
    return {};
}

} // namespace

class TestRunControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stopRequests_data();
    void stopRequests();
    void closedOutputIsAWriteError();
    void writeBackOncePerFileSystem();
    void terminalFacts_data();
    void terminalFacts();
    void droppedPagesAreReadAgain();
};

void TestRunControl::stopRequests_data()
{
    QTest::addColumn<QStringList>("signalsSent");
    QTest::addColumn<bool>("endedAtOnce"); // by the last signal's default action
    QTest::addColumn<int>("status");       // the exit status, or the signal that ended it

    QTest::newRow("SIGINT: the work in hand is finished, then 130")
        << QStringList{"INT"} << false << 130;
    QTest::newRow("SIGTERM: the same, then 143") << QStringList{"TERM"} << false << 143;
    QTest::newRow("a second SIGINT ends it at once")
        << QStringList{"INT", "INT"} << true << int(SIGINT);
    QTest::newRow("SIGTERM, then SIGINT: at once too")
        << QStringList{"TERM", "INT"} << true << int(SIGINT);
}

// Real signals from another process, as a terminal or a service manager sends them.
void TestRunControl::stopRequests()
{
    QFETCH(QStringList, signalsSent);
    const QString kill = QStandardPaths::findExecutable(QStringLiteral("kill"));
    if (kill.isEmpty())
        QSKIP("no kill program to send signals with");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--stop-child")});
    QCOMPARE(waitForLine(child, "ready"), QByteArray("ready"));
    for (qsizetype i = 0; i < signalsSent.size(); ++i) {
        QCOMPARE(QProcess::execute(kill, {QStringLiteral("-s"), signalsSent.at(i),
                                          QString::number(child.processId())}),
                 0);
        if (i == 0) {
            const QByteArray expected = signalsSent.first() == QLatin1String("INT")
                                            ? QByteArray("stopping 2")
                                            : QByteArray("stopping 15");
            QCOMPARE(waitForLine(child, "stopping"), expected);
        }
    }
    QVERIFY(child.waitForFinished(20000));
    QFETCH(bool, endedAtOnce);
    QCOMPARE(child.exitStatus(), endedAtOnce ? QProcess::CrashExit : QProcess::NormalExit);
    QTEST(child.exitCode(), "status");
}

// With SIGPIPE ignored, a reader that went away is a write error, not the end of the run.
void TestRunControl::closedOutputIsAWriteError()
{
    const QString head = QStandardPaths::findExecutable(QStringLiteral("head"));
    if (head.isEmpty())
        QSKIP("no head program to read a little and quit");
    // As in "keyblot-cli ... | head -c 1".
    QProcess child;
    QProcess reader;
    child.setStandardOutputProcess(&reader);
    reader.start(head, {QStringLiteral("-c"), QStringLiteral("1")});
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pipe-child")});
    QVERIFY(child.waitForFinished(20000));
    QVERIFY(reader.waitForFinished(20000));
    QCOMPARE(reader.readAllStandardOutput(), QByteArray("x"));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.readAllStandardError(), QByteArray("write failed: Broken pipe\n"));
    QCOMPARE(child.exitCode(), 0);
}

// Each written file is recorded, one file system once, whichever way it was opened; files
// only read are not; finish puts them on the disk and starts over.
void TestRunControl::writeBackOncePerFileSystem()
{
    QTemporaryDir disk;
    QStringList places = {disk.path()};
    // A second file system where there is one to write to: memory-backed /dev/shm.
    std::unique_ptr<QTemporaryDir> memory;
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isValid() && !shm.isReadOnly() && shm.device() != QStorageInfo(disk.path()).device()) {
        memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/keyblot-XXXXXX"));
        if (memory->isValid())
            places << memory->path();
    }
    platform::WriteBack run;
    platform::FileSlot slot;
    slot.setWriteBack(&run);
    const auto writeX = [&](const QString &path, bool byLocation) {
        const NativePath at = NativePath::fromText(path);
        const bool opened =
            byLocation ? slot.openForUpdate(platform::FileLocation(at)) : slot.openForUpdate(at);
        return opened && slot.seek(1) && slot.write("X") && slot.flushWrites() && slot.close();
    };
    for (const QString &place : std::as_const(places)) {
        for (const char *name : {"a.fcs", "b.fcs", "read.fcs"})
            test::writeFile(place + QLatin1Char('/') + QLatin1String(name), "FCS");
        QVERIFY(slot.open(
            platform::FileLocation(NativePath::fromText(place + QStringLiteral("/read.fcs"))),
            platform::FileSlot::Access::Read));
        QVERIFY(slot.flushWrites() && slot.close());
    }
    // Opened by location, then by path on the other file system, then back: each open tells
    // its own file's place.
    QVERIFY(writeX(places.first() + QStringLiteral("/a.fcs"), true));
    QVERIFY(writeX(places.last() + QStringLiteral("/a.fcs"), false));
    QVERIFY(writeX(places.last() + QStringLiteral("/b.fcs"), false));
    QVERIFY(writeX(places.first() + QStringLiteral("/b.fcs"), true));
    QCOMPARE(run.fileCount(), 4);
    QCOMPARE(run.fileSystemCount(), places.size());
    QCOMPARE(run.finish().size(), 0);
    QCOMPARE(run.fileCount(), 0);
    QCOMPARE(run.fileSystemCount(), 0);
    for (const QString &place : std::as_const(places)) {
        QCOMPARE(test::readFile(place + QStringLiteral("/a.fcs")), QByteArray("XCS"));
        QCOMPARE(test::readFile(place + QStringLiteral("/b.fcs")), QByteArray("XCS"));
        QCOMPARE(test::readFile(place + QStringLiteral("/read.fcs")), QByteArray("FCS"));
    }
}

void TestRunControl::terminalFacts_data()
{
    QTest::addColumn<int>("columns"); // 0: standard error goes to a file
    QTest::addColumn<bool>("terminal");

    QTest::newRow("a terminal 57 columns wide") << 57 << true;
    QTest::newRow("a terminal 250 columns wide") << 250 << true;
    QTest::newRow("not a terminal") << 0 << false;
}

void TestRunControl::terminalFacts()
{
    QFETCH(int, columns);
    bool terminal = false;
    int width = -1;
    {
        test::TerminalOnStandardError on(columns);
        QVERIFY(on.isReady());
        terminal = platform::isTerminal(platform::StandardStream::Error);
        width = platform::terminalColumns(platform::StandardStream::Error);
    }
    QTEST(terminal, "terminal");
    QCOMPARE(width, columns);
}

// For the cold-cache benchmarks: the file's pages leave memory, written ones included, and its
// bytes stay as they were.
void TestRunControl::droppedPagesAreReadAgain()
{
    QTemporaryDir dir;
    if (QStorageInfo(dir.path()).fileSystemType() == "tmpfs")
        QSKIP("the temporary directory is in memory: its pages are its storage");
    const QString path = dir.filePath(QStringLiteral("data.fcs"));
    QByteArray bytes(1 << 20, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    test::writeFile(path, bytes);
    const QByteArray native = QFile::encodeName(path);
    QVERIFY(test::cachedPages(native) > 0);
    QString error;
    QCOMPARE(platform::dropCachedPages(NativePath(native), error), platform::CacheDrop::Dropped);
    QCOMPARE(test::cachedPages(native), 0);
    QCOMPARE(test::readFile(path), bytes);

    QCOMPARE(platform::dropCachedPages(NativePath(native + ".gone"), error),
             platform::CacheDrop::Failed);
    QCOMPARE(error, QStringLiteral("No such file or directory"));
}

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--stop-child") == 0)
        return stopChild();
    if (argc == 2 && std::strcmp(argv[1], "--pipe-child") == 0)
        return pipeChild();
    QCoreApplication app(argc, argv);
    TestRunControl suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_run_control.moc"
