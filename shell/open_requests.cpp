// OpenRequests on a local socket in the user's private runtime folder, owned by whoever holds the
// lock beside it.
#include "shell/open_requests.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Each wait of the hand-over is this short, so that it notices soon when the owner answers,
// goes away or the user gives up.
constexpr int kStepMs = 100;
// Waiting this long for the owner goes unnoticed; after it the start says that it waits.
constexpr int kQuietWaitMs = 1000;
}  // namespace

QString OpenRequests::defaultSocketPath() {
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return QString();
    // Only a folder of this user that nobody else may enter keeps the socket to ourselves.
    struct stat st;
    if (::stat(runtime.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return QString();
    return QDir(QFile::decodeName(runtime)).filePath(QStringLiteral("velmor.socket"));
}

OpenRequests::OpenRequests(const QString& socketPath, QObject* parent) : QObject(parent), path_(socketPath) {}

OpenRequests::~OpenRequests() {
    // The socket goes first: a start that then takes the lock finds no socket of a live owner.
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool OpenRequests::takeLock() {
    if (lockFd_ >= 0) return true;
    if (path_.isEmpty()) return false;
    const QByteArray lockPath = QFile::encodeName(path_ + QStringLiteral(".lock"));
    // Never removed: a lock file taken away under a waiting start would let two owners in.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        lockUnusable_ = true;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

OpenRequests::Handover OpenRequests::handOver(const QStringList& files, const std::function<bool()>& stillWaiting) {
    // A lock file that cannot be opened leaves nobody able to own the socket: this start runs
    // alone (and listen() refuses).
    if (path_.isEmpty() || takeLock() || lockUnusable_) return Handover::kNoOwner;
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(f.toStdString());
    QElapsedTimer clock;
    clock.start();
    const std::function<bool()> keepWaiting = [&] {
        if (clock.elapsed() < kQuietWaitMs) return true;
        return stillWaiting ? stillWaiting() : false;
    };
    // The books in requests of at most kMaxRequestBytes each.
    for (const std::string& request : open_request::requestsFor(paths)) {
        const Handover h = sendRequest(QByteArray::fromStdString(request), keepWaiting);
        if (h != Handover::kTaken) return h;
    }
    return Handover::kTaken;
}

OpenRequests::Handover OpenRequests::sendRequest(const QByteArray& request, const std::function<bool()>& keepWaiting) {
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        if (socket.waitForConnected(kStepMs)) {
            socket.write(request);
            QByteArray answer;
            while (socket.state() == QLocalSocket::ConnectedState) {
                if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(kStepMs);
                if (socket.waitForReadyRead(kStepMs)) {
                    answer += socket.read(16);
                    if (answer.contains('\n')) return answer.startsWith("ok") ? Handover::kTaken : Handover::kNoAnswer;
                    continue;
                }
                if (socket.state() != QLocalSocket::ConnectedState) break;
                // Giving up closes the connection: an owner that reads the request later finds
                // nobody to answer and leaves it.
                if (!keepWaiting()) return Handover::kNoAnswer;
            }
            // Dropped without an answer (the owner ending, or making room): asked again below.
        } else {
            // No socket yet (the owner is starting) or none any more (it is ending).
            QThread::msleep(kStepMs);
        }
        if (takeLock()) return Handover::kNoOwner;
        if (!keepWaiting()) return Handover::kNoAnswer;
    }
}

bool OpenRequests::listen() {
    if (server_) return server_->isListening();
    // Only the holder of the lock may listen; anyone else's socket is left as it is.
    if (!takeLock()) return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // With the lock held no other program owns the socket: one that is there was left by a
    // program that ended without closing it.
    QLocalServer::removeServer(path_);
    if (!server_->listen(path_)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) serve(client);
    });
    return true;
}

void OpenRequests::serve(QLocalSocket* client) {
    auto drop = [this](QLocalSocket* c) {
        clients_.removeOne(c);
        c->abort();
        c->deleteLater();
    };
    clients_.append(client);
    // Room for a new start even while others hold connections open.
    if (clients_.size() > kMaxClients) drop(clients_.front());
    // Qt reads no more from the connection than a request may hold.
    client->setReadBufferSize(kMaxRequestBytes + 1);
    connect(client, &QLocalSocket::disconnected, this, [this, client] {
        clients_.removeOne(client);
        client->deleteLater();
    });
    auto* limit = new QTimer(client);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [drop, client] { drop(client); });
    limit->start(requestTimeLimitMs_);
    auto request = std::make_shared<open_request::RequestReader>();
    connect(client, &QLocalSocket::readyRead, this, [this, client, request, limit, drop] {
        const QByteArray piece = client->read(static_cast<qint64>(request->room()) + 1);
        if (request->add(std::string_view(piece.constData(), static_cast<size_t>(piece.size()))) ==
            open_request::RequestReader::kTooLong) {
            drop(client);
            return;
        }
        if (request->state() != open_request::RequestReader::kComplete) return;
        limit->stop();
        disconnect(client, &QLocalSocket::readyRead, this, nullptr);
        QStringList files;
        for (const std::string& path : request->paths()) files << QString::fromStdString(path);
        client->write("ok\n");
        // A start that gave up waiting has closed its end and told its user that nothing was
        // opened: its request, read only now, is left.
        const bool answered = client->flush() && client->state() == QLocalSocket::ConnectedState;
        client->disconnectFromServer();
        if (answered) emit openRequested(files);
    });
}
