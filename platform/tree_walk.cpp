// SPDX-License-Identifier: MIT
#include "tree_walk.h"

#include "name_order.h"
#include "native_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace keyblot::platform {

// One directory on the walk's stack: the open directory shared with the entries made in it and,
// once listed, its sorted files and subdirectories with a cursor for the next of each.
struct TreeWalk::Frame
{
    struct Item
    {
        NativePath name;
        WalkKind kind;
        // The error met for this entry while reading, 0 when none; next hands it on with the
        // system's text.
        int error;
    };

    std::shared_ptr<const WalkDirectory> directory;
    // False until next lists the frame on its first turn on top; skipDirectory pops only a frame
    // still unlisted.
    bool listed = false;
    QList<Item> files; // every entry but the subdirectories, sorted
    QList<NativePath> subdirectories;
    qsizetype nextFile = 0;
    qsizetype nextSubdirectory = 0;
};

namespace {

// Sorted as sortNames sorts: by the names' own units where each is shown as held, the usual
// case, else through the texts they are shown as.
template <typename T, typename NameOf> void sortWalked(QList<T> &items, NameOf nameOf)
{
    const auto held = [&](const T &item) { return isShownAsHeld(nameOf(item)); };
    if (std::all_of(items.cbegin(), items.cend(), held)) {
        // Prefixes and positions are sorted, not the items: each item moves once, to its place.
        struct Keyed
        {
            // Unequal prefixes decide the order alone; equal ones fall back to heldNameLess on the
            // full names.
            quint64 prefix;
            qsizetype index;
        };
        std::vector<Keyed> order(std::size_t(items.size()));
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = {heldNamePrefix(nameOf(items.at(qsizetype(i)))), qsizetype(i)};
        std::sort(order.begin(), order.end(), [&](const Keyed &a, const Keyed &b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            return heldNameLess(nameOf(items.at(a.index)), nameOf(items.at(b.index)));
        });
        QList<T> sorted;
        sorted.reserve(items.size());
        for (const Keyed &k : order)
            sorted.append(std::move(items[k.index]));
        items = std::move(sorted);
        return;
    }
    struct Shown
    {
        ListedName name;
        qsizetype index;
    };
    QList<Shown> shown;
    shown.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const NativePath &name = nameOf(items.at(i));
        // Each name is paired with its display text, and index records where its item is so that
        // the item moves only once.
        shown.append({ListedName(name, name.display()), i});
    }
    sortByName(shown, [](const Shown &s) -> const ListedName & { return s.name; });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const Shown &s : std::as_const(shown))
        sorted.append(std::move(items[s.index]));
    items = std::move(sorted);
}

} // namespace

TreeWalk::TreeWalk(NativePath root) : m_root(std::move(root)) {}

// Opens the directory only to learn its identity and then closes it; a failed open gives a default
// identity, and the error is not kept.
FileIdentity directoryIdentity(const NativePath &path)
{
    int handle = -1;
    FileIdentity identity;
    int error = 0;
    if (!native::openDirectory(path, handle, identity, error))
        return {};
    native::closeDirectory(handle);
    return identity;
}

TreeWalk::~TreeWalk() = default;

void TreeWalk::setListingProgress(std::function<void(qint64)> progress)
{
    m_progress = std::move(progress);
}

bool TreeWalk::next(WalkEntry &entry)
{
    // The first call reports the root itself and pushes its frame; its contents come on later
    // calls.
    if (!m_started) {
        m_started = true;
        return enter(entry, nullptr, m_root);
    }
    while (!m_stack.empty()) {
        Frame &top = *m_stack.back();
        // Listing waits until the frame's first turn on top, so skipDirectory can drop a directory
        // just entered before any of it is read.
        if (!top.listed) {
            top.listed = true;
            // A directory that cannot be read is popped and reported as this call's entry; the
            // walk goes on in its parent on the next call.
            if (!list(top, entry)) {
                m_stack.pop_back();
                return true;
            }
        }
        // All of a directory's files come first, then each subdirectory in turn, depth first.
        if (top.nextFile < top.files.size()) {
            const Frame::Item &item = top.files.at(top.nextFile++);
            entry = WalkEntry();
            entry.kind = item.kind;
            entry.m_name = item.name;
            entry.path = top.directory->path().join(entry.m_name);
            entry.m_directory = top.directory;
            if (item.error != 0) {
                entry.error = item.error;
                entry.reason = native::errorText(item.error);
            }
            if (top.nextFile == top.files.size())
                top.files = {}; // only the subdirectories' names stay while they are visited
            return true;
        }
        if (top.nextSubdirectory < top.subdirectories.size())
            return enter(entry, &top, top.subdirectories.at(top.nextSubdirectory++));
        // Both lists are done: the frame goes, while entries already handed out may still share
        // its directory.
        m_stack.pop_back();
    }
    return false;
}

void TreeWalk::skipDirectory()
{
    // Only a frame not yet listed, the directory next has just entered, is popped; once listing
    // has begun this does nothing.
    if (!m_stack.empty() && !m_stack.back()->listed)
        m_stack.pop_back();
}

bool TreeWalk::enter(WalkEntry &entry, Frame *parent, const NativePath &name)
{
    entry = WalkEntry();
    // The root keeps the path as given, with no parent directory or name; the others join their
    // name to the parent's path.
    entry.path = parent ? parent->directory->path().join(name) : name;
    if (parent) {
        entry.m_directory = parent->directory;
        entry.m_name = name;
    }
    int handle = -1;
    FileIdentity identity;
    int error = 0;
    bool replaced = false;
    // Below the root a subdirectory is opened by name through its parent's open directory;
    // replaced says it was found replaced by a link or a file.
    const bool opened = parent ? native::openSubdirectory(*parent->directory, name, handle,
                                                          identity, error, replaced)
                               : native::openDirectory(name, handle, identity, error);
    if (!opened) {
        entry.kind = WalkKind::UnreadableDirectory;
        entry.error = error;
        entry.reason = replaced ? QStringLiteral("It was replaced by a link or a file while the "
                                                 "walk went on: not entered")
                                : native::errorText(error);
        return true;
    }
    QList<NativePath> below;
    if (parent) {
        // The parent's chain of names from the root, with this name added, given to the new
        // directory.
        below = parent->directory->namesBelowRoot();
        below.append(name);
    }
    auto directory =
        std::make_shared<const WalkDirectory>(handle, entry.path, identity, std::move(below));
    // A directory that is also one of its own parents (a bind mount of an ancestor) would be
    // entered without end.
    const auto isThisOne = [&](const std::unique_ptr<Frame> &frame) {
        return frame->directory->identity() == identity;
    };
    // Compared with every directory on the stack, the chain from the root down to here; an unknown
    // identity is never compared, so such a directory is always entered.
    if (identity.isKnown() && std::any_of(m_stack.cbegin(), m_stack.cend(), isThisOne)) {
        entry.kind = WalkKind::UnreadableDirectory;
        entry.reason = QStringLiteral("It is one of its own parent directories: not entered again");
        return true;
    }
    auto frame = std::make_unique<Frame>();
    frame->directory = std::move(directory);
    m_stack.push_back(std::move(frame));
    entry.kind = WalkKind::Directory;
    entry.identity = identity;
    return true;
}

bool TreeWalk::list(Frame &frame, WalkEntry &entry)
{
    QList<Frame::Item> files;
    QList<NativePath> subdirectories;
    const auto visit = [&](NativePath name, WalkKind kind, int error) {
        // The count runs across the whole walk, and every 1024th entry reports it, at 1024, 2048
        // and so on.
        if (++m_entriesRead % 1024 == 0 && m_progress)
            m_progress(m_entriesRead);
        // Subdirectories keep only their names; every other kind goes to files together with its
        // read error.
        if (kind == WalkKind::Directory)
            subdirectories.append(std::move(name));
        else
            files.append({std::move(name), kind, error});
    };
    int error = 0;
    if (!native::readDirectory(*frame.directory, visit, error)) {
        // What was read before the failure is dropped with it: the directory is reported, and
        // a half-read one must not look handled.
        entry = WalkEntry();
        entry.kind = WalkKind::UnreadableDirectory;
        entry.path = frame.directory->path();
        entry.error = error;
        entry.reason = native::errorText(error);
        return false;
    }
    // Both lists are sorted, so each directory's files and subdirectories come out in name order.
    sortWalked(files, [](const Frame::Item &item) -> const NativePath & { return item.name; });
    sortWalked(subdirectories, [](const NativePath &name) -> const NativePath & { return name; });
    // Set only once reading has succeeded, so a listing that fails leaves the frame's lists empty.
    frame.files = std::move(files);
    frame.subdirectories = std::move(subdirectories);
    return true;
}

} // namespace keyblot::platform
