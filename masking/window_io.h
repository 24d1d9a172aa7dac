// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_system.h"
#include "platform/native_path.h"

#include <QList>
#include <QString>

namespace keyblot::masking {

// What the inspection and the batch read of the file list File1, taken from it when the
// handler runs. Files are opened by the native names: the texts are what the user reads, and a
// name that is not text does not survive them.
struct FileListSource
{
    QString Path;                         // the directory, as the user reads it
    platform::NativePath nativePath;      // the same, as the system holds it
    platform::ListedName FileName;        // the current entry; empty when there is none
    QList<platform::ListedName> selected; // the selected entries, in list order
};

// The four read-only info fields that the inspection and the batch write.
class InfoFields
{
public:
    virtual ~InfoFields() = default;
    virtual void setCurrentFile(const QString &text) = 0;
    virtual void setFileType(const QString &text) = 0;
    virtual void setKeyWordStatus(const QString &text) = 0;
    virtual void setPt_Name(const QString &text) = 0;
    // A batch has written one file's findings; the window may show them now.
    virtual void present() {}
};

} // namespace keyblot::masking
