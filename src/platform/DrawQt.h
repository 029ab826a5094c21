// Qt side of the drawing layer, for platform code only (the printer target, the window host):
// fonts resolved from font requests, text painted with our reference point and vertical faces,
// and pictures converted between our bottom-up layout and Qt's top-down images.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <memory>

#include "platform/DrawTypes.h"

// Text of our char* strings (the system code page, UTF-8) as a QString.
QString DrawTextToQString(const char* text, size_t length);

// The aliased, unkerned font for a request (face through the face table, height rule applied).
QFont ResolveDrawFont(const FontSpec& spec);
bool IsVerticalFace(const FontSpec& spec);
// Measures like the target's MeasureText: {sum of advances, cell height}.
SIZE MeasureDrawText(const FontSpec& spec, const QString& text);
FontMetricsInfo DrawFontMetrics(const FontSpec& spec);

// Paints one line with the top left of its first cell at (x, y), turned by the escapement;
// vertical faces draw character by character with wide characters upright.
void PaintDrawText(QPainter& painter, double x, double y, const FontSpec& spec, const QString& text,
                   const QColor& color);

inline QColor ToQColor(COLORREF c)
{
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

// A top-down RGB copy of a picture view (the one place where our row order meets Qt's).
QImage PixelViewToImage(const PixelView& view);

class DrawTarget;

// A drawing target over any painter (a printer page, a PDF, a top-down image): shapes, text
// and pictures go straight to the painter, which must outlive the target. Pixels cannot be
// read back, so XOR draws as copy and inversion does nothing.
std::unique_ptr<DrawTarget> CreatePainterTarget(QPainter* painter, SIZE size);
