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

namespace {

// Spaces and NUL bytes pad a field, on either side.
bool isPadding(char c)
{
    return c == ' ' || c == '\0';
}

// A field's parts: padding, an optional "0x", the digits, padding.
struct FieldForm
{
    qsizetype lead = 0;  // padding before
    qsizetype trail = 0; // padding after
    bool prefixed = false;
    QByteArrayView digits;
};

FieldForm formOf(QByteArrayView field)
{
    FieldForm f;
    const qsizetype width = field.size();
    while (f.lead < width && isPadding(field[f.lead]))
        ++f.lead;
    while (f.trail < width - f.lead && isPadding(field[width - 1 - f.trail]))
        ++f.trail;
    f.digits = field.sliced(f.lead, width - f.lead - f.trail);
    f.prefixed = f.digits.size() > 2 && f.digits[0] == '0' && (f.digits[1] | 0x20) == 'x';
    if (f.prefixed)
        f.digits = f.digits.sliced(2);
    return f;
}

} // namespace

CrcField parseCrcField(QByteArrayView field)
{
    CrcField f;
    bool notComputed = true;
    for (char c : field)
        notComputed = notComputed && (c == '0' || isPadding(c));
    if (notComputed)
        return f;
    const FieldForm form = formOf(field);
    f.kind = CrcField::NotANumber;
    qint64 dec = 0;
    qint64 hex = 0;
    bool isDec = !form.prefixed && !form.digits.isEmpty();
    bool isHex = !form.digits.isEmpty();
    for (char c : form.digits) {
        const int v = digitValue(c);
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
    const FieldForm form = formOf(old);
    bool lower = false;
    for (char c : form.digits)
        lower = lower || (c >= 'a' && c <= 'f');

    QByteArray digits = QByteArray::number(value, base);
    if (!lower)
        digits = digits.toUpper();
    // Zero-padded fields stay zero-padded to their former width.
    const QByteArrayView core = form.digits;
    if (core.size() > 1 && core[0] == '0' && digits.size() < core.size())
        digits = digits.rightJustified(core.size(), '0');
    if (form.prefixed)
        digits.prepend(old.sliced(form.lead, 2).toByteArray());
    // Left-aligned fields stay left-aligned, everything else is right-aligned, padded with the
    // bytes that padded it.
    if (form.lead == 0 && form.trail > 0)
        return digits.leftJustified(width, old[width - 1]);
    return digits.rightJustified(width, form.lead > 0 ? old[0] : ' ');
}

} // namespace keyblot::masking::fcs
