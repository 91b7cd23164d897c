/*
 * Keeps a log of register writes built from the raw request frames and their results, guarded by
 * one mutex so that note, entries, unsaved and markSaved may run on different threads. Reads
 * (function 3) only update lastRead_, a map from station and address to the last good 32-bit word,
 * and fill the read-back of earlier writes. Writes (function 6 or 16) each add a ChangeEntry whose
 * before value comes from that map. A saved mark splits the entries already saved from those not
 * yet saved, and unsaved counts only the non-command entries past the mark.
 */
#include "link/ChangeRecord.h"

#include <QDateTime>

#include <algorithm>

#include "link/DriveSession.h"

namespace velmora {

namespace {
// Big-endian: the byte at `at` is the high byte; the caller keeps at + 1 inside the array.
quint16 word16(const QByteArray &b, int at) { return quint16((quint8(b[at]) << 8) | quint8(b[at + 1])); }
// Two 16-bit words, the high word first, so four bytes give one register word.
quint32 word32(const QByteArray &b, int at) { return (quint32(word16(b, at)) << 16) | word16(b, at + 2); }
// Station in bits 16..23 and address in the low 16 bits, so station 2, address 0x0010 gives
// 0x00020010; each station and register pair gets its own key.
quint32 key(uint8_t station, quint16 address) { return (quint32(station) << 16) | address; }
// Writes to these two addresses are marked as commands, so unsaved does not count them.
bool isCommand(quint16 address) { return address == kInputControlRegister || address == kProgrammedJogRegister; }
} // namespace

// Frames shorter than 8 bytes are ignored; byte 0 is the station and byte 1 the function, and any
// function other than 3, 6 or 16 records nothing.
void ChangeRecord::note(const QByteArray &request, const ExchangeResult &result)
{
    if (request.size() < 8)
        return;
    const uint8_t station = uint8_t(request[0]);
    const uint8_t function = uint8_t(request[1]);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (function == 3) {
        if (!result.good())
            return;
        const quint16 start = word16(request, 2);
        const quint16 count = word16(request, 4);
        const QByteArray &reply = result.reply;
        // Each register takes four reply bytes from byte 3, and the last two bytes are never read
        // as data. With count 2 and a 13-byte reply, i = 0 needs 7 <= 11 and i = 1 needs 11 <= 11,
        // so both are kept; a shorter reply stops the loop early.
        for (int i = 0; i < count && 3 + 4 * i + 4 <= reply.size() - 2; ++i) {
            const quint16 address = quint16(start + i);
            const quint32 value = word32(reply, 3 + 4 * i);
            lastRead_[key(station, address)] = value;
            // Only entries with no read-back yet take this value, so each write keeps the first
            // good read that followed it.
            for (ChangeEntry &e : entries_)
                if (e.station == station && e.address == address && !e.readBack)
                    e.readBack = value;
        }
        return;
    }
    std::vector<std::pair<quint16, quint32>> writes;
    // A single write is exactly 10 bytes: station, function, address in bytes 2..3, the 32-bit
    // word in bytes 4..7 and two trailing bytes.
    if (function == 6 && request.size() == 10) {
        writes.emplace_back(word16(request, 2), word32(request, 4));
    } else if (function == 16 && request.size() >= 9) {
        const quint16 start = word16(request, 2);
        const int n = word16(request, 4);
        // Values start at byte 7, after the count in bytes 4..5 and byte 6. A frame shorter than
        // its count says stops the loop, so only the words fully present are recorded.
        for (int i = 0; i < n && 7 + 4 * i + 4 <= request.size() - 2; ++i)
            writes.emplace_back(quint16(start + i), word32(request, 7 + 4 * i));
    }
    // Every write of one frame gets the same timestamp.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const auto &[address, value] : writes) {
        ChangeEntry e;
        e.atMs = now;
        e.station = station;
        e.address = address;
        if (const auto it = lastRead_.find(key(station, address)); it != lastRead_.end())
            e.before = it->second;
        e.written = value;
        // A write is recorded whatever its outcome, even when no good reply came; the outcome
        // stored tells what happened.
        e.outcome = result.outcome;
        e.command = isCommand(address);
        entries_.push_back(e);
    }
}

std::vector<ChangeEntry> ChangeRecord::entries() const
{
    // Returns a copy taken under the lock, so callers never hold a reference into a vector that
    // note may grow.
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

size_t ChangeRecord::unsaved() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Counts entries from the saved mark onward, skipping commands. With five entries, saved_ 3,
    // and entry 4 a command, the result is 1.
    return size_t(std::count_if(entries_.begin() + std::ptrdiff_t(saved_), entries_.end(),
                                [](const ChangeEntry &e) { return !e.command; }));
}

void ChangeRecord::markSaved(size_t upTo)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The mark never passes the end, so the count in unsaved always starts inside the vector.
    saved_ = std::min(upTo, entries_.size());
}

} // namespace velmora
