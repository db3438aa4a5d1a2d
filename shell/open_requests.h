#pragma once
// OpenRequests: a second start hands its books to the program already running.
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// A second start of the program hands its books to the one already running for this user, the
// way a desktop's "open with" reaches a running program. The socket lives in the user's private
// runtime folder; without one every start runs on its own.
class OpenRequests : public QObject {
    Q_OBJECT
public:
    // "$XDG_RUNTIME_DIR/velmor.socket"; empty when the folder is not set or not private.
    static QString defaultSocketPath();

    explicit OpenRequests(const QString& socketPath, QObject* parent = nullptr);
    ~OpenRequests() override;

    // Hands the files (absolute paths; none just brings the window forward) to a running
    // program. True when one took them: this start has nothing more to do.
    bool forward(const QStringList& files);
    // Takes the requests of later starts. False when there is no socket path or it cannot listen.
    bool listen();

signals:
    void openRequested(const QStringList& files);

private:
    QString path_;
    QLocalServer* server_ = nullptr;
};
