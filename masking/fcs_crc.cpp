// SPDX-License-Identifier: MIT
#include "fcs_crc.h"

#include <array>

namespace keyblot::masking::fcs {

namespace {

// Taking each byte bit-reversed into an MSB-first CCITT CRC, and reversing the result, is
// the LSB-first CRC with the reversed polynomial 0x8408: one table, no reversals.
constexpr std::array<quint16, 256> makeTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 c = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? quint16((c >> 1) ^ 0x8408) : quint16(c >> 1);
        table[std::size_t(i)] = c;
    }
    return table;
}
constexpr std::array<quint16, 256> table = makeTable();

// The same polynomial taken most significant bit first, bytes as they are.
constexpr std::array<quint16, 256> makeMsbTable()
{
    std::array<quint16, 256> t{};
    for (int i = 0; i < 256; ++i) {
        quint16 c = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? quint16((c << 1) ^ 0x1021) : quint16(c << 1);
        t[std::size_t(i)] = c;
    }
    return t;
}
constexpr std::array<quint16, 256> msbTable = makeMsbTable();

quint16 msbStep(quint16 crc, uchar byte)
{
    return quint16((crc << 8) ^ msbTable[((crc >> 8) ^ byte) & 0xff]);
}

// The register is linear in what it held: a start value s over n bytes gives the CRC from 0
// over the same bytes, plus s carried through n zero bytes. That carry is a 16 x 16 matrix
// over GF(2) (column i: where bit i goes), raised to the n-th power by squaring.
using Matrix = std::array<quint16, 16>;

quint16 times(const Matrix &m, quint16 v)
{
    quint16 r = 0;
    for (int i = 0; v != 0; ++i, v >>= 1) {
        if (v & 1)
            r ^= m[std::size_t(i)];
    }
    return r;
}

quint16 throughZeros(quint16 start, qint64 bytes)
{
    Matrix m;
    for (int i = 0; i < 16; ++i)
        m[std::size_t(i)] = msbStep(quint16(1u << i), 0);
    quint16 v = start;
    for (; bytes > 0; bytes >>= 1) {
        if (bytes & 1)
            v = times(m, v);
        Matrix squared;
        for (std::size_t i = 0; i < 16; ++i)
            squared[i] = times(m, m[i]);
        m = squared;
    }
    return v;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

quint16 crc16(quint16 crc, const char *bytes, qint64 size)
{
    for (qint64 i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ table[(crc ^ uchar(bytes[i])) & 0xff]);
    return crc;
}

QString crcVariantName(CrcVariant variant)
{
    switch (variant) {
    case CrcVariant::Kermit:
        return QStringLiteral("CRC-16/KERMIT");
    case CrcVariant::Xmodem:
        return QStringLiteral("CRC-16/XMODEM");
    case CrcVariant::CcittFalse:
        return QStringLiteral("CRC-16/CCITT-FALSE");
    case CrcVariant::AugCcitt:
        return QStringLiteral("CRC-16/AUG-CCITT");
    }
    return {};
}

void CrcSums::add(const char *bytes, qint64 size)
{
    m_kermit = crc16(m_kermit, bytes, size);
    quint16 x = m_xmodem;
    for (qint64 i = 0; i < size; ++i)
        x = msbStep(x, uchar(bytes[i]));
    m_xmodem = x;
    m_size += size;
}

quint16 CrcSums::value(CrcVariant variant) const
{
    switch (variant) {
    case CrcVariant::Kermit:
        return m_kermit;
    case CrcVariant::Xmodem:
        return m_xmodem;
    case CrcVariant::CcittFalse:
        return m_xmodem ^ throughZeros(0xffff, m_size);
    case CrcVariant::AugCcitt:
        return m_xmodem ^ throughZeros(0x1d0f, m_size);
    }
    return 0;
}

CrcField parseCrcField(QByteArrayView field)
{
    CrcField f;
    bool notComputed = true;
    for (char c : field)
        notComputed = notComputed && (c == '0' || c == ' ' || c == '\0');
    if (notComputed)
        return f;
    qsizetype b = 0;
    qsizetype e = field.size();
    while (b < e && field[b] == ' ')
        ++b;
    while (e > b && field[e - 1] == ' ')
        --e;
    f.kind = CrcField::NotANumber;
    qint64 dec = 0;
    qint64 hex = 0;
    bool isDec = true;
    bool isHex = true;
    for (qsizetype i = b; i < e; ++i) {
        const int v = digitValue(field[i]);
        isHex = isHex && v >= 0;
        isDec = isDec && v >= 0 && v <= 9;
        if (v >= 0) {
            dec = dec * 10 + v;
            hex = hex * 16 + v;
        }
    }
    if (isDec && dec <= 0xffff)
        f.decimal = int(dec);
    if (isHex && hex <= 0xffff)
        f.hexadecimal = int(hex);
    if (f.decimal >= 0 || f.hexadecimal >= 0)
        f.kind = CrcField::Number;
    return f;
}

QByteArray formatCrcField(QByteArrayView old, int base, quint16 value)
{
    const qsizetype width = old.size();
    qsizetype lead = 0;
    while (lead < width && old[lead] == ' ')
        ++lead;
    qsizetype trail = 0;
    while (trail < width - lead && old[width - 1 - trail] == ' ')
        ++trail;
    const QByteArrayView core = old.sliced(lead, width - lead - trail);
    bool lower = false;
    for (char c : core)
        lower = lower || (c >= 'a' && c <= 'f');

    QByteArray digits = QByteArray::number(value, base);
    if (!lower)
        digits = digits.toUpper();
    // Zero-padded fields stay zero-padded to their former width.
    if (core.size() > 1 && core[0] == '0' && digits.size() < core.size())
        digits = digits.rightJustified(core.size(), '0');
    // Left-aligned fields stay left-aligned; everything else is right-aligned.
    return lead == 0 && trail > 0 ? digits.leftJustified(width, ' ')
                                  : digits.rightJustified(width, ' ');
}

} // namespace keyblot::masking::fcs
