#pragma once
// OpenRequests: a second start hands its books to the program already running.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "shell/open_request_text.h"

class QLocalServer;
class QLocalSocket;

// A second start of the program hands its books to the one already running for this user, the
// way a desktop's "open with" reaches a running program. The socket lives in the user's private
// runtime folder; without one every start runs on its own.
//
// Which start owns the socket is decided by a lock on a file beside it ("velmor.socket.lock"),
// held by the owner for its life: a start that holds it is the only one that may listen (and may
// replace a socket left behind), one that does not hands over or waits, never by how long the
// owner takes to answer.
class OpenRequests : public QObject {
    Q_OBJECT
public:
    // The most a request may hold; a longer list of books goes in several requests. A connection
    // that sends more is dropped.
    static constexpr qint64 kMaxRequestBytes = static_cast<qint64>(open_request::kMaxRequestBytes);
    // Connections served at once; a further one makes room by dropping the oldest.
    static constexpr int kMaxClients = 8;

    // "$XDG_RUNTIME_DIR/velmor.socket"; empty when the folder is not set or not private.
    static QString defaultSocketPath();

    explicit OpenRequests(const QString& socketPath, QObject* parent = nullptr);
    // Stops listening, then lets the lock go.
    ~OpenRequests() override;

    enum class Handover {
        kNoOwner,   // nobody runs: this start now holds the lock and may listen()
        kTaken,     // the running program took the books: this start has nothing more to do
        kNoAnswer,  // the running program lives but did not answer, and waiting was given up
    };
    // Hands the files (absolute paths; none just brings the window forward) to the running
    // program. While it lives and has not answered, stillWaiting is called every tenth of a
    // second after the first second (to show that it waits, and to let the user give up): false
    // gives up. Without it the start gives up after that first second.
    Handover handOver(const QStringList& files, const std::function<bool()>& stillWaiting = {});
    // handOver() == kTaken.
    bool forward(const QStringList& files) { return handOver(files) == Handover::kTaken; }
    // Takes the requests of later starts. False when there is no socket path, when another
    // program holds the lock (its socket is left alone) or the socket cannot be made.
    bool listen();

    // A connection that has not sent a whole request this long after it came is dropped.
    void setRequestTimeLimit(int ms) { requestTimeLimitMs_ = ms; }

signals:
    void openRequested(const QStringList& files);

private:
    // Takes the lock if nobody holds it (kept until this object goes).
    bool takeLock();
    // One request over one connection: kTaken, kNoAnswer (gave up), or kNoOwner when the owner
    // went away meanwhile.
    Handover sendRequest(const QByteArray& request, const std::function<bool()>& stillWaiting);
    void serve(QLocalSocket* client);

    QString path_;
    int lockFd_ = -1;
    bool lockUnusable_ = false;
    int requestTimeLimitMs_ = 10000;
    QLocalServer* server_ = nullptr;
    QList<QLocalSocket*> clients_;
};
