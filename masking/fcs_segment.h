// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_problem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

// One text segment's bytes read as keyword-value pairs under a known delimiter: where each
// name and value lies, escaped (doubled) delimiters included. Nothing here knows files.
namespace keyblot::masking::fcs {

// Bytes [offset, offset + size) of the file; offsets are 0-based, as FCS headers count them.
struct ByteRange
{
    qint64 offset = 0;
    qint64 size = 0;

    qint64 end() const { return offset + size; }
    bool isEmpty() const { return size <= 0; }
    bool contains(qint64 at) const { return at >= offset && at < end(); }
    bool operator==(const ByteRange &) const = default;
};

// One keyword-value pair. Offsets are relative to its segment's bytes (TextSegment::bytes),
// which never exceed MaxSegmentBytes; TextSegment turns them into file ranges and bytes.
struct TextKeyword
{
    qint32 nameAt = 0;
    qint32 nameSize = 0;
    qint32 valueAt = 0;
    qint32 valueSize = 0; // as stored: an escaped delimiter counts two bytes
    bool closed = true;   // false: the last value, ended by the segment's end
    // The keyword before has an empty value written as two delimiters, which may as well be
    // one escaped delimiter inside this name: "PATIENT//ID/x/" is PATIENT ID = x to a reader
    // that allows no empty value.
    bool afterEmpty = false;

    bool operator==(const TextKeyword &) const = default;
};

// Keyword names compare without regard to ASCII letter case (FCS 3.1), bytes otherwise.
bool sameName(QByteArrayView a, QByteArrayView b);
// raw with each doubled delimiter made single.
QByteArray unescaped(QByteArrayView raw, char delimiter);

// Keywords every primary TEXT holds: FCS 2.0's four, and the three FCS 3.0 added. A reading
// that lacks them took a wrong byte for the delimiter: its names are bits of values.
enum RequiredKeyword : quint8 {
    RequiredPar = 1 << 0,
    RequiredTot = 1 << 1,
    RequiredByteOrder = 1 << 2,
    RequiredDataType = 1 << 3,
    RequiredBeginData = 1 << 4,
    RequiredEndData = 1 << 5,
    RequiredMode = 1 << 6,
    RequiredFcs2 = 0x0f,
    RequiredFcs3 = 0x7f,
};

// The parse of one text segment's bytes, exposed for the masking's check of what it is about
// to write. bytes[0] must be the delimiter. declaredSize bytes are the segment; up to one more
// byte, when available, may close a last value left open (a writer's slip).
struct SegmentParse
{
    QList<TextKeyword> keywords;
    QList<NoteAt> notes; // offsets relative to bytes
    TextProblem problem = TextProblem::None;
    qint64 problemAt = 0;
    qint64 size = 0; // the bytes that make the segment: declaredSize, one more or one fewer
    // Found in the same pass, for a reading without a problem: no name holds a control
    // character (below 0x20, or 0x7f); which required keywords stand here (RequiredKeyword).
    bool printableNames = true;
    quint8 required = 0;
    // Parsed against expected keywords: keywords stays empty, and this says whether the parse
    // gave exactly those.
    bool asExpected = true;
};
// endMoved: the declared end was already taken one byte back (it lay past the file's end), so
// no further byte may be dropped from it. expected: keywords to compare the parse with instead
// of keeping it (SegmentParse::asExpected).
SegmentParse parseSegment(const char *bytes, qint64 declaredSize, qint64 available, char delimiter,
                          bool endMoved = false, const QList<TextKeyword> *expected = nullptr);

} // namespace keyblot::masking::fcs

// Plain values: lists of them grow by a memory copy and start zeroed, which a segment of
// hundreds of keywords read file after file notices.
Q_DECLARE_TYPEINFO(keyblot::masking::fcs::TextKeyword, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(keyblot::masking::fcs::ByteRange, Q_PRIMITIVE_TYPE);
