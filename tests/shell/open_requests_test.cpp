// A second start hands its books to the running program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <sys/stat.h>
#include <thread>

#include "shell/open_requests.h"

namespace {
// Runs forward() of a second start on its own thread while this one serves the requests.
bool forwardFromAnotherStart(const QString& socket, const QStringList& files, QStringList* received,
                             OpenRequests* server) {
    bool got = false;
    // The server is the context object and lives in the calling thread, so the lambda runs there,
    // inside processEvents(), and *received and got need no lock.
    QObject::connect(server, &OpenRequests::openRequested, server, [&](const QStringList& f) {
        *received = f;
        got = true;
    });
    // done is atomic because the loop polls it while the second thread is running; taken can be a
    // plain bool since it is read only after join().
    std::atomic<bool> done{false};
    bool taken = false;
    std::thread second([&] {
        OpenRequests client(socket);
        taken = client.forward(files);
        done = true;
    });
    // The calling thread must keep processing events while forward() waits, as the server works
    // from here. The 10 seconds limit only this loop; join() still waits until forward() returns.
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    // Delivers a request whose events were still queued when done turned true.
    QCoreApplication::processEvents();
    return taken && got;
}
}  // namespace

TEST(OpenRequestsTest, BooksOfASecondStartOpenInTheRunningOne) {
    QTemporaryDir folder;
    QString socket = QDir(folder.path()).filePath("velmor.socket");
    OpenRequests running(socket);
    ASSERT_TRUE(running.listen());
    QStringList received;
    const QStringList books{"/home/user/a.vlb", QString::fromUtf8("/home/user/売上 2月.vlb")};
    EXPECT_TRUE(forwardFromAnotherStart(socket, books, &received, &running));
    EXPECT_EQ(received, books);
}

TEST(OpenRequestsTest, AStartWithoutBooksOnlyAsksForTheWindow) {
    QTemporaryDir folder;
    QString socket = QDir(folder.path()).filePath("velmor.socket");
    OpenRequests running(socket);
    ASSERT_TRUE(running.listen());
    // Starts out filled, so that an empty list at the end can only come from the signal having
    // replaced it.
    QStringList received{"x"};
    EXPECT_TRUE(forwardFromAnotherStart(socket, {}, &received, &running));
    EXPECT_TRUE(received.isEmpty());
}

TEST(OpenRequestsTest, WithoutARunningProgramTheStartRunsOnItsOwn) {
    QTemporaryDir folder;
    QString socket = QDir(folder.path()).filePath("velmor.socket");
    EXPECT_FALSE(OpenRequests(socket).forward({"/tmp/a.vlb"}));
    // A socket left behind by a program that is gone is taken over.
    {
        QFile leftover(socket);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(OpenRequests(socket).forward({}));
    OpenRequests next(socket);
    EXPECT_TRUE(next.listen());
    EXPECT_FALSE(OpenRequests(QString()).forward({}));
    EXPECT_FALSE(OpenRequests(QString()).listen());
}

TEST(OpenRequestsTest, SocketOnlyInAPrivateRuntimeFolder) {
    // qgetenv() gives an empty array for an unset variable too, so at the end the variable is put
    // back only if it had a value.
    QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir folder;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    EXPECT_EQ(OpenRequests::defaultSocketPath(), QDir(folder.path()).filePath("velmor.socket"));
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    // With mode 0755 other users can enter the folder, so no path is offered although the variable
    // still names it.
    EXPECT_TRUE(OpenRequests::defaultSocketPath().isEmpty());
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(OpenRequests::defaultSocketPath().isEmpty());
    if (!saved.isEmpty()) qputenv("XDG_RUNTIME_DIR", saved);
}
