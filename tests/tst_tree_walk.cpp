// SPDX-License-Identifier: MIT
#include "platform/file_slot.h"
#include "platform/open_ahead.h"
#include "platform/tree_walk.h"
#include "tests/support/native_files.h"
#include "tests/support/unprivileged.h"
#include "tests/walk_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace keyblot;
using platform::FileLocation;
using platform::FileSlot;
using platform::NativePath;
using platform::OpenRefusal;
using platform::TreeWalk;
using platform::WalkEntry;
using platform::WalkKind;
using Links = FileLocation::Links;

namespace {

// Gives the word that starts each line in the expected lists, so a kind mismatch shows up as a
// readable text difference; "?" covers any value outside the switch.
const char *kindName(WalkKind kind)
{
    switch (kind) {
    case WalkKind::Directory:
        return "dir";
    case WalkKind::File:
        return "file";
    case WalkKind::FileLink:
        return "filelink";
    case WalkKind::DirectoryLink:
        return "dirlink";
    case WalkKind::BrokenLink:
        return "broken";
    case WalkKind::Special:
        return "special";
    case WalkKind::UnreadableEntry:
        return "unreadable";
    case WalkKind::UnreadableDirectory:
        return "unreadable-dir";
    }
    return "?";
}

// A place for one test: "root" to walk and "outside" beside it, which no walk of root may
// reach. Removed however deep and whatever its names.
class Place
{
public:
    // m_dir is declared before m_base, so it is built first and m_base can take its path in the
    // local 8-bit encoding. The "outside" files hold "SECRET", so a walk or open that escapes root
    // shows that text in a comparison.
    Place() : m_base(QFile::encodeName(m_dir.path()))
    {
        test::makeNativeDirectory(root());
        test::makeNativeDirectory(m_base + "/outside");
        test::writeNativeFile(m_base + "/outside/secret.fcs", "SECRET");
        test::makeNativeDirectory(m_base + "/outside/deeper");
        test::writeNativeFile(m_base + "/outside/deeper/secret2.fcs", "SECRET");
    }
    // The body runs before m_dir's own destructor, so test::removeTree empties the tree first.
    ~Place() { test::removeTree(m_base); }
    Place(const Place &) = delete;
    Place &operator=(const Place &) = delete;

    QByteArray base() const { return m_base; }
    QByteArray root() const { return m_base + "/root"; }
    // Joins relative onto root with one '/'; for example, at("sub/x") gives base + "/root/sub/x".
    QByteArray at(const QByteArray &relative) const { return root() + '/' + relative; }

    // One entry a line, '|' between fields: "f|name", "d|name", "p|name" (a FIFO),
    // "l|name|target" (a symbolic link), "h|name|existing" (a hard link), "m|name|mode" (octal);
    // names relative to root.
    bool make(const QList<QByteArray> &tree) const
    {
        // Each line is split on '|', and a missing field reads as empty through value(). Only the
        // first byte of the first field picks the action; an unknown letter leaves made false, and
        // make fails.
        for (const QByteArray &line : tree) {
            const QList<QByteArray> f = line.split('|');
            const QByteArray path = at(f.value(1));
            bool made = false;
            switch (f.at(0).at(0)) {
            case 'f':
                // The content is "FCS " plus the relative name, so "f|a.fcs" holds "FCS a.fcs",
                // which openWalkedFile_data expects as bytes.
                made = test::writeNativeFile(path, "FCS " + f.value(1));
                break;
            case 'd':
                made = test::makeNativeDirectory(path);
                break;
            case 'p':
                made = test::makeFifo(path);
                break;
            case 'l':
                // The target is passed as written, so it resolves from the link's own directory:
                // "../outside/secret.fcs" from root reaches the outside file.
                made = test::makeSymbolicLink(f.value(2), path);
                break;
            case 'h':
                // Unlike a symbolic link's target, the existing name of a hard link is taken
                // relative to root through at().
                made = test::makeHardLink(at(f.value(2)), path);
                break;
            case 'm':
                // The mode is parsed in base 8, so "444" gives 0444. Mode lines must come after
                // the entries inside that directory, because a directory set to 000 can no longer
                // be filled.
                made = test::setMode(path, f.value(2).toInt(nullptr, 8));
                break;
            }
            // Stops at the first failure; entries made before it stay in place until Place is
            // destroyed.
            if (!made) {
                qWarning("cannot make %s", line.constData());
                return false;
            }
        }
        return true;
    }

    // "kind path" for an entry, path relative to the walked root ("." for the root itself),
    // then the reason where there is one.
    QByteArray line(const WalkEntry &entry, const QByteArray &walked) const
    {
        QByteArray path = entry.path.native();
        // For walked ".../root" and an entry ".../root/sub/x", mid(size + 1) drops the prefix and
        // its slash, leaving "sub/x".
        path = path == walked ? QByteArray(".") : path.mid(walked.size() + 1);
        QByteArray text = QByteArray(kindName(entry.kind)) + ' ' + path;
        // A reason appears only on failing or odd entries, for example "broken loop: Too many
        // levels of symbolic links".
        if (!entry.reason.isEmpty())
            text += ": " + entry.reason.toUtf8();
        return text;
    }

    // The entry the walk of root gives for relative; an empty one if none.
    WalkEntry find(const QByteArray &relative) const
    {
        // Each call starts a fresh walk from root and compares full native paths, so an entry is
        // found only if the walk would list it.
        TreeWalk walk{NativePath(root())};
        WalkEntry entry;
        while (walk.next(entry)) {
            if (entry.path.native() == at(relative))
                return entry;
        }
        // A default entry has an empty path, which openWalkedFile checks before using it.
        return {};
    }

    // Lines are relative to walked, not to root, so a walk started elsewhere prints "." for its
    // own start.
    QList<QByteArray> walk(const QByteArray &walked) const
    {
        QList<QByteArray> lines;
        TreeWalk walk{NativePath(walked)};
        WalkEntry entry;
        while (walk.next(entry))
            lines << line(entry, walked);
        return lines;
    }

private:
    // Must stay declared before m_base, because the constructor initialises m_base from m_dir.
    QTemporaryDir m_dir;
    QByteArray m_base;
};

// The entries both open tests walk: a file, links out, a dangling link, a FIFO, a file that
// goes.
bool makeOpenPlace(const Place &place)
{
    // outlink points at the secret file outside root, to-fifo points at the FIFO, and "gone"
    // exists only so that changeAfterWalk can move it away.
    return place.make({"f|a.fcs", "l|outlink|../outside/secret.fcs", "l|dangling|missing", "p|fifo",
                       "l|to-fifo|fifo", "f|gone"});
}

// After the walk met name: "gone" goes, and with becomesLink name becomes a link out.
bool changeAfterWalk(const Place &place, const QByteArray &name, bool becomesLink)
{
    // The trash directory sits beside root, so anything moved there leaves the walked tree while
    // the object itself still exists.
    if (!test::makeNativeDirectory(place.base() + "/trash"))
        return false;
    // "gone" is always moved away; with becomesLink the name is moved, so a link can take its
    // place. Any other name stays untouched.
    if ((becomesLink || name == "gone") &&
        !QFile::rename(QFile::decodeName(place.at(name)),
                       QFile::decodeName(place.base() + "/trash/" + name)))
        return false;
    // The replacing link uses the same target as outlink, so following it would read "SECRET".
    return !becomesLink || test::makeSymbolicLink("../outside/secret.fcs", place.at(name));
}

// Reads at most 64 bytes and returns "<read failed>" on failure, so the failure shows in the
// comparison.
QByteArray readAll(FileSlot &slot)
{
    QByteArray bytes(64, '\0');
    // seek(1) followed by a read yields the file's first bytes, as the expected "FCS deep" shows,
    // so positions passed to seek count from 1.
    const qint64 n = slot.seek(1) ? slot.read(bytes.data(), bytes.size()) : -1;
    return n < 0 ? QByteArray("<read failed>") : bytes.left(n);
}

} // namespace

class TestTreeWalk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walk_data();
    void walk();
    void swapDuringWalk_data();
    void swapDuringWalk();
    void deeperThanPathMax();
    void unreadableDirectories();
    void openWalkedFile_data();
    void openWalkedFile();
    void openedAhead_data();
    void openedAhead();
    void sameFileRecognised();
    void readOnlyRetryOpensTheSameFile();
    void listingProgress();
    void treeNamedTwice();
};

// Each row creates a tree with Place::make, walks the directory named in "walked", and compares
// every line that Place::line gives.
void TestTreeWalk::walk_data()
{
    QTest::addColumn<QList<QByteArray>>("tree");
    QTest::addColumn<QByteArray>("walked"); // relative to the place: "root" unless said
    QTest::addColumn<QList<QByteArray>>("expected");

    // The walk lists all of a directory's files before it enters any subdirectory, and it finishes
    // each subdirectory's subtree before starting the next; names that begin with a dot are not
    // skipped.
    QTest::newRow("each directory's files by name, hidden ones too, then its subdirectories")
        << QList<QByteArray>{"f|b",    "f|.hidden", "f|a.fcs", "f|A.fcs", "d|sub",    "f|sub/x",
                             "d|.git", "f|.git/c",  "f|z",     "d|Sub2",  "d|sub/in", "f|sub/in/y"}
        << QByteArray("root")
        << QList<QByteArray>{"dir .",   "file .hidden", "file A.fcs", "file a.fcs",
                             "file b",  "file z",       "dir .git",   "file .git/c",
                             "dir sub", "file sub/x",   "dir sub/in", "file sub/in/y",
                             "dir Sub2"};
    // Links are reported by what they point to, but none is entered: indir and outdir list nothing
    // beneath them, so nothing outside root appears. The loop and the dangling link carry the
    // system's reason.
    QTest::newRow("links, inside and outside the tree, are told apart and never entered")
        << QList<QByteArray>{"f|a.fcs",
                             "d|sub",
                             "f|sub/x",
                             "l|inlink|a.fcs",
                             "l|outlink|../outside/secret.fcs",
                             "l|indir|sub",
                             "l|outdir|../outside",
                             "l|dangling|missing.fcs",
                             "l|loop|loop"}
        << QByteArray("root") << QList<QByteArray>{"dir .",
                                                   "file a.fcs",
                                                   "broken dangling: No such file or directory",
                                                   "dirlink indir",
                                                   "filelink inlink",
                                                   "broken loop: Too many levels of symbolic links",
                                                   "dirlink outdir",
                                                   "filelink outlink",
                                                   "dir sub",
                                                   "file sub/x"};
    // A FIFO, and a link resolving to one, are both "special" and never "file", so nothing opens
    // them as data.
    QTest::newRow("FIFOs, and links to them, are not data files")
        << QList<QByteArray>{"p|fifo", "f|a", "l|to-fifo|fifo"} << QByteArray("root")
        << QList<QByteArray>{"dir .", "file a", "special fifo", "special to-fifo"};
    QTest::newRow("names are bytes: Latin-1, line feed, escape sequence")
        << QList<QByteArray>{"f|M\xfcller.fcs", "f|a\nb.fcs", "f|\x1b[8mhidden.fcs", "d|d\xe9p",
                             "f|d\xe9p/\x9b.fcs"}
        << QByteArray("root") << QList<QByteArray>{"dir .",         "file \x1b[8mhidden.fcs",
                                                   "file a\nb.fcs", "file M\xfcller.fcs",
                                                   "dir d\xe9p",    "file d\xe9p/\x9b.fcs"};
    // Two names for one file give two "file" entries; sameFileRecognised tells them apart by
    // identity.
    QTest::newRow("hard links: a file under each name")
        << QList<QByteArray>{"f|a", "h|b|a"} << QByteArray("root")
        << QList<QByteArray>{"dir .", "file a", "file b"};
    // The name "../rootlink" makes base/rootlink, whose target "root" resolves beside it, so the
    // walk starts through a link and still lists the tree.
    QTest::newRow("the root named through a link is followed")
        << QList<QByteArray>{"f|a", "d|sub", "l|../rootlink|root"} << QByteArray("rootlink")
        << QList<QByteArray>{"dir .", "file a", "dir sub"};
    // A root that cannot be walked yields a single entry for the root itself, with the system's
    // reason.
    QTest::newRow("a root that is a file")
        << QList<QByteArray>{"f|a"} << QByteArray("root/a")
        << QList<QByteArray>{"unreadable-dir .: Not a directory"};
    // The empty tree list leaves root empty; "gone" names nothing under the base.
    QTest::newRow("a missing root") << QList<QByteArray>{} << QByteArray("gone")
                                    << QList<QByteArray>{"unreadable-dir .: No such file or "
                                                         "directory"};
}

void TestTreeWalk::walk()
{
    QFETCH(QList<QByteArray>, tree);
    QFETCH(QByteArray, walked);
    Place place;
    QVERIFY(place.make(tree));
    // QTEST compares against the "expected" column of the current row.
    QTEST(place.walk(place.base() + '/' + walked), "expected");
}

// The walk goes on while the tree is changed under it: never outside the tree.
void TestTreeWalk::swapDuringWalk_data()
{
    QTest::addColumn<QList<QByteArray>>("tree");
    QTest::addColumn<QByteArray>("swapAfter"); // the entry after which "sub" becomes a link
    QTest::addColumn<QList<QByteArray>>("expected");

    const QList<QByteArray> tree = {"f|a", "d|sub", "d|sub/deeper", "f|sub/deeper/x"};
    // Swapped before the walk reached "sub", the walk reports it as unreadable with its own reason
    // instead of following the new link to outside.
    QTest::newRow("listed as a directory, a link by the time the walk enters it")
        << tree << QByteArray("file a")
        << QList<QByteArray>{"dir .", "file a",
                             "unreadable-dir sub: It was replaced by a link or a file while the "
                             "walk went on: not entered"};
    // Swapped after "sub" was entered, the walk keeps listing the moved directory under the names
    // it met, sub/deeper and sub/deeper/x.
    QTest::newRow("entered, then swapped: the walk goes on in the directory it entered")
        << tree << QByteArray("dir sub")
        << QList<QByteArray>{"dir .", "file a", "dir sub", "dir sub/deeper", "file sub/deeper/x"};
}

void TestTreeWalk::swapDuringWalk()
{
    QFETCH(QList<QByteArray>, tree);
    QFETCH(QByteArray, swapAfter);
    Place place;
    QVERIFY(place.make(tree));
    TreeWalk walk{NativePath(place.root())};
    WalkEntry entry;
    QList<QByteArray> lines;
    while (walk.next(entry)) {
        lines << place.line(entry, place.root());
        if (lines.last() == swapAfter) {
            // Moves the directory out of the tree to base/moved, which keeps it alive, then puts a
            // link to ../outside under the old name.
            QVERIFY(QFile::rename(QFile::decodeName(place.at("sub")),
                                  QFile::decodeName(place.base() + "/moved")));
            QVERIFY(test::makeSymbolicLink("../outside", place.at("sub")));
        }
    }
    QTEST(lines, "expected");
}

// Everything is opened relative to a directory's descriptor, so a depth past the longest path
// the system takes is walked and opened; that path itself, handed to the system, is refused
// with the system's true reason.
void TestTreeWalk::deeperThanPathMax()
{
    Place place;
    // Each directory name is 200 bytes, so a few levels already exceed the system's path limit.
    const QByteArray name(200, 'n');
    const QByteArray deep =
        test::makeDeepFile(place.root(), name, test::pathLimit() + 300, "deep.fcs", "FCS deep");
    // An empty result means makeDeepFile failed to build the chain.
    QVERIFY(!deep.isEmpty());
    QVERIFY(deep.size() > test::pathLimit());

    TreeWalk walk{NativePath(place.root())};
    WalkEntry entry;
    WalkEntry file;
    int directories = 0;
    while (walk.next(entry)) {
        // No entry may carry a reason: depth alone must never turn into a failure.
        QVERIFY2(entry.reason.isEmpty(), qPrintable(entry.reason));
        if (entry.kind == WalkKind::Directory)
            ++directories;
        else
            file = entry;
    }
    QCOMPARE(file.kind, WalkKind::File);
    QCOMPARE(file.path.native(), deep);
    // The root counts as a Directory entry. For root + "/n/n/deep.fcs", root has three slashes
    // fewer than the file, and three directories are reported: the root and both n levels.
    QCOMPARE(directories, deep.count('/') - place.root().count('/'));

    FileSlot slot;
    // Opening through the walked entry works whatever the depth, while the same file by its full
    // path fails with the system's own message.
    QVERIFY2(slot.open(file.location(Links::Refuse), FileSlot::Access::Read),
             qPrintable(slot.errorString()));
    QCOMPARE(readAll(slot), QByteArray("FCS deep"));
    QVERIFY(!slot.open(FileLocation(file.path), FileSlot::Access::Read));
    QCOMPARE(slot.errorString(), QStringLiteral("File name too long"));
    const QByteArray deepDirectory = deep.left(deep.lastIndexOf('/'));
    // Walking the deepest directory by its full path fails on the start itself, giving one
    // unreadable entry.
    QCOMPARE(place.walk(deepDirectory), QList<QByteArray>{"unreadable-dir .: File name too long"});
}

// A directory the user may not read is reported with the system's reason; the walk goes on.
void TestTreeWalk::unreadableDirectories()
{
    // Returns early, with nothing checked, where the helper reports that permission bits would not
    // stop this process.
    if (!test::runWherePermissionsBind())
        return;
    Place place;
    // The mode lines come last so the files inside exist first. "locked" (000) cannot be listed;
    // "listable" (0444) can be listed but not searched.
    QVERIFY(
        place.make({"f|a", "d|locked", "f|locked/x", "d|listable", "f|listable/y",
                    "l|listable/link|y", "d|open", "f|open/z", "m|locked|000", "m|listable|444"}));
    // listable: its names can be read, but nothing in it reached.
    QCOMPARE(
        place.walk(place.root()),
        (QList<QByteArray>{"dir .", "file a", "dir listable",
                           "broken listable/link: Permission denied", "file listable/y",
                           "unreadable-dir locked: Permission denied", "dir open", "file open/z"}));
    // "y" is listed as a file although nothing in "listable" can be reached, so opening it must
    // fail.
    const WalkEntry entry = place.find("listable/y");
    FileSlot slot;
    QVERIFY(!slot.open(entry.location(Links::Refuse), FileSlot::Access::Read));
    QCOMPARE(slot.errorString(), QStringLiteral("Permission denied"));
    // None together with an error marks a failure of the system, not a refusal by the open rules.
    QCOMPARE(slot.refusal(), OpenRefusal::None);
}

void TestTreeWalk::openWalkedFile_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("becomesLink"); // after the walk met it, before the open
    QTest::addColumn<Links>("links");
    QTest::addColumn<bool>("forUpdate");
    QTest::addColumn<OpenRefusal>("refusal"); // None with an error: the system's failure
    QTest::addColumn<QString>("error");       // empty: it opens
    QTest::addColumn<QByteArray>("bytes");

    const QString notFollowed = QStringLiteral("It is a symbolic link: not followed");
    const QString notRegular = QStringLiteral("It is not a regular file");
    const QString missing = QStringLiteral("No such file or directory");
    // Opening for update with links refused succeeds on a plain file and reads its whole content
    // from the first byte.
    QTest::newRow("a file") << QByteArray("a.fcs") << false << Links::Refuse << true
                            << OpenRefusal::None << QString() << QByteArray("FCS a.fcs");
    QTest::newRow("a link, refused") << QByteArray("outlink") << false << Links::Refuse << false
                                     << OpenRefusal::Link << notFollowed << QByteArray();
    QTest::newRow("a link, refused for update")
        << QByteArray("outlink") << false << Links::Refuse << true << OpenRefusal::Link
        << notFollowed << QByteArray();
    QTest::newRow("a link, followed when asked")
        << QByteArray("outlink") << false << Links::Follow << true << OpenRefusal::None << QString()
        << QByteArray("SECRET");
    // The entry was met as a file, but the link rule is applied when the file is opened, so the
    // link that replaced it is still refused.
    QTest::newRow("a file swapped for a link after the walk met it")
        << QByteArray("a.fcs") << true << Links::Refuse << true << OpenRefusal::Link << notFollowed
        << QByteArray();
    QTest::newRow("a dangling link, refused")
        << QByteArray("dangling") << false << Links::Refuse << true << OpenRefusal::Link
        << notFollowed << QByteArray();
    // Followed, a dangling link fails on the system's own error, with no refusal.
    QTest::newRow("a dangling link, followed")
        << QByteArray("dangling") << false << Links::Follow << true << OpenRefusal::None << missing
        << QByteArray();
    // A FIFO is refused even for reading; a plain open for reading would wait for a writer.
    QTest::newRow("a FIFO, without blocking")
        << QByteArray("fifo") << false << Links::Follow << false << OpenRefusal::NotRegularFile
        << notRegular << QByteArray();
    QTest::newRow("a FIFO, for update")
        << QByteArray("fifo") << false << Links::Follow << true << OpenRefusal::NotRegularFile
        << notRegular << QByteArray();
    QTest::newRow("a link to a FIFO, followed")
        << QByteArray("to-fifo") << false << Links::Follow << true << OpenRefusal::NotRegularFile
        << notRegular << QByteArray();
    // A name that vanished between the walk and the open gives the system's "missing" error.
    QTest::newRow("gone since the walk met it")
        << QByteArray("gone") << false << Links::Refuse << true << OpenRefusal::None << missing
        << QByteArray();
}

// A walked file is opened through its directory's descriptor, by the caller's rule for links.
void TestTreeWalk::openWalkedFile()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, becomesLink);
    QFETCH(Links, links);
    QFETCH(bool, forUpdate);
    QFETCH(QString, error);
    Place place;
    QVERIFY(makeOpenPlace(place));
    const WalkEntry entry = place.find(name);
    QVERIFY(!entry.path.isEmpty());
    QVERIFY(changeAfterWalk(place, name, becomesLink));

    FileSlot slot;
    // The row picks between an open for update and a read-only open of the same location.
    const bool opened = forUpdate ? slot.openForUpdate(entry.location(links))
                                  : slot.open(entry.location(links), FileSlot::Access::Read);
    // The error is compared before the opened flag, so a failing row prints the message it got.
    QCOMPARE(slot.errorString(), error);
    QTEST(slot.refusal(), "refusal");
    QCOMPARE(opened, error.isEmpty());
    if (!opened)
        return;
    // Each file in makeOpenPlace is writable, so the slot is writable exactly when update was
    // asked for.
    QCOMPARE(slot.isWritable(), forUpdate);
    // None of these files has a second name, so an opened one reports one link.
    QCOMPARE(slot.opened().linkCount, 1);
    QTEST(readAll(slot), "bytes");
}

void TestTreeWalk::openedAhead_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("becomesLink"); // after the walk met it, before the run's opens
    QTest::addColumn<Links>("links");
    QTest::addColumn<bool>("forWriting");
    // Nine names times two link rules, plus the swapped-file row, for both reading and writing: 38
    // rows.
    for (const bool writing : {false, true}) {
        const char *how = writing ? "for writing" : "for reading";
        for (const char *name : {"a.fcs", "empty", "head", "longer", "outlink", "dangling", "fifo",
                                 "to-fifo", "gone"}) {
            QTest::addRow("%s, links refused, %s", name, how)
                << QByteArray(name) << false << Links::Refuse << writing;
            QTest::addRow("%s, links followed, %s", name, how)
                << QByteArray(name) << false << Links::Follow << writing;
        }
        QTest::addRow("a file swapped for a link after the walk met it, %s", how)
            << QByteArray("a.fcs") << true << Links::Refuse << writing;
    }
}

// A file opened with the others of its run, ahead of its turn, opens, fails and reads exactly
// as it does when opened alone; what the run opened and nobody took is closed.
void TestTreeWalk::openedAhead()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, becomesLink);
    QFETCH(Links, links);
    QFETCH(bool, forWriting);
    Place place;
    QVERIFY(makeOpenPlace(place));
    // 3 * HeadBytes + 17 bytes cycling through 'a' to 'w' (i % 23); the length is not a multiple
    // of the head, so the last read is partial.
    QByteArray longer(3 * platform::OpenAhead::HeadBytes + 17, '\0');
    for (qsizetype i = 0; i < longer.size(); ++i)
        longer[i] = char('a' + i % 23);
    // The three files cover the sizes around the head: none, exactly one head, and well past it.
    QVERIFY(test::writeNativeFile(place.at("empty"), QByteArray()));
    QVERIFY(test::writeNativeFile(place.at("head"), longer.left(platform::OpenAhead::HeadBytes)));
    QVERIFY(test::writeNativeFile(place.at("longer"), longer));
    // Counts this process's open descriptors through /proc; the count after the block must equal
    // the count before, so every descriptor opened ahead is closed. The "." and ".." entries count
    // the same both times.
    const auto openDescriptors = [] { return QDir("/proc/self/fd").count(); };
    const auto before = openDescriptors();
    {
        // One walk, as a run meets its files: the same directory for all.
        std::vector<WalkEntry> entries;
        TreeWalk walk{NativePath(place.root())};
        WalkEntry entry;
        while (walk.next(entry)) {
            if (entry.kind != WalkKind::Directory)
                entries.push_back(entry);
        }
        // The change comes after the walk and before prepare, so the run opens what now stands
        // under the name.
        QVERIFY(changeAfterWalk(place, name, becomesLink));
        std::vector<FileLocation> locations;
        for (const WalkEntry &e : entries)
            locations.push_back(e.location(links));
        std::vector<const FileLocation *> run;
        for (const FileLocation &location : locations)
            run.push_back(&location);
        const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const WalkEntry &e) {
            return e.path.native() == place.at(name);
        });
        QVERIFY(found != entries.cend());
        // entries and locations are built in the same order, so the found entry's index picks its
        // location.
        const FileLocation &location = locations[std::size_t(found - entries.cbegin())];

        platform::OpenAhead ahead;
        // Every location in the run is prepared at once, with HeadBytes as the head size and
        // forWriting as the access.
        ahead.prepare(run, platform::OpenAhead::HeadBytes, forWriting);
        FileSlot early, alone;
        // early may take the ahead-opened file, while alone opens by itself, so every result below
        // must match.
        early.setOpenAhead(&ahead);
        const auto open = [&](FileSlot &slot) {
            return forWriting ? slot.openForUpdate(location)
                              : slot.open(location, FileSlot::Access::Read);
        };
        const bool earlyOpened = open(early);
        const bool aloneOpened = open(alone);
        QCOMPARE(earlyOpened, aloneOpened);
        QCOMPARE(early.isWritable(), alone.isWritable());
        QCOMPARE(early.errorString(), alone.errorString());
        QCOMPARE(early.refusal(), alone.refusal());
        QCOMPARE(early.opened().identity, alone.opened().identity);
        QCOMPARE(early.opened().size, alone.opened().size);
        if (aloneOpened) {
            // The head, then the rest in reads that cross its end.
            for (FileSlot *slot : {&early, &alone})
                QVERIFY(slot->seek(1));
            // The first read takes exactly one head; the next two start at its end and run past
            // it.
            for (const qint64 size : {platform::OpenAhead::HeadBytes, qint64(100), qint64(5000)}) {
                QByteArray a(size, '\0'), b(size, '\0');
                const qint64 n = early.read(a.data(), size);
                QCOMPARE(n, alone.read(b.data(), size));
                // A failed read returns a negative count, which qMax clamps to zero before left()
                // is applied.
                QCOMPARE(a.left(qMax<qint64>(n, 0)), b.left(qMax<qint64>(n, 0)));
            }
            // Again, from inside the head, and across its end.
            for (const auto &[at, size] :
                 {std::pair<qint64, qint64>{101, 50}, {platform::OpenAhead::HeadBytes - 10, 20}}) {
                for (FileSlot *slot : {&early, &alone})
                    QVERIFY(slot->seek(at));
                QByteArray a(size, '\0'), b(size, '\0');
                const qint64 n = early.read(a.data(), size);
                QCOMPARE(n, alone.read(b.data(), size));
                QCOMPARE(a.left(qMax<qint64>(n, 0)), b.left(qMax<qint64>(n, 0)));
            }
            QVERIFY(early.seek(1));
            QByteArray again(10, '\0');
            // After the reads above, seeking back to 1 must still give the first bytes; an empty
            // file gives 0.
            QCOMPARE(early.read(again.data(), again.size()), qMin<qint64>(10, early.size()));
            if (early.isWritable() && early.size() >= 2) {
                // Under the lock, and once written, the first bytes are read from the file, not
                // from the head read before: another run may have written them in between.
                QVERIFY(alone.seek(1));
                // alone changes the first two bytes on disk, so early can only see "Q?" by reading
                // the file rather than the head.
                QVERIFY(alone.write("Q?"));
                QVERIFY(early.lock());
                QVERIFY(early.seek(1));
                QCOMPARE(early.read(again.data(), 2), 2);
                QCOMPARE(again.left(2), QByteArray("Q?"));
                QVERIFY(early.seek(1));
                // early then writes through its own descriptor and must read back its own bytes.
                QVERIFY(early.write("Z!"));
                QVERIFY(early.seek(1));
                QCOMPARE(early.read(again.data(), 2), 2);
                QCOMPARE(again.left(2), QByteArray("Z!"));
            }
        }
        QVERIFY(early.close());
        QVERIFY(alone.close());
        // The next run closes what this one left; so does the end.
        ahead.prepare(run, platform::OpenAhead::HeadBytes);
    }
    // Compares only after the block has ended, when ahead and both slots are destroyed.
    QCOMPARE(openDescriptors(), before);
}

// A file under two names is one identity; the caller's rules apply before anything is read.
void TestTreeWalk::sameFileRecognised()
{
    Place place;
    QVERIFY(place.make({"f|a", "h|b|a", "f|c"}));
    FileSlot slot;
    // One slot serves all three opens; each open replaces the one before, and opened() reports the
    // last.
    const auto openedAs = [&](const QByteArray &name) {
        slot.open(place.find(name).location(Links::Refuse), FileSlot::Access::Read);
        return slot.opened();
    };
    const platform::OpenedFile a = openedAs("a");
    const platform::OpenedFile b = openedAs("b");
    const platform::OpenedFile c = openedAs("c");
    QVERIFY(a.identity.isKnown());
    QVERIFY(a.identity == b.identity);
    QVERIFY(!(a.identity == c.identity));
    // a and b are one file with two names, so both report two links.
    QCOMPARE(a.linkCount, 2);
    QCOMPARE(b.linkCount, 2);
    QCOMPARE(c.linkCount, 1);

    // The caller's rule: no file with several names.
    const auto oneName = [](const platform::OpenedFile &file) {
        return file.linkCount > 1 ? QStringLiteral("it has %1 names").arg(file.linkCount)
                                  : QString();
    };
    FileLocation hardLinked = place.find("b").location(Links::Refuse);
    hardLinked.admit = oneName;
    QVERIFY(!slot.openForUpdate(hardLinked));
    QCOMPARE(slot.refusal(), OpenRefusal::NotAdmitted);
    QCOMPARE(slot.errorString(), QStringLiteral("it has 2 names"));
    QVERIFY(!slot.isOpen());
    FileLocation single = place.find("c").location(Links::Refuse);
    single.admit = oneName;
    QVERIFY(slot.openForUpdate(single));

    // A file met before, since replaced under its name: refused.
    single.expected = c.identity;
    QVERIFY(slot.openForUpdate(single));
    QVERIFY(test::writeNativeFile(place.at("c.new"), "FCS new"));
    // std::rename puts a new file under the name "c" in one step, so the name always exists but
    // now has another identity.
    QCOMPARE(std::rename(place.at("c.new").constData(), place.at("c").constData()), 0);
    QVERIFY(!slot.openForUpdate(single));
    QCOMPARE(slot.refusal(), OpenRefusal::Replaced);
    QCOMPARE(slot.errorString(),
             QStringLiteral("Another file stands under this name now: not handled"));
}

// Where writing is refused, the file is opened for reading: never another file than the one
// that refused, even with its name given to other files as fast as the system allows.
void TestTreeWalk::readOnlyRetryOpensTheSameFile()
{
    if (!test::runWherePermissionsBind())
        return;
    Place place;
    QVERIFY(place.make({"f|read-only", "m|read-only|444", "f|w.src", "f|r.src", "m|r.src|444",
                        "h|swapped|r.src"}));
    FileSlot slot;
    // Opening for update a file with mode 0444 still succeeds, but only for reading, and the
    // content is still read.
    QVERIFY(slot.openForUpdate(place.find("read-only").location(Links::Refuse)));
    QVERIFY(!slot.isWritable());
    QCOMPARE(readAll(slot), QByteArray("FCS read-only"));
    QVERIFY(!slot.write("X"));
    QCOMPARE(slot.errorString(), QStringLiteral("Permission denied"));

    // The location is taken once while "swapped" is a hard link to r.src; the thread then keeps
    // changing what stands under that name.
    const FileLocation swapped = place.find("swapped").location(Links::Refuse);
    std::atomic<bool> stop{false};
    // Each pass links a source to "spare", then renames it over "swapped", so the name keeps
    // flipping between a writable file (w.src) and a read-only one (r.src). Because rename
    // replaces the name in one step, the name never goes missing.
    std::thread swapper([&] {
        const QByteArray spare = place.at("spare");
        const QByteArray name = place.at("swapped");
        while (!stop) {
            for (const char *source : {"w.src", "r.src"}) {
                test::makeHardLink(place.at(source), spare);
                std::rename(spare.constData(), name.constData());
            }
        }
    });
    int writable = 0, readOnly = 0, replaced = 0;
    QList<QByteArray> wrong;
    for (int i = 0; i < 4000; ++i) {
        // The only failure allowed is Replaced, where the file changed between the try for writing
        // and the retry for reading. Any other error is collected as wrong.
        if (!slot.openForUpdate(swapped)) {
            if (slot.refusal() == OpenRefusal::Replaced)
                ++replaced;
            else
                wrong << slot.errorString().toUtf8();
            continue;
        }
        const QByteArray bytes = readAll(slot);
        // A writable open must read w.src, and a read-only open must read r.src; reading the other
        // source means the retry opened a different file.
        const QByteArray expected = slot.isWritable() ? "FCS w.src" : "FCS r.src";
        (slot.isWritable() ? writable : readOnly)++;
        if (bytes != expected)
            wrong << (slot.isWritable() ? "written: " : "read only: ") + bytes;
    }
    stop = true;
    swapper.join();
    qInfo("read-write %d, read-only %d, replaced between the two opens %d", writable, readOnly,
          replaced);
    QCOMPARE(wrong, QList<QByteArray>());
    // Both outcomes must occur, so the retry path was actually taken.
    QVERIFY(writable > 0 && readOnly > 0);
}

// The walk hands out entries as it goes, and says how far the reading of a long directory is.
void TestTreeWalk::listingProgress()
{
    Place place;
    QList<QByteArray> tree = {"d|sub"};
    for (int i = 0; i < 3000; ++i)
        tree << "f|f" + QByteArray::number(i);
    for (int i = 0; i < 100; ++i)
        tree << "f|sub/g" + QByteArray::number(i);
    QVERIFY(place.make(tree));

    TreeWalk walk{NativePath(place.root())};
    QList<qint64> reported;
    walk.setListingProgress([&](qint64 read) { reported << read; });
    WalkEntry entry;
    // The first next() hands out the root before any of its names are read.
    QVERIFY(walk.next(entry) && entry.kind == WalkKind::Directory);
    QCOMPARE(walk.entriesRead(), 0);
    QVERIFY(walk.next(entry) && entry.kind == WalkKind::File);
    // The root holds 3000 files plus "sub", so reading it gives 3001.
    QCOMPARE(walk.entriesRead(), 3001); // the root's entries only: sub is read when it comes
    // Progress is reported each 1024 entries, so 3001 entries give 1024 and 2048 but not 3072.
    QCOMPARE(reported, (QList<qint64>{1024, 2048}));
    // Starts at 2 for the root and the first file, already taken.
    int entries = 2;
    while (walk.next(entry))
        ++entries;
    QCOMPARE(entries, 1 + 3000 + 1 + 100);
    QCOMPARE(walk.entriesRead(), 3101);
    // Reading sub's 100 names raises the total from 3001 to 3101, which passes 3072 and gives the
    // third report.
    QCOMPARE(reported, (QList<qint64>{1024, 2048, 3072}));
}

// "-r study study/run1": the second tree is passed over by its directory's identity, unread.
void TestTreeWalk::treeNamedTwice()
{
    Place place;
    QVERIFY(place.make({"f|a", "d|run1", "f|run1/x", "d|run2", "f|run2/y"}));
    // The set lives across both walks, so directories met in the first walk are known in the
    // second.
    QSet<platform::FileIdentity> seen;
    QList<QByteArray> lines;
    for (const QByteArray &walked : {place.root(), place.at("run1")}) {
        TreeWalk walk{NativePath(walked)};
        WalkEntry entry;
        while (walk.next(entry)) {
            if (entry.kind == WalkKind::Directory) {
                if (seen.contains(entry.identity)) {
                    // run1's identity was stored during the first walk, so the second walk skips
                    // it before listing anything in it; continue keeps its line out too.
                    walk.skipDirectory();
                    continue;
                }
                seen.insert(entry.identity);
            }
            // Both walks print relative to root, so lines from the second walk would show the
            // "run1/" prefix.
            lines << place.line(entry, place.root());
        }
    }
    QCOMPARE(lines, (QList<QByteArray>{"dir .", "file a", "dir run1", "file run1/x", "dir run2",
                                       "file run2/y"}));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTreeWalk)
#include "tst_tree_walk.moc"
