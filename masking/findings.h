// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_text.h"
#include "masking/named.h"
#include "platform/native_path.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// What needs a person in one file, whatever scope handled it, and what would clear it.
namespace keyblot::masking {

enum class FindingKind {
    NotFcs,          // no valid FCS header: the text part cannot be read at all
    Unreadable,      // a broken text segment or data set: what it holds is unknown
    Unmasked,        // a named keyword's value that is neither empty nor all "X"
    InOtherValue,    // that value also stands in the value of a keyword not named
    InFileName,      // that value also stands in the file's name
    InDirectoryName, // ... or in the name of a directory between a walk's root and the file
    NoValue,         // header scope: the keyword is there, but no value can be located safely
    CrcNotVerifying, // text scope: a CRC field that verifies under no known CRC, left as it was
    NotVouched,      // text scope: a named keyword stands where the reader cannot vouch for it
};
inline constexpr Named<FindingKind> FindingKindNames[] = {
    {FindingKind::NotFcs, "not-fcs"},
    {FindingKind::Unreadable, "unreadable"},
    {FindingKind::Unmasked, "unmasked"},
    {FindingKind::InOtherValue, "value-in-other-keyword"},
    {FindingKind::InFileName, "value-in-file-name"},
    {FindingKind::InDirectoryName, "value-in-directory-name"},
    {FindingKind::NoValue, "no-value"},
    {FindingKind::CrcNotVerifying, "crc-not-verifying"},
    {FindingKind::NotVouched, "name-not-vouched-for"},
};
QString findingKindName(FindingKind kind);

struct Finding
{
    FindingKind kind = FindingKind::Unmasked;
    int value = -1;        // the value it concerns: an index into FileResult::values; -1: none
    fcs::Occurrence where; // the named keyword's occurrence (Unmasked, InOtherValue, InFileName)
    QByteArray keyword;    // its name as the file writes it
    fcs::Occurrence other; // InOtherValue: the keyword whose value holds it
    QByteArray otherKeyword;
    fcs::TextProblem problem = fcs::TextProblem::None; // NotFcs, Unreadable
    std::optional<fcs::SegmentKind> segment;           // Unreadable: the text segment concerned
    int dataSet = 0;                                   // the data set concerned, counted from 0
    qint64 at = 0;  // file offset of the value, or of the problem
    QString text;   // what is wrong: "the value of PATIENT ID also stands in $FIL", the names
                    // as nameText gives them
    QString remedy; // what would clear it: "add --keyword '$FIL'"
    // Past ListedAlike findings alike, one stands for the rest, from its own on: how many.
    qsizetype count = 1;
};

// A file lists this many findings alike (of one kind, for one keyword and one other keyword),
// and as many values of one keyword; one more then stands for all the rest, with their count.
// A text part of millions of occurrences is held, and reported, in a few hundred entries: the
// memory a file takes follows its text, not what the text repeats.
inline constexpr qsizetype ListedAlike = 300;

// Findings appended in file order, ListedAlike alike at most and then the one that stands
// for the rest of them.
class AlikeFindings
{
public:
    explicit AlikeFindings(QList<Finding> &findings) : m_findings(findings) {}
    // The finding to fill in, of kind; none when one already stands for it (and counts it).
    Finding *add(FindingKind kind, QByteArrayView keyword, QByteArrayView other = {});

private:
    struct Alike
    {
        qsizetype seen = 0;
        qsizetype standing = -1; // the index of the finding that stands for the rest
    };
    QList<Finding> &m_findings;
    QHash<QByteArray, Alike> m_alike;
    QByteArray m_key;
};

// What clears a finding, in the words every report uses.
QString maskRemedy();
QString unreadableRemedy();
QString renameRemedy();
QString renameDirectoryRemedy();
QString crcRemedy();
QString notVouchedRemedy();
// The keyword as a command line names it, quoted for a POSIX shell.
QString addKeywordRemedy(QByteArrayView name);
// A keyword's name in a finding's text: UTF-8 (FCS 3.1 writes names so) where it is valid,
// else Latin-1. A report prints the name's bytes in its place (see Finding::text).
QString nameText(QByteArrayView name);

// Only values of 3 characters or more (spaces around them not counted), and not all "X", are
// looked for elsewhere: shorter ones would match by chance.
inline constexpr int MinComparedValue = 3;
// The bytes of value that are looked for elsewhere: the spaces at either end taken off, as
// QString::trimmed takes them off the value read one byte per character (Latin-1); empty
// when it is not looked for (see MinComparedValue).
QByteArrayView comparedBytes(QByteArrayView value);
// The same, as text.
QString comparedValue(QByteArrayView value);
// Bytes read one per character (Latin-1) and compared as QString::compare does without
// regard to case: each byte folded where its folded form is still one byte.
const std::array<uchar, 256> &latin1CaseFold();
// The name holds the value, ignoring letter case.
bool nameHoldsValue(QStringView name, QByteArrayView value);
// A file's name holds the value, read as text or, for names written by older systems, one
// byte per character.
bool nameHoldsValue(const platform::NativePath &fileName, QByteArrayView value);
// Some directory between a walk's root and the file holds the value, as nameHoldsValue says: a
// study laid out by patients' names names them there too.
bool directoryHoldsValue(const QList<platform::NativePath> &directories, QByteArrayView value);

// Every part of a reading that cannot be read, in file order: the whole text part (a failed
// read, no valid FCS header), or each broken segment of each data set and then the chain
// after it.
QList<Finding> unreadableParts(const fcs::TextReading &reading);

} // namespace keyblot::masking
