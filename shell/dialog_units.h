#pragma once
// DialogUnits, which places a dialog's controls in the units of its template.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QWidget>

// Places the controls of a dialog the way its template describes them: positions and sizes in
// dialog units, a quarter of the font's average character width across and an eighth of its
// height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font) {
        QFontMetrics m(font);
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        baseX_ = (m.horizontalAdvance(letters) / 26 + 1) / 2;
        baseY_ = m.height();
        if (baseX_ < 1) baseX_ = 1;
        if (baseY_ < 1) baseY_ = 1;
    }
    int x(int units) const { return units * baseX_ / 4; }
    int y(int units) const { return units * baseY_ / 8; }
    QRect rect(int left, int top, int width, int height) const { return QRect(x(left), y(top), x(width), y(height)); }
    QSize size(int width, int height) const { return QSize(x(width), y(height)); }
    void place(QWidget* w, int left, int top, int width, int height) const {
        w->setGeometry(rect(left, top, width, height));
    }

private:
    int baseX_ = 1;
    int baseY_ = 1;
};

// The dialog fonts of the templates: the face the books name, at a point size.
inline QFont templateFont(const char* face, int points) {
    QFont f(QString::fromUtf8(face));
    f.setPointSize(points);
    return f;
}
