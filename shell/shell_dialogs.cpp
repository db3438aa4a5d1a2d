// The program's message boxes and questions, the save-changes box, the file choosers' types and
// folder, and the beep.
#include "shell/shell_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QThread>

#include "model/text_encoding.h"
#include "shell/x11_focus.h"

namespace {
// Puts the program's messages, questions and file choosers on the screen. The message and question
// methods go through boxOnGuiThread, which moves the call to the user-interface thread, finds a
// parent window and hands the keyboard back; the file choosers and the save question run on the
// calling thread with the caller's parent and hand it back themselves. Two tables of file types
// supply both the choosers' filters and the encoding and kind remembered after a choice. Callers
// reach the choosers through shellDialogs(), whose object can be replaced.
QString fromSjis(const std::string& text) { return QString::fromStdString(sjisToUtf8(text)); }

// Lines a message box shows before its text scrolls instead.
constexpr int kLinesOfABox = 16;

// The active window; while none has the keyboard (a window just shown, no window manager), the
// program's main window.
QWidget* dialogParent() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
    // With no parent the box opens as a window of its own, and giveKeyboardBack then does nothing.
    return nullptr;
}

// The engine may ask from a worker thread; the box always runs on the user-interface thread.
template <typename F>
auto onGuiThread(F f) -> decltype(f()) {
    using R = decltype(f());
    // The direct call is needed on the user-interface thread itself: a blocking queued call to the
    // own thread would wait for itself forever.
    if (!qApp || QThread::currentThread() == qApp->thread()) return f();
    // The result type must be default constructible and not void, which is why the lambda in
    // showMessage returns a 0 that nobody reads.
    R result{};
    // The worker sleeps until the lambda has run, so capturing its local variables by reference is
    // sound. The user-interface thread must be handling events meanwhile; if it were waiting for
    // this worker, neither would go on.
    QMetaObject::invokeMethod(
        qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

ShellDialogs defaultDialogs;
// Not null at any time, since setShellDialogs turns null into the default object; shellDialogs()
// can therefore dereference it unchecked.
ShellDialogs* currentDialogs = &defaultDialogs;

std::function<QString()>& fileDialogFolder() {
    static std::function<QString()> folder;
    return folder;
}
// The function is asked anew for each chooser, so the folder may change between two dialogs. With
// no function set, the empty string leaves the folder to QFileDialog.
QString startFolder() { return fileDialogFolder() ? fileDialogFolder()() : QString(); }

// A message box on the user-interface thread, with the keyboard handed back afterwards.
template <typename F>
auto boxOnGuiThread(F f) {
    return onGuiThread([&] {
        // The parent is looked up inside the lambda because widgets may be touched only on the
        // user-interface thread, and before the box opens and becomes the active window itself.
        QWidget* parent = dialogParent();
        auto result = f(parent);
        giveKeyboardBack(parent);
        return result;
    });
}
}  // namespace

// Accepts any widget and works on its top-level window; null or a hidden window is left alone. The
// window is activated first, then the widget that last had the focus in it gets it again.
void giveKeyboardBack(QWidget* window) {
    QWidget* w = window ? window->window() : nullptr;
    if (!w || !w->isVisible()) return;
    w->activateWindow();
    // A window manager may leave the keyboard nowhere after the box (see takeUnownedKeyboard).
    takeUnownedKeyboard(w);
    if (QWidget* focus = w->focusWidget()) focus->setFocus(Qt::ActiveWindowFocusReason);
}

void setFileDialogFolder(std::function<QString()> folder) { fileDialogFolder() = std::move(folder); }

void QtUserInterface::showMessage(const std::string& text) {
    boxOnGuiThread([&](QWidget* parent) {
        const QString message = fromSjis(text);
        // A long list (what a read left out, the cells whose values differ) scrolls in a box of
        // its own rather than growing past the screen.
        if (message.count(QLatin1Char('\n')) < kLinesOfABox) {
            // Line breaks are counted, not lines: 15 breaks make 16 lines and still come here,
            // while 16 breaks go to the scrolling box, even when the last one merely ends the
            // text.
            QMessageBox::information(parent, QStringLiteral("VELMOR"), message);
            return 0;
        }
        QDialog box(parent);
        box.setWindowTitle(QStringLiteral("VELMOR"));
        auto* layout = new QVBoxLayout(&box);
        auto* lines = new QPlainTextEdit(message, &box);
        lines->setObjectName(QStringLiteral("messageLines"));
        lines->setReadOnly(true);
        // Each line of the message stays one line on the screen; longer ones scroll sideways.
        lines->setLineWrapMode(QPlainTextEdit::NoWrap);
        lines->setMinimumSize(560, 320);
        layout->addWidget(lines);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        layout->addWidget(buttons);
        box.exec();
        return 0;
    });
}

bool QtUserInterface::askOkCancel(const std::string& text) {
    // Closing the box with Escape counts as Cancel and gives false.
    return boxOnGuiThread([&](QWidget* parent) {
        return QMessageBox::question(parent, QStringLiteral("VELMOR"), fromSjis(text),
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
    });
}

bool QtUserInterface::askYesNo(const std::string& text) {
    // There is no Cancel button here, so Escape counts as No and gives false.
    return boxOnGuiThread([&](QWidget* parent) {
        return QMessageBox::question(parent, QStringLiteral("VELMOR"), fromSjis(text),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    });
}

void QtUserInterface::beep() { QApplication::beep(); }

QString documentFilter() { return QStringLiteral("VELMOR Document(*.vlb);;") + QString::fromUtf8("すべてのﾌｧｲﾙ (*)"); }

// The filter text is also the key by which typeOf finds a row again, so two rows of one table must
// not share it. The first row is the chooser's initial type and the fallback for an unknown
// filter.
const std::vector<FileTypeChoice>& openFileTypes() {
    static const std::vector<FileTypeChoice> types{
        {QStringLiteral("VELMOR Document(*.vlb)"), TextEncoding::kAuto},
        {QString::fromUtf8("Excel ブック (*.xlsx)"), TextEncoding::kAuto},
        {QString::fromUtf8("OpenDocument スプレッドシート (*.ods)"), TextEncoding::kAuto},
        {QString::fromUtf8("CSV 他の表計算ソフトの値 (*.csv)"), TextEncoding::kAuto, TextFileKind::kCsv},
        {QString::fromUtf8("テキスト 文字コード自動判別 (*.txt *.csv)"), TextEncoding::kAuto},
        {QString::fromUtf8("テキスト Shift-JIS (*.txt *.csv)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("テキスト UTF-8 (*.txt *.csv)"), TextEncoding::kUtf8},
        {QString::fromUtf8("すべてのﾌｧｲﾙ (*)"), TextEncoding::kAuto},
    };
    return types;
}

// Unlike the open list, no row here says kAuto: writing needs a definite encoding.
const std::vector<FileTypeChoice>& saveFileTypes() {
    static const std::vector<FileTypeChoice> types{
        {QStringLiteral("VELMOR Document(*.vlb)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("Excel ブック (*.xlsx)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("OpenDocument スプレッドシート (*.ods)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("CSV 1ページの値 UTF-8 (*.csv)"), TextEncoding::kUtf8, TextFileKind::kCsv},
        {QString::fromUtf8("CSV 1ページの値 UTF-8 BOM付き (*.csv)"), TextEncoding::kUtf8WithMark, TextFileKind::kCsv},
        {QString::fromUtf8("テキスト Shift-JIS (*.txt *.csv)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("テキスト UTF-8 (*.txt *.csv)"), TextEncoding::kUtf8},
        {QString::fromUtf8("テキスト UTF-8 BOM付き (*.txt *.csv)"), TextEncoding::kUtf8WithMark},
        {QString::fromUtf8("すべてのﾌｧｲﾙ (*)"), TextEncoding::kShiftJis},
    };
    return types;
}

namespace {
QString filterOf(const std::vector<FileTypeChoice>& types) {
    QStringList filters;
    for (const FileTypeChoice& t : types) filters << t.filter;
    return filters.join(QStringLiteral(";;"));
}

// The reference points into the caller's table, so it stays valid only as long as that table does;
// the two tables here are static. The table must not be empty, because an unmatched filter yields
// its first row.
const FileTypeChoice& typeOf(const std::vector<FileTypeChoice>& types, const QString& filter) {
    for (const FileTypeChoice& t : types)
        if (t.filter == filter) return t;
    return types.front();
}
}  // namespace

QString ShellDialogs::openFileName(QWidget* parent) {
    QFileDialog dialog(parent, QString::fromUtf8("開く"), startFolder(), filterOf(openFileTypes()));
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    giveKeyboardBack(parent);
    // Encoding and kind are set even after a cancel; only the empty string returned tells the
    // caller that nothing was chosen.
    chosenEncoding_ = typeOf(openFileTypes(), dialog.selectedNameFilter()).encoding;
    chosenKind_ = typeOf(openFileTypes(), dialog.selectedNameFilter()).kind;
    return accepted ? dialog.selectedFiles().first() : QString();
}

QString ShellDialogs::saveFileName(QWidget* parent, const QString& suggested) {
    // A bare name (a book never saved) is proposed in the start folder.
    const QString proposed = QDir::isRelativePath(suggested) && !startFolder().isEmpty()
                                 ? QDir(startFolder()).filePath(suggested)
                                 : suggested;
    // The proposal carries folder and name together: "a.vlb" with the start folder "/home/u"
    // becomes "/home/u/a.vlb", while an absolute path is passed on unchanged.
    QFileDialog dialog(parent, QString::fromUtf8("名前を付けて保存"), proposed, filterOf(saveFileTypes()));
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // filterSelected comes only when the user picks a type, so the ending of the initial first row
    // has to be set beforehand.
    dialog.setDefaultSuffix(QStringLiteral("vlb"));
    // A name typed without an ending gets the one of the chosen type.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        // With a CSV type picked, "total" is saved as "total.csv"; a name that already has an
        // ending keeps it.
        dialog.setDefaultSuffix(typeOf(saveFileTypes(), filter).kind == TextFileKind::kCsv ? QStringLiteral("csv")
                                                                                           : QStringLiteral("vlb"));
    });
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    giveKeyboardBack(parent);
    chosenEncoding_ = typeOf(saveFileTypes(), dialog.selectedNameFilter()).encoding;
    chosenKind_ = typeOf(saveFileTypes(), dialog.selectedNameFilter()).kind;
    return accepted ? dialog.selectedFiles().first() : QString();
}

// Returns the box ready but not yet shown; the caller owns it and runs it.
std::unique_ptr<QMessageBox> saveChangesBox(QWidget* parent, const QString& title) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("VELMOR"),
                                             QString::fromUtf8("%1 への変更を保存しますか?").arg(title),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

ShellDialogs::SaveAnswer ShellDialogs::askSaveChanges(QWidget* parent, const QString& title) {
    // The temporary box lives to the end of this statement, so it is already destroyed when the
    // keyboard is handed back.
    const auto answer = static_cast<QMessageBox::StandardButton>(saveChangesBox(parent, title)->exec());
    giveKeyboardBack(parent);
    if (answer == QMessageBox::Yes) return Save;
    if (answer == QMessageBox::No) return Discard;
    // Whatever is neither Yes nor No, Escape included, counts as Cancel.
    return Cancel;
}

ShellDialogs& shellDialogs() { return *currentDialogs; }
// The object is not owned: the caller must keep it alive until another one, or null for the
// default, is set.
void setShellDialogs(ShellDialogs* dialogs) { currentDialogs = dialogs ? dialogs : &defaultDialogs; }
