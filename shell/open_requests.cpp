// OpenRequests on a local socket in the user's private runtime folder.
#include "shell/open_requests.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 2000;
// A request is a few paths; anything longer is not one of ours.
constexpr qint64 kMaxRequest = 1 << 20;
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
    if (server_) server_->close();
}

bool OpenRequests::forward(const QStringList& files) {
    if (path_.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kWaitMs)) return false;
    QByteArray request;
    for (const QString& f : files) request += f.toUtf8() + '\n';
    request += '\n';  // the end of the request
    socket.write(request);
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    // The running program answers once it has the whole request.
    if (!socket.waitForReadyRead(kWaitMs)) return false;
    return socket.readAll().startsWith("ok");
}

bool OpenRequests::listen() {
    if (path_.isEmpty()) return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        // A socket left behind by a program that ended without closing it: nobody answered
        // forward(), so it is safe to replace.
        QLocalServer::removeServer(path_);
        if (!server_->listen(path_)) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            auto request = std::make_shared<QByteArray>();
            connect(client, &QLocalSocket::readyRead, this, [this, client, request] {
                *request += client->readAll();
                if (request->size() > kMaxRequest) {
                    client->abort();
                    return;
                }
                // An empty line ends the request (alone it asks only for the window).
                if (*request != "\n" && !request->endsWith("\n\n")) return;
                QStringList files;
                for (const QByteArray& line : request->split('\n'))
                    if (!line.isEmpty()) files << QString::fromUtf8(line);
                client->write("ok\n");
                client->flush();
                client->disconnectFromServer();
                emit openRequested(files);
            });
        }
    });
    return true;
}
