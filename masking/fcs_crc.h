// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// The CRC that FCS 3.x keeps in the 8 bytes after a data set's last segment: the 16-bit CCITT
// polynomial with every byte taken bit-reversed and a start value of 0 (the standard's
// reference is Numerical Recipes' icrc with arguments 0 and -1; the same CRC is known as
// CRC-16/KERMIT), over the data set from its header's first byte to its last segment's last
// byte. The standard says the value is written "as ASCII" in those 8 bytes without fixing
// the form, and "00000000" when it was not computed. Writers do not all follow it: some use
// another CRC-16 on the same polynomial, so a field is checked against each of those.
namespace keyblot::masking::fcs {

// Continues crc over size bytes; start with 0. CRC-16/KERMIT.
quint16 crc16(quint16 crc, const char *bytes, qint64 size);

// The CRC-16 variants on the CCITT polynomial (0x1021) that writers use.
enum class CrcVariant {
    Kermit,     // bytes bit-reversed, start 0: the standard's
    Xmodem,     // bytes as they are, start 0
    CcittFalse, // bytes as they are, start 0xFFFF
    AugCcitt,   // bytes as they are, start 0x1D0F
};
inline constexpr CrcVariant CrcVariants[] = {CrcVariant::Kermit, CrcVariant::Xmodem,
                                             CrcVariant::CcittFalse, CrcVariant::AugCcitt};
// "CRC-16/KERMIT"...
QString crcVariantName(CrcVariant variant);

// Every variant's CRC of one run of bytes, given in pieces: two table lookups per byte (the
// variants that differ only in their start value follow from one another).
class CrcSums
{
public:
    void add(const char *bytes, qint64 size);
    quint16 value(CrcVariant variant) const;

private:
    quint16 m_kermit = 0;
    quint16 m_xmodem = 0;
    qint64 m_size = 0;
};

struct CrcField
{
    enum Kind {
        NotComputed, // "00000000", blanks or NUL bytes: the writer kept no CRC
        NotANumber,  // other bytes: no CRC field, whatever the writer put there
        Number,      // a number, readable in decimal, in hexadecimal, or both; spaces or NUL
                     // bytes around it, and "0x" before a hexadecimal one, allowed
    };
    Kind kind = NotComputed;
    int decimal = -1;     // the value read as decimal, -1 when it cannot be
    int hexadecimal = -1; // the value read as hexadecimal, -1 when it cannot be
};

CrcField parseCrcField(QByteArrayView field);

// The 8 bytes of old rewritten to hold value in base 10 or 16, keeping old's layout: its
// alignment, its padding (zeros, spaces or NUL bytes), its "0x" and the case of its letters.
QByteArray formatCrcField(QByteArrayView old, int base, quint16 value);

} // namespace keyblot::masking::fcs
