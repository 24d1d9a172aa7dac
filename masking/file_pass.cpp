// SPDX-License-Identifier: MIT
#include "file_pass.h"

#include "platform/file_slot.h"

#include <cstring>

namespace keyblot::masking {

namespace {

// One write of the whole run, so that nothing of ours can stop it part way; only the system can
// (a full disk), and the caller then says the file may be partly masked. A value lies inside the
// header window, so the run fits a buffer of the window's size.
bool overwriteValue(RandomAccess &file, const IdPositions &pos)
{
    char run[HeaderSize];
    std::memset(run, MaskLetter, std::size_t(pos.ValueLen));
    return file.writeAt(pos.OpenDelimPos, QByteArray::fromRawData(run, pos.ValueLen));
}

FoundValue foundValue(const QByteArray &keyword, IdLocation where, const HeaderScan &scan)
{
    FoundValue v;
    v.keyword = keyword;
    v.where = where;
    v.keywordAt = scan.KeyPos - 1;
    if (where == IdLocation::Found) {
        v.valueAt = scan.OpenDelimPos; // the byte after the 1-based delimiter, 0-based
        v.length = scan.ValueLen;
        v.value = scan.IdValueText();
        v.toMask = scan.ValueLen > 0;
    }
    return v;
}

// What needs a person once mask has been over the values: a keyword whose value cannot be
// located, a file name or a directory's that holds a value.
void addFindings(FileResult &result, const platform::NativePath &fileName,
                 const QList<platform::NativePath> &directories)
{
    for (int i = 0; i < result.values.size(); ++i) {
        const FoundValue &v = result.values.at(i);
        const auto add = [&](FindingKind kind, const QString &text, const QString &remedy) {
            Finding &f = result.findings.emplace_back();
            f.kind = kind;
            f.value = i;
            f.keyword = v.keyword;
            f.at = v.where == IdLocation::Found ? v.valueAt : v.keywordAt;
            f.text = text.arg(QString::fromLatin1(v.keyword));
            f.remedy = remedy;
        };
        if (v.where == IdLocation::NoValue)
            add(FindingKind::NoValue, QStringLiteral("%1 is there, but no value can be located"),
                {});
        if (v.where != IdLocation::Found)
            continue;
        if (nameHoldsValue(fileName, v.value))
            add(FindingKind::InFileName,
                QStringLiteral("the value of %1 also stands in the file's name"), renameRemedy());
        if (directoryHoldsValue(directories, v.value))
            add(FindingKind::InDirectoryName,
                QStringLiteral("the value of %1 also stands in a directory's name"),
                renameDirectoryRemedy());
    }
    result.attention = !result.findings.isEmpty() || result.withheld;
}

// The pass once the window is read: locates each keyword's value and, in Mask mode, writes it.
FileResult passOverWindow(HeaderScan &scan, RandomAccess &file, const QList<QByteArray> &keywords,
                          PassMode mode, WriteRule rule, const platform::NativePath &fileName,
                          const QList<platform::NativePath> &directories = {})
{
    FileResult result;
    result.validHeader = scan.HasFcsSignature();
    const bool withhold =
        rule == WriteRule::FcsHeaderOnly && mode != PassMode::Inspect &&
        !declaredTextPart(scan.HeaderWindow.constData(), int(scan.HeaderWindow.size())).valid;
    const ValueAction done = mode == PassMode::Mask ? ValueAction::Masked : ValueAction::WouldMask;

    for (qsizetype i = 0; i < keywords.size(); ++i) {
        const IdLocation where = scan.LocateIdValue(keywords.at(i));
        FoundValue &value = result.values.emplace_back(foundValue(keywords.at(i), where, scan));
        if (!value.toMask || mode == PassMode::Inspect)
            continue;
        if (withhold) {
            result.withheld = true;
            continue;
        }
        if (mode == PassMode::Mask) {
            result.wrote = true;
            if (!overwriteValue(file, scan)) {
                result.failure = StepFailure{Step::Write, file.errorString(), {}};
                break;
            }
        }
        value.action = done;
        // The next keyword must see the file as this write left it.
        if (i + 1 < keywords.size())
            std::memset(scan.HeaderWindow.data() + scan.OpenDelimPos, MaskLetter,
                        std::size_t(scan.ValueLen));
    }
    if (mode != PassMode::Inspect)
        addFindings(result, fileName, directories);
    return result;
}

} // namespace

FileResult runFilePass(HeaderScan &scan, RandomAccess &file, const QList<QByteArray> &keywords,
                       PassMode mode, WriteRule rule, const platform::NativePath &fileName)
{
    StepFailure failure;
    if (!scan.ReadHeaderWindow(file, failure)) {
        FileResult result;
        result.failure = failure;
        return result;
    }
    return passOverWindow(scan, file, keywords, mode, rule, fileName);
}

FileResult runFilePass(HeaderScan &scan, platform::FileSlot &file,
                       const platform::FileLocation &path, const QList<QByteArray> &keywords,
                       PassMode mode, WriteRule rule)
{
    const HeaderScan::Open open =
        mode == PassMode::Mask ? HeaderScan::Open::ForUpdate : HeaderScan::Open::ForReading;
    StepFailure failure;
    if (!scan.ReadHeaderWindow(file, path, open, failure)) {
        FileResult result;
        result.failure = failure;
        return result;
    }
    SlotAccess access(file);
    FileResult result = passOverWindow(scan, access, keywords, mode, rule, path.path().fileName(),
                                       path.directoriesBelowRoot());
    result.wrote = result.wrote && file.isWritable();

    if (mode != PassMode::Mask) {
        file.close(); // only read: closing cannot lose anything
        return result;
    }
    // A write that never reached the disk shows only here: the file is not done until both
    // the flush and the close say so.
    if (!result.failure && result.wrote && !file.flushWrites())
        result.failure = StepFailure{Step::FinishWriting, file.errorString(), {}};
    if (!file.close() && !result.failure)
        result.failure = StepFailure{Step::FinishWriting, file.errorString(), {}};
    return result;
}

} // namespace keyblot::masking
