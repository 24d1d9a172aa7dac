#pragma once

#include "file_system.h"

#include <QComboBox>
#include <QHash>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>

namespace keyblot::platform {

// The drive list. Drive() is the chosen drive's root in native spelling.
class DriveListBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveListBox(QWidget *parent = nullptr);

    QString Drive() const;
    // Chooses the drive that holds path; raises Change inside the caller when it differs.
    void setDrive(const QString &path);
    const QList<platform::Drive> &drives() const { return m_drives; }

Q_SIGNALS:
    void Change();

private:
    QList<platform::Drive> m_drives;
    int m_shown = -1;
};

// The directory list: the chain of directories down to Path, then Path's subdirectories.
class DirListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit DirListBox(QWidget *parent = nullptr);

    QString Path() const { return m_path; }
    // Moves the list and raises Change inside the caller when the directory differs. Given a
    // drive's root, it opens on the directory last shown on that drive. On failure the
    // failure rule applies and false is returned.
    bool setPath(const QString &path);

Q_SIGNALS:
    void Change();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool navigate(const QString &path);
    void openItem(QListWidgetItem *item);

    QString m_path;
    QList<platform::Drive> m_drives;
    QHash<QString, QString> m_lastOnDrive;
};

// The file list: the regular files of Path, extended multiple selection, entries from 0.
class FileListBox : public QListView
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    QString Path() const { return m_path; }
    // Lists path; on failure the failure rule applies and false is returned.
    bool setPath(const QString &path);
    // Lists Path again.
    bool Refresh() { return setPath(m_path); }

    QString FileName() const;
    int ListCount() const;
    QString List(int i) const;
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
    QStringListModel m_model;
    QString m_path;
};

} // namespace keyblot::platform
