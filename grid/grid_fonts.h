#pragma once
// The fonts the grid draws with, made from a book's font table.
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "model/host.h"

class FontTable;

// The faces of the Windows desktop that books name, and the Japanese faces that stand in for
// them here, best first.
struct FaceSubstitute {
    const char* windowsFace;  // UTF-8
    QStringList desktopFaces;
};
const std::vector<FaceSubstitute>& faceSubstitutes();

// The desktop's name for a face the book names (code page 932): the faces of the Windows
// desktop map to the Japanese faces installed here, other names pass through.
QString desktopFaceName(const std::string& face);
// A font of the face at tenths of a point, for a 96-dots-per-inch surface.
QFont makeGridFont(const std::string& face, int tenthsOfPoint, int style);

// The font objects of one book's font table as a view draws them, and the measuring the
// engine asks for when it registers a font.
class GridFonts : public FontMeasure {
public:
    // Fonts made pixelScale times their size on the screen: a printed sheet's cells are that
    // many times their screen size, and its texts grow with them so that they fit as they do
    // on the screen.
    explicit GridFonts(int pixelScale = 1) : pixelScale_(pixelScale) {}

    // A text laid out once in a font: a page is painted again and again with the same texts.
    struct Shaped {
        QStaticText text;
        int width = 0;
    };
    struct Made {
        QFont font;
        QFontMetrics metrics;
        int ascent = 0;
        int descent = 0;
        QHash<QString, Shaped> shaped;
        const Shaped& shape(const QString& text);
    };

    int letterHeight(const std::string& face, int tenthsOfPoint, int style) override;
    int textWidth(const std::string& face, int tenthsOfPoint, int style, const std::string& text) override;

    // The font of entry index (a missing entry gives entry 0, or the default face) made at
    // tenths of a point.
    Made& font(const FontTable& table, int index, int tenthsOfPoint);
    // Every font is made again on its next use (zoom changed, other kind of target).
    void clear() { made_.clear(); }

private:
    struct Slot {
        int tenths = -1;
        int size = 0;
        int style = 0;
        std::string face;
        std::vector<Made> made;  // zero or one
    };
    QFont make(const std::string& face, int tenthsOfPoint, int style) const;

    int pixelScale_;
    std::vector<Slot> made_;
    std::vector<Made> fallback_;
};
