// SPDX-License-Identifier: MIT
#include "file_pass.h"

#include "platform/file_slot.h"

#include <cstring>

namespace keyblot::masking {

namespace {

// One write of the whole run, so that nothing of ours can stop it part way; only the system can
// (a full disk), and the caller then says the file may be partly masked. A value lies inside the
// header window, so the run fits a buffer of the window's size.
bool overwriteValue(platform::FileSlot &file, const IdPositions &pos)
{
    char run[HeaderSize];
    std::memset(run, MaskLetter, std::size_t(pos.ValueLen));
    return file.seek(pos.OpenDelimPos + 1) &&
           file.write(QByteArray::fromRawData(run, pos.ValueLen));
}

} // namespace

PassResult runFilePass(HeaderScan &scan, platform::FileSlot &file,
                       const platform::FileLocation &path, const QList<QByteArray> &keywords,
                       PassMode mode, WriteRule rule)
{
    PassResult result;
    const HeaderScan::Open open =
        mode == PassMode::Mask ? HeaderScan::Open::ForUpdate : HeaderScan::Open::ForReading;
    StepFailure failure;
    if (!scan.ReadHeaderWindow(file, path, open, failure)) {
        result.failure = failure;
        return result;
    }
    result.read = true;
    result.fcs = scan.HasFcsSignature();
    const bool withhold =
        rule == WriteRule::FcsHeaderOnly && mode != PassMode::Inspect &&
        !declaredTextPart(scan.HeaderWindow.constData(), int(scan.HeaderWindow.size())).valid;

    for (qsizetype i = 0; i < keywords.size(); ++i) {
        KeywordFinding &finding = result.keywords.emplace_back();
        finding.keyword = keywords.at(i);
        finding.where = scan.LocateIdValue(finding.keyword);
        finding.pos = scan;
        if (finding.where != IdLocation::Found)
            continue;
        finding.value = scan.IdValueText();
        if (scan.ValueLen <= 0 || mode == PassMode::Inspect)
            continue;
        if (withhold) {
            result.withheld = true;
            continue;
        }
        if (mode == PassMode::Mask) {
            result.wrote = result.wrote || file.isWritable();
            if (!overwriteValue(file, scan)) {
                result.failure = StepFailure{Step::Write, file.errorString()};
                break;
            }
        }
        finding.masked = true;
        // The next keyword must see the file as this write left it.
        if (i + 1 < keywords.size())
            std::memset(scan.HeaderWindow.data() + scan.OpenDelimPos, MaskLetter,
                        std::size_t(scan.ValueLen));
    }

    if (mode != PassMode::Mask) {
        file.close(); // only read: closing cannot lose anything
        return result;
    }
    // A write that never reached the disk shows only here: the file is not done until both
    // the flush and the close say so.
    if (!result.failure && result.wrote && !file.flushWrites())
        result.failure = StepFailure{Step::FinishWriting, file.errorString()};
    if (!file.close() && !result.failure)
        result.failure = StepFailure{Step::FinishWriting, file.errorString()};
    return result;
}

} // namespace keyblot::masking
