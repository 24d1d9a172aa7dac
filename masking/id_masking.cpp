#include "id_masking.h"

#include "masking/texts.h"
#include "platform/file_system.h"

#include <cstring>

namespace keyblot::masking {

using platform::Failure;
using platform::Process;

QString FullPathOfSelection(const FileListSource &file1)
{
    QString path = file1.Path();
    if (!path.endsWith(platform::separator()))
        path += platform::separator();
    return path + file1.FileName();
}

platform::NativePath NativePathOfSelection(const FileListSource &file1)
{
    return file1.nativePath().join(file1.nativeFileName());
}

platform::NativePath BatchEntryPath(const platform::NativePath &directory,
                                    const platform::NativePath &name)
{
    return directory.joinAfterSeparator(name);
}

QString BatchEntryPath(const QString &directory, const QString &name)
{
    // One allocation: the batch builds a path for each of thousands of files.
    QString path;
    path.reserve(directory.size() + 1 + name.size());
    path.append(directory).append(platform::separator()).append(name);
    return path;
}

bool InspectFile(MaskingState &state, const QString &IdKeyword, const FileListSource &file1,
                 InfoFields &fields)
{
    if (file1.FileName().isEmpty())
        return true; // no current entry: nothing to inspect
    state.InspectPath = FullPathOfSelection(file1);
    fields.setCurrentFile(FullPathOfSelection(file1));

    HeaderScan &scan = state.scan;
    Failure failure;
    if (!scan.ReadHeaderWindow(state.file1, NativePathOfSelection(file1),
                               HeaderScan::Open::ForReading, failure)) {
        Process::fail(failure);
        return false;
    }
    if (!scan.HasFcsSignature()) {
        fields.setFileType(texts::NotFcs);
        fields.setPt_Name(texts::NotFound);
        fields.setKeyWordStatus(texts::keywordNotFound(IdKeyword));
    } else {
        fields.setFileType(texts::Fcs);
        switch (scan.LocateIdValue(IdKeyword.toLatin1())) {
        case IdLocation::Absent:
            fields.setPt_Name(texts::NotFound);
            fields.setKeyWordStatus(texts::keywordNotFound(IdKeyword));
            break;
        case IdLocation::NoValue:
            fields.setKeyWordStatus(texts::keywordNoValue(IdKeyword));
            fields.setPt_Name(texts::NoValue);
            break;
        case IdLocation::Found:
            fields.setKeyWordStatus(texts::keywordFound(IdKeyword));
            fields.setPt_Name(platform::bytesToText(scan.IdValueText()));
            break;
        }
    }
    // Only read: closing cannot lose anything, so its result does not matter.
    state.file1.close();
    return true;
}

bool overwriteValue(platform::FileSlot &file, const HeaderScan &scan, const QByteArray &maskCell,
                    Failure &failure)
{
    if (scan.ValueLen <= 0)
        return true;
    // One write of the whole run, so that nothing of ours can stop it part way; only the
    // system can (a full disk), and the caller then says the file may be partly masked. A value
    // lies inside the header window, so the run fits a buffer of the window's size.
    char run[HeaderSize];
    if (scan.ValueLen > HeaderSize) {
        failure = {QStringLiteral("write"),
                   file.path().display(),
                   QStringLiteral("The value lies outside the header"),
                   {}};
        return false;
    }
    std::memset(run, maskCell.at(0), std::size_t(scan.ValueLen));
    if (!file.seek(scan.OpenDelimPos + 1) ||
        !file.write(QByteArray::fromRawData(run, scan.ValueLen))) {
        failure = {QStringLiteral("write"), file.path().display(), file.errorString(), {}};
        return false;
    }
    return true;
}

namespace {

QString progress(int handled, int selected)
{
    return QStringLiteral("%1 of the %2 selected files had been handled before it; "
                          "the files after it were not touched.")
        .arg(handled)
        .arg(selected);
}

} // namespace

bool MaskSelectedFiles(MaskingState &state, const QString &IdKeyword, const FileListSource &file1,
                       InfoFields &fields, QStringList *notMasked)
{
    const QByteArray keyword = IdKeyword.toLatin1();
    const QString directory = file1.Path();
    const platform::NativePath nativeDirectory = file1.nativePath();
    const int last = file1.ListCount() - 1;
    int selected = 0;
    for (int i = 0; i <= last; ++i)
        selected += file1.Selected(i) ? 1 : 0;

    HeaderScan &scan = state.scan;
    int handled = 0;
    bool wroteAny = false;
    for (int i = 0; i <= last; ++i) {
        if (!file1.Selected(i))
            continue;
        const QString path = BatchEntryPath(directory, file1.List(i));
        fields.setCurrentFile(path);

        Failure failure;
        bool ok =
            scan.ReadHeaderWindow(state.file1, BatchEntryPath(nativeDirectory, file1.nativeName(i)),
                                  HeaderScan::Open::ForUpdate, failure);
        // Only this file's own write can have left part of a value: the scan's fields may still
        // hold an earlier file's.
        bool wrote = false;
        if (ok) {
            switch (scan.LocateIdValue(keyword)) {
            case IdLocation::Found:
                fields.setCurrentFile(path);
                fields.setFileType(texts::Fcs);
                fields.setKeyWordStatus(texts::BatchFound);
                fields.setPt_Name(platform::bytesToText(scan.IdValueText()));
                fields.present();
                state.MaskCell = QByteArrayLiteral("X");
                wrote = state.file1.isWritable() && scan.ValueLen > 0;
                ok = overwriteValue(state.file1, scan, state.MaskCell, failure);
                if (ok && wrote && !state.file1.flushWrites()) {
                    failure = {
                        QStringLiteral("finish writing"), path, state.file1.errorString(), {}};
                    ok = false;
                }
                break;
            case IdLocation::NoValue:
                // Nothing safe to overwrite: say so and leave every byte as it is.
                fields.setKeyWordStatus(texts::BatchNoValue);
                fields.setCurrentFile(path);
                fields.setFileType(texts::BatchUnknownType);
                fields.setPt_Name(texts::BatchNotMasked);
                fields.present();
                if (notMasked)
                    notMasked->append(file1.List(i));
                break;
            case IdLocation::Absent:
                fields.setKeyWordStatus(texts::BatchNotFound);
                fields.setCurrentFile(path);
                fields.setFileType(texts::BatchUnknownType);
                fields.present();
                break;
            }
            if (!state.file1.close() && ok) {
                failure = {QStringLiteral("finish writing"), path, state.file1.errorString(), {}};
                ok = false;
            }
        }
        if (!ok) {
            state.file1.close();
            failure.context = progress(handled, selected);
            if (wrote && (failure.operation == QLatin1String("write") ||
                          failure.operation == QLatin1String("finish writing")))
                failure.context += QStringLiteral(
                    "\nThis file may be partly masked: check it before it is shared.");
            Process::fail(failure);
            return false;
        }
        wroteAny = wroteAny || wrote;
        ++handled;
    }
    // DONE only once the system has put what was written on the disk: a write-back error is
    // a failure, never a success.
    QString reason;
    if (wroteAny && !platform::syncWrites(nativeDirectory, reason)) {
        Process::fail(
            {QStringLiteral("finish writing the files in"), directory, reason,
             QStringLiteral("All %1 selected files had been handled, but the system could not "
                            "confirm that the masked ones reached the disk: check them before "
                            "they are shared.")
                 .arg(selected)});
        return false;
    }
    fields.setPt_Name(texts::DoneBanner);
    return true;
}

} // namespace keyblot::masking
