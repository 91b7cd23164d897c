/*
 * Sets a parameter file beside the drive, with both sides first turned into per-group texts
 * formatted the same way. ParamFileGroups checks a file's markers and numbers and reformats each
 * value at its parameter's decimals. ReadDriveGroups reads the nine groups one by one and stops
 * asking once the link has failed. CompareGroupTexts pairs the texts into rows, and
 * CompareWithDrive chains these steps. CompareAgainFromModel later rebuilds the drive side from
 * the DriveModel and compares again. DescribeUnreadGroups turns the failed and unread groups into
 * one message.
 */
#include "params/Compare.h"

#include <cmath>

#include "link/Texts.h"
#include "params/Catalogue.h"
#include "params/Download.h"
#include "params/PageReader.h"
#include "params/ParamFile.h"
#include "params/ValueCodec.h"

namespace velmora {

namespace {

// The motor code's text as a number; nothing when it is not a whole number.
std::optional<int> motorCode(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are ignored; an empty text or a fraction such as "3.5" fails toInt and
    // gives nothing.
    const int code = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

bool isMotorLine(int g, int i)
{
    // i is the zero-based index within the group, so only group 1 has motor lines.
    return g == 1 && i >= kFirstMotorLine && i <= kLastMotorLine;
}

// "Inertia [gfcm^2]" -> "Inertia", "gfcm^2".
void splitCaption(const QString &caption, QString &name, QString &unit)
{
    // open > 0 requires a name before the bracket. For "Inertia [gfcm^2]" the bracket is at 8, so
    // mid(9, 16 - 8 - 2) gives "gfcm^2". A caption without brackets, or one that starts with '[',
    // stays whole with no unit.
    const qsizetype open = caption.lastIndexOf(QLatin1Char('['));
    if (caption.endsWith(QLatin1Char(']')) && open > 0) {
        name = caption.left(open).trimmed();
        unit = caption.mid(open + 1, caption.size() - open - 2).trimmed();
        return;
    }
    name = caption.trimmed();
    unit.clear();
}

QString outcomeWords(ReplyOutcome o, uint8_t station)
{
    switch (o) {
    case ReplyOutcome::Good: return QStringLiteral("answered");
    case ReplyOutcome::Rejected: return QStringLiteral("refused by the drive");
    case ReplyOutcome::Bad: return QStringLiteral("corrupted reply from station %1").arg(station);
    case ReplyOutcome::NoReply: return QStringLiteral("no reply from station %1").arg(station);
    case ReplyOutcome::LinkDown: return QStringLiteral("the link is down");
    }
    return {};
}

} // namespace

std::optional<GroupTexts> ParamFileGroups(const QStringList &lines, QString *error)
{
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Only the lines the groups take are read, so any lines after them are never looked at.
    if (lines.size() < kParamFileLines)
        return failed(QStringLiteral("the file has %1 lines, a parameter file has %2").arg(lines.size()).arg(kParamFileLines));
    GroupTexts texts;
    int line = 0;
    // The first pass collects each group's marker line and then one trimmed text for each
    // definition, in catalogue order.
    for (int g = 1; g <= 9; ++g) {
        if (lines[line].trimmed() != ParamFileMarker(g))
            return failed(QStringLiteral("line %1 should read %2 but holds \"%3\"")
                              .arg(line + 1)
                              .arg(ParamFileMarker(g), PrintableExcerpt(lines[line].trimmed())));
        ++line;
        const auto defs = ParamGroups[size_t(g - 1)].defs;
        for (size_t i = 0; i < defs.size(); ++i, ++line)
            texts[size_t(g - 1)] << lines[line].trimmed();
    }

    // P1-01 must be a whole number before any value is checked, because it decides how the motor
    // lines are treated.
    const std::optional<int> motor = motorCode(texts[0].value(0));
    if (!motor)
        return failed(QStringLiteral("line 2 (P1-01) holds \"%1\", not a motor code").arg(PrintableExcerpt(texts[0].value(0))));
    // The second pass walks the same line counter again, so that its errors can name the line in
    // the file.
    line = 0;
    for (int g = 1; g <= 9; ++g) {
        ++line; // the marker
        const auto defs = ParamGroups[size_t(g - 1)].defs;
        for (size_t i = 0; i < defs.size(); ++i, ++line) {
            QString &text = texts[size_t(g - 1)][int(i)];
            // With a nonzero motor code the motor lines are not parsed at all, so any content
            // there passes.
            if (*motor != 0 && isMotorLine(g, int(i))) {
                text = QLatin1String(kMotorDefault);
                continue;
            }
            double v = 0;
            if (!ParseTypedReal(text, v))
                return failed(QStringLiteral("line %1 (%2) holds \"%3\", not a number")
                                  .arg(line + 1)
                                  .arg(ParamIdForAddress(defs[i].Address), PrintableExcerpt(text)));
            // A value no drive can hold (out of range, a fraction of a whole number) keeps
            // its own text: shown at the parameter's decimals it could pass for the drive's.
            const bool holdable = InRange(defs[i], float(v)) && (defs[i].IsReal == 1 || v == std::round(v));
            // A holdable value is reformatted at the parameter's decimals, so "40" and "40.00" end
            // up as the same text. A value that cannot be held keeps an excerpt of its own text
            // and so never matches the drive.
            text = holdable ? FormatParamValue(float(v), defs[i].Decimals) : PrintableExcerpt(text);
        }
    }
    return texts;
}

DriveGroups ReadDriveGroups(DriveSession &s)
{
    DriveGroups out;
    ParamTexts texts;
    for (int g = 1; g <= 9; ++g) {
        // The first group is always tried unless the link is down. After that, a group is skipped,
        // and listed as unread, once some group has failed and the link is flagged as failed.
        if (s.isLinkDown() || (!out.failed.empty() && s.link.linkFailed == 1)) {
            out.unread.push_back(g);
            continue;
        }
        // Any outcome other than Good is recorded with its group; the loop still goes on to the
        // next group.
        const ReplyOutcome o = TThread_Pg_READ(s, texts, g).run();
        if (o != ReplyOutcome::Good)
            out.failed.emplace_back(g, o);
    }
    for (const auto &[g, o] : out.failed)
        texts.P(g).clear(); // never a stale or partial group
    out.texts = texts.texts;
    return out;
}

std::vector<ParamDifference> CompareGroupTexts(const GroupTexts &file, const GroupTexts &drive)
{
    std::vector<ParamDifference> rows;
    // P1-02..P1-09 read "default" in a file whose motor comes from the drive's list; they
    // agree with a drive whose motor also comes from its list, whatever values it holds.
    const std::optional<int> driveMotor = motorCode(drive[0].value(0));
    for (int g = 1; g <= 9; ++g) {
        const ParamGroup &group = ParamGroups[size_t(g - 1)];
        for (size_t i = 0; i < group.defs.size(); ++i) {
            ParamDifference row;
            row.id = ParamIdForAddress(group.defs[i].Address);
            splitCaption(QString::fromUtf8(group.rows[i].name), row.name, row.unit);
            // value() gives an empty text for an index the list lacks, so a cleared or short group
            // compares as empty texts.
            row.fileText = file[size_t(g - 1)].value(int(i));
            row.driveText = drive[size_t(g - 1)].value(int(i));
            // A "default" motor line agrees only when the drive's motor code is a nonzero whole
            // number, whatever values the drive holds on that line.
            if (isMotorLine(g, int(i)) && row.fileText == QLatin1String(kMotorDefault))
                row.differs = !driveMotor || *driveMotor == 0;
            else
                row.differs = row.fileText != row.driveText;
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<ParamDifference> DriveComparison::differences() const
{
    std::vector<ParamDifference> out;
    for (const ParamDifference &row : rows)
        if (row.differs)
            out.push_back(row);
    return out;
}

QString DescribeUnreadGroups(const DriveGroups &groups, uint8_t station)
{
    QStringList parts;
    // Groups that failed the same way share one phrase.
    for (size_t k = 0; k < groups.failed.size();) {
        const ReplyOutcome o = groups.failed[k].second;
        QStringList names;
        for (; k < groups.failed.size() && groups.failed[k].second == o; ++k)
            names << QStringLiteral("P%1").arg(groups.failed[k].first);
        parts << QStringLiteral("%1: %2").arg(names.join(QStringLiteral(", ")), outcomeWords(o, station));
    }
    if (!groups.unread.empty()) {
        // Only the first and last unread groups are named, so any gap between them does not show.
        const int first = groups.unread.front(), last = groups.unread.back();
        parts << (first == last ? QStringLiteral("P%1 not read").arg(first)
                                : QStringLiteral("P%1 to P%2 not read").arg(first).arg(last));
    }
    return parts.join(QStringLiteral("; "));
}

DriveComparison CompareWithDrive(DriveSession &s, const QStringList &fileLines)
{
    DriveComparison result;
    QString error;
    const std::optional<GroupTexts> file = ParamFileGroups(fileLines, &error);
    if (!file) {
        result.error = error;
        return result;
    }
    const DriveGroups drive = ReadDriveGroups(s);
    // A single failed or unread group fails the whole comparison; no rows are built.
    if (!drive.complete()) {
        result.error = QStringLiteral("%1; nothing compared").arg(DescribeUnreadGroups(drive, s.station()));
        return result;
    }
    result.file = *file;
    result.drive = drive.texts;
    result.rows = CompareGroupTexts(result.file, result.drive);
    for (const ParamDifference &row : result.rows)
        result.differing += row.differs ? 1 : 0;
    return result;
}

DriveComparison CompareAgainFromModel(const DriveComparison &before, const DriveModel &model)
{
    DriveComparison after;
    after.error = before.error;
    // A failed or empty comparison carries over only its error, with no rows and zero counts.
    if (!before.ok() || before.rows.empty())
        return after;
    after.file = before.file;
    after.drive = before.drive;
    const QString unknownText = QString::fromLatin1(texts::CompareValueUnknown);
    for (int g = 1; g <= 9; ++g) {
        const auto defs = ParamGroups[size_t(g - 1)].defs;
        QStringList &drive = after.drive[size_t(g - 1)];
        // The bound on the list size keeps a short or cleared group from being indexed past its
        // end.
        for (size_t i = 0; i < defs.size() && int(i) < drive.size(); ++i) {
            const RegisterValue v = model.value(defs[i].Address);
            // Known replaces the text. Refused keeps the last read, if there was one. Unconfirmed
            // always becomes unknown. Unknown becomes unknown only if the register was read
            // before; otherwise the compared text stays.
            switch (v.state) {
            case ValueState::Known:
                drive[int(i)] = FormatParamValue(v.value, defs[i].Decimals);
                break;
            case ValueState::Refused: // unchanged by the refused write: its last read, if any
                if (v.everRead)
                    drive[int(i)] = FormatParamValue(v.value, defs[i].Decimals);
                break;
            case ValueState::Unconfirmed:
                drive[int(i)] = unknownText;
                break;
            case ValueState::Unknown: // forgotten after a read: never the old value
                if (v.everRead)
                    drive[int(i)] = unknownText;
                break;
            }
        }
    }
    after.rows = CompareGroupTexts(after.file, after.drive);
    for (ParamDifference &row : after.rows) {
        // A row whose drive text is the unknown marker is forced to differ, but it is counted
        // under unknown rather than under differing.
        row.unknown = row.driveText == unknownText;
        row.differs = row.differs || row.unknown;
        after.differing += row.differs && !row.unknown ? 1 : 0;
        after.unknown += row.unknown ? 1 : 0;
    }
    return after;
}

} // namespace velmora
