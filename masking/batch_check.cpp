// SPDX-License-Identifier: MIT
#include "masking/batch_check.h"

#include "masking/findings.h"
#include "masking/id_masking.h"
#include "masking/text_audit.h"
#include "masking/text_masking.h"
#include "masking/texts.h"
#include "masking/value_search.h"
#include "masking/witness.h"
#include "platform/file_slot.h"
#include "platform/write_back.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace keyblot::masking {

namespace {

// The reader, the audit and the masking are called here only, as keyblot-cli's text scope
// calls them.

bool readTextPart(platform::FileSlot &file, const platform::FileLocation &path,
                  fcs::TextReading &reading, QString &reason,
                  QList<UnvouchedName> *unvouched = nullptr, const QByteArray &keyword = {})
{
    // The reading's storage is moved into the call and the result's reading is moved back, so the
    // caller's buffer goes to the reader rather than a fresh one. An empty keyword passes an empty
    // list, not a list holding one empty name.
    FileResult result = readTextFile(
        file, path, keyword.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{keyword},
        std::move(reading.storage));
    // The caller's reading is replaced even when the read fails, so after a failure it holds
    // whatever the reader gave back, not the previous file's text.
    reading = std::move(result.reading);
    // Only checkFile asks for the names the reader cannot vouch for; placeInText passes none.
    if (unvouched)
        *unvouched = std::move(result.unvouched);
    // Success is judged only by the absence of a failure, and reason is left untouched on success.
    if (!result.failure)
        return true;
    reason = result.failure->reason;
    return false;
}

// Wraps the one chosen keyword in a list for the audit, which takes several.
QList<Finding> auditTextPart(const fcs::TextReading &reading, const QByteArray &keyword,
                             const platform::NativePath &name)
{
    return auditText(reading, {keyword}, name);
}

// The masking's result reduced to what maskTheRest needs: whether it worked, whether it was
// refused before writing, and which data sets keep an unverifying CRC.
struct Masked
{
    bool ok = false;
    // Nothing was written: a check before writing failed, which is no failure of the system's.
    bool refused = false;
    QList<int> crcNotVerifying; // 1-based data sets
    // Filled only when the masking reports a failure; otherwise it stays default.
    platform::Failure failure;
};

Masked maskTextPart(platform::FileSlot &file, const platform::FileLocation &path,
                    const QList<QByteArray> &keywords)
{
    const FileResult result = maskTextFile(file, path, keywords, TextPass::Mask);
    Masked masked;
    masked.ok = result.ok();
    if (result.failure) {
        // A failure at the Verify step counts as a refusal, which maskTheRest reports on the file
        // and goes on past; a failure at any other step stops the whole run.
        masked.refused = result.failure->step == Step::Verify;
        masked.failure = {stepName(result.failure->step), path.path().display(),
                          result.failure->reason, result.failure->context};
    }
    // Both a CRC that verifies under no known variant and one whose field form is unknown are
    // reported alike. The 0-based data set becomes 1-based, so data set 0 is reported as 1.
    for (const CrcChange &crc : std::as_const(result.crcs)) {
        if (crc.action == CrcAction::NotVerifying || crc.action == CrcAction::FormUnknown)
            masked.crcNotVerifying.append(crc.dataSet + 1);
    }
    return masked;
}

// Assumes the occurrence's indices come from this same reading; at() asserts on a bad index.
const fcs::TextSegment &segmentOf(const fcs::TextReading &reading, const fcs::Occurrence &o)
{
    return reading.dataSets.at(o.dataSet).segments.at(o.segment);
}

// The keywords other than keyword whose values hold value (any letter case), once per name.
// Values that place the data are left out: a number met there is chance, and masking one
// would make the data unreadable. Every keyword of every file is looked at, so the value is
// searched as bytes, by the audit's search, and the names are looked at only where it stands.
QList<QByteArray> holdersOf(const fcs::TextReading &reading, const QByteArray &keyword,
                            const QString &value)
{
    // One search is prepared for the single value as Latin-1 bytes, then run over every keyword
    // value of every data set.
    ValueSearch search;
    search.add(value.toLatin1());
    search.prepare();
    // A distinct stamp is passed for each text searched, counting up from 0 across all data sets
    // and segments.
    int stamp = 0;
    QList<QByteArray> names;
    QByteArray unescaped;
    for (const fcs::DataSet &set : reading.dataSets) {
        for (const fcs::TextSegment &segment : set.segments) {
            for (const fcs::TextKeyword &kw : segment.keywords) {
                QByteArrayView text = segment.rawValue(kw);
                // A delimiter inside a value is escaped by doubling it, so the value is unescaped
                // before searching; the one buffer is reused for every such value.
                if (text.contains(set.delimiter)) {
                    unescaped = fcs::unescaped(text, set.delimiter);
                    text = unescaped;
                }
                bool holds = false;
                // Only whether a match occurs matters; its position is ignored.
                search.search(text, stamp++, [&holds](int) { holds = true; });
                if (!holds)
                    continue;
                const QByteArrayView name = segment.name(kw);
                // The chosen keyword itself, names that canHoldValue rejects, and names already
                // collected (compared by sameName) are skipped, so each holder appears once.
                if (fcs::sameName(name, keyword) || !canHoldValue(name) ||
                    std::any_of(names.cbegin(), names.cend(),
                                [&](const QByteArray &n) { return fcs::sameName(n, name); }))
                    continue;
                names.append(name.toByteArray());
            }
        }
    }
    return names;
}

// Keeps the keyword list free of duplicates by sameName and in first-added order; checkFile adds
// the chosen keyword before any other, so it comes first.
void addKeyword(FileLeft &file, const QByteArray &keyword)
{
    for (const QByteArray &k : std::as_const(file.keywords)) {
        if (fcs::sameName(k, keyword))
            return;
    }
    file.keywords.append(keyword);
}

bool hasKind(const FileLeft &file, LeftKind kind)
{
    for (const LeftFinding &f : file.findings) {
        if (f.kind == kind)
            return true;
    }
    return false;
}

// The shared file slot and reading are reused for this entry. The result is empty when nothing is
// left to report.
FileLeft checkFile(const QByteArray &keyword, const platform::NativePath &directory,
                   const BatchEntry &entry, platform::FileSlot &file, fcs::TextReading &reading)
{
    FileLeft left{entry.name, {}, {}};
    const platform::NativePath name = entry.name.native();
    QString reason;
    QList<UnvouchedName> unvouched;
    if (!readTextPart(file, BatchEntryPath(directory, name), reading, reason, &unvouched,
                      keyword)) {
        // When the file cannot be read, this is its only finding: no audit runs on a failed
        // reading.
        left.findings.append({LeftKind::CannotRead, 0, 0, {}, reason});
        return left;
    }
    // Holders found by the audit and by holdersOf share this set, so a keyword reported by one is
    // not reported again by the other.
    QSet<QByteArray> inOthers; // upper-case names already reported
    // The file-name finding is gathered from both the audit and the masked value and appended
    // once, after all in-other-value findings.
    bool inName = false;
    for (const Finding &f : auditTextPart(reading, keyword, name)) {
        switch (f.kind) {
        case FindingKind::NotFcs:
            left.findings.append({LeftKind::NotFcs, 0, 0, {}, fcs::problemText(f.problem)});
            break;
        case FindingKind::Unreadable:
            left.findings.append(
                {LeftKind::Unreadable, 0, f.dataSet + 1, {}, fcs::problemText(f.problem)});
            break;
        case FindingKind::Unmasked:
            // The audit's 0-based position and data set become 1-based. For example, a value at
            // offset 511 of data set 0 is reported as byte 512 of data set 1.
            left.findings.append(
                {LeftKind::Unmasked, f.at + 1, f.dataSet + 1, {}, {}}); // as keyblot-cli says
            addKeyword(left, keyword);
            break;
        case FindingKind::InOtherValue:
            if (inOthers.contains(f.otherKeyword.toUpper()))
                break;
            inOthers.insert(f.otherKeyword.toUpper());
            left.findings.append({LeftKind::InOtherValue, 0, 0, f.otherKeyword, {}});
            addKeyword(left, keyword);
            // Both the chosen keyword and the holder are queued for masking, the chosen one first.
            addKeyword(left, f.otherKeyword);
            break;
        case FindingKind::InFileName:
            inName = true;
            break;
        case FindingKind::NoValue:
        case FindingKind::InDirectoryName: // no walk here: the files of one directory
        case FindingKind::CrcNotVerifying: // the audit gives neither
        case FindingKind::NotVouched:      // read above, with the reading
            break;
        }
    }
    // The value the batch masked is gone from its place, not from the others: the audit, which
    // looks only for values still there, does not see it.
    const QString masked = entry.where == IdLocation::Found && reading.validHeader()
                               ? comparedValue(entry.value)
                               : QString();
    // An empty compared value, or an entry not Found or without a valid header, skips this search:
    // an empty value would match everywhere.
    if (!masked.isEmpty()) {
        for (const QByteArray &other : holdersOf(reading, keyword, masked)) {
            if (inOthers.contains(other.toUpper()))
                continue;
            inOthers.insert(other.toUpper());
            left.findings.append({LeftKind::InOtherValue, 0, 0, other, {}});
            addKeyword(left, keyword);
            addKeyword(left, other);
        }
        inName = inName || nameHoldsValue(name, entry.value);
    }
    if (inName)
        left.findings.append({LeftKind::InFileName, 0, 0, {}, {}});
    // Where the reader cannot vouch, nothing is masked: no guessing where a value lies.
    for (const UnvouchedName &u : std::as_const(unvouched))
        left.findings.append({LeftKind::NotVouched, u.at + 1, 0, u.keyword, {}});
    // A keyword found without a value is reported only when no unmasked value turned up in the
    // whole text part. It is put first so that it leads the file's findings.
    if (entry.where == IdLocation::NoValue && !hasKind(left, LeftKind::Unmasked))
        left.findings.prepend({LeftKind::NoValue, 0, 0, {}, {}});
    return left;
}

} // namespace

TextPlace placeInText(platform::FileSlot &file, const platform::FileLocation &path,
                      const QByteArray &keyword, fcs::TextReading &reading)
{
    TextPlace place;
    QString reason;
    // A failed read or an invalid header both leave found false and every other field at its
    // default.
    if (!readTextPart(file, path, reading, reason) || !reading.validHeader())
        return place;
    const QList<fcs::Occurrence> occurrences = fcs::occurrencesOf(reading, {keyword});
    if (occurrences.isEmpty())
        return place;
    // Falls back to the first occurrence when every occurrence is already all masked.
    fcs::Occurrence shown = occurrences.first();
    for (const fcs::Occurrence &o : occurrences) {
        const fcs::TextSegment &segment = segmentOf(reading, o);
        if (!allMasked(segment.rawValue(segment.keywords.at(o.keyword)))) {
            shown = o;
            break;
        }
    }
    const fcs::TextSegment &segment = segmentOf(reading, shown);
    const fcs::TextKeyword &kw = segment.keywords.at(shown.keyword);
    place.found = true;
    // True when the keyword's name ends at or before HeaderSize, i.e. within the window the
    // batch's rule looks at.
    place.inHeaderWindow = segment.nameRange(kw).end() <= HeaderSize;
    // The 0-based value offset becomes 1-based: a value at offset 99 is shown as byte 100.
    place.byte = segment.valueRange(kw).offset + 1;
    place.dataSet = shown.dataSet + 1;
    // The value is unescaped with its own data set's delimiter.
    place.value = segment.value(kw, reading.dataSets.at(shown.dataSet).delimiter);
    return place;
}

// Entries are checked one after another through the single file slot and reading. Files with no
// findings are dropped, so the list order is kept for the rest.
QList<FileLeft> checkBatch(const QByteArray &keyword, const platform::NativePath &directory,
                           const QList<BatchEntry> &entries, platform::FileSlot &file,
                           fcs::TextReading &reading)
{
    QList<FileLeft> left;
    for (const BatchEntry &entry : entries) {
        FileLeft f = checkFile(keyword, directory, entry, file, reading);
        if (!f.findings.isEmpty())
            left.append(std::move(f));
    }
    return left;
}

RestOutcome maskTheRest(const QList<FileLeft> &files, const QString &directory,
                        const platform::NativePath &nativeDirectory, platform::FileSlot &file,
                        InfoFields *fields)
{
    RestOutcome outcome;
    // As the batch does: each file written is recorded at its flush and put on the disk before
    // the outcome is shown.
    platform::WriteBack writeBack;
    // Every write through the slot is recorded here. The guard detaches the write-back on every
    // return, including the early failure return.
    file.setWriteBack(&writeBack);
    const auto detach = qScopeGuard([&file] { file.setWriteBack(nullptr); });
    // Counts only the files with something to mask; the count is used in the message when masking
    // stops partway.
    qsizetype toMask = 0;
    for (const FileLeft &f : files)
        toMask += f.keywords.isEmpty() ? 0 : 1;
    for (const FileLeft &f : files) {
        FileLeft still{f.name, {}, {}};
        // What masking cannot clear stays; what it clears goes.
        for (const LeftFinding &finding : f.findings) {
            // Masking clears only unmasked values and values standing in other keywords. Every
            // other finding is carried over, and files without keywords keep all of theirs.
            if (finding.kind != LeftKind::Unmasked && finding.kind != LeftKind::InOtherValue)
                still.findings.append(finding);
        }
        if (!f.keywords.isEmpty()) {
            // The display path is used for showing progress and in failures; the native path is
            // used for the file operations.
            const QString path = BatchEntryPath(directory, f.name.display());
            if (fields) {
                fields->setCurrentFile(path);
                fields->present();
            }
            Masked masked =
                maskTextPart(file, BatchEntryPath(nativeDirectory, f.name.native()), f.keywords);
            // A refused file keeps all its original findings plus the refusal, and is not counted
            // as masked; the loop then moves on to the next file.
            if (masked.refused) {
                still.findings = f.findings; // every one of them is still there
                still.findings.append({LeftKind::Refused, 0, 0, {}, masked.failure.reason});
                outcome.left.append(still);
                continue;
            }
            if (!masked.ok) {
                platform::Failure failure = masked.failure;
                failure.path = path;
                const QString partly = failure.context;
                // The failure's context becomes a note of how far the run got, for example 3 of 5
                // files. Any context the masking gave is kept on a following line. The function
                // then returns at once, without the finishing step below.
                failure.context = texts::restStoppedAt(outcome.masked, toMask);
                if (!partly.isEmpty())
                    failure.context += QLatin1Char('\n') + partly;
                outcome.failure = failure;
                return outcome;
            }
            ++outcome.masked;
            // The data set numbers from maskTextPart are already 1-based.
            for (int dataSet : std::as_const(masked.crcNotVerifying))
                still.findings.append({LeftKind::CrcNotVerifying, 0, dataSet, {}, {}});
        }
        if (!still.findings.isEmpty())
            outcome.left.append(still);
    }
    QString reason;
    // A failure to finish replaces no findings and keeps the masked count, which goes into the
    // failure's context.
    if (!writeBack.finishInDirectory(nativeDirectory, reason)) {
        outcome.failure = platform::Failure{stepName(Step::FinishWritingFiles), directory, reason,
                                            texts::restNotOnTheDisk(outcome.masked)};
    }
    return outcome;
}

} // namespace keyblot::masking
