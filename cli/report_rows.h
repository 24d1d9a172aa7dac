// SPDX-License-Identifier: MIT
#pragma once

#include "cli/file_job.h"
#include "cli/names.h"
#include "cli/options.h"
#include "cli/printable.h"
#include "masking/file_result.h"
#include "platform/native_path.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <optional>

namespace keyblot::cli {

// What mask did, or would do, with a keyword's value.
inline constexpr Named<masking::ValueAction> ActionNames[] = {
    {masking::ValueAction::None, "none"},
    {masking::ValueAction::Masked, "masked"},
    {masking::ValueAction::WouldMask, "would-mask"},
};

inline constexpr Named<masking::IdLocation> OutcomeNames[] = {
    {masking::IdLocation::Absent, "not-found"},
    {masking::IdLocation::Found, "found"},
    {masking::IdLocation::NoValue, "no-value"},
};

// One row of a file's report: a keyword's value (or its absence), something that needs a
// person, or a note. Every text in it is printed already (see printable); what does not apply
// stays empty, and every format shows the same fields.
struct Row
{
    QString keyword;
    int dataSet = 0;              // counted from 1; 0: the header scope, which reads one
    QString segment;              // "primary" or "supplemental" TEXT, or "analysis"
    qint64 keywordAt = 0;         // 1-based byte of the keyword's name; 0: none
    qint64 valueAt = 0;           // 1-based byte of the value's first byte; 0: no value located
    qint64 length = -1;           // the value's bytes as stored; -1: no value located
    QString outcome;              // inspect and mask: found, not-found, no-value
    QString action;               // mask: masked, would-mask, none
    std::optional<QString> value; // with --show-values, where a value was located
    QString finding;              // what needs a person: unmasked, value-in-file-name...
    QString remedy;               // what would clear the finding
    QString note;                 // what the report says besides
};

struct FailureRow
{
    QString step;   // "open", "write"...
    QString reason; // the system's own words, printed
    QString text;   // the whole of it: cannot <step> "<path>": <reason>
};

using PhraseEnds = QVarLengthArray<qsizetype, 16>;

// One file's report, decided here once, so that the writers only lay it out. Only what the
// chosen format prints is made: the phrases for the text format, the rows for the others.
struct FileRows
{
    QByteArray path;                   // as printed, UTF-8; under --quiet, only with a failure
    std::optional<bool> fcs;           // FileResult::validHeader, by the scope's rule
    QList<Row> rows;                   // in the order read
    QByteArray words;                  // the text format's phrases, UTF-8, "; " between them
    PhraseEnds wordEnds;               // where each phrase ends in words
    bool attention = false;            // something needs a person
    bool masked = false;               // a value was masked (dry run: would be)
    std::optional<FailureRow> failure; // the file could not be handled
    QString refusal;                   // mask chose not to write it, and why (see FileOutcome)
    bool listed = true;                // the audit lists only files that need attention
    QByteArray sha256;                 // the file's after the run, hexadecimal; empty: not read
    platform::NativePath hashedPath;   // with sha256, for the manifest (--manifest only)
};

// The rows of one file's outcome. Under --quiet only what the tally and the failure's line
// read: no rows and no words.
FileRows rowsFor(const Options &options, const platform::NativePath &path,
                 const FileOutcome &outcome);
// The same into rows, which keep the capacity of their words from the file before.
void rowsFor(const Options &options, const platform::NativePath &path, const FileOutcome &outcome,
             FileRows &rows);

// cannot <step> "<path>": <reason>, the path printed already, the reason printed here.
QString failureText(const QString &step, const QString &printedPath, const QString &reason);

} // namespace keyblot::cli
