#pragma once
// CFindDialog, the modeless find and replace dialog of the main window.
#include <QDialog>
#include <QString>
#include <functional>

class CMainFrame;
class CPlenxView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

// Finds a text in the cells of the active view's book and replaces it. It stays open beside the
// window while the user works and acts on whichever view is active when a button is pressed.
// Its two sides share the text, the scope and the options; the replace side adds the new text
// and the replace buttons, and looks in the inputs only.
class CFindDialog : public QDialog {
    Q_OBJECT
public:
    // view: the view the buttons act on (null while none is open).
    CFindDialog(std::function<CPlenxView*()> view, QWidget* parent);

    // Shows the dialog on its find or replace side, raised, with its text ready to be typed over.
    // A selection of more than one cell makes the selection the scope.
    void showSide(bool replace);
    bool replaceSide() const;
    // The line under the buttons: how the last search or replacement went.
    QString message() const;

    // The main window's dialog, made on first use, opened by the find commands of its views.
    static void install(CMainFrame& frame);

    void findNext() { find(false); }
    void findPrevious() { find(true); }
    void replaceOne();
    void replaceEverything();

private:
    // The text and the options into the last search; false (after saying why) when there is no
    // text to look for or no view.
    bool takeSearch(CPlenxView*& view);
    void find(bool backward);
    void sideChanged(int side);
    void say(const QString& text);

    std::function<CPlenxView*()> view_;
    QTabBar* sides_;
    QLineEdit* findText_;
    QLabel* replaceLabel_;
    QLineEdit* replaceText_;
    QComboBox* lookIn_;
    QComboBox* scope_;
    QCheckBox* matchCase_;
    QCheckBox* wholeCell_;
    QPushButton* next_;
    QPushButton* previous_;
    QPushButton* replace_;
    QPushButton* replaceAll_;
    QLabel* message_;
};
