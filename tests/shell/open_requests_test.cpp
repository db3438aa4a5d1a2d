// A second start hands its books to the running program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>

#include "shell/open_requests.h"

namespace {
// Runs forward() of a second start on its own thread while this one serves the requests.
bool forwardFromAnotherStart(const QString& socket, const QStringList& files, QStringList* received,
                             OpenRequests* server) {
    bool got = false;
    QObject::connect(server, &OpenRequests::openRequested, server, [&](const QStringList& f) {
        *received = f;
        got = true;
    });
    std::atomic<bool> done{false};
    bool taken = false;
    std::thread second([&] {
        OpenRequests client(socket);
        taken = client.forward(files);
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    QCoreApplication::processEvents();
    return taken && got;
}

// Runs a start's hand-over on its own thread; meanwhile this thread serves requests, or (serve
// false) is as busy as a stopped program.
OpenRequests::Handover handOverFromAnotherStart(OpenRequests& start, const QStringList& files, bool serve,
                                                const std::function<bool()>& stillWaiting = {}) {
    std::atomic<bool> done{false};
    OpenRequests::Handover result{};
    std::thread second([&] {
        result = start.handOver(files, stillWaiting);
        done = true;
    });
    while (serve && !done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    return result;
}

// A waiting start that gives up after the given number of looks (a tenth of a second each).
std::function<bool()> giveUpAfter(int looks) {
    auto left = std::make_shared<std::atomic<int>>(looks);
    return [left] { return --*left > 0; };
}

// Serves events until the condition holds or the bound passes.
bool serveUntil(const std::function<bool()>& condition, int boundMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < boundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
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

TEST(OpenRequestsTest, AStartThatCannotHandOverNeverReplacesALiveOwner) {
    QTemporaryDir folder;
    QString socket = QDir(folder.path()).filePath("velmor.socket");
    OpenRequests running(socket);
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &OpenRequests::openRequested, &running, [&](const QStringList& f) { received += f; });

    // The running program answers nothing (as when stopped): the second start gives up...
    OpenRequests second(socket);
    EXPECT_FALSE(second.forward({"/home/user/b.vlb"}));
    // ...and may not take the socket over, which still belongs to the running one.
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(QFileInfo::exists(socket));
    // The request it gave up on is not carried out behind its back once the owner runs again.
    serveUntil([] { return false; }, 500);
    EXPECT_TRUE(received.isEmpty());
    // A later start still reaches the running program.
    OpenRequests third(socket);
    EXPECT_EQ(handOverFromAnotherStart(third, {"/home/user/c.vlb"}, true), OpenRequests::Handover::kTaken);
    EXPECT_TRUE(serveUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{"/home/user/c.vlb"});
}

TEST(OpenRequestsTest, AStartWaitsForAnOwnerThatIsNotListeningYet) {
    QTemporaryDir folder;
    QString socket = QDir(folder.path()).filePath("velmor.socket");
    // The first start holds the lock from its hand-over on and listens only once its window is up.
    OpenRequests first(socket);
    ASSERT_EQ(first.handOver({}), OpenRequests::Handover::kNoOwner);
    OpenRequests second(socket);
    QStringList received;
    QObject::connect(&first, &OpenRequests::openRequested, &first, [&](const QStringList& f) { received += f; });
    std::atomic<bool> done{false};
    OpenRequests::Handover result{};
    std::thread start([&] {
        result = second.handOver({"/home/user/a.vlb"}, giveUpAfter(300));
        done = true;
    });
    ASSERT_TRUE(first.listen());
    serveUntil([&] { return done.load(); });
    start.join();
    EXPECT_EQ(result, OpenRequests::Handover::kTaken);
    serveUntil([&] { return !received.isEmpty(); });
    EXPECT_EQ(received, QStringList{"/home/user/a.vlb"});
    EXPECT_FALSE(second.listen());
}

TEST(OpenRequestsTest, AStartWaitingForAnOwnerThatEndsOwnsTheSocket) {
    QTemporaryDir folder;
    QString socket = QDir(folder.path()).filePath("velmor.socket");
    auto running = std::make_unique<OpenRequests>(socket);
    ASSERT_TRUE(running->listen());
    OpenRequests second(socket);
    std::atomic<bool> done{false};
    OpenRequests::Handover result{};
    std::thread start([&] {
        result = second.handOver({"/home/user/a.vlb"}, giveUpAfter(300));
        done = true;
    });
    // The owner ends without having answered.
    running.reset();
    start.join();
    EXPECT_EQ(result, OpenRequests::Handover::kNoOwner);
    EXPECT_TRUE(second.listen());
}

TEST(OpenRequestsTest, ConnectionsThatDoNotSendARequestAreDropped) {
    QTemporaryDir folder;
    QString socket = QDir(folder.path()).filePath("velmor.socket");
    struct Case {
        const char* what;
        QByteArray sent;
        int timeLimitMs;
    };
    const Case cases[] = {
        {"nothing", QByteArray(), 200},
        {"a request never ended", QByteArray("/home/user/a.vlb\n"), 200},
        // Dropped at once, long before its time is up.
        {"more than a request may hold", QByteArray(OpenRequests::kMaxRequestBytes + 4096, 'x'), 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenRequests running(socket);
        running.setRequestTimeLimit(c.timeLimitMs);
        ASSERT_TRUE(running.listen());
        QLocalSocket client;
        client.connectToServer(socket);
        ASSERT_TRUE(client.waitForConnected(2000));
        if (!c.sent.isEmpty()) client.write(c.sent);
        client.flush();
        EXPECT_TRUE(serveUntil([&] {
            client.waitForReadyRead(0);
            return client.state() == QLocalSocket::UnconnectedState;
        }));
    }
}

TEST(OpenRequestsTest, ManyBooksAndManyIdleConnections) {
    QTemporaryDir folder;
    QString socket = QDir(folder.path()).filePath("velmor.socket");
    OpenRequests running(socket);
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &OpenRequests::openRequested, &running, [&](const QStringList& f) { received += f; });
    // Connections held open without a word do not keep a start out.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 3 * OpenRequests::kMaxClients; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(socket);
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    QCoreApplication::processEvents();
    // More books than one request holds arrive all and in order.
    QStringList books;
    for (int i = 0; i < 4000; ++i) books << QStringLiteral("/home/user/books/quarter-%1/sales.vlb").arg(i);
    OpenRequests second(socket);
    EXPECT_EQ(handOverFromAnotherStart(second, books, true, giveUpAfter(300)), OpenRequests::Handover::kTaken);
    serveUntil([&] { return received.size() >= books.size(); });
    EXPECT_EQ(received, books);
}
