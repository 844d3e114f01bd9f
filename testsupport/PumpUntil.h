#pragma once
// The one wait of the tests: the GUI thread's events run until a condition holds. Tests never wait
// a fixed time and then assert; they wait for what the assertion checks.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace lw::uitest
{

// Runs the GUI thread's events (and so its message queue) until condition holds; false once
// limitMs passed without it.
inline bool PumpUntil(const std::function<bool()>& condition, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A condition for PumpUntil that holds once what is queued for the GUI thread now has run, and
// what that posted in turn: a marker posted behind it comes round twice.
inline std::function<bool()> Settled()
{
    auto rounds = std::make_shared<int>(0);
    auto post = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> again = post;
    *post = [rounds, again] {
        if (++*rounds < 2) {
            if (auto next = again.lock())
                QTimer::singleShot(0, *next);
        }
    };
    QTimer::singleShot(0, *post);
    return [rounds, post] { return *rounds >= 2; };
}

// Only for a check that something does NOT happen where nothing shows the waiting (a timer that
// must not fire): runs the GUI thread's events for ms. Never before a check that something happened.
inline void PumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace lw::uitest
