// SPDX-License-Identifier: MIT
#include "tree_walk.h"

#include "name_order.h"
#include "native_tree.h"

#include <algorithm>

namespace keyblot::platform {

struct TreeWalk::Frame
{
    struct Item
    {
        ListedName name;
        WalkKind kind;
        int error;
    };

    std::shared_ptr<const WalkDirectory> directory;
    bool listed = false;
    QList<Item> files; // every entry but the subdirectories, sorted
    QList<ListedName> subdirectories;
    qsizetype nextFile = 0;
    qsizetype nextSubdirectory = 0;
};

TreeWalk::TreeWalk(NativePath root) : m_root(std::move(root)) {}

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
    if (!m_started) {
        m_started = true;
        return enter(entry, nullptr, m_root);
    }
    while (!m_stack.empty()) {
        Frame &top = *m_stack.back();
        if (!top.listed) {
            top.listed = true;
            if (!list(top, entry)) {
                m_stack.pop_back();
                return true;
            }
        }
        if (top.nextFile < top.files.size()) {
            const Frame::Item &item = top.files.at(top.nextFile++);
            entry = WalkEntry();
            entry.kind = item.kind;
            entry.m_name = item.name.native();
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
            return enter(entry, &top, top.subdirectories.at(top.nextSubdirectory++).native());
        m_stack.pop_back();
    }
    return false;
}

void TreeWalk::skipDirectory()
{
    if (!m_stack.empty() && !m_stack.back()->listed)
        m_stack.pop_back();
}

bool TreeWalk::enter(WalkEntry &entry, Frame *parent, const NativePath &name)
{
    entry = WalkEntry();
    entry.path = parent ? parent->directory->path().join(name) : name;
    if (parent) {
        entry.m_directory = parent->directory;
        entry.m_name = name;
    }
    int handle = -1;
    FileIdentity identity;
    int error = 0;
    bool replaced = false;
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
    auto directory = std::make_shared<const WalkDirectory>(handle, entry.path, identity);
    // A directory that is also one of its own parents (a bind mount of an ancestor) would be
    // entered without end.
    const auto isThisOne = [&](const std::unique_ptr<Frame> &frame) {
        return frame->directory->identity() == identity;
    };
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
    QList<ListedName> subdirectories;
    const auto visit = [&](ListedName name, WalkKind kind, int error) {
        if (++m_entriesRead % 1024 == 0 && m_progress)
            m_progress(m_entriesRead);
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
    sortByName(files, [](const Frame::Item &item) -> const ListedName & { return item.name; });
    sortNames(subdirectories);
    frame.files = std::move(files);
    frame.subdirectories = std::move(subdirectories);
    return true;
}

} // namespace keyblot::platform
