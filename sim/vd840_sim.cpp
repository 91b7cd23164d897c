// vd840-sim: the simulated VD-840 drive served on a pseudo-terminal, so that any serial
// program can talk to it. The first line on standard output is the device to open.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SimDrive.h"

namespace {

// Printed whole for --help. The ranges and defaults it states are the ones the parsing in main
// enforces.
constexpr char kUsage[] =
    "Usage: vd840-sim [options]\n"
    "Serves a simulated VD-840 servo drive on a pseudo-terminal and prints the device path\n"
    "as the first line of standard output. Runs until SIGTERM or SIGINT.\n"
    "\n"
    "Options:\n"
    "  --help          show this text and exit\n"
    "  --station N     station number the drive answers to (0 to 255, default 1); given more\n"
    "                  than once, one drive per number shares the line (each hears every request,\n"
    "                  only the one addressed answers; the fault options apply to each)\n"
    "  --baud N        pace the line: every byte of a request and its reply costs 10/N s\n"
    "  --drop N        drop the replies to the first N requests (they still take effect)\n"
    "  --delay MS      answer every request MS milliseconds late\n"
    "  --chunk N       send replies N bytes at a time (1 ms apart unless --baud paces them)\n"
    "  --silent        answer nothing at all\n"
    "  --echo          send every request back on the line before the reply, as a two-wire\n"
    "                  RS-485 adapter without echo suppression does\n"
    "  --listen-baud N the drives listen at N baud: a request sent while the client has set the\n"
    "                  pseudo-terminal to another speed arrives as noise and gets no answer\n"
    "  --link PATH     also make PATH a symbolic link to the device (an existing link is replaced)\n"
    "  --log PATH      append every request frame heard, in hex, one per line, to PATH\n";

// Set only by onSignal; the main loop tests it after every wake-up.
volatile sig_atomic_t stopRequested = 0;
// The write end of the self-pipe. The handler writes one byte here so that a ppoll waiting with no
// timeout returns.
int wakeFd = -1;

// Sets the flag first, then wakes ppoll through the pipe. The pipe is non-blocking, so a full pipe
// drops the byte instead of blocking the handler.
void onSignal(int)
{
    stopRequested = 1;
    const char c = 0;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &c, 1);
}

// Accepts whole decimal text only. Empty text, trailing characters ("12x"), overflow (errno set)
// and values outside [min, max] all fail, so "300" for a station fails.
bool parseNumber(const char *text, long min, long max, long &out)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    out = v;
    return true;
}

// Returns 2 so that main exits with 2 on a bad command line, apart from the 1 it returns for
// runtime failures.
int usageError(const std::string &message)
{
    std::fprintf(stderr, "vd840-sim: %s\n(--help lists the options)\n", message.c_str());
    return 2;
}

// cfmakeraw turns off echo, canonical line handling and signal characters, so binary frames pass
// through unchanged.
bool makeRaw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

using Clock = std::chrono::steady_clock;

// Maps termios speed constants to bits per second. Any other speed gives -1, and since
// --listen-baud is at least 1, a client set to that speed is never heard.
long SpeedValue(speed_t s)
{
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return -1;
    }
}

// One write to the master once `due` has passed. The loop writes strictly in queue order, so an
// entry whose time has passed still waits behind earlier ones.
struct Pending {
    Clock::time_point due;
    QByteArray bytes;
};

} // namespace

int main(int argc, char **argv)
{
    // station is a scratch value for each --station; stations collects every number given.
    long station = 1, baud = 0, drop = 0, delayMs = 0, chunk = 0, listenBaud = 0;
    std::vector<long> stations;
    bool silent = false, echo = false;
    std::string linkPath, logPath;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value; a missing value or one out of range makes the
        // option fail.
        auto value = [&](long min, long max, long &out) {
            if (i + 1 >= argc)
                return false;
            return parseNumber(argv[++i], min, max, out);
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--station") {
            if (!value(0, 255, station))
                return usageError("--station needs a number from 0 to 255");
            // Each --station adds one drive. Drives hear requests and queue replies in the order
            // the numbers were given.
            stations.push_back(station);
        } else if (arg == "--baud") {
            if (!value(0, 10'000'000, baud))
                return usageError("--baud needs a number of bits per second (0: no pacing)");
        } else if (arg == "--drop") {
            if (!value(0, INT_MAX, drop))
                return usageError("--drop needs a count");
        } else if (arg == "--delay") {
            if (!value(0, 3'600'000, delayMs))
                return usageError("--delay needs milliseconds");
        } else if (arg == "--chunk") {
            if (!value(0, 1'000'000, chunk))
                return usageError("--chunk needs a number of bytes (0: whole replies)");
        } else if (arg == "--listen-baud") {
            if (!value(1, 10'000'000, listenBaud))
                return usageError("--listen-baud needs a number of bits per second");
        } else if (arg == "--silent") {
            silent = true;
        } else if (arg == "--echo") {
            echo = true;
        } else if (arg == "--link") {
            // An empty path is refused here rather than passed to symlink or fopen.
            if (i + 1 >= argc || !*argv[i + 1])
                return usageError("--link needs a path");
            linkPath = argv[++i];
        } else if (arg == "--log") {
            if (i + 1 >= argc || !*argv[i + 1])
                return usageError("--log needs a path");
            logPath = argv[++i];
        } else {
            return usageError("unknown option: " + arg);
        }
    }

    int master = -1, slave = -1;
    char device[PATH_MAX] = {};
    if (::openpty(&master, &slave, device, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "vd840-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // Raw at once, before any client can open the device: echo or line editing would
    // mangle binary frames. The slave stays open here so that a client closing the device
    // does not leave the master with hang-ups until the next one opens it.
    if (!makeRaw(slave) || !makeRaw(master)) {
        std::fprintf(stderr, "vd840-sim: cannot make the pseudo-terminal raw: %s\n", std::strerror(errno));
        return 1;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // A line never waits for its listener: what nobody reads is lost, not blocking the drive.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    if (!linkPath.empty()) {
        struct stat st{};
        // Only an existing symbolic link is removed. Any other file at the path makes symlink
        // fail, and the program exits with 1.
        if (::lstat(linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(linkPath.c_str());
        if (::symlink(device, linkPath.c_str()) != 0) {
            std::fprintf(stderr, "vd840-sim: cannot create the link %s: %s\n", linkPath.c_str(), std::strerror(errno));
            return 1;
        }
    }

    // Self-pipe: the signal handler writes to wake[1] and ppoll watches wake[0].
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "vd840-sim: %s\n", std::strerror(errno));
        return 1;
    }
    wakeFd = wake[1];
    // No SA_RESTART is set; ppoll handles EINTR itself, and the wake byte covers a signal that
    // arrives just before ppoll starts waiting.
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // With no --station, one drive answers at station 1.
    if (stations.empty())
        stations.push_back(1);
    std::vector<std::unique_ptr<velmora::SimDrive>> drives;
    for (long number : stations) {
        // The cast keeps the number as given, since parsing held it to 0..255.
        auto &drive = *drives.emplace_back(std::make_unique<velmora::SimDrive>(static_cast<uint8_t>(number)));
        // The ranges checked during parsing keep each of these values within int.
        drive.setPacingBaud(static_cast<int>(baud));
        drive.dropNextReplies(static_cast<int>(drop));
        drive.setReplyDelayMs(static_cast<int>(delayMs));
        drive.setChunkSize(static_cast<int>(chunk));
        drive.setSilent(silent);
    }
    // The client's speed setting lives in the slave's termios, which this end shares.
    auto heardAtOurSpeed = [&] {
        if (listenBaud == 0)
            return true;
        termios t{};
        if (::tcgetattr(slave, &t) != 0)
            return false;
        return SpeedValue(::cfgetospeed(&t)) == listenBaud;
    };

    // Opened for append, so runs add to the same file.
    std::FILE *log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
    if (!logPath.empty() && !log) {
        std::fprintf(stderr, "vd840-sim: cannot open %s: %s\n", logPath.c_str(), std::strerror(errno));
        return 1;
    }
    // Printed only after the pty, the link, the handlers and the log are ready, so a reader can
    // open the device as soon as it sees this line.
    std::printf("%s\n", device);
    std::fflush(stdout);

    std::deque<Pending> pending;
    // The time the last queued reply finishes. It starts at the clock's epoch, so the first
    // request gets std::max(now, lineFree) == now.
    Clock::time_point lineFree{};
    char buffer[4096];
    while (!stopRequested) {
        const auto now = Clock::now();
        timespec timeout{};
        timespec *wait = nullptr;
        // Without pending output, ppoll waits with no timeout until input or the wake byte
        // arrives. Otherwise it waits until the front entry is due: 1.5 ms left gives tv_sec 0 and
        // tv_nsec 1'500'000, and a time already passed gives zero, so ppoll returns at once.
        if (!pending.empty()) {
            const auto left = std::max(Clock::duration::zero(), pending.front().due - now);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            wait = &timeout;
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // Any error other than EINTR ends the loop and goes to the normal cleanup, which still
        // returns 0.
        if (::ppoll(fds, 2, wait, nullptr) < 0 && errno != EINTR)
            break;
        // Checked before handling input, so a stop request drops whatever is still queued.
        if (stopRequested)
            break;

        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // The adapter hears its own transmission whatever the drives make of it.
            if (n > 0 && echo)
                pending.push_back(Pending{Clock::now(), QByteArray(buffer, static_cast<int>(n))});
            if (n > 0 && heardAtOurSpeed()) {
                // One line: a reply cannot overtake the one still going out.
                auto due = std::max(Clock::now(), lineFree);
                // Every drive gets the same bytes. due keeps adding up across drives, so the
                // replies of several drives queue one after another on the one line.
                for (auto &drive : drives) {
                    // Counts the requests before receive so that only the new ones are logged.
                    // Only the first drive logs, so a request heard by every drive appears once.
                    const qsizetype heard = log ? drive->requests().size() : 0;
                    const auto pieces = drive->receive(QByteArray(buffer, static_cast<int>(n)));
                    if (log && drive == drives.front()) {
                        const QList<QByteArray> requests = drive->requests();
                        for (qsizetype k = heard; k < requests.size(); ++k)
                            std::fprintf(log, "%s\n", requests[k].toHex(' ').constData());
                        std::fflush(log);
                    }
                    for (const velmora::ReplyPiece &p : pieces) {
                        // Piece delays add up: pieces with delays of 5000 and 1000 µs go out 5 ms
                        // and 6 ms after the start.
                        due += std::chrono::microseconds(p.delayUs);
                        pending.push_back(Pending{due, p.bytes});
                    }
                }
                // The next request's replies start no earlier than the end of these.
                lineFree = due;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Not expected while the slave is held open; never spin on it.
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }

        // Everything due is written now. The result of write is not checked, so bytes the
        // non-blocking master cannot take are gone.
        while (!pending.empty() && pending.front().due <= Clock::now()) {
            const QByteArray &bytes = pending.front().bytes;
            [[maybe_unused]] const ssize_t n = ::write(master, bytes.constData(), static_cast<size_t>(bytes.size()));
            pending.pop_front();
        }
    }

    // The link is removed only on a normal stop; the early error returns above leave it in place.
    if (!linkPath.empty())
        ::unlink(linkPath.c_str());
    if (log)
        std::fclose(log);
    ::close(master);
    ::close(slave);
    return 0;
}
