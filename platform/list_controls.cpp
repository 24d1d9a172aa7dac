/*
 * Drive, directory and file list widgets built on Qt views, each starting at
 * Process::currentDirectory(). DriveListBox fills a combo box from listDrives() and emits Change
 * when the user picks another drive. DirListBox shows the chain from the root down to the current
 * directory, followed by its subdirectories one level deeper, and remembers the last directory
 * visited on each drive so that choosing a bare drive root returns there. FileListBox keeps file
 * names in a string model and emits Click for clicks and keyboard moves and DblClick for
 * double-clicks. Listing failures in setPath and navigate are reported through Process::fail and
 * leave the shown directory unchanged.
 */
#include "list_controls.h"

#include "process.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>

namespace keyblot::platform {

DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent), m_drives(listDrives())
{
    for (const platform::Drive &d : m_drives)
        addItem(d.label, d.root);
    // m_shown is the index last reported, or -1 when there are no drives; the handler is connected
    // only after setDrive, so the starting selection emits no Change.
    m_shown = count() > 0 ? 0 : -1;
    setDrive(Process::currentDirectory());
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 arrives when the box is cleared, and is not reported.
        if (index == m_shown || index < 0)
            return;
        m_shown = index;
        Q_EMIT Change();
    });
}

QString DriveListBox::Drive() const
{
    // The root stored as item data, not the shown label.
    return currentIndex() >= 0 ? currentData().toString() : QString();
}

void DriveListBox::setDrive(const QString &path)
{
    // findData gives -1 when the path lies on no listed drive, and the selection then stays.
    const int index = findData(driveOf(path, m_drives));
    if (index >= 0)
        setCurrentIndex(index);
}

DirListBox::DirListBox(QWidget *parent) : QListWidget(parent), m_drives(listDrives())
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &DirListBox::openItem);
    navigate(Process::currentDirectory());
}

bool DirListBox::setPath(const QString &path)
{
    QString target = nativeDirectory(path);
    const QString drive = driveOf(target, m_drives);
    // Only a bare drive root is redirected: setPath("/") after a visit to "/usr/lib" goes back
    // there, while any deeper path is taken as given.
    if (!drive.isEmpty() && drive == target && m_lastOnDrive.contains(drive))
        target = m_lastOnDrive.value(drive);
    return navigate(target);
}

bool DirListBox::navigate(const QString &path)
{
    // A relative path is resolved against the process's current directory, then cleaned.
    const QString target = nativeDirectory(QDir(QDir::fromNativeSeparators(path)).absolutePath());
    const Listing subdirs = listSubdirectories(target);
    // Nothing is cleared on failure: the list, m_path and m_lastOnDrive keep the previous
    // directory.
    if (!subdirs.ok) {
        Process::fail({QStringLiteral("open the directory"), target, subdirs.error, {}});
        return false;
    }
    // Computed before m_path is updated, so reloading the same directory rebuilds the list without
    // emitting Change.
    const bool changed = target != m_path;
    m_path = target;
    const QString drive = driveOf(target, m_drives);
    if (!drive.isEmpty())
        m_lastOnDrive.insert(drive, target);

    clear();
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    // The chain from the root down to the directory itself, each one indented further.
    QStringList chain;
    QDir dir(QDir::fromNativeSeparators(target));
    // cdUp climbs until the root, and prepending puts the root first: "/a/b" gives "/", "/a",
    // "/a/b".
    do {
        chain.prepend(QDir::toNativeSeparators(dir.absolutePath()));
    } while (dir.cdUp());
    int depth = 0;
    for (const QString &p : chain) {
        // The root shows its full path and each lower level only its own name, two more spaces
        // deep per level.
        const QString name = depth == 0 ? p : QDir(QDir::fromNativeSeparators(p)).dirName();
        auto *item = new QListWidgetItem(openIcon, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, p);
        ++depth;
    }
    // The directory itself, the last entry of the chain, becomes current before its subdirectories
    // are added.
    setCurrentRow(count() - 1);
    for (const QString &name : subdirs.names) {
        auto *item = new QListWidgetItem(closedIcon, QString(depth * 2, QLatin1Char(' ')) + name, this);
        // The full path is kept as item data, and openItem navigates to it.
        item->setData(Qt::UserRole, joinPath(target, name));
    }
    if (changed)
        Q_EMIT Change();
    return true;
}

void DirListBox::openItem(QListWidgetItem *item)
{
    if (item)
        navigate(item->data(Qt::UserRole).toString());
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace) {
        QDir dir(QDir::fromNativeSeparators(m_path));
        // cdUp fails at the root, so Backspace there does nothing; the key is consumed either way.
        if (dir.cdUp())
            navigate(dir.absolutePath());
        return;
    }
    QListWidget::keyPressEvent(event);
}

FileListBox::FileListBox(QWidget *parent) : QListView(parent)
{
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    connect(this, &QListView::clicked, this, [this] { Q_EMIT Click(); });
    connect(this, &QListView::doubleClicked, this, [this] { Q_EMIT DblClick(); });
    // A listing failure at start-up is not reported, unlike in setPath.
    const Listing files = listFiles(Process::currentDirectory());
    m_path = Process::currentDirectory();
    m_model.setStringList(files.names);
}

bool FileListBox::setPath(const QString &path)
{
    const QString target = nativeDirectory(QDir(QDir::fromNativeSeparators(path)).absolutePath());
    const Listing files = listFiles(target);
    if (!files.ok) {
        Process::fail({QStringLiteral("list the files of"), target, files.error, {}});
        return false;
    }
    m_path = target;
    m_model.setStringList(files.names);
    return true;
}

QString FileListBox::FileName() const
{
    const QModelIndex current = currentIndex();
    // The current entry, not the selection: with extended selection, several entries may be
    // selected at once.
    return current.isValid() ? m_model.data(current, Qt::DisplayRole).toString() : QString();
}

int FileListBox::ListCount() const
{
    return m_model.rowCount();
}

QString FileListBox::List(int i) const
{
    return m_model.data(m_model.index(i), Qt::DisplayRole).toString();
}

bool FileListBox::Selected(int i) const
{
    return selectionModel()->isSelected(m_model.index(i));
}

void FileListBox::setSelected(int i, bool selected)
{
    // Adds or removes this one row without touching the rest of the selection.
    selectionModel()->select(m_model.index(i),
                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void FileListBox::setListIndex(int i)
{
    const QModelIndex index = m_model.index(i);
    // An out-of-range row is ignored; otherwise the row becomes current and the only one selected.
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    // Kept to tell afterwards whether the key moved the current entry.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // Moving through the list with the keyboard is a click on the new entry.
    if (currentIndex() != before && currentIndex().isValid())
        Q_EMIT Click();
}

} // namespace keyblot::platform
