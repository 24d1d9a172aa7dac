#pragma once

#include "platform/native_path.h"

#include <QString>

namespace keyblot::masking {

// What the inspection and the batch read of the file list.
class FileListSource
{
public:
    virtual ~FileListSource() = default;
    virtual QString Path() const = 0;
    virtual QString FileName() const = 0;
    virtual int ListCount() const = 0;
    virtual QString List(int i) const = 0;
    virtual bool Selected(int i) const = 0;
    // The directory and names as the system holds them. Files are opened by these: the texts
    // above are what the user reads, and a name that is not text does not survive them.
    virtual platform::NativePath nativePath() const = 0;
    virtual platform::NativePath nativeFileName() const = 0;
    virtual platform::NativePath nativeName(int i) const = 0;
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
