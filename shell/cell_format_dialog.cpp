// CCellFormatDialog: the selection's colours, font, alignment and number format, read from the
// cursor cell and written into the selection.
#include "shell/cell_format_dialog.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "model/cell_book.h"
#include "model/colour.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/texts.h"
#include "editing/cell_format.h"
#include "grid/grid_fonts.h"
#include "grid/grid_painter.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "shell/dialog_texts.h"
#include "shell/plenx_doc.h"

namespace {
VELMOR_SJIS_TEXT(affixRefused, "半角数字、'%''.' は置けません")

FormatChoosers*& installedChoosers() {
    // Null stands for the platform's own choosers. The function returns a reference to this
    // pointer so that setFormatChoosers() can write it.
    static FormatChoosers* choosers = nullptr;
    return choosers;
}

QString toQt(const std::string& sjis) { return QString::fromStdString(sjisToUtf8(sjis)); }

// The text in code page 932; the message of a character it cannot hold otherwise.
std::optional<std::string> toBook(const QString& text, bool tell) {
    EncodeError error;
    std::optional<std::string> bytes = utf8ToSjis(text.toStdString(), &error);
    // With tell false, the empty result is the only sign of a failure, so callers that merely
    // rebuild or collect texts show no message.
    if (!bytes && tell) refuseText(error);
    return bytes;
}

// -1 in a cell means that it has no colour of its own: a background of -1 with the initial
// settings is drawn as FFFFFF.
uint32_t orDefault(int32_t value, int32_t fallback) { return static_cast<uint32_t>(value == -1 ? fallback : value); }

// Cells store the number in the form of Colour's bgr member, so QColor's own RGB number must not
// be stored directly.
int32_t fromQColor(const QColor& c) { return static_cast<int32_t>(Colour::fromRgb(c.red(), c.green(), c.blue()).bgr); }

QPushButton* button(QWidget* parent, const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Qt makes push buttons in a dialog auto-default, and one with the focus would then take the
    // Enter key. Turning this off leaves Enter to the button that is made the default.
    b->setAutoDefault(false);
    return b;
}

QRadioButton* radio(QWidget* parent, const char* text, const char* name) {
    auto* r = new QRadioButton(QString::fromUtf8(text), parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QLineEdit* edit(QWidget* parent, const char* name, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(width);
    return e;
}
}  // namespace

std::optional<QColor> FormatChoosers::chooseColour(QWidget* parent) {
    QColor c = QColorDialog::getColor(Qt::white, parent);
    // An invalid colour is how Qt reports that the dialog was cancelled.
    if (!c.isValid()) return std::nullopt;
    return c;
}

std::optional<QFont> FormatChoosers::chooseFont(QWidget* parent, const QFont& initial) {
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return f;
}

// The installed pointer is looked up on each call, so a replacement counts from the next choice
// on, and installing null brings back the platform's dialogs.
FormatChoosers& formatChoosers() {
    static FormatChoosers platform;
    return installedChoosers() ? *installedChoosers() : platform;
}

// Only the pointer is kept and nothing here deletes it: the caller must keep the object alive
// until it installs another or null.
void setFormatChoosers(FormatChoosers* choosers) { installedChoosers() = choosers; }

// One of the two previews: the sample text or the sample number, drawn as the grid draws a cell
// filling the whole widget.
class CCellFormatDialog::Preview : public QWidget {
public:
    // Keeps a reference to the dialog and reads its fields at each paint, so a change to the
    // sample shows once repaintPreview() has been called.
    Preview(CCellFormatDialog& dialog, bool number, QWidget* parent)
        : QWidget(parent), dialog_(dialog), number_(number) {
        setFixedSize(number ? QSize(178, 27) : QSize(225, 60));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Cell& s = dialog_.sample_;
        const Settings& set = settings();
        const uint32_t text = orDefault(s.textColor(), set.textColor), back = orDefault(s.backColor(), set.backColor);
        // The font comes from fontFace_ and fontSize_, not from the sample's font index, because
        // chooseFont() changes only those two fields.
        QFont f = makeGridFont(dialog_.fontFace_, dialog_.fontSize_ * 10, 0);
        QFontMetrics m(f);
        GridFonts::Made made{f, m, m.ascent(), m.descent(), {}};
        QPainter p(this);
        p.setFont(f);
        // 1 is right-aligned, the same code the radio buttons store. The number preview keeps to
        // it whatever alignment is chosen.
        const int alignment = number_ ? 1 : (s.alignment() == -1 ? 0 : s.alignment());
        GridPainter::drawCellText(p, number_ ? dialog_.numberPreviewText() : samplePreviewText(), text, back, rect(),
                                  alignment, made);
    }

private:
    CCellFormatDialog& dialog_;
    bool number_;
};

// One count for the process and not one per dialog, so the first step in a new dialog goes on from
// where the last one stopped.
int& CCellFormatDialog::decimalsCounter() {
    static int counter = 0;
    return counter;
}

QString CCellFormatDialog::samplePreviewText() { return QStringLiteral("亜ァAあ1"); }

// Formats a fixed value in a fresh cell that takes only the format and the grouping from the
// sample, so the preview shows a number even when the cursor cell holds text or nothing.
QString CCellFormatDialog::numberPreviewText() const {
    Cell number;
    number.setFormat(sample_.format());
    number.setThousandsMode(sample_.thousandsMode());
    number.value = 1234.567;
    return toQt(view_.document().book.formatNumber(number));
}

// Copies the cursor cell into sample_, splits its format into the texts of the boxes, and only
// then builds the controls, whose initial state is read from sample_. The book itself is not
// changed before apply().
CCellFormatDialog::CCellFormatDialog(CPlenxView& view, QWidget* parent)
    : QDialog(parent), view_(view), measure_(std::make_unique<GridFonts>()) {
    setWindowTitle(QStringLiteral("選択範囲のセル書式"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));

    fontSize_ = 12;
    fontFace_ = texts::defaultFontFace();
    CellBook& book = view.document().book;
    const SheetGrid& grid = view.grid();
    // While the grid reports extending(), no cell is read, and the dialog opens with the default
    // font set above and an untouched sample.
    if (!grid.extending()) {
        // The cell and font entry pointers are used only while this lock is held; what the dialog
        // needs later is copied out.
        CellBook::EditLock lock(book);
        const Cell* cell = book.getCell(grid.cursor(), false);
        // A font index without an entry in the table leaves the default face and size in place.
        if (const FontTable::Entry* e = book.fonts.entry(cell->fontIndex())) {
            fontSize_ = e->size;
            fontFace_ = e->face;
        }
        // Attributes and value, without the compiled formula and links.
        sample_.kind = cell->kind;
        sample_.setFontIndex(cell->fontIndex());
        sample_.setThousandsMode(cell->thousandsMode());
        sample_.textLength = cell->textLength;
        sample_.textStart = cell->textStart;
        sample_.setAlignment(cell->alignment());
        sample_.setTextColor(cell->textColor());
        sample_.setBackColor(cell->backColor());
        sample_.cycleMark = cell->cycleMark;
        sample_.setLineBits(cell->lineBits());
        sample_.setTopLineColor(cell->topLineColor());
        sample_.setLeftLineColor(cell->leftLineColor());
        sample_.address = cell->address;
        sample_.value = cell->value;
        sample_.setFormat(cell->format());
        sample_.input = cell->input;
        // Kept as the cell's own bytes, because apply() hands exactly these back when the format
        // was not edited.
        openedFormat_ = cell->format().str();
    }
    // A cell without a format of its own shows the settings' format in the middle box.
    printfText_ = toQt(settings().numberFormat);
    // A formatted cell's format in its three boxes: the prefix, the printf part from its
    // conversion on, the suffix after the TAB; the combined box shows them as the number does.
    if (!openedFormat_.empty()) {
        // For "$%.2f", a TAB and " each", with the conversion found at 1, the boxes get "$",
        // "%.2f" and " each". Without a TAB, find() returns npos, the whole text is the head and
        // the suffix is empty.
        const size_t tab = openedFormat_.find('\t');
        const std::string head = openedFormat_.substr(0, tab);
        const size_t conversion = CellBook::conversionStart(head);
        // When no conversion is found the split is 0: the prefix stays empty and the whole head
        // goes to the middle box.
        const size_t split = conversion == std::string::npos ? 0 : conversion;
        prefixText_ = toQt(head.substr(0, split));
        printfText_ = toQt(head.substr(split));
        suffixText_ = tab == std::string::npos ? QString() : toQt(openedFormat_.substr(tab + 1));
        combinedText_ = prefixText_ + printfText_ + suffixText_;
    }
    // Must come after sample_ is filled, since the radio buttons are set from it, and before
    // showTexts(), which writes into the boxes made here.
    buildControls();
    showTexts();
}

// Defined here because measure_ owns a GridFonts through a unique_ptr, and deleting it needs the
// complete type.
CCellFormatDialog::~CCellFormatDialog() = default;

void CCellFormatDialog::buildControls() {
    auto* root = new QVBoxLayout(this);
    auto* outer = new QGroupBox(QStringLiteral("選択範囲"), this);
    root->addWidget(outer);
    auto* columns = new QHBoxLayout(outer);
    buildTextControls(outer, columns);
    buildNumberControls(outer, columns);
    buildDialogButtons(root);
}

// Text attributes, with the text preview, and the button back to the defaults below them.
void CCellFormatDialog::buildTextControls(QWidget* outer, QBoxLayout* columns) {
    auto* left = new QVBoxLayout;
    columns->addLayout(left);
    auto* textGroup = new QGroupBox(QStringLiteral("文字書式"), outer);
    left->addWidget(textGroup);
    auto* textLayout = new QVBoxLayout(textGroup);
    textPreview_ = new Preview(*this, false, textGroup);
    textPreview_->setObjectName(QStringLiteral("textPreview"));
    textLayout->addWidget(textPreview_, 0, Qt::AlignHCenter);
    auto* choosers = new QHBoxLayout;
    textLayout->addLayout(choosers);
    QPushButton* textColour = button(textGroup, "ﾃｷｽﾄ色", "textColourButton");
    QPushButton* backColour = button(textGroup, "背景色", "backColourButton");
    QPushButton* fontButton = button(textGroup, "Font", "fontButton");
    choosers->addWidget(textColour);
    choosers->addWidget(backColour);
    choosers->addWidget(fontButton);
    auto* alignGroup = new QGroupBox(QStringLiteral("文字位置"), textGroup);
    textLayout->addWidget(alignGroup);
    auto* alignLayout = new QHBoxLayout(alignGroup);
    QRadioButton* alignLeft = radio(alignGroup, "左寄せ", "leftRadio");
    QRadioButton* alignCentre = radio(alignGroup, "中央", "centreRadio");
    QRadioButton* alignRight = radio(alignGroup, "右寄せ", "rightRadio");
    alignLayout->addWidget(alignLeft);
    alignLayout->addWidget(alignCentre);
    alignLayout->addWidget(alignRight);
    QPushButton* reset = button(outer, "標準に戻す", "resetButton");
    left->addWidget(reset, 0, Qt::AlignLeft);
    left->addStretch();

    // The radio buttons show how the cell is drawn now: its own choice, else the settings'.
    const int alignment = sample_.alignment() == -1 ? settings().alignment : sample_.alignment();
    (alignment == 1 ? alignRight : alignment == 2 ? alignCentre : alignLeft)->setChecked(true);

    connect(textColour, &QPushButton::clicked, this, &CCellFormatDialog::chooseTextColour);
    connect(backColour, &QPushButton::clicked, this, &CCellFormatDialog::chooseBackColour);
    connect(fontButton, &QPushButton::clicked, this, &CCellFormatDialog::chooseFont);
    // The mark tells apply() that the user chose an alignment. The buttons are connected through
    // clicked, which setChecked does not emit, so showing the cell's present state above does not
    // count as a choice.
    auto setAlignment = [this](int alignment) {
        sample_.setAlignment(static_cast<int8_t>(alignment));
        alignmentMark_ = 1;
        repaintPreview();
    };
    // The stored codes do not follow the order on screen: 0 is left, 2 is centre and 1 is right.
    connect(alignLeft, &QRadioButton::clicked, this, [setAlignment] { setAlignment(0); });
    connect(alignCentre, &QRadioButton::clicked, this, [setAlignment] { setAlignment(2); });
    connect(alignRight, &QRadioButton::clicked, this, [setAlignment] { setAlignment(1); });
    connect(reset, &QPushButton::clicked, this, &CCellFormatDialog::resetToDefaults);
}

// Number format, with the number preview at its top.
void CCellFormatDialog::buildNumberControls(QWidget* outer, QBoxLayout* columns) {
    auto* numberGroup = new QGroupBox(QStringLiteral("数値書式"), outer);
    columns->addWidget(numberGroup);
    auto* numberLayout = new QVBoxLayout(numberGroup);
    numberPreview_ = new Preview(*this, true, numberGroup);
    numberPreview_->setObjectName(QStringLiteral("numberPreview"));
    numberLayout->addWidget(numberPreview_, 0, Qt::AlignHCenter);
    auto* boxes = new QGridLayout;
    numberLayout->addLayout(boxes);
    boxes->addWidget(new QLabel(QStringLiteral("前置文字"), numberGroup), 0, 0);
    boxes->addWidget(new QLabel(QStringLiteral("書式"), numberGroup), 0, 1);
    boxes->addWidget(new QLabel(QStringLiteral("後置文字"), numberGroup), 0, 2);
    prefix_ = edit(numberGroup, "prefixBox", 50);
    // The limit counts UTF-16 units, not stored bytes: 20 full-width characters take 40 bytes in
    // code page 932.
    prefix_->setMaxLength(20);
    printf_ = edit(numberGroup, "printfBox", 60);
    suffix_ = edit(numberGroup, "suffixBox", 50);
    suffix_->setMaxLength(20);
    boxes->addWidget(prefix_, 1, 0);
    boxes->addWidget(printf_, 1, 1);
    boxes->addWidget(suffix_, 1, 2);
    combined_ = edit(numberGroup, "combinedBox", 160);
    // Read-only because its text is derived: rebuildFormat() joins it from the three boxes above.
    combined_->setReadOnly(true);
    boxes->addWidget(combined_, 2, 0, 1, 3);
    auto* decimalsRow = new QHBoxLayout;
    numberLayout->addLayout(decimalsRow);
    QPushButton* standard = button(numberGroup, "標準", "standardButton");
    decimalsRow->addWidget(standard);
    decimalsRow->addWidget(new QLabel(QStringLiteral("小数桁"), numberGroup));
    decimals_ = edit(numberGroup, "decimalsBox", 28);
    decimals_->setMaximumWidth(36);
    decimals_->setReadOnly(true);
    decimalsRow->addWidget(decimals_);
    // A horizontal up-down: the right arrow adds a decimal, the left arrow takes one away.
    auto* fewer = new QToolButton(numberGroup);
    fewer->setObjectName(QStringLiteral("decimalsLeft"));
    fewer->setArrowType(Qt::LeftArrow);
    auto* more = new QToolButton(numberGroup);
    more->setObjectName(QStringLiteral("decimalsRight"));
    more->setArrowType(Qt::RightArrow);
    decimalsRow->addWidget(fewer);
    decimalsRow->addWidget(more);
    decimalsRow->addStretch();
    auto* groupingGroup = new QGroupBox(QStringLiteral("桁区切り"), numberGroup);
    numberLayout->addWidget(groupingGroup);
    auto* groupingLayout = new QHBoxLayout(groupingGroup);
    QRadioButton* groupingOn = radio(groupingGroup, "あり", "groupingOn");
    QRadioButton* groupingOff = radio(groupingGroup, "なし", "groupingOff");
    groupingLayout->addWidget(groupingOn);
    groupingLayout->addWidget(groupingOff);
    numberLayout->addStretch();

    // As the cell is drawn now: its own choice, else the settings'.
    const bool grouped = sample_.thousandsMode() == -1 ? settings().digitGrouping != 0 : sample_.thousandsMode() == 1;
    (grouped ? groupingOn : groupingOff)->setChecked(true);

    // A click replaces -1, which follows the settings, with the cell's own 1 or 0, and the mark
    // makes apply() pass it on as a change.
    auto setGrouping = [this](int mode) {
        sample_.setThousandsMode(static_cast<int8_t>(mode));
        groupingMark_ = 1;
        repaintPreview();
    };
    connect(groupingOn, &QRadioButton::clicked, this, [setGrouping] { setGrouping(1); });
    connect(groupingOff, &QRadioButton::clicked, this, [setGrouping] { setGrouping(0); });
    // textEdited is emitted for the user's typing but not for setText, so the corrections made by
    // the handlers and by showTexts() do not call the handlers again.
    connect(prefix_, &QLineEdit::textEdited, this, [this] { affixEdited(prefix_, prefixText_); });
    connect(suffix_, &QLineEdit::textEdited, this, [this] { affixEdited(suffix_, suffixText_); });
    connect(printf_, &QLineEdit::textEdited, this, &CCellFormatDialog::printfEdited);
    connect(standard, &QPushButton::clicked, this, &CCellFormatDialog::standardFormat);
    // stepDecimals() subtracts its argument, so +1 on the left arrow takes a decimal away and -1
    // on the right arrow adds one.
    connect(fewer, &QToolButton::clicked, this, [this] { stepDecimals(+1); });
    connect(more, &QToolButton::clicked, this, [this] { stepDecimals(-1); });
}

void CCellFormatDialog::buildDialogButtons(QBoxLayout* root) {
    auto* buttons = new QHBoxLayout;
    root->addLayout(buttons);
    QPushButton* applyButton = button(this, "適用", "applyButton");
    QPushButton* ok = button(this, "OK", "okButton");
    QPushButton* cancel = button(this, "キャンセル", "cancelButton");
    // Enter applies and closes: a format typed and confirmed with Enter is not lost.
    ok->setDefault(true);
    buttons->addWidget(applyButton);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();

    connect(applyButton, &QPushButton::clicked, this, [this] {
        if (apply()) view_.redraw(true);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // When apply() refuses the format it returns false, and the dialog stays open with the
        // typed text in place.
        if (apply()) accept();
    });
    // Closes without writing the current choices; what the apply button has already written stays
    // in the book.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CCellFormatDialog::showTexts() {
    auto show = [](QLineEdit* box, const QString& text) {
        // setText moves the text cursor to the end and clears the undo history, so a box that
        // already shows the text, such as the one being typed in, is left alone.
        if (box->text() != text) box->setText(text);
    };
    show(printf_, printfText_);
    show(decimals_, decimalsText_);
    show(prefix_, prefixText_);
    show(suffix_, suffixText_);
    show(combined_, combinedText_);
}

void CCellFormatDialog::repaintPreview() {
    textPreview_->update();
    numberPreview_->update();
}

// Typing in a box, the decimal arrows and the standard button all end here. It sets formatEdited_,
// on which apply() decides whether to check and write a new format, and joins the texts twice:
// without the TAB for display, with it for the sample.
void CCellFormatDialog::rebuildFormat() {
    formatEdited_ = true;
    combinedText_ = prefixText_ + printfText_ + suffixText_;
    // Text that code page 932 cannot hold leaves the sample at its last format, without a message.
    if (auto bytes = toBook(prefixText_ + printfText_ + QLatin1Char('\t') + suffixText_, false))
        sample_.setFormat(*bytes);
    repaintPreview();
    showTexts();
}

// A prefix or suffix may not end in what would run into the number's own digits.
void CCellFormatDialog::affixEdited(QLineEdit* box, QString& kept) {
    QString text = box->text();
    // Looks at the last character, which for a prefix would stand directly before the conversion:
    // "a5" is cut to "a" after the message.
    if (!text.isEmpty() && QStringLiteral("%.0123456789").contains(text.back())) {
        userInterface().showMessage(affixRefused());
        text.chop(1);
        box->setText(text);
    }
    // kept still holds the last accepted text, because it is assigned only after this test; a
    // refused character puts the box back to it.
    if (!toBook(text, true)) {
        box->setText(kept);
        return;
    }
    kept = text;
    rebuildFormat();
}

// While typing, only the conversion to code page 932 is checked. Whether the text formats a number
// is left to apply(), since a format passes through unfinished forms on its way.
void CCellFormatDialog::printfEdited() {
    const QString text = printf_->text();
    if (!toBook(text, true)) {
        printf_->setText(printfText_);
        return;
    }
    printfText_ = text;
    rebuildFormat();
}

void CCellFormatDialog::stepDecimals(int reported) {
    int& counter = decimalsCounter();
    // With a count of 2, an argument of -1 gives 3. At 0 and at 10 a further step in the same
    // direction changes nothing.
    counter = std::clamp(counter - reported, 0, 10);
    decimalsText_ = QString::number(counter);
    // arg() replaces the %1, so a count of 3 gives "%.3f". The whole middle text is replaced,
    // including any width or flags typed there.
    printfText_ = QStringLiteral("%.%1f").arg(counter);
    rebuildFormat();
}

// Only the printf part goes back to the settings' format; prefix and suffix keep their texts.
void CCellFormatDialog::standardFormat() {
    printfText_ = toQt(settings().numberFormat);
    decimalsText_.clear();
    rebuildFormat();
}

void CCellFormatDialog::resetToDefaults() {
    // -1 means no choice of the cell's own, so the previews fall back to the settings' colours
    // through orDefault().
    sample_.setTextColor(-1);
    sample_.setBackColor(-1);
    sample_.setAlignment(-1);
    sample_.setThousandsMode(-1);
    sample_.setFontIndex(0);
    // Empties the dialog's copy only; the cell in the book keeps its content.
    sample_.input.clear();
    sample_.kind = kKindEmpty;
    sample_.value = 0.0;
    sample_.setLineBits(0);
    sample_.setTopLineColor(0);
    sample_.setLeftLineColor(0);
    // The previews draw with these two fields and not with the font index, so they are reset as
    // well.
    fontSize_ = 12;
    fontFace_ = texts::defaultFontFace();
    prefixText_.clear();
    suffixText_.clear();
    decimalsText_.clear();
    printfText_ = toQt(settings().numberFormat);
    // The same stored form as in rebuildFormat(): the TAB is written even though the suffix after
    // it is empty.
    if (auto bytes = toBook(printfText_ + QLatin1Char('\t'), false)) sample_.setFormat(*bytes);
    repaintPreview();
    showTexts();
}

void CCellFormatDialog::chooseTextColour() {
    // A cancelled choice returns nothing, so neither the colour nor its mark changes and apply()
    // does not report the text colour as changed.
    if (std::optional<QColor> c = formatChoosers().chooseColour(this)) {
        sample_.setTextColor(fromQColor(*c));
        textColorMark_ = 1;
        repaintPreview();
    }
}

void CCellFormatDialog::chooseBackColour() {
    if (std::optional<QColor> c = formatChoosers().chooseColour(this)) {
        sample_.setBackColor(fromQColor(*c));
        // Set separately from the text colour's mark, so that choosing one colour does not report
        // the other as changed.
        backColorMark_ = 1;
        repaintPreview();
    }
}

void CCellFormatDialog::chooseFont() {
    CellBook& book = view_.document().book;
    QFont initial;
    {
        // The inner block releases the lock before the font dialog opens, so the book is not held
        // while the user makes a choice.
        CellBook::EditLock lock(book);
        const Cell* cell = book.getCell(view_.grid().cursor(), false);
        // The chooser starts from the font of the cursor cell in the book, not from one chosen
        // earlier in this dialog; without a table entry it starts from the settings' face and
        // size.
        const FontTable::Entry* e = book.fonts.entry(cell->fontIndex());
        initial = QFont(desktopFaceName(e ? e->face : settings().fontFace), e ? e->size : settings().fontSize);
    }
    std::optional<QFont> chosen = formatChoosers().chooseFont(this, initial);
    if (!chosen) return;
    std::optional<std::string> face;
    if (!chosen->family().isEmpty()) {
        // Converted before either field is assigned, so a refused face leaves the size unchanged
        // too.
        face = toBook(chosen->family(), true);
        if (!face) return;  // a face the book cannot name changes nothing
    }
    // A font whose size was given in pixels reports no positive point size; its pixels are
    // converted at 96 per inch, so 16 pixels become 12 points.
    const double points = chosen->pointSizeF() > 0 ? chosen->pointSizeF() : chosen->pixelSize() * 72.0 / 96.0;
    // Fractions are dropped: 10.5 points become 10.
    fontSize_ = static_cast<int>(std::floor(points));
    if (face) fontFace_ = *face;
    repaintPreview();
}

// Takes the texts from the boxes, refuses an edited format that cannot show a number, then passes
// the attributes with their change marks to applyCellFormat() for the selected range. The result
// is true only when the cells were handed on for writing, and the OK button closes the dialog on
// that.
bool CCellFormatDialog::apply() {
    // The boxes' texts, as the user left them.
    prefixText_ = prefix_->text();
    printfText_ = printf_->text();
    suffixText_ = suffix_->text();
    // A number format that prints no number would show its own text in the number's place.
    if (formatEdited_ && !CellBook::isNumberFormat(toBook(printfText_, false).value_or(std::string()))) {
        // Nothing has been written at this point, so a refusal leaves the cells as they were. The
        // box gets the focus with its text selected, ready to be retyped.
        userInterface().showMessage(dialog_texts::formatRefused());
        printf_->setFocus();
        printf_->selectAll();
        return false;
    }
    CellFormatValues v;
    v.textColor = sample_.textColor();
    v.backColor = sample_.backColor();
    v.thousandsMode = sample_.thousandsMode();
    v.alignment = sample_.alignment();
    // The marks are set by the handlers of the user's choices, which keeps a value merely read
    // from the cursor cell apart from one chosen for the whole selection.
    v.textColorChanged = textColorMark_ == 1;
    v.backColorChanged = backColorMark_ == 1;
    v.thousandsChanged = groupingMark_ == 1;
    v.alignmentChanged = alignmentMark_ == 1;
    v.fontSize = fontSize_;
    v.fontFace = fontFace_;
    // Untouched, the format stays as the cells have it; edited, every cell takes the new one.
    v.shownFormat =
        formatEdited_
            ? toBook(prefixText_ + printfText_ + QLatin1Char('\t') + suffixText_, false).value_or(std::string())
            : openedFormat_;
    v.prefix = toBook(prefixText_, false).value_or(std::string());
    v.printfFormat = toBook(printfText_, false).value_or(std::string());
    v.suffix = toBook(suffixText_, false).value_or(std::string());
    const SheetGrid& grid = view_.grid();
    // The range runs between the grid's cursor and its anchor at the time of the call. measure_ is
    // made once with the dialog and reused by each apply.
    applyCellFormat(view_.document(), CellRange(grid.cursor(), grid.anchor()), v, *measure_);
    view_.redraw(true);
    // Emitted after the write, so a listener that examines the document finds the new formats,
    // also when the dialog stays open.
    emit applied();
    return true;
}

void CCellFormatDialog::install() {
    CChildFrame::setCellFormatDialog([](CChildFrame& frame) {
        // A frame without a view has no selection to format, so no dialog is opened.
        if (!frame.view()) return;
        CCellFormatDialog dialog(*frame.view(), &frame);
        // The handler may hold the frame by reference because the dialog is a local object run by
        // exec(), and the connection ends with it. checkModified() thus runs after each successful
        // apply, not only on closing.
        connect(&dialog, &CCellFormatDialog::applied, &frame, [&frame] { frame.document().checkModified(); });
        dialog.exec();
    });
}
