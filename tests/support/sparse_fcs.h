// SPDX-License-Identifier: MIT
#pragma once

// A file of chained data sets whose primary TEXTs are mostly a hole: a few KiB on the disk,
// hundreds of MiB of text to a reader. For the tests and the benchmarks of the reader's bound.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace keyblot::test {

// Writes path: sets data sets chained by $NEXTDATA, each a header, a primary TEXT textBytes
// long whose last value ($COM) is a hole of NUL bytes, and 8 bytes of DATA (a hole too).
// PATIENT ID is "XXXXX" in every data set but the last, which holds lastPatientId. False when
// the file cannot be written.
inline bool writeSparseChain(const QString &path, int sets, qint64 textBytes,
                             const QByteArray &lastPatientId)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto number = [](qint64 v, int width) {
        return QByteArray::number(v).rightJustified(width, width == 8 ? ' ' : '0');
    };
    qint64 base = 0;
    for (int i = 0; i < sets; ++i) {
        const qint64 textBegin = 58, textEnd = textBegin + textBytes - 1;
        const qint64 dataBegin = textEnd + 1, dataEnd = dataBegin + 7;
        const qint64 next = i + 1 < sets ? dataEnd + 1 : 0; // from this data set's first byte
        QByteArray head = "FCS3.1    ";
        for (qint64 offset : {textBegin, textEnd, dataBegin, dataEnd, qint64(0), qint64(0)})
            head += number(offset, 8);
        head += "/$BEGINDATA/" + number(dataBegin, 10) + "/$ENDDATA/" + number(dataEnd, 10) +
                "/$BEGINANALYSIS/0/$ENDANALYSIS/0/$BEGINSTEXT/0/$ENDSTEXT/0/$NEXTDATA/" +
                number(next, 10) +
                "/$BYTEORD/1,2,3,4/$DATATYPE/F/$MODE/L/$PAR/1/$TOT/2/$P1B/32/$P1E/0,0/$P1N/FSC"
                "/$P1R/1024/PATIENT ID/" +
                (i + 1 < sets ? QByteArray("XXXXX") : lastPatientId) + "/$COM/";
        if (!file.seek(base) || file.write(head) != head.size() || !file.seek(base + textEnd) ||
            file.write("/") != 1)
            return false;
        base += dataEnd + 1;
    }
    return file.resize(base) && file.flush();
}

} // namespace keyblot::test
