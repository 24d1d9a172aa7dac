// SPDX-License-Identifier: MIT
#pragma once

// The window's side of the masking core without widgets: the file list as the window hands it
// over and the info fields as plain texts. Header-only, for the tests and the benchmarks.

#include "masking/window_io.h"
#include "platform/file_system.h"
#include "platform/native_path.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace keyblot::test {

// A directory's entries, the current one and a selection (entries counted from 0), handed to
// the core as the window hands its file list. Each name keeps its native bytes beside its text.
struct FileList
{
    QString dir;
    QStringList names;
    QString current;
    QList<int> selected;

    static FileList allSelected(const QString &dir, const QStringList &names)
    {
        FileList list{dir, names, {}, {}};
        for (qsizetype i = 0; i < names.size(); ++i)
            list.selected.append(int(i));
        return list;
    }

    operator masking::FileListSource() const
    {
        masking::FileListSource source{
            dir, platform::NativePath::fromText(dir), listed(current), {}};
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (selected.contains(int(i)))
                source.selected.append(listed(names.at(i)));
        }
        return source;
    }

private:
    static platform::ListedName listed(const QString &name)
    {
        return {platform::NativePath::fromText(name), name};
    }
};

// The four info fields as texts; with logWrites, every write recorded in order.
class InfoTexts : public masking::InfoFields
{
public:
    QString CurrentFile, FileType, KeyWordStatus, Pt_Name;
    QStringList log;
    bool logWrites = true;
    std::function<void()> onPresent; // runs while a file is in hand

    void present() override
    {
        if (onPresent)
            onPresent();
    }
    void setCurrentFile(const QString &t) override { set(CurrentFile, t, "CurrentFile"); }
    void setFileType(const QString &t) override { set(FileType, t, "FileType"); }
    void setKeyWordStatus(const QString &t) override { set(KeyWordStatus, t, "KeyWordStatus"); }
    void setPt_Name(const QString &t) override { set(Pt_Name, t, "Pt_Name"); }

private:
    void set(QString &field, const QString &text, const char *name)
    {
        field = text;
        if (logWrites)
            log << QLatin1String(name);
    }
};

} // namespace keyblot::test
