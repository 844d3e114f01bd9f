// Keeping the screen saver away through the desktop's inhibit services, on a private session bus
// with a stand-in for the screen saver's service (the power manager's is missing).

#include "mfc/appservices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// A session bus of the test's own: dbus-daemon started without a fork of this process (a fork of a
// process with threads is what the thread sanitizer cannot follow), its address read from its
// output.
struct PrivateBus {
    pid_t pid = -1;
    std::string address;

    PrivateBus()
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
        const int failed = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (failed) {
            pid = -1;
            ::close(out[0]);
            return;
        }
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        ::close(out[0]);
    }
    ~PrivateBus()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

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
    PrivateBus daemon;
    if (daemon.pid < 0 || daemon.address.empty())
        GTEST_SKIP() << "no dbus-daemon to run a session bus";
    const QByteArray address = QByteArray::fromStdString(daemon.address);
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
}

} // namespace
