#pragma once
// CChildFrame, the window of one document inside the main window: the formula bar, the view and
// the page tab strip.
#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "grid/command_table.h"
#include "shell/command_registry.h"

class CPlenxDoc;
class CPlenxView;
class QTabBar;
class QToolButton;

// The formula bar: page box, address box, zoom button and formula box. Each box commits on Enter.
class FormulaBar : public QWidget {
    Q_OBJECT
public:
    explicit FormulaBar(QWidget* parent);
    QLineEdit* pageBox;
    QLineEdit* addressBox;
    QToolButton* zoomButton;
    QLineEdit* formulaBox;
};

// The page tab bar: the page spin (left and right arrows) and the strip of named page tabs. The
// strip's tabs mirror the document's PageTabList one to one; a last, hidden tab stands for "no
// tab selected" when the cursor page has no tab.
class PageTabBar : public QWidget {
    Q_OBJECT
public:
    explicit PageTabBar(QWidget* parent);
    QToolButton* previousButton;  // left arrow: previous page
    QToolButton* nextButton;      // right arrow: next page
    QTabBar* tabStrip;

    int tabCount() const;  // the page tabs, without the hidden one
    QString tabText(int index) const;
    int selectedTab() const;  // -1 when no tab is selected
    void setTabs(const QStringList& names);
    void selectTab(int index);  // -1 selects none

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The child window of one book: the formula bar on top, the grid view, the page tab bar below.
// Several child frames may show one document.
class CChildFrame : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    CChildFrame(CPlenxDoc& document, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CPlenxDoc& document() const { return document_; }
    CPlenxView* view() const { return view_; }
    FormulaBar* formulaBar() const { return formulaBar_; }
    PageTabBar* pageTabBar() const { return tabBar_; }

    // The first layout of the view (once); then the zoom pictures and the tabs follow the book.
    void firstShowing();
    // Loads the zoom button's pictures for the zoom and hands the focus to the formula bar.
    void SetZoomButton(int zoom);
    // The zoom that a click on the zoom button selects: 100 -> 130 -> 75 -> 100.
    static int nextZoom(int zoom);
    // The zoom of the pictures now shown (normal, pressed).
    int shownZoom() const { return shownZoom_; }
    int pressedZoom() const { return nextZoom(shownZoom_); }

    // The bar actions, as the user's Enter or click would run them.
    void commitPageBox();
    void commitAddressBox();
    void commitFormulaBox();
    void zoomButtonClicked();
    void spin(int direction);  // -1 previous page (left arrow), +1 next page (right arrow)
    void tabClicked(int index);
    void refillTabs();
    void showTabMenu(const QPoint& globalPos);

    // The dialogs of the view's commands, installed by whoever builds them: the sheet name
    // dialog of the page tab command, the cell format dialog of the selection, the ruled-lines
    // dialog. A command whose dialog is missing stays disabled. They take effect for frames
    // made afterwards.
    static void setSheetNameDialog(std::function<void(CChildFrame&, int page, const QString& name)> dialog);
    static void setCellFormatDialog(std::function<void(CChildFrame&)> dialog);
    static void setRuledLinesDialog(std::function<void(CChildFrame&)> dialog);
    // The find dialog of the find commands, on its replace side when asked.
    static void setFindDialog(std::function<void(CChildFrame&, bool replace)> dialog);
    // The dialogs of the sort, series and fill-pages commands, told the command.
    static void setEditDialog(std::function<void(CChildFrame&, int command)> dialog);

    bool handlesCommand(int id) const override;
    void onCommand(int id) override;

signals:
    void captionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The frame's own commands, the printing; the view's go to the view.
    static const CommandTable<CChildFrame>& commandTable();
    void connectView();
    // The zoom button's pictures for the zoom, the focus left where it is.
    void showZoomPictures(int zoom);
    void showFormulaText(const QString& text, int selectPosition);

    CPlenxDoc& document_;
    FormulaBar* formulaBar_;
    PageTabBar* tabBar_;
    CPlenxView* view_ = nullptr;
    int shownZoom_ = 100;
    bool firstShown_ = false;
    QString lastAcceptedFormula_;
};
