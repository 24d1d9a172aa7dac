// SPDX-License-Identifier: MIT
#pragma once

#include "masking/file_result.h"
#include "masking/random_access.h"

#include <QByteArray>
#include <QList>

// A second look at a file, beside the reader and without its parse: where a keyword asked for
// stands as a name in bytes the reader did not read as that keyword, the reader cannot vouch
// for the file, whatever it read there.
namespace keyblot::masking {

// At most so many places are kept per file; past them, only counted.
inline constexpr qsizetype MostUnvouchedNames = 256;
// Bytes looked at beside the text segments the reader read: as many as its cap on them.
inline constexpr qint64 MostWitnessedBytes = fcs::MaxTextBytes;

// Looks through every byte of the file but the DATA of data sets whose primary TEXT was read
// (the header, every TEXT, every ANALYSIS, every byte no segment declares) for each keyword's
// name, in one pass for all of them: letter case aside (Latin-1), with or without a leading
// "$", with spaces or no-break spaces (0xa0) around it, in Latin-1 or UTF-8, its words joined
// in any of the ways fcs::nameForms allows (the join doubled too, as a TEXT delimited by it
// holds it), standing as a token: between two equal bytes that can be a delimiter (from 1 to
// 126 but letters and digits, which words put beside a name, and the delimiter of every TEXT
// read, whatever it is), or at a segment's edge. Each place not explained is added to
// result.unvouched. A place is explained by an occurrence the reader read as a keyword asked
// for there (result.changes: its value is masked, or reported as not masked), unless past
// spaces it also stands between two equal bytes, not its delimiter, that a reader begun up to
// three bytes off would take for one. It is explained too when it stands inside one name or
// value of a segment the reader read, between bytes other than that segment's delimiter:
// spaces, or bytes that no reader placing the segment up to three bytes off would take for its
// delimiter. Those are words of a value, as every reader of that segment sees them. Nor is a
// name asked for vouched for where the reader read it with an empty value whose two delimiters
// come before no "$" name (a reader that allows no empty value reads a value there), or with a
// value followed by a name without "$" that has an empty value (the value may run on past a
// delimiter its writer did not double), or in a segment where a layout keyword's name stands as
// a value (names and values swapped there).
void witnessNames(RandomAccess &file, FileResult &result, const QList<QByteArray> &keywords);

// The findings for result.unvouched, in file order.
QList<Finding> unvouchedFindings(const FileResult &result);

} // namespace keyblot::masking
