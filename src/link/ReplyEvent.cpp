/*
 * A mutex-guarded state machine that pairs one requester with one reply. The requester moves it to
 * Prepared or Armed, the receiver moves it from Armed to Claimed and then to Signalled, and the
 * waiter's success returns it to Idle. wait() blocks on the condition variable;
 * consumeIfSignalled() and expireIfUnclaimed() let an event-loop waiter poll the same states.
 * interrupt() ends a pending wait early.
 */
#include "link/ReplyEvent.h"

#include <chrono>

namespace velmora {

void ReplyEvent::arm()
{
    std::lock_guard lock(mutex_);
    state_ = State::Armed;
    // Clearing interrupted_ keeps an interrupt left over from an earlier request from ending this
    // request's wait.
    interrupted_ = false;
}

void ReplyEvent::prepare()
{
    std::lock_guard lock(mutex_);
    state_ = State::Prepared;
    interrupted_ = false;
}

bool ReplyEvent::isPrepared() const
{
    std::lock_guard lock(mutex_);
    return state_ == State::Prepared;
}

bool ReplyEvent::claim()
{
    std::lock_guard lock(mutex_);
    if (state_ != State::Armed)
        return false;
    state_ = State::Claimed;
    return true;
}

void ReplyEvent::signal()
{
    {
        std::lock_guard lock(mutex_);
        // A signal without a prior claim is dropped, so a late reply can never release a waiter.
        if (state_ != State::Claimed)
            return;
        state_ = State::Signalled;
    }
    // Waiters are woken after the lock is released; the notifier then wakes a waiter running an
    // event loop.
    cv_.notify_all();
    if (notify_)
        notify_();
}

bool ReplyEvent::wait(int ms)
{
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (state_ == State::Signalled) {
            state_ = State::Idle;
            return true;
        }
        if (interrupted_) {
            interrupted_ = false;
            return false;
        }
        // The loop runs again after any wakeup that changed nothing. On a timeout while Claimed,
        // the wait goes on without a deadline until the receiver signals.
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (state_ == State::Armed || state_ == State::Prepared || state_ == State::Idle) {
                state_ = State::Idle;
                return false;
            }
            // Claimed: the receiver is storing this request's reply; its signal follows.
            cv_.wait(lock, [this] { return state_ != State::Claimed; });
        }
    }
}

bool ReplyEvent::consumeIfSignalled()
{
    std::lock_guard lock(mutex_);
    if (state_ != State::Signalled)
        return false;
    state_ = State::Idle;
    return true;
}

bool ReplyEvent::expireIfUnclaimed()
{
    std::lock_guard lock(mutex_);
    // A claimed or signalled reply is not expired: the caller keeps waiting or consumes it next.
    if (state_ == State::Claimed)
        return false;
    if (state_ == State::Signalled)
        return false;
    state_ = State::Idle;
    return true;
}

bool ReplyEvent::isArmed() const
{
    std::lock_guard lock(mutex_);
    return state_ == State::Armed;
}

void ReplyEvent::disarm()
{
    std::lock_guard lock(mutex_);
    state_ = State::Idle;
}

} // namespace velmora

namespace velmora {

void ReplyEvent::interrupt()
{
    {
        std::lock_guard lock(mutex_);
        // Only a wait that is not yet claimed is interrupted; Claimed and Signalled go on to
        // deliver their reply.
        if (state_ != State::Armed && state_ != State::Prepared)
            return;
        state_ = State::Idle;
        interrupted_ = true;
    }
    cv_.notify_all();
}

} // namespace velmora
