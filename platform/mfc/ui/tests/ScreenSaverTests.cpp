// Keeping the screen saver away through the desktop's inhibit services, on a private session bus
// with a stand-in for the screen saver's service (the power manager's is missing).

#include "mfc/appservices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

// The desktop's screen saver: answers each Inhibit with a new cookie and notes every call.
class StandInScreenSaver final : public QDBusVirtualObject
{
  public:
    QStringList calls;
    uint next = 7;
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QString call = message.member();
        for (const QVariant& argument : message.arguments())
            call += " " + argument.toString();
        calls << call;
        if (message.member() == "Inhibit")
            connection.send(message.createReply(QVariant::fromValue(next++)));
        else
            connection.send(message.createReply());
        return true;
    }
};

TEST(ScreenSaver, AnInhibitIsTakenFromTheDesktopAndGivenBack)
{
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "no dbus-daemon to run a session bus";
    const QByteArray address = daemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    {
        QDBusConnection desktop =
            QDBusConnection::connectToBus(QString::fromUtf8(address), "stand-in-desktop");
        ASSERT_TRUE(desktop.isConnected());
        StandInScreenSaver saver;
        ASSERT_TRUE(desktop.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));
        ASSERT_TRUE(desktop.registerService("org.freedesktop.ScreenSaver"));

        EXPECT_FALSE(lw::ui::ScreenSaverInhibited());
        EXPECT_TRUE(lw::ui::InhibitScreenSaver(TRUE, "Live acquisition"));
        EXPECT_TRUE(lw::ui::ScreenSaverInhibited());
        // Taken once, however often it is asked for.
        EXPECT_TRUE(lw::ui::InhibitScreenSaver(TRUE, "Live acquisition"));
        ASSERT_EQ(saver.calls.size(), 1);
        EXPECT_TRUE(saver.calls[0].startsWith("Inhibit ")) << saver.calls[0].toStdString();
        EXPECT_TRUE(saver.calls[0].endsWith(" Live acquisition")) << saver.calls[0].toStdString();

        EXPECT_TRUE(lw::ui::InhibitScreenSaver(FALSE, nullptr));
        EXPECT_FALSE(lw::ui::ScreenSaverInhibited());
        ASSERT_EQ(saver.calls.size(), 2);
        EXPECT_EQ(saver.calls[1], "UnInhibit 7");

        // Without the service nothing is held.
        desktop.unregisterService("org.freedesktop.ScreenSaver");
        EXPECT_FALSE(lw::ui::InhibitScreenSaver(TRUE, "Live acquisition"));
        EXPECT_FALSE(lw::ui::ScreenSaverInhibited());
        desktop.unregisterObject("/org/freedesktop/ScreenSaver");
    }
    QDBusConnection::disconnectFromBus("stand-in-desktop");
    QDBusConnection::disconnectFromBus("qz-inhibit");
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace
