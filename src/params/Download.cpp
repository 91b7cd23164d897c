/*
 * Checks a parameter file's lines, turns them into a plan of register writes, sends that plan to
 * the drive and reads it back to confirm it. CheckDownloadLines splits the lines into nine groups
 * by position alone, since each group follows one marker line. It checks every value that will be
 * written, then encodes every request before returning the plan, so a bad value never reaches the
 * drive. PartialPlan narrows a full plan to chosen registers. RunDownload sends the requests in
 * order, notes each one in the session's model, switches the station after P1 and reports
 * progress. It then calls verifyAgainstFile, which compares a read-back of each group with the
 * file's texts.
 */
#include "params/Download.h"

#include <algorithm>

#include "link/Texts.h"
#include "link/Transactions.h"
#include "params/Catalogue.h"
#include "params/ParamFile.h"
#include "params/ParamTransactions.h"
#include "params/DisplayRules.h"
#include "params/ValueCodec.h"

namespace velmora {

namespace {

// P1-10 is the first P1 value written after the motor code when the motor comes from the
// drive's list; P1-02 to P1-09 then stay as the drive sets them.
constexpr int kFirstValueAfterMotor = 9;
// The station is taken from this value in the plan, so that RunDownload can switch the session's
// station as soon as P1's last request has gone.
constexpr int kStationIndex = 17;   // P1-18
// These two P2 registers are sent a second time, one register each with function 6, after all nine
// groups have been written in blocks.
constexpr int kP2RewriteA = 18;     // P2-19
constexpr int kP2RewriteB = 32;     // P2-33

enum class ValueCheck { Pass, Fails, NotANumber };

// A blank text counts as Fails, not NotANumber, so it gets the group's own message rather than the
// invalid-data text. A parsed value is narrowed to float before the range test.
ValueCheck checkValue(const QString &text, const TParamDef &def)
{
    if (text.trimmed().isEmpty())
        return ValueCheck::Fails;
    double v = 0;
    if (!ParseTypedReal(text, v))
        return ValueCheck::NotANumber;
    return InRange(def, static_cast<float>(v)) ? ValueCheck::Pass : ValueCheck::Fails;
}

// The index of group g's first value line (after its marker line).
int firstValueLine(int g)
{
    int first = 0;
    for (int k = 1; k < g; ++k)
        first += 1 + int(ParamGroups[size_t(k - 1)].defs.size());
    return first + 1;
}

// Where a value was found wanting, in words the user can look up in the file.
QString whereAndWhat(int g, int i, const QString &text)
{
    const QString where = QStringLiteral("Line %1 (%2)")
                              .arg(firstValueLine(g) + i + 1)
                              .arg(ParamIdForAddress(ParamGroups[size_t(g - 1)].defs[size_t(i)].Address));
    if (text.trimmed().isEmpty())
        return where + QStringLiteral(" is empty.");
    // The text goes through PrintableExcerpt so that unreadable characters do not reach the
    // message raw.
    return QStringLiteral("%1 holds \"%2\".").arg(where, PrintableExcerpt(text.trimmed()));
}

// The value lines of group g (1..9), by position alone.
QStringList groupLines(const QStringList &lines, int g)
{
    const int first = firstValueLine(g);
    QStringList out;
    const int count = int(ParamGroups[size_t(g - 1)].defs.size());
    for (int i = 0; i < count; ++i)
        out << lines.value(first + i);
    return out;
}

// Checks texts[from..to) against group g; returns false and adds the message at the first
// failure.
bool checkRange(const QStringList &texts, int g, int from, int to, const QString &failText, DownloadCheck &result)
{
    // Stops at the first failing value, so each call adds at most one message. It adds a detail at
    // the same index, which keeps messages and details paired for the caller.
    const auto defs = ParamGroups[size_t(g - 1)].defs;
    for (int i = from; i < to; ++i) {
        const ValueCheck c = checkValue(texts[i], defs[size_t(i)]);
        if (c == ValueCheck::Pass)
            continue;
        result.messages << (c == ValueCheck::NotANumber ? QString::fromLatin1(texts::InvalidData) : failText);
        result.details << whereAndWhat(g, i, texts[i]);
        return false;
    }
    return true;
}


// A request of texts[from..from+count) of group g; false when an encoder refuses a value.
bool addRequest(DownloadPlan &plan, const QStringList &texts, int g, int from, int count, uint8_t function,
                bool endsGroup)
{
    // The request starts at the first def's address and carries count words. It is pushed only
    // when every word encodes, so a refused value adds nothing to the plan.
    const auto defs = ParamGroups[size_t(g - 1)].defs;
    DownloadRequest r;
    r.function = function;
    r.startRegister = defs[size_t(from)].Address;
    r.group = g;
    r.endsGroup = endsGroup;
    r.words.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (!EncodeTypedValue(texts[from + i], defs[size_t(from + i)], r.words[size_t(i)]))
            return false;
    }
    plan.requests.push_back(std::move(r));
    return true;
}

} // namespace

// Each run of non-printable characters, the decoder's replacement character included, becomes a
// single '?'; for example "a", two control characters and "b" give "a?b". A longer result is cut
// to maxLength - 3 characters plus "...", so it is exactly maxLength long.
QString PrintableExcerpt(const QString &text, int maxLength)
{
    QString out;
    bool inRun = false;
    for (const QChar c : text) {
        const bool printable = c.isPrint() && c != QChar::ReplacementCharacter;
        if (!printable) {
            if (!inRun)
                out += QLatin1Char('?');
            inRun = true;
            continue;
        }
        inRun = false;
        out += c;
    }
    if (out.size() > maxLength)
        out = out.left(maxLength - 3) + QStringLiteral("...");
    return out;
}

DownloadCheck CheckDownloadLines(const QStringList &lines)
{
    DownloadCheck result;
    std::array<QStringList, 9> texts;
    for (int g = 1; g <= 9; ++g)
        texts[size_t(g - 1)] = groupLines(lines, g);
    const QStringList &p1 = texts[0];

    bool ok = false;
    // A motor code that is not a whole number returns at once with only this message and no plan.
    const int motorCode = p1[0].trimmed().toInt(&ok);
    if (!ok) {
        result.messages << QStringLiteral("The motor code (P1-01) \"%1\" is not a whole number; nothing was written.")
                               .arg(PrintableExcerpt(p1[0].trimmed()));
        result.details << whereAndWhat(1, 0, p1[0]);
        return result;
    }

    bool bad = false;
    const int p1Count = int(p1.size());
    // With motor code 0 the whole of P1 is checked. Otherwise P1-02..P1-09 are skipped, because
    // the run does not write them, and the two remaining ranges get messages with different dash
    // counts so that the failing part can be told apart.
    if (motorCode == 0) {
        bad = !checkRange(p1, 1, 0, p1Count, QStringLiteral("Wrong P1 Data"), result);
    } else {
        bad = !checkRange(p1, 1, 0, 1, QStringLiteral("Wrong P1- Data"), result);
        // This range is checked even when P1-01 has already failed, so P1 can yield two messages.
        if (!checkRange(p1, 1, kFirstValueAfterMotor, p1Count, QStringLiteral("Wrong P1-- Data"), result))
            bad = true;
    }
    // Groups 2 to 9 are checked only when P1 passed, and checking stops at the first failure among
    // them. P2's message carries the 1-based row, for example "Wrong P2 Data5" for its fifth
    // value.
    for (int g = 2; g <= 9 && !bad; ++g) {
        const QStringList &t = texts[size_t(g - 1)];
        for (int i = 0; i < t.size() && !bad; ++i) {
            const ValueCheck c = checkValue(t[i], ParamGroups[size_t(g - 1)].defs[size_t(i)]);
            if (c == ValueCheck::Pass)
                continue;
            bad = true;
            if (c == ValueCheck::NotANumber)
                result.messages << QString::fromLatin1(texts::InvalidData);
            else if (g == 2)
                result.messages << QStringLiteral("Wrong P2 Data%1").arg(i + 1);
            else
                result.messages << QStringLiteral("Wrong P%1 Data").arg(g);
            result.details << whereAndWhat(g, i, t[i]);
        }
    }
    if (bad)
        return result;

    // Every request is encoded before the first is sent: a value its encoder refuses (a
    // fraction for a whole-number parameter) stops the run with the drive untouched.
    DownloadPlan plan;
    plan.motorCode = motorCode;
    // Each group is written as a function-16 block. With a motor code P1 becomes two requests,
    // P1-01 and then P1-10 onward, and only the second ends the group.
    bool encoded = motorCode == 0 ? addRequest(plan, p1, 1, 0, p1Count, 16, true)
                                  : addRequest(plan, p1, 1, 0, 1, 16, false)
                                        && addRequest(plan, p1, 1, kFirstValueAfterMotor,
                                                      p1Count - kFirstValueAfterMotor, 16, true);
    for (int g = 2; g <= 9 && encoded; ++g)
        encoded = addRequest(plan, texts[size_t(g - 1)], g, 0, int(texts[size_t(g - 1)].size()), 16, true);
    // The two single-register rewrites come after every group and have endsGroup false, so they
    // move neither the progress nor the station.
    encoded = encoded && addRequest(plan, texts[1], 2, kP2RewriteA, 1, 6, false)
              && addRequest(plan, texts[1], 2, kP2RewriteB, 1, 6, false);
    if (!encoded) {
        result.messages << QString::fromLatin1(texts::WrongParameter);
        // The empty detail makes the window show this as a plain message rather than as an error
        // with details.
        result.details << QString();
        return result;
    }
    WriteWord station{};
    // P1-18 is at or past kFirstValueAfterMotor, so it has already passed the same encoder inside
    // a P1 request. Only the low byte of the word becomes the station.
    EncodeTypedValue(p1[kStationIndex], P1Defs[kStationIndex], station);
    plan.stationAfterP1 = static_cast<uint8_t>(station.low & 0xFF);
    // The group texts are kept so that verifyAgainstFile can compare the read-back with the file.
    plan.texts = texts;
    result.plan = std::move(plan);
    return result;
}

// At most maxLines lines are written, then a count of the rest: 12 mismatches with maxLines 10
// give ten lines and "... and 2 more". No mismatches give an empty string.
QString DescribeMismatches(const std::vector<DownloadMismatch> &mismatches, int maxLines)
{
    QStringList lines;
    for (const DownloadMismatch &m : mismatches) {
        if (lines.size() == maxLines) {
            lines << QStringLiteral("... and %1 more").arg(int(mismatches.size()) - maxLines);
            break;
        }
        lines << QStringLiteral("%1: file %2, drive %3").arg(m.id, m.file, m.drive);
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Reads every group back and lists what differs from the file. P1-02..P1-09 are left
// out when the motor came from the drive's list: the run does not write them.
std::vector<DownloadMismatch> verifyAgainstFile(DriveSession &s, const DownloadPlan &plan)
{
    std::vector<DownloadMismatch> out;
    for (int g = 1; g <= 9; ++g) {
        const ParamGroup &group = ParamGroups[size_t(g - 1)];
        // In a partial plan, a group with none of the written registers is not read at all.
        if (plan.only && std::none_of(group.defs.begin(), group.defs.end(),
                                      [&plan](const TParamDef &d) { return plan.only->count(d.Address) > 0; }))
            continue; // nothing of this group was written
        // Each group is read with one request for all its registers, and the answer is noted in
        // the model whether it is good or not.
        const ExchangeResult r = ReadRegisters(s, group.defs[0].Address, uint16_t(group.defs.size()));
        NoteReadInModel(s, group.defs[0].Address, int(group.defs.size()), r);
        const QStringList &file = plan.texts[size_t(g - 1)];
        for (size_t i = 0; i < group.defs.size(); ++i) {
            // Rows 1 to 8 (P1-02..P1-09) are skipped when the motor code is nonzero, matching what
            // the plan wrote.
            if (g == 1 && plan.motorCode != 0 && i >= 1 && int(i) < kFirstValueAfterMotor)
                continue;
            if (plan.only && !plan.only->count(group.defs[i].Address))
                continue;
            const TParamDef &def = group.defs[i];
            double v = 0;
            // The file text is parsed and then formatted with the def's decimals, like the drive
            // value, so the two are compared as equally formatted texts, whatever the file's
            // spelling.
            ParseTypedReal(file.value(int(i)), v);
            const QString fileText = FormatParamValue(float(v), def.Decimals);
            // The reply values are 1-based. A lost or bad read turns every checked row of the
            // group into a mismatch marked "no answer".
            const QString driveText = r.good() ? FormatParamValue(r.value(int(i) + 1), def.Decimals)
                                               : QStringLiteral("no answer");
            if (!r.good() || driveText != fileText)
                out.push_back({ParamIdForAddress(def.Address), fileText, driveText, !r.good()});
        }
    }
    return out;
}

// A refused write left the drive's values as they were; any other may have changed them,
// so they are unconfirmed until their group reads back, whatever the acknowledgement said.
void noteWrite(DriveSession &s, const DownloadRequest &r, const ExchangeResult &sent)
{
    s.runOnUi([&] {
        // Every register the request covered is marked, not only the first one.
        for (size_t k = 0; k < r.words.size(); ++k) {
            const auto address = uint16_t(r.startRegister + k);
            if (sent.outcome == ReplyOutcome::Rejected)
                s.model.setRefused(address, sent.exceptionCode);
            else
                s.model.setUnconfirmed(address);
        }
    });
}

} // namespace

// Each chosen register that a full-plan request covers becomes its own function-6 write that
// reuses the word already encoded. Registers that no request covers go to skipped. The station
// stays stationNow unless P1-18 is chosen, and only marks the registers for verifyAgainstFile.
DownloadPlan PartialPlan(const DownloadPlan &full, const std::set<uint16_t> &registers, uint8_t stationNow,
                         std::vector<uint16_t> *skipped)
{
    DownloadPlan plan;
    plan.motorCode = full.motorCode;
    plan.texts = full.texts;
    plan.only = std::set<uint16_t>{};
    plan.stationAfterP1 = stationNow;
    for (uint16_t address : registers) {
        // The first covering request wins. The P2 block comes before the P2-19 and P2-33 rewrites,
        // so those addresses take their word from the block.
        const auto from = std::find_if(full.requests.begin(), full.requests.end(), [address](const DownloadRequest &r) {
            return address >= r.startRegister && address < r.startRegister + r.words.size();
        });
        if (from == full.requests.end()) {
            if (skipped)
                skipped->push_back(address);
            continue;
        }
        DownloadRequest one;
        one.function = 6;
        one.startRegister = address;
        one.words = {from->words[size_t(address - from->startRegister)]};
        one.group = from->group;
        plan.requests.push_back(one);
        plan.only->insert(address);
        if (ParamIdForAddress(address) == QLatin1String("P1-18"))
            plan.stationAfterP1 = full.stationAfterP1;
    }
    // Each group's last request moves the progress on; P1's also the station.
    for (size_t i = 0; i < plan.requests.size(); ++i)
        plan.requests[i].endsGroup = i + 1 == plan.requests.size() || plan.requests[i + 1].group != plan.requests[i].group;
    return plan;
}

DownloadResult RunDownload(DriveSession &s, const DownloadPlan &plan, const std::function<void(int)> &progress)
{
    DownloadResult result;
    for (const DownloadRequest &r : plan.requests) {
        // The link is checked before every request. Once it is down the result reports linkFailed,
        // and the rest is neither sent nor verified.
        if (s.link.linkFailed == 1 || s.isLinkDown()) {
            result.linkFailed = true;
            return result;
        }
        // Function 6 with a word uses the single-register write; anything else is sent as a block.
        const ExchangeResult sent = r.function == 6 && !r.words.empty()
                                        ? WriteRegister(s, r.startRegister, r.words.front())
                                        : WriteRegisters(s, r.startRegister, r.words);
        result.outcomes.push_back(sent.outcome);
        noteWrite(s, r, sent);
        if (r.endsGroup) {
            // From here on the drive answers to the station number the file gave it.
            if (r.group == 1)
                s.setStation(plan.stationAfterP1);
            if (progress)
                progress(10 * r.group);
        }
    }
    result.linkFailed = s.link.linkFailed == 1 || s.isLinkDown();
    // There is no read-back when the link failed or nothing was sent.
    if (result.linkFailed || result.outcomes.empty())
        return result;
    result.mismatches = verifyAgainstFile(s, plan);
    result.linkFailed = s.link.linkFailed == 1 || s.isLinkDown();
    // The run is complete only when the link also survived the read-back and every checked row
    // matched.
    result.complete = !result.linkFailed && result.mismatches.empty();
    return result;
}

} // namespace velmora
