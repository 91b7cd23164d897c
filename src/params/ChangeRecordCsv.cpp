/*
 * Turns change-record entries into eight text fields each, and into a CSV file made of a heading
 * line and one line per entry. Register words are decoded to values and written in full through
 * exactText, except the input control register, which shows as four hexadecimal digits.
 * ChangeRecordCsv quotes each field through CsvField, joins fields with commas and ends every line
 * with CRLF.
 */
#include "params/ChangeRecordCsv.h"

#include <QDateTime>

#include <charconv>

#include "link/DriveSession.h"
#include "params/Catalogue.h"
#include "params/CsvText.h"
#include "params/DisplayRules.h"

namespace velmora {

namespace {

// A single as the shortest plain text that reads back as the same single: the record shows
// what went on the wire, not what a page rounds it to (12.345, never 12.3).
QString exactText(float v)
{
    char buffer[64];
    // With fixed notation and no precision, to_chars gives the shortest text that reads back as
    // the same single; if the buffer is too small, nine significant digits are enough to read back
    // the same single.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    if (ec != std::errc())
        return QString::number(double(v), 'g', 9);
    return QString::fromLatin1(buffer, int(end - buffer));
}

QString valueText(uint16_t address, quint32 word)
{
    // Only the low 16 bits are shown, upper case and padded to four digits: a word of 0x2A shows
    // as "0x002A".
    if (address == kInputControlRegister)
        return QStringLiteral("0x") + QString::number(word & 0xFFFF, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    // The word is split into its four bytes, highest first.
    const float v = DecodeRegisterValue(uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word));
    // A whole word of a record that admits negatives is two's complement.
    if ((word >> 16) == 0) {
        if (const TParamDef *def = FindParamDef(address))
            return exactText(float(WholeValueOf(*def, v)));
    }
    return exactText(v);
}

QString parameterText(const ChangeEntry &e)
{
    if (e.address == kInputControlRegister)
        return QStringLiteral("input control");
    if (e.address == kProgrammedJogRegister)
        return QStringLiteral("programmed jog");
    return ParamIdForAddress(e.address);
}

} // namespace

QStringList ChangeRecordHeadings()
{
    return {QStringLiteral("Time"),    QStringLiteral("Station"), QStringLiteral("Parameter"),
            QStringLiteral("Register"), QStringLiteral("Before"),  QStringLiteral("Written"),
            QStringLiteral("Read back"), QStringLiteral("Outcome")};
}

QStringList ChangeRecordRow(const ChangeEntry &e)
{
    // The time is local, to the millisecond; an entry without a before or read-back value leaves
    // that field empty.
    return {QDateTime::fromMSecsSinceEpoch(e.atMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
            QString::number(e.station),
            parameterText(e),
            QString::number(e.address),
            e.before ? valueText(e.address, *e.before) : QString(),
            valueText(e.address, e.written),
            e.readBack ? valueText(e.address, *e.readBack) : QString(),
            QString::fromLatin1(OutcomeName(e.outcome))};
}

QByteArray ChangeRecordCsv(const std::vector<ChangeEntry> &entries)
{
    QByteArray out;
    // No comma goes before the first field, and each line ends with CRLF.
    const auto line = [&out](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            out += (i ? "," : "") + CsvField(fields[i]);
        out += "\r\n";
    };
    line(ChangeRecordHeadings());
    for (const ChangeEntry &e : entries)
        line(ChangeRecordRow(e));
    return out;
}

} // namespace velmora
