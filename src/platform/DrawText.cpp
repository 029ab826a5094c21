// Text of the drawing layer on any QPainter: measuring, the cell's top-left reference point,
// turned lines, and vertical faces drawn character by character.
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "platform/DrawQt.h"

namespace
{

// Wide characters stand upright in vertical writing; narrow ones (ASCII, half-width kana and
// forms) lie along the line like any horizontal text.
bool IsUprightInVertical(char32_t c)
{
    if (c < 0x1100)
        return false;
    if (c >= 0xFF61 && c <= 0xFFDC)
        return false;
    if (c >= 0xFFE8 && c <= 0xFFEE)
        return false;
    return true;
}

// The text split into code points (surrogate pairs kept together).
template <typename F> void ForEachCodePoint(const QString& text, F f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype len = 1;
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        f(text.mid(i, len), c);
        i += len;
    }
}

} // namespace

void PaintDrawText(QPainter& painter, double x, double y, const FontSpec& spec, const QString& text,
                   const QColor& color)
{
    if (text.isEmpty())
        return;
    const QFont font = ResolveDrawFont(spec);
    const QFontMetrics metrics(font);
    const int ascent = metrics.ascent();
    const int cell = metrics.ascent() + metrics.descent();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    painter.setPen(color);
    painter.translate(x, y);
    // Escapement turns counter-clockwise on the screen; Qt turns clockwise.
    if (spec.escapement % 3600 != 0)
        painter.rotate(-spec.escapement / 10.0);
    if (!IsVerticalFace(spec)) {
        painter.drawText(QPointF(0, ascent), text);
    } else {
        int along = 0;
        ForEachCodePoint(text, [&](const QString& piece, char32_t c) {
            const int advance = metrics.horizontalAdvance(piece);
            if (IsUprightInVertical(c)) {
                // Stood up in its cell: a quarter turn counter-clockwise against the line.
                painter.save();
                painter.translate(along + advance / 2.0, cell / 2.0);
                painter.rotate(-90);
                painter.drawText(QPointF(-advance / 2.0, -cell / 2.0 + ascent), piece);
                painter.restore();
            } else {
                painter.drawText(QPointF(along, ascent), piece);
            }
            along += advance;
        });
    }
    painter.restore();
}

QImage PixelViewToImage(const PixelView& view)
{
    if (view.pixels == nullptr || view.width <= 0 || view.height <= 0)
        return QImage();
    QImage image(view.width, view.height, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint8_t* src = view.Row(y);
        uchar* dst = image.scanLine(y);
        for (int32_t x = 0; x < view.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return image;
}
