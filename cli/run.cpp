// SPDX-License-Identifier: MIT
#include "run.h"

#include "cli/file_job.h"
#include "cli/messages.h"
#include "cli/report_rows.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/tree_walk.h"
#include "platform/write_back.h"

#include <QSet>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace keyblot::cli {

using platform::FileLocation;
using platform::NativePath;
using platform::WalkEntry;
using platform::WalkKind;

namespace {

// Files are handed to workers in runs of this many, and a worker hands back a run's results
// with one wake-up: handing over each file on its own costs two wake-ups per file, more than the
// file itself costs when its pages are in memory.
constexpr qsizetype RunLength = 16;
// Runs in flight per worker: enough that a worker never waits for the walk, few enough that
// memory and open directories stay flat on any tree.
constexpr qsizetype RunsPerWorker = 2;
// How often the run looks up from waiting, for a stop request and the progress line.
constexpr auto PollInterval = std::chrono::milliseconds(100);

// One path of the run, in the order of the paths.
struct Item
{
    NativePath path;
    std::optional<FileLocation> location; // a file to handle; else decided below
    // Once done: the report's rows, made by the worker that handled the file, so that what it
    // read (up to the text reader's bound) is let go of at once, not when the report reaches it.
    FileRows rows;
    std::optional<RunError> runError; // instead of a file: path, step and reason say what
    QString step;
    QString reason;
    bool done = false;    // rows or runError is final
    bool dropped = false; // a stop request came before a worker reached it
};

using FileRun = std::vector<Item *>;

// One file handled and its rows made at once; its reading is let go of, or kept by the worker
// for the next file when it is small.
void handleFileRows(const Options &options, FileWork &work, const NativePath &path,
                    const FileLocation &location, FileRows &rows)
{
    handleFile(options, work, location, work.outcome);
    rowsFor(options, path, work.outcome, rows);
    work.keep();
}

class Runner
{
public:
    Runner(const Options &options, Report &report, Progress &progress)
        : m_options(options), m_report(report), m_progress(progress),
          m_window(qsizetype(options.jobs) * RunLength * RunsPerWorker)
    {
        m_writing = options.command == Command::Mask && !options.dryRun;
        // For so many workers that the files open ahead stay a few hundred at most. A file to
        // mask is opened ahead for writing too: its lock is taken only once there is something
        // to write, and what was read before it is read again under it.
        m_openAhead = options.wholeText() && options.jobs * RunLength <= 256;
        if (options.jobs > 1) {
            for (int i = 0; i < options.jobs; ++i)
                m_workers.emplace_back([this] { work(); });
        } else {
            m_ownWork = std::make_unique<FileWork>();
            prepare(*m_ownWork);
        }
    }

    ~Runner() { stopWorkers(); }

    void run(const QList<NativePath> &paths)
    {
        // A path named twice is handled once; a directory reached twice (a tree and a directory
        // inside it, both named) is walked once.
        QSet<NativePath> named;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const NativePath &path = paths.at(i);
            if (stopRequested()) {
                // A directory among them would be a tree not walked; with -r, it may be one.
                m_notReached += paths.size() - i;
                m_treeCut = m_treeCut || m_options.recursive;
                break;
            }
            if (!m_options.recursive || !platform::isDirectory(path)) {
                if (!named.contains(path.normalized()) && !walkedAlready(path)) {
                    named.insert(path.normalized());
                    addFile(path, FileLocation(path)); // as named: links followed
                }
                continue;
            }
            walk(path);
        }
        handleOwnRun();
        m_walkOver = true;
        handOver();
        {
            std::lock_guard lock(m_lock);
            m_walkEnded = true;
        }
        while (!m_inFlight.empty())
            waitForFront();
        stopWorkers();
    }

    void finishWriting()
    {
        for (const platform::WriteBackFailure &failure : m_writeBack.finish()) {
            m_report.listError(
                RunError::WriteBack, failure.firstFile,
                QStringLiteral("finish writing the files on the file system of"),
                QStringLiteral("%1; %2 written there may not have reached the disk")
                    .arg(failure.reason, failure.files == 1
                                             ? QStringLiteral("1 file")
                                             : QStringLiteral("%1 files").arg(failure.files)));
        }
    }

    qsizetype filesReported() const { return m_filesReported; }
    bool stopped() const { return m_stopped; }
    // After a stop: files known and not handled, and whether a walk was cut short.
    qsizetype notReached() const { return m_notReached; }
    bool treeCut() const { return m_treeCut; }

private:
    bool stopRequested()
    {
        if (!m_stopped && platform::interruption() != 0) {
            m_stopped = true;
            std::lock_guard lock(m_lock);
            // Not started: not handled. A worker drops the rest of its own run.
            for (const FileRun &run : m_queue) {
                for (Item *item : run)
                    item->dropped = true;
            }
            m_queue.clear();
            for (Item *item : m_pending)
                item->dropped = true;
            m_pending.clear();
        }
        return m_stopped;
    }

    void prepare(FileWork &work)
    {
        work.largeAudit = &m_largeAudit;
        if (m_writing)
            work.file.setWriteBack(&m_writeBack);
        if (m_openAhead)
            work.file.setOpenAhead(&work.ahead);
    }

    // Opens, checks and first reads the run's files in two calls, where that is done (see
    // m_openAhead), closing the last run's in the same calls.
    void openAhead(FileWork &work, const std::vector<const FileLocation *> &locations)
    {
        if (!m_openAhead)
            return;
        work.file.close(); // nothing of the last run may still point into what is reused
        work.ahead.prepare(locations, platform::OpenAhead::HeadBytes, m_writing);
    }

    // A worker's run, in order; it stops after the file in hand at a stop request. Returns how
    // many were handled.
    std::size_t handleRun(FileWork &work, const FileRun &run)
    {
        if (m_openAhead) {
            std::vector<const FileLocation *> locations;
            locations.reserve(run.size());
            for (const Item *item : run)
                locations.push_back(&*item->location);
            openAhead(work, locations);
        }
        std::size_t handled = 0;
        for (; handled < run.size(); ++handled) {
            if (platform::interruption() != 0)
                break; // the file in hand is finished; the rest of the run is not started
            Item *item = run[handled];
            handleFileRows(m_options, work, item->path, *item->location, item->rows);
            item->location.reset(); // lets go of its directory
        }
        return handled;
    }

    // -j 1 with opens made ahead: the files met since the last run, handled and reported in
    // order, each at once; after a stop request, the rest are not reached.
    void handleOwnRun()
    {
        if (m_ownRun.empty())
            return;
        std::vector<const FileLocation *> locations;
        locations.reserve(m_ownRun.size());
        for (const OwnFile &file : m_ownRun)
            locations.push_back(&file.location);
        openAhead(*m_ownWork, locations);
        std::size_t handled = 0;
        for (; handled < m_ownRun.size() && !stopRequested(); ++handled) {
            const OwnFile &file = m_ownRun[handled];
            handleFileRows(m_options, *m_ownWork, file.path, file.location, m_ownRows);
            reportFile(m_ownRows);
            m_progress.files(m_filesReported, m_filesKnown, m_walkOver);
        }
        m_notReached += qsizetype(m_ownRun.size() - handled);
        m_ownRun.clear();
    }

    void walk(const NativePath &root)
    {
        platform::TreeWalk tree(root);
        tree.setListingProgress([this](qint64 entries) { m_progress.listing(entries); });
        WalkEntry entry;
        while (!stopRequested() && tree.next(entry)) {
            if (entry.kind != WalkKind::Directory && namedAlready(entry))
                continue;
            switch (entry.kind) {
            case WalkKind::Directory:
                if (!entry.identity.isKnown())
                    break;
                if (m_directories.contains(entry.identity))
                    tree.skipDirectory();
                else
                    m_directories.insert(entry.identity);
                break;
            case WalkKind::File:
                addFile(entry.path, walkedFile(entry, FileLocation::Links::Refuse));
                break;
            case WalkKind::FileLink:
                if (m_options.command == Command::Mask && !m_options.followLinks) {
                    FileOutcome refused;
                    refused.refusal = linkRefusal();
                    addDecided(entry.path, refused);
                } else {
                    addFile(entry.path, walkedFile(entry, FileLocation::Links::Follow));
                }
                break;
            case WalkKind::BrokenLink: {
                FileOutcome failed;
                failed.result.failure = masking::StepFailure{masking::Step::Open, entry.reason, {}};
                addDecided(entry.path, failed);
                break;
            }
            case WalkKind::DirectoryLink: // not followed: the walk stays inside its tree
            case WalkKind::Special:       // not a data file; opening it could block
                break;
            case WalkKind::UnreadableEntry:
                addRunError(RunError::Entry, entry.path, QStringLiteral("read"), entry.reason);
                break;
            case WalkKind::UnreadableDirectory:
                addRunError(RunError::Directory, entry.path, QStringLiteral("list"), entry.reason);
                break;
            }
        }
        m_treeCut = m_treeCut || m_stopped;
    }

    // A file named alone and also met in a tree is handled once, where it comes first: its
    // entry is its directory's identity and its name there. Named first, the entry is kept
    // for the walk to pass over; named after its directory was walked, it was handled there if
    // it is a file (a missing one, or one the walk passes over, is the open's to report).
    struct Entry
    {
        platform::FileIdentity directory;
        NativePath name;
        bool operator==(const Entry &) const = default;
        friend size_t qHash(const Entry &e, size_t seed = 0)
        {
            return qHashMulti(seed, e.directory, e.name);
        }
    };

    bool walkedAlready(const NativePath &path)
    {
        if (!m_options.recursive)
            return false; // no tree in this run
        const NativePath absolute = path.normalized();
        const NativePath parent = absolute.parent();
        if (parent != m_lastParent) { // a list holds many files of one directory in a row
            m_lastParent = parent;
            m_lastParentIdentity = platform::directoryIdentity(parent);
        }
        if (!m_lastParentIdentity.isKnown())
            return false;
        if (m_directories.contains(m_lastParentIdentity))
            return platform::isFile(path);
        m_namedEntries.insert({m_lastParentIdentity, absolute.fileName()});
        return false;
    }

    bool namedAlready(const WalkEntry &entry) const
    {
        if (m_namedEntries.isEmpty())
            return false;
        const FileLocation location = entry.location(FileLocation::Links::Refuse);
        return m_namedEntries.contains({location.directory()->identity(), location.name()});
    }

    FileLocation walkedFile(const WalkEntry &entry, FileLocation::Links links) const
    {
        FileLocation location = entry.location(links);
        if (m_options.command == Command::Mask && !m_options.allowHardLinks)
            location.admit = hardLinkRule;
        return location;
    }

    void addFile(const NativePath &path, FileLocation location)
    {
        ++m_filesKnown;
        if (m_ownWork && m_openAhead) {
            m_ownRun.push_back({path, std::move(location)});
            if (qsizetype(m_ownRun.size()) >= RunLength)
                handleOwnRun();
            return;
        }
        if (m_ownWork) {
            // Nothing is ever left in flight on this thread: each file is reported at once.
            handleFileRows(m_options, *m_ownWork, path, location, m_ownRows);
            reportFile(m_ownRows);
            m_progress.files(m_filesReported, m_filesKnown, m_walkOver);
            return;
        }
        auto item = std::make_unique<Item>();
        item->path = path;
        item->location = std::move(location);
        m_pending.push_back(item.get());
        if (qsizetype(m_pending.size()) >= RunLength || m_filesKnown <= m_options.jobs ||
            (m_filesKnown <= m_startUpFiles && workerWaiting()))
            handOver();
        push(std::move(item));
    }

    // At the start of a run, the first file for each worker goes alone, and a worker that
    // waits with nothing queued for it gets a shorter run at once: in a small tree, or where
    // each file costs a round trip, that is what spreads the files over the workers. Later on, runs
    // fill up to RunLength, one wake-up each: a short run per waiting worker costs more than a file
    // whose pages are in memory.
    bool workerWaiting()
    {
        std::lock_guard lock(m_lock);
        return m_waiting > qsizetype(m_queue.size());
    }

    void handOver()
    {
        if (m_pending.empty())
            return;
        {
            std::lock_guard lock(m_lock);
            m_queue.push_back(std::move(m_pending));
        }
        m_pending = {};
        m_workAvailable.notify_one();
    }

    void addDecided(const NativePath &path, const FileOutcome &outcome)
    {
        handleOwnRun(); // reported in the paths' order
        auto item = std::make_unique<Item>();
        item->path = path;
        item->rows = rowsFor(m_options, path, outcome);
        item->done = true;
        ++m_filesKnown;
        push(std::move(item));
    }

    void addRunError(RunError error, const NativePath &path, const QString &step,
                     const QString &reason)
    {
        handleOwnRun();
        auto item = std::make_unique<Item>();
        item->runError = error;
        item->path = path;
        item->step = step;
        item->reason = reason;
        item->done = true;
        push(std::move(item));
    }

    void push(std::unique_ptr<Item> item)
    {
        m_inFlight.push_back(std::move(item));
        drain();
        while (qsizetype(m_inFlight.size()) >= m_window)
            waitForFront();
    }

    // Reports what is done at the front, in order.
    void drain()
    {
        for (;;) {
            std::size_t ready = 0;
            {
                std::lock_guard lock(m_lock);
                while (ready < m_inFlight.size() &&
                       (m_inFlight[ready]->done || m_inFlight[ready]->dropped))
                    ++ready;
            }
            if (ready == 0)
                break;
            for (; ready > 0; --ready) {
                // After a stop request, the files handled are reported, in order; the others
                // not.
                if (!m_inFlight.front()->dropped)
                    report(*m_inFlight.front());
                else
                    ++m_notReached;
                m_inFlight.pop_front();
            }
        }
        m_progress.files(m_filesReported, m_filesKnown, m_walkOver);
    }

    void waitForFront()
    {
        handOver(); // what the wait is for may not be in a worker's hands yet
        {
            std::unique_lock lock(m_lock);
            m_resultReady.wait_for(lock, PollInterval, [this] {
                return m_inFlight.empty() || m_inFlight.front()->done ||
                       m_inFlight.front()->dropped;
            });
        }
        stopRequested();
        drain();
    }

    void report(const Item &item)
    {
        if (item.runError) {
            m_report.listError(*item.runError, item.path, item.step, item.reason);
            return;
        }
        reportFile(item.rows);
    }

    void reportFile(const FileRows &rows)
    {
        m_report.file(rows);
        ++m_filesReported;
    }

    void work()
    {
        FileWork work;
        prepare(work);
        for (;;) {
            FileRun run;
            bool more = false; // part of a run is left for a waiting worker
            {
                std::unique_lock lock(m_lock);
                ++m_waiting;
                m_workAvailable.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                --m_waiting;
                if (m_queue.empty())
                    return;
                if (m_walkEnded) {
                    // The last runs shrink as they go, so that the workers share what is left
                    // and none waits long on another's last files (on a share, each a round
                    // trip or more).
                    std::size_t left = 0;
                    for (const FileRun &queued : m_queue)
                        left += queued.size();
                    const std::size_t jobs = std::size_t(m_options.jobs);
                    const std::size_t share = (left + jobs - 1) / jobs;
                    FileRun &front = m_queue.front();
                    if (front.size() > share) {
                        run.assign(front.begin(), front.begin() + qsizetype(share));
                        front.erase(front.begin(), front.begin() + qsizetype(share));
                        more = m_waiting > 0;
                    }
                }
                if (run.empty()) {
                    run = std::move(m_queue.front());
                    m_queue.pop_front();
                }
            }
            if (more)
                m_workAvailable.notify_one();
            // Rows are written into the items, which no other thread reads before done
            // is set; done is set for the whole run under one lock.
            const std::size_t handled = handleRun(work, run);
            {
                std::lock_guard lock(m_lock);
                for (std::size_t i = 0; i < run.size(); ++i)
                    (i < handled ? run[i]->done : run[i]->dropped) = true;
            }
            m_resultReady.notify_one();
        }
    }

    void stopWorkers()
    {
        {
            std::lock_guard lock(m_lock);
            m_closing = true;
        }
        m_workAvailable.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
    }

    const Options &m_options;
    Report &m_report;
    Progress &m_progress;
    const qsizetype m_window;
    bool m_writing = false;
    bool m_openAhead = false; // files opened and first read a run at a time (OpenAhead)
    platform::WriteBack m_writeBack;

    // Main thread only.
    std::deque<std::unique_ptr<Item>> m_inFlight; // in the paths' order
    FileRun m_pending;                            // files not yet handed to the workers
    QSet<platform::FileIdentity> m_directories;
    QSet<Entry> m_namedEntries;
    NativePath m_lastParent;
    platform::FileIdentity m_lastParentIdentity;
    qsizetype m_filesKnown = 0;
    const qsizetype m_startUpFiles = m_window / RunsPerWorker; // a run's worth per worker
    qsizetype m_filesReported = 0;
    bool m_walkOver = false;
    bool m_stopped = false;
    qsizetype m_notReached = 0;
    bool m_treeCut = false;
    std::unique_ptr<FileWork> m_ownWork; // -j 1: files are handled on this thread
    FileRows m_ownRows;                  // -j 1: each file's, reused
    struct OwnFile
    {
        NativePath path;
        FileLocation location;
    };
    std::vector<OwnFile> m_ownRun; // -j 1 with opens made ahead: met, not yet handled

    // Shared with the workers, under m_lock (with each item's done, rows and dropped).
    std::mutex m_lock;
    std::condition_variable m_workAvailable;
    std::condition_variable m_resultReady;
    std::deque<FileRun> m_queue;
    bool m_closing = false;
    bool m_walkEnded = false; // every file found is queued or handled
    qsizetype m_waiting = 0;  // workers waiting for a run
    std::vector<std::thread> m_workers;
    std::mutex m_largeAudit; // see handleTextFile
};

} // namespace

ExitStatus runFiles(const Options &options, const QList<NativePath> &paths, Report &report,
                    Progress &progress)
{
    Runner runner(options, report, progress);
    runner.run(paths);
    // Even after a stop request: what was written is put on the disk before the summary.
    runner.finishWriting();
    progress.clear();
    if (runner.stopped())
        report.stopped(platform::interruption(), runner.notReached(), runner.treeCut());
    const ExitStatus status = report.finish(runner.filesReported());
    if (runner.stopped()) {
        writeError(QStringLiteral("stopped by %1 after %2 files; the files after them were not "
                                  "handled")
                       .arg(platform::interruption() == 2 ? QStringLiteral("Ctrl-C (SIGINT)")
                                                          : QStringLiteral("SIGTERM"))
                       .arg(runner.filesReported()));
    }
    return status;
}

} // namespace keyblot::cli
