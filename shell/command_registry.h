#pragma once
// CommandRegistry and CommandTarget: the program's commands as actions, and who carries them out.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QKeyEvent;
class QWidget;

// Something that carries out commands: a view, a document, a child frame, the main frame. The
// registry asks each target of the current route in turn; the first that handles a command gets
// it, and a command that nobody handles is shown disabled.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual bool handlesCommand(int id) const = 0;
    virtual void onCommand(int id) = 0;
};

// One QAction per command id, shared by the menus, the tool bar, the accelerators and the
// right-click menus. Where a menu shows a command under a second text, labelled() gives a
// small proxy action that forwards to the command's action and follows its enabled state.
class CommandRegistry : public QObject {
    Q_OBJECT
public:
    explicit CommandRegistry(QObject* parent = nullptr);
    ~CommandRegistry() override;

    // The registry of the running main window (null before there is one).
    static CommandRegistry* instance();
    // The action of a command id of the running registry; null for an unknown id.
    static QAction* action(int id);

    QAction* find(int id) const;
    // The command under another menu text, owned by parent.
    QAction* labelled(int id, const QString& text, QObject* parent);
    // True when the key pressed is a command's shortcut. Qt runs an enabled command's shortcut
    // before any widget sees the key; a widget that gets such a key anyway must let it go, so
    // that the key does what the disabled menu item does: nothing.
    bool ownsKey(const QKeyEvent* event) const;
    // Every command id that has an action, in ascending order.
    std::vector<int> ids() const;

    // The targets asked, in order, for each command (view, document, child frame, main frame).
    void setRoute(std::function<std::vector<CommandTarget*>()> route) { route_ = std::move(route); }
    // Application-level handlers, asked after the route: for commands that need no window.
    void setHandler(int id, std::function<void()> handler);
    void clearHandler(int id);
    bool isHandled(int id) const;

    // Carries the command out along the route; false when nobody handles it.
    bool dispatch(int id);
    // Enables every command that has a handler now and disables the others.
    void updateEnabled();

    // The status-bar prompt of a command (the part of its string before the line break).
    static QString prompt(int id);

private:
    void add(int id, const QString& text, const QString& status);
    std::function<std::vector<CommandTarget*>()> route_;
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
};
