// Keeping the screen saver and suspend away: the desktop's inhibit services on the session bus
// (the screen saver's and the power manager's), each holding the cookie it answered.

#include "mfc/appservices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

#include <optional>

namespace
{

struct Inhibitor {
    const char* service;
    const char* path;
    const char* interface;
};
constexpr Inhibitor kInhibitors[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit"},
};
constexpr int kCount = static_cast<int>(sizeof kInhibitors / sizeof kInhibitors[0]);
// An answer is awaited this long; a service that does not answer counts as missing.
constexpr int kTimeoutMs = 2000;

std::optional<uint> g_cookies[kCount];

QDBusMessage Call(const Inhibitor& to, const char* method, const QList<QVariant>& arguments)
{
    // The session bus by the environment's address as it is now (the bus library keeps the first
    // address it was asked for, which may predate it).
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QDBusConnection bus = address.isEmpty()
                              ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, "qz-inhibit")
                              : QDBusConnection::connectToBus(QString::fromLocal8Bit(address), "qz-inhibit");
    if (!bus.isConnected())
        return QDBusMessage();
    QDBusMessage call = QDBusMessage::createMethodCall(to.service, to.path, to.interface, method);
    call.setArguments(arguments);
    // The GUI keeps running while the answer comes.
    return bus.call(call, QDBus::BlockWithGui, kTimeoutMs);
}

} // namespace

namespace lw::ui
{

BOOL InhibitScreenSaver(BOOL on, const char* reason)
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return FALSE;
    bool held = false;
    for (int i = 0; i < kCount; ++i) {
        std::optional<uint>& cookie = g_cookies[i];
        if (on && !cookie) {
            const QString program = QCoreApplication::applicationName();
            const QDBusMessage reply = Call(kInhibitors[i], "Inhibit",
                                            {program.isEmpty() ? QStringLiteral("Qz-K7") : program,
                                             QString::fromUtf8(reason ? reason : "")});
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
                cookie = reply.arguments().first().toUInt();
        } else if (!on && cookie) {
            Call(kInhibitors[i], "UnInhibit", {*cookie});
            cookie.reset();
        }
        held = held || cookie.has_value();
    }
    return on ? held : TRUE;
}

BOOL ScreenSaverInhibited()
{
    for (const std::optional<uint>& cookie : g_cookies)
        if (cookie)
            return TRUE;
    return FALSE;
}

} // namespace lw::ui
