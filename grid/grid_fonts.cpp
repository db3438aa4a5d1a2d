// GridFonts: the desktop faces standing in for the faces books name, and the fonts made for a
// book's font entries at the zoom.
#include "grid/grid_fonts.h"

#include <algorithm>
#include <utility>

#include "model/font_table.h"
#include "model/settings.h"
#include "model/text_encoding.h"

// Built once, on first use. desktopFaceName takes the first row whose name matches exactly and
// then the front of its list, so each row needs at least one desktop face.
const std::vector<FaceSubstitute>& faceSubstitutes() {
    static const std::vector<FaceSubstitute> faces = {
        {"ＭＳ Ｐゴシック", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic"}},
        {"ＭＳ ゴシック", {"IPAGothic", "IPAPGothic", "Noto Sans Mono CJK JP", "VL Gothic", "TakaoGothic"}},
        {"ＭＳ Ｐ明朝", {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP"}},
        {"ＭＳ 明朝", {"IPAMincho", "IPAPMincho", "Noto Serif CJK JP"}},
        {"ＭＳ ＵＩ Gothic", {"IPAPGothic", "IPAGothic"}},
        {"MS PGothic", {"IPAPGothic", "IPAGothic"}},
        {"MS Gothic", {"IPAGothic", "IPAPGothic"}},
        {"MS PMincho", {"IPAPMincho", "IPAMincho"}},
        {"MS Mincho", {"IPAMincho", "IPAPMincho"}},
        {"MS UI Gothic", {"IPAPGothic", "IPAGothic"}},
        {"メイリオ", {"IPAPGothic", "IPAGothic"}},
        {"Meiryo", {"IPAPGothic", "IPAGothic"}},
        {"MS Shell Dlg", {"IPAPGothic", "DejaVu Sans"}},
    };
    return faces;
}

QString desktopFaceName(const std::string& face) {
    const QString name = QString::fromStdString(sjisToUtf8(face));
    for (const FaceSubstitute& f : faceSubstitutes())
        if (name == QString::fromUtf8(f.windowsFace)) return f.desktopFaces.front();
    return name;
}

// An empty face means the one in the settings. The pixel size is rounded to the nearest whole
// pixel and kept at 1 or more: 11 points come in as 110 tenths, and (110 * 96 + 360) / 720 gives
// 15.
QFont makeGridFont(const std::string& face, int tenthsOfPoint, int) {
    QFont f(desktopFaceName(face.empty() ? settings().fontFace : face));
    // Points on a 96-dots-per-inch surface, whatever the screen reports, so that a book looks
    // the same on every desktop and in the tests.
    f.setPixelSize(std::max(1, (tenthsOfPoint * 96 + 360) / 720));
    f.setStyleHint(QFont::SansSerif);
    f.setKerning(false);
    return f;
}

int GridFonts::letterHeight(const std::string& face, int tenthsOfPoint, int style) {
    return QFontMetrics(makeGridFont(face, tenthsOfPoint, style)).height();
}

int GridFonts::textWidth(const std::string& face, int tenthsOfPoint, int style, const std::string& text) {
    return QFontMetrics(makeGridFont(face, tenthsOfPoint, style))
        .horizontalAdvance(QString::fromStdString(sjisToUtf8(text)));
}

QFont GridFonts::make(const std::string& face, int tenthsOfPoint, int style) const {
    QFont f = makeGridFont(face, tenthsOfPoint, style);
    // The screen's rounded pixel size times the scale, so that widths scale exactly with it.
    if (pixelScale_ != 1) f.setPixelSize(f.pixelSize() * pixelScale_);
    return f;
}

GridFonts::Made& GridFonts::font(const FontTable& table, int index, int tenthsOfPoint) {
    const FontTable::Entry* e = table.entry(index);
    if (!e) e = table.entry(0);
    if (!e) {
        if (fallback_.empty()) {
            QFont f = make(settings().fontFace, tenthsOfPoint, 0);
            QFontMetrics m(f);
            fallback_.push_back(Made{f, m, m.ascent(), m.descent(), {}});
        }
        return fallback_.front();
    }
    if (index < 0 || index >= table.count()) index = 0;
    if (static_cast<size_t>(index) >= made_.size()) made_.resize(index + 1);
    Slot& s = made_[index];
    if (s.made.empty() || s.tenths != tenthsOfPoint || s.size != e->size || s.style != e->style || s.face != e->face) {
        s.made.clear();
        QFont f = make(e->face, tenthsOfPoint, e->style);
        QFontMetrics m(f);
        s.made.push_back(Made{f, m, m.ascent(), m.descent(), {}});
        s.tenths = tenthsOfPoint;
        s.size = e->size;
        s.style = e->style;
        s.face = e->face;
    }
    return s.made.front();
}

// The reference holds only until the next call on the same font, since an insertion or the
// clearing below can move or drop the entry.
const GridFonts::Shaped& GridFonts::Made::shape(const QString& text) {
    auto it = shaped.constFind(text);
    if (it != shaped.constEnd()) return *it;
    // Bounded: a book scrolled through for long would otherwise keep every text it ever showed.
    if (shaped.size() >= 8192) shaped.clear();
    Shaped s;
    s.text = QStaticText(text);
    // Without this, QStaticText would guess the format, and a cell text that looks like markup
    // would be drawn as rich text.
    s.text.setTextFormat(Qt::PlainText);
    s.text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Laid out for this font with no transform. The painter must have the same font selected when
    // it draws, or the layout is done over; paintOnce therefore selects the font before any text
    // is drawn.
    s.text.prepare(QTransform(), font);
    s.width = metrics.horizontalAdvance(text);
    return *shaped.insert(text, s);
}
