// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_system.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QHash>
#include <QListView>
#include <QListWidget>

namespace keyblot::window {

// The drive list. Drive() is the chosen drive's root in native spelling.
class DriveListBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveListBox(QWidget *parent = nullptr);

    QString Drive() const;
    // Chooses the drive that holds path; raises Change inside the caller when it differs.
    void setDrive(const QString &path);

Q_SIGNALS:
    void Change();

private:
    QList<platform::Drive> m_drives;
    int m_shown = -1;
};

// The directory list: the chain of directories down to Path, then Path's subdirectories. Each
// item keeps its directory's native path (Qt::UserRole) beside the text it shows.
class DirListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit DirListBox(QWidget *parent = nullptr);

    // As the user reads it.
    QString Path() const { return m_pathText; }
    const platform::NativePath &nativePath() const { return m_path; }
    // Moves the list and raises Change inside the caller when the directory differs. Given a
    // drive's root, it opens on the directory last shown on that drive. On failure the
    // failure rule applies and false is returned.
    bool setPath(const platform::NativePath &path);
    // A path given as text.
    bool setPath(const QString &path) { return setPath(platform::NativePath::fromText(path)); }

Q_SIGNALS:
    void Change();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool navigate(const platform::NativePath &path);
    void openItem(QListWidgetItem *item);

    platform::NativePath m_path;
    QString m_pathText;
    QList<platform::Drive> m_drives;
    QHash<QString, platform::NativePath> m_lastOnDrive;
};

// File1's entries: each name as the user reads it (the display role) and as the system holds it
// (NativeNameRole, a NativePath).
class FileNameModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int NativeNameRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setNames(QList<platform::ListedName> names);
    // Entry i; an empty name outside the list.
    const platform::ListedName &name(int i) const;

private:
    QList<platform::ListedName> m_names;
};

// The file list: the regular files of Path, extended multiple selection, entries from 0. The
// texts are what the user reads; files are opened by the native names.
class FileListBox : public QListView
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    QString Path() const { return m_pathText; }
    const platform::NativePath &nativePath() const { return m_path; }
    // Lists path; on failure the failure rule applies and false is returned.
    bool setPath(const platform::NativePath &path);
    // A path given as text.
    bool setPath(const QString &path) { return setPath(platform::NativePath::fromText(path)); }
    QString FileName() const;
    // The current entry, as shown and as the system holds it; empty when there is none.
    const platform::ListedName &current() const;
    int ListCount() const;
    QString List(int i) const;
    const platform::ListedName &name(int i) const { return m_model.name(i); }
    platform::NativePath nativeName(int i) const { return m_model.name(i).native(); }
    bool Selected(int i) const;
    void setSelected(int i, bool selected);
    // Makes entry i the current entry and selects it alone.
    void setListIndex(int i);

Q_SIGNALS:
    void Click();
    void DblClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    FileNameModel m_model;
    platform::NativePath m_path;
    QString m_pathText;
};

} // namespace keyblot::window
