// SPDX-License-Identifier: MIT
#include "list_controls.h"

#include "platform/process.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>

namespace keyblot::window {

// Each item's data is the drive's root. The starting drive is chosen before the signal is
// connected, so it raises no Change.
DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent), m_drives(platform::listDrives())
{
    for (const platform::Drive &d : m_drives)
        addItem(d.label, d.root);
    m_shown = count() > 0 ? 0 : -1;
    setDrive(platform::Process::currentDirectory());
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // m_shown holds the last index reported; repeats and -1 from clearing the box are ignored.
        if (index == m_shown || index < 0)
            return;
        m_shown = index;
        Q_EMIT Change();
    });
}

QString DriveListBox::Drive() const
{
    return currentIndex() >= 0 ? currentData().toString() : QString();
}

void DriveListBox::setDrive(const QString &path)
{
    // When no drive matches, findData gives -1 and the choice stays.
    const int index = findData(driveOf(path, m_drives));
    if (index >= 0)
        setCurrentIndex(index);
}

DirListBox::DirListBox(QWidget *parent) : QListWidget(parent), m_drives(platform::listDrives())
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &DirListBox::openItem);
    navigate(platform::NativePath::currentDirectory());
}

bool DirListBox::setPath(const platform::NativePath &path)
{
    platform::NativePath target = path.normalized();
    const QString drive = driveOf(target.text(), m_drives);
    // Only a bare drive root is redirected, and only to a directory already shown on that drive.
    if (!drive.isEmpty() && drive == target.text() && m_lastOnDrive.contains(drive))
        target = m_lastOnDrive.value(drive);
    return navigate(target);
}

bool DirListBox::navigate(const platform::NativePath &path)
{
    const platform::NativePath target = path.normalized();
    const platform::Listing subdirs = listSubdirectories(target);
    // Returns before any member changes, so on failure the list keeps its old contents.
    if (!subdirs.ok) {
        platform::Process::fail(
            {QStringLiteral("open the directory"), target.display(), subdirs.error, {}});
        return false;
    }
    // Compared before m_path is overwritten; it decides whether Change is raised.
    const bool changed = target != m_path;
    m_path = target;
    m_pathText = target.display();
    const QString drive = driveOf(target.text(), m_drives);
    if (!drive.isEmpty())
        m_lastOnDrive.insert(drive, target);

    clear();
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    // The chain from the root down to the directory itself, each one indented further.
    QList<platform::NativePath> chain{target};
    // Parents are prepended until the root, or a path that is its own parent: "/a/b" gives "/",
    // "/a", "/a/b" at depths 0, 1, 2, indented by 0, 2 and 4 spaces.
    while (!chain.first().isRoot() && chain.first().parent() != chain.first())
        chain.prepend(chain.first().parent());
    int depth = 0;
    for (const platform::NativePath &p : chain) {
        const QString name = depth == 0 ? p.display() : p.fileName().display();
        auto *item =
            new QListWidgetItem(openIcon, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, QVariant::fromValue(p));
        ++depth;
    }
    // The directory itself, the last chain item, becomes current before its subdirectories are
    // added.
    setCurrentRow(count() - 1);
    // Subdirectories sit one level deeper than the directory, and each stores its full native
    // path.
    for (const platform::ListedName &name : subdirs.names) {
        auto *item = new QListWidgetItem(
            closedIcon, QString(depth * 2, QLatin1Char(' ')) + name.display(), this);
        item->setData(Qt::UserRole, QVariant::fromValue(target.join(name.native())));
    }
    // Raised after the list is rebuilt, so receivers read the new Path.
    if (changed)
        Q_EMIT Change();
    return true;
}

void DirListBox::openItem(QListWidgetItem *item)
{
    // Activating a chain item moves up; a subdirectory moves down.
    if (item)
        navigate(item->data(Qt::UserRole).value<platform::NativePath>());
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    // Backspace goes up one level; at the root the key is swallowed.
    if (event->key() == Qt::Key_Backspace) {
        if (!m_path.isRoot() && m_path.parent() != m_path)
            navigate(m_path.parent());
        return;
    }
    QListWidget::keyPressEvent(event);
}

int FileNameModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant FileNameModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_names.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_names.at(index.row()).display();
    if (role == NativeNameRole)
        return QVariant::fromValue(m_names.at(index.row()).native());
    return {};
}

void FileNameModel::setNames(QList<platform::ListedName> names)
{
    // The reset makes attached views drop their current index and selection.
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

const platform::ListedName &FileNameModel::name(int i) const
{
    // A static empty name lets an out-of-range index still return a reference that stays valid.
    static const platform::ListedName none;
    return i >= 0 && i < m_names.size() ? m_names.at(i) : none;
}

// The first listing is used without checking its ok flag.
FileListBox::FileListBox(QWidget *parent) : QListView(parent)
{
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    connect(this, &QListView::clicked, this, [this] { Q_EMIT Click(); });
    connect(this, &QListView::doubleClicked, this, [this] { Q_EMIT DblClick(); });
    m_path = platform::NativePath::currentDirectory();
    m_pathText = m_path.display();
    m_model.setNames(platform::listFiles(m_path).names);
}

bool FileListBox::setPath(const platform::NativePath &path)
{
    const platform::NativePath target = path.normalized();
    platform::Listing files = platform::listFiles(target);
    // On failure the model and path keep their old values.
    if (!files.ok) {
        platform::Process::fail(
            {QStringLiteral("list the files of"), target.display(), files.error, {}});
        return false;
    }
    m_path = target;
    m_pathText = target.display();
    m_model.setNames(std::move(files.names));
    return true;
}

QString FileListBox::FileName() const
{
    return current().display();
}

const platform::ListedName &FileListBox::current() const
{
    const QModelIndex index = currentIndex();
    // With no current entry, -1 yields the empty name.
    return m_model.name(index.isValid() ? index.row() : -1);
}

int FileListBox::ListCount() const
{
    return m_model.rowCount();
}

QString FileListBox::List(int i) const
{
    return m_model.name(i).display();
}

bool FileListBox::Selected(int i) const
{
    return selectionModel()->isSelected(m_model.index(i));
}

void FileListBox::setSelected(int i, bool selected)
{
    selectionModel()->select(m_model.index(i), selected ? QItemSelectionModel::Select
                                                        : QItemSelectionModel::Deselect);
}

void FileListBox::setListIndex(int i)
{
    // Out-of-range i is ignored; ClearAndSelect leaves the entry selected alone.
    const QModelIndex index = m_model.index(i);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    // Saved before the base handler so a key that moves the current entry can be detected.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // Moving through the list with the keyboard is a click on the new entry.
    if (currentIndex() != before && currentIndex().isValid())
        Q_EMIT Click();
}

} // namespace keyblot::window
