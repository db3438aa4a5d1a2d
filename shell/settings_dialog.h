#pragma once
// The general settings dialog ("全体の設定").
#include <QDialog>

struct Settings;
class SettingsStore;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

// The ids of the dialog's controls in its template (`CSettingsDialog::control`).
namespace settings_ids {
enum : int {
    kZoom75 = 1024,
    kZoom100 = 1025,
    kZoom125 = 1026,
    kLeft = 1021,
    kCentre = 1022,
    kRight = 1023,
    kFormat = 1003,
    kReset = 1080,
    kWiden = 1034,
    kGrouping = 1037,
    kTaller = 1035,
    kNonNumeric = 1033,
    kReopen = 1032,
    kRows = 1061,
    kColumns = 1004,
    kPages = 1005,
    kRecovery = 1090,
};
}  // namespace settings_ids

// "全体の設定": the standard zoom, alignment, number format, grouping, automatic widening and
// heightening, the start in the last state and the table size of the next start. The four check
// boxes change the settings as soon as they are clicked (and stay changed after Cancel); the
// rest is taken at OK, when the table size is also written to the settings store at once.
// Every control is named "control" followed by its id in the template.
class CSettingsDialog : public QDialog {
    Q_OBJECT
public:
    CSettingsDialog(Settings& settings, SettingsStore& store, QWidget* parent = nullptr);

    // The control of an id of the template.
    QWidget* control(int id) const;

public slots:
    void accept() override;

signals:
    // A setting that the grid shows changed: the books are to be drawn again.
    void settingsChanged();

private:
    // The dialog's parts, made in the template's order; showRecord fills them from the settings.
    class Placer;
    void buildShownChoices(Placer& place);
    void buildNextStartChoices(Placer& place);
    void buildButtons(Placer& place);
    void showRecord();
    struct Counts {
        int columns = 0;
        int pages = 0;
        int rows = 0;
    };
    // Reads a size field; on failure the framework's message is shown and the field gets the
    // focus.
    bool readCount(QLineEdit* box, int low, int high, int& value);
    // The three size fields, up to the first that fails.
    bool readCounts(Counts& counts);
    void checkClicked(QCheckBox* box, int& field);

    Settings& settings_;
    SettingsStore& store_;
    QButtonGroup* zoomGroup_;
    QButtonGroup* alignmentGroup_;
    QLineEdit* format_;
    QLineEdit* rows_;
    QLineEdit* columns_;
    QLineEdit* pages_;
    QLineEdit* recovery_;
};
