// SPDX-License-Identifier: MIT
#include "id_masking.h"

#include "masking/file_pass.h"
#include "masking/texts.h"
#include "platform/file_system.h"
#include "platform/write_back.h"

#include <QScopeGuard>

namespace keyblot::masking {

using platform::Failure;

QString FullPathOfSelection(const FileListSource &file1)
{
    QString path = file1.Path;
    if (!path.endsWith(platform::separator()))
        path += platform::separator();
    return path + file1.FileName.display();
}

platform::NativePath NativePathOfSelection(const FileListSource &file1)
{
    return file1.nativePath.join(file1.FileName.native());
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

Outcome InspectFile(MaskingState &state, const QString &IdKeyword, const FileListSource &file1,
                    InfoFields &fields)
{
    if (file1.FileName.display().isEmpty())
        return {}; // no current entry: nothing to inspect
    // The path is built twice, once for the read and once for the field: deliberate, though
    // both give the same text.
    state.InspectPath = FullPathOfSelection(file1);
    fields.setCurrentFile(FullPathOfSelection(file1));

    const FileResult result = runFilePass(state.scan, state.file1, NativePathOfSelection(file1),
                                          {IdKeyword.toLatin1()}, PassMode::Inspect);
    if (result.failure) {
        return {
            Failure{stepName(result.failure->step), state.InspectPath, result.failure->reason, {}}};
    }
    if (!*result.validHeader) {
        fields.setFileType(texts::NotFcs);
        fields.setPt_Name(texts::NotFound);
        fields.setKeyWordStatus(texts::keywordNotFound(IdKeyword));
        return {};
    }
    fields.setFileType(texts::Fcs);
    const FoundValue &finding = result.values.first();
    if (finding.where != IdLocation::Found) {
        // The rule sees the first 2000 bytes under a backslash only; the text part may hold
        // the keyword all the same.
        const TextPlace place = placeInText(state.file1, NativePathOfSelection(file1),
                                            IdKeyword.toLatin1(), state.textPart);
        if (place.found) {
            fields.setPt_Name(platform::bytesToText(place.value));
            fields.setKeyWordStatus(
                place.inHeaderWindow
                    ? texts::keywordElsewhere(IdKeyword, place.byte, place.dataSet)
                    : texts::keywordBeyondWindow(IdKeyword, place.byte, place.dataSet));
            return {};
        }
    }
    switch (finding.where) {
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
        fields.setPt_Name(platform::bytesToText(finding.value));
        break;
    }
    return {};
}

namespace {

// What one file's findings show while it is handled, in the order the batch writes them.
void showFindings(MaskingState &state, const FoundValue &finding, const QString &path,
                  InfoFields &fields)
{
    switch (finding.where) {
    case IdLocation::Found:
        // CurrentFile once more, though it already shows the path: the batch writes it twice,
        // deliberately.
        fields.setCurrentFile(path);
        fields.setFileType(texts::Fcs);
        fields.setKeyWordStatus(texts::BatchFound);
        fields.setPt_Name(platform::bytesToText(finding.value));
        state.MaskCell = QByteArray(1, MaskLetter);
        break;
    case IdLocation::NoValue:
        // Nothing safe to overwrite: say so; every byte was left as it is.
        fields.setKeyWordStatus(texts::BatchNoValue);
        fields.setCurrentFile(path);
        fields.setFileType(texts::BatchUnknownType);
        fields.setPt_Name(texts::BatchNotMasked);
        break;
    case IdLocation::Absent:
        // The status before the path, and Pt_Name left as it was: deliberate, and the tests
        // hold the batch to it.
        fields.setKeyWordStatus(texts::BatchNotFound);
        fields.setCurrentFile(path);
        fields.setFileType(texts::BatchUnknownType);
        break;
    }
    fields.present();
}

} // namespace

Outcome MaskSelectedFiles(MaskingState &state, const QString &IdKeyword,
                          const FileListSource &file1, InfoFields &fields,
                          QList<BatchEntry> *entries)
{
    const QList<QByteArray> keywords{IdKeyword.toLatin1()};
    const qsizetype selected = file1.selected.size();
    qsizetype handled = 0;
    // Each file written is recorded as it is flushed, so that the file system it lies on (a
    // listed link may lead to another) is put on the disk before DONE.
    platform::WriteBack writeBack;
    state.file1.setWriteBack(&writeBack);
    const auto detach = qScopeGuard([&state] { state.file1.setWriteBack(nullptr); });
    for (const platform::ListedName &name : file1.selected) {
        const QString path = BatchEntryPath(file1.Path, name.display());
        fields.setCurrentFile(path);
        const FileResult result =
            runFilePass(state.scan, state.file1, BatchEntryPath(file1.nativePath, name.native()),
                        keywords, PassMode::Mask);
        if (result.validHeader.has_value()) { // the header window was read
            const FoundValue &finding = result.values.first();
            showFindings(state, finding, path, fields);
            if (entries)
                entries->append({name, finding.where, finding.value});
        }
        if (result.failure) {
            const Step step = result.failure->step;
            return {Failure{stepName(step), path, result.failure->reason,
                            texts::batchStoppedAt(handled, selected,
                                                  result.wrote && (step == Step::Write ||
                                                                   step == Step::FinishWriting))}};
        }
        ++handled;
    }
    // DONE only once the system has put what was written on the disk: a write-back error is
    // a failure, never a success. The directory's file system is put there too, reached
    // through the directory as it stands now.
    QString reason;
    if (!writeBack.finishInDirectory(file1.nativePath, reason)) {
        return {Failure{stepName(Step::FinishWritingFiles), file1.Path, reason,
                        texts::batchNotOnTheDisk(selected)}};
    }
    fields.setPt_Name(texts::DoneBanner);
    return {};
}

} // namespace keyblot::masking
