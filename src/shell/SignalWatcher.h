#pragma once

// Brings SIGTERM, SIGINT and SIGHUP (shutdown, logout, Ctrl+C in a terminal, a closed
// terminal) into the event loop. The handler only writes the signal's number to a pipe;
// everything else, stopping what runs on the drive first, happens in the loop.

#include <QObject>

class QSocketNotifier;

namespace velmora {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    bool installed() const { return notifier_ != nullptr; }

signals:
    // Once per signal; a second one while the first is handled is ignored by the receiver.
    void signalled(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *notifier_ = nullptr;
};

} // namespace velmora
