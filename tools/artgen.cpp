// Draws every picture of the program into one folder: the toolbar and list images, the category icons,
// the profile badge, the splash, the guide pictures and the window icon. Nothing is loaded from disk:
// all of it is painted here, so the look can be changed in one place.
//
//   artgen <folder>     writes all pictures into <folder> (created when missing)
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Palette: slate glyphs, one blue accent, a few muted signal colours.

const QColor kInk(0x46, 0x50, 0x5e);
// The palette colours are opaque. Drawing code that needs a translucent shade passes one through
// alpha(), which works on a copy and leaves the constant as it is.
const QColor kInkSoft(0x8a, 0x95, 0xa3);
const QColor kLine(0xc3, 0xcb, 0xd5);
const QColor kAccent(0x3d, 0x8f, 0xd8);
const QColor kAccentLight(0x7f, 0xc1, 0xff);
const QColor kAccentDark(0x2a, 0x6c, 0xb0);
const QColor kAccentPale(0xe4, 0xf1, 0xfd);
const QColor kRed(0xd9, 0x53, 0x4a);
const QColor kGreen(0x3a, 0xa0, 0x5f);
const QColor kAmber(0xf0, 0xa8, 0x35);

// For the places that feed angles to std::cos and std::sin, which take radians. QPainter arcs take
// sixteenths of a degree instead, hence the "* 16" factors further down.
constexpr double kPi = 3.14159265358979323846;

// A new QImage holds uninitialised pixels, so without the fill the areas a drawing leaves
// untouched would show garbage instead of being transparent.
QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Render hints belong to the painter, not to the image. A second painter opened for a layer or a
// mask starts with the defaults, so it has to call this again or its edges come out jagged.
void hints(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// A vertical gradient in the painter's own coordinates, not relative to the shape. Callers
// therefore pass the top and bottom of what they fill; beyond y0 and y1 the end colours simply
// continue.
QLinearGradient vgrad(qreal y0, qreal y1, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QPen pen(const QColor& c, qreal w)
{
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Replaces the colour's alpha rather than scaling it; a runs from 0 (invisible) to 255 (opaque).
QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Sizes are in pixels, so the layouts don't change with the screen's DPI. The size is rounded to a
// whole pixel, halves away from zero: 10.5 becomes 11.
QFont cjk(qreal px, bool bold = false)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(int(std::lround(px)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Image operations: blur for soft shadows, the disabled look.

// Three box passes over the alpha channel approximate a Gaussian blur.
QImage blurAlpha(const QImage& src, int radius)
{
    // The rows are read below as 32-bit QRgb values, so the source is first brought to a format
    // with that layout.
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With no radius the picture comes back with its own colours, not as a black mask. Callers
    // that tint the result with SourceIn replace the colours either way.
    if (radius <= 0)
        return img;
    const int w = img.width(), h = img.height();
    // Two planes of alpha values, kept as int so that the sums don't overflow a byte. The size_t
    // cast makes the product w * h be computed in size_t instead of int.
    std::vector<int> a(size_t(w) * h), t(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = qAlpha(row[x]);
    }
    // One box blur along rows or columns with a running sum, so the cost per pixel doesn't grow
    // with the radius. With radius 1 the row 0 0 255 0 0 becomes 0 85 85 85 0. in and out must be
    // different buffers, because the sum later subtracts source values at positions already
    // written.
    auto pass = [&](std::vector<int>& in, std::vector<int>& out, bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> int& { return horizontal ? in[size_t(l) * w + i] : in[size_t(i) * w + l]; };
            auto put = [&](int i) -> int& { return horizontal ? out[size_t(l) * w + i] : out[size_t(i) * w + l]; };
            int sum = 0;
            // Fills the window around pixel 0. Positions outside the picture count as transparent
            // while the divisor stays 2 * radius + 1, so a shape that touches the border fades
            // there.
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < n) ? at(i) : 0;
            for (int i = 0; i < n; ++i) {
                // The window holds 2 * radius + 1 values of at most 255, so the quotient stays
                // within 0 to 255. Integer division rounds down, which loses a trace of alpha on
                // the way.
                put(i) = sum / (2 * radius + 1);
                // Moves the window from i to i + 1: the value entering on the right is added and
                // the one leaving on the left is dropped. Both are skipped when they lie outside
                // the line.
                const int addIdx = i + radius + 1, subIdx = i - radius;
                sum += (addIdx < n) ? at(addIdx) : 0;
                sum -= (subIdx >= 0) ? at(subIdx) : 0;
            }
        }
    };
    // A round goes a to t and back to a, so the result ends up in a. A round spreads alpha by
    // radius pixels, three rounds by 3 * radius; softShadow sizes its margin by this.
    for (int k = 0; k < 3; ++k) {
        pass(a, t, true);
        pass(t, a, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        // Black with the blurred alpha. Zero colour channels are valid premultiplied values at
        // whatever alpha, so the pixels can be written directly; callers give them a colour
        // afterwards.
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(0, 0, 0, a[size_t(y) * w + x]);
    }
    return out;
}

// A soft shadow of a shape, drawn under it on the painter's device.
void softShadow(QPainter& p, const QPainterPath& shape, const QPointF& offset, int radius, const QColor& colour)
{
    // The box is worked out in device pixels, since the blur radius isn't scaled with the painter.
    // The blur reaches 3 * radius, and 2 more pixels leave room for antialiased edges. In a scaled
    // drawing such as the 36-pixel profile picture the shadow therefore keeps its full softness.
    const QRectF box = p.transform().map(shape).boundingRect().adjusted(-3 * radius - 2, -3 * radius - 2,
                                                                          3 * radius + 2, 3 * radius + 2);
    const QRect area = box.toAlignedRect();
    QImage mask = blank(area.width(), area.height());
    {
        QPainter m(&mask);
        hints(m);
        // The shift is set first and the painter's transform combined in front of it, so a point
        // goes through p's transform and is then moved by whole device pixels into the mask. The
        // other order would scale and rotate the shift too.
        m.translate(-area.topLeft());
        m.setTransform(p.transform(), true);
        m.setPen(Qt::NoPen);
        m.setBrush(Qt::black);
        m.drawPath(shape);
    }
    // The block above has ended its painter by now, so the mask is complete when blurAlpha reads
    // it.
    QImage blurred = blurAlpha(mask, radius);
    {
        QPainter tint(&blurred);
        // SourceIn keeps the mask's coverage and swaps its black for the colour, multiplying the
        // two alphas: a colour with alpha 70 gives 70 where the mask is solid and 35 where it is
        // half covered.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(blurred.rect(), colour);
    }
    p.save();
    // The mask is already in device pixels, so drawing it through p's transform would apply that
    // twice. This also means that offset is in device pixels: a shadow falls straight down even
    // under a rotated shape.
    p.resetTransform();
    p.drawImage(area.topLeft() + offset, blurred);
    p.restore();
}

// A drawn icon with a faint shadow one pixel below it, which lifts it off light backgrounds.
QImage lifted(const QImage& icon, int alphaOfShadow = 46)
{
    // The shadow picture has the icon's size, so whatever the blur pushes past the border is cut
    // off. Icons need a few free pixels around them for the shadow to fade out fully.
    QImage shadow = blurAlpha(icon, 1);
    {
        QPainter tint(&shadow);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shadow.rect(), QColor(20, 30, 45, alphaOfShadow));
    }
    QImage out = blank(icon.width(), icon.height());
    QPainter p(&out);
    // The shadow goes down first, so the icon covers it and just the blurred edge below and around
    // the shape stays visible.
    p.drawImage(QPoint(0, 1), shadow);
    p.drawImage(QPoint(0, 0), icon);
    return out;
}

// A white rim around whatever is drawn on a layer, a little wider than the layer's shapes.
QImage halo(const QImage& layer, qreal strength)
{
    QImage rim = blurAlpha(layer, 1);
    for (int y = 0; y < rim.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(rim.scanLine(y));
        for (int x = 0; x < rim.width(); ++x) {
            // The blur leaves faint alpha outside the shapes, and this gain turns it into a firm
            // rim. With strength 1.6 the factor is 3.52: alpha 20 becomes 70, and from 73 upwards
            // the result is capped at 255.
            const int a = std::min(255, int(qAlpha(row[x]) * strength * 2.2));
            // White in a premultiplied format has its colour channels equal to the alpha. Writing
            // 255 there with a smaller alpha would be an invalid pixel.
            row[x] = qRgba(a, a, a, a);
        }
    }
    return rim;
}

// Disabled: grey, lighter and partly transparent, so the shape stays recognisable.
QImage disabledLook(const QImage& src)
{
    // The unpremultiplied format is needed here because the grey value is computed from the true
    // colour. Premultiplied channels would make half-transparent edge pixels look darker than they
    // are.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = row[x];
            const int a = qAlpha(c);
            // Transparent pixels are left alone; their colour channels carry no meaning.
            if (a == 0)
                continue;
            // Weights the channels by perceived brightness; they add up to 1, so white stays 255.
            const double grey = 0.30 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c);
            // Squeezes the range 0 to 255 into 102 to 255, which takes away the dark tones. For
            // kInk (70, 80, 94) the grey is 78.5 and v becomes 149.
            const int v = int(std::lround(grey * 0.6 + 255 * 0.4));
            // The blue channel gets 3 more for a cool tint, capped so that it can't run into the
            // next channel. Opaque pixels drop to alpha 178.
            row[x] = qRgba(v, v, v + 3 > 255 ? 255 : v + 3, int(a * 0.7));
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---------------------------------------------------------------------------------------------
// Shapes shared by several pictures.

QPainterPath roundRect(const QRectF& r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A sheet of paper with its top-right corner folded.
QPainterPath docPath(const QRectF& r, qreal fold, qreal radius)
{
    // The outline runs clockwise from the top left. The folded corner is a straight cut, while the
    // other three are curves with the sharp corner as control point. fold and radius together must
    // stay below the sides they share, or the outline crosses itself.
    QPainterPath path;
    path.moveTo(r.left() + radius, r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom() - radius);
    path.quadTo(r.right(), r.bottom(), r.right() - radius, r.bottom());
    path.lineTo(r.left() + radius, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - radius);
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.closeSubpath();
    return path;
}

void drawDocument(QPainter& p, const QRectF& r, qreal fold, qreal stroke, int lines)
{
    const QPainterPath body = docPath(r, fold, 2.0);
    p.setPen(pen(kInk, stroke));
    p.setBrush(vgrad(r.top(), r.bottom(), Qt::white, QColor(0xee, 0xf2, 0xf6)));
    p.drawPath(body);
    // The flap is left open: the stroke follows its two inner edges, and the fill closes along the
    // diagonal that the body's outline has already drawn.
    QPainterPath ear;
    ear.moveTo(r.right() - fold, r.top());
    ear.lineTo(r.right() - fold, r.top() + fold - 1.5);
    ear.quadTo(r.right() - fold, r.top() + fold, r.right() - fold + 1.5, r.top() + fold);
    ear.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(0xd9, 0xe1, 0xea));
    p.drawPath(ear);
    p.setPen(pen(kLine, stroke));
    // The text lines are placed by proportion, so the sheet can have various sizes. For the 23 by
    // 31 sheet of the toolbar they run from x 13.6 to 26.4, at y 17.5, 22.3 and 27.1.
    const qreal x0 = r.left() + r.width() * 0.22, x1 = r.right() - r.width() * 0.22;
    const qreal gap = r.height() * 0.155, y0 = r.top() + r.height() * 0.42;
    for (int i = 0; i < lines; ++i) {
        // The last line is 60% long, like the end of a paragraph. With lines == 1 the single line
        // is the last one and gets the short form.
        const qreal end = (i == lines - 1) ? x0 + (x1 - x0) * 0.6 : x1;
        p.drawLine(QPointF(x0, y0 + i * gap), QPointF(end, y0 + i * gap));
    }
}

enum class Glyph { Plus, Minus, Check };

// A round badge with a white rim, in the corner of a bigger glyph.
void badge(QPainter& p, const QPointF& c, qreal r, const QColor& top, const QColor& bottom, Glyph g)
{
    // The white disc is 1.6 wider than the coloured one and cuts the badge free from the glyph
    // behind it, so the glyph has to be drawn first. At (31, 31.5) with radius 7.5 the rim reaches
    // 40.1 and 40.6, still inside the 43-pixel icons.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, r + 1.6, r + 1.6);
    p.setBrush(vgrad(c.y() - r, c.y() + r, top, bottom));
    p.setPen(QPen(bottom.darker(112), 0.8));
    p.drawEllipse(c, r, r);
    // The mark scales with the badge: for radius 7.5 the stroke is 2.55 wide and a plus arm is
    // 3.75 long, before the round cap adds about 1.3.
    p.setPen(pen(Qt::white, r * 0.34));
    const qreal a = r * 0.5;
    switch (g) {
    case Glyph::Plus:
        p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
        break;
    case Glyph::Minus:
        p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
        break;
    case Glyph::Check:
        p.drawPolyline(QPolygonF({QPointF(c.x() - a, c.y()), QPointF(c.x() - a * 0.2, c.y() + a * 0.75),
                                  QPointF(c.x() + a, c.y() - a * 0.7)}));
        break;
    }
}

void plusBadge(QPainter& p, const QPointF& c, qreal r)
{
    badge(p, c, r, QColor(0x63, 0xb3, 0xf6), QColor(0x2c, 0x7d, 0xd0), Glyph::Plus);
}

void minusBadge(QPainter& p, const QPointF& c, qreal r)
{
    badge(p, c, r, QColor(0xf0, 0x74, 0x69), QColor(0xcc, 0x43, 0x38), Glyph::Minus);
}

// A closed folder; r is the whole folder, tab included.
void drawFolder(QPainter& p, const QRectF& r, qreal stroke)
{
    // Proportions follow the folder's size; for 31 by 24 the tab is 11.2 wide and 3.8 high. The
    // corner radius is held at 1 or more so that small folders keep a visible rounding.
    const qreal tabW = r.width() * 0.36, tabH = r.height() * 0.16, rad = std::max<qreal>(1.0, r.height() * 0.07);
    QPainterPath back;
    back.moveTo(r.left(), r.top() + rad);
    back.quadTo(r.left(), r.top(), r.left() + rad, r.top());
    back.lineTo(r.left() + tabW, r.top());
    // The tab's shoulder moves by tabH both across and down, which makes it a 45-degree slope.
    back.lineTo(r.left() + tabW + tabH, r.top() + tabH);
    back.lineTo(r.right() - rad, r.top() + tabH);
    back.quadTo(r.right(), r.top() + tabH, r.right(), r.top() + tabH + rad);
    back.lineTo(r.right(), r.bottom());
    back.lineTo(r.left(), r.bottom());
    back.closeSubpath();
    const QColor edge(0xc4, 0x8a, 0x1e);
    p.setPen(pen(edge, stroke));
    p.setBrush(vgrad(r.top(), r.bottom(), QColor(0xf4, 0xbf, 0x4f), QColor(0xe3, 0xa1, 0x2c)));
    p.drawPath(back);
    // The front panel starts 2.1 tab heights below the top, so a strip of the darker back stays
    // visible above it. It is drawn second to cover the rest of the back.
    const QRectF front(r.left(), r.top() + tabH * 2.1, r.width(), r.height() - tabH * 2.1);
    p.setBrush(vgrad(front.top(), front.bottom(), QColor(0xff, 0xdc, 0x7c), QColor(0xf6, 0xbc, 0x42)));
    p.drawPath(roundRect(front, rad));
    // A light line just inside the front's upper edge, shortened by the corner radius at both ends
    // so that it doesn't run across the rounded corners.
    p.setPen(pen(alpha(Qt::white, 150), stroke * 0.8));
    p.drawLine(QPointF(front.left() + rad + 0.5, front.top() + stroke + 0.4),
               QPointF(front.right() - rad - 0.5, front.top() + stroke + 0.4));
}

// The neutral round base of the transport buttons (stop, pause, resume).
void transportBase(QPainter& p, const QPointF& c, qreal r)
{
    p.setPen(QPen(QColor(0xa6, 0xb0, 0xbc), 1.2));
    p.setBrush(vgrad(c.y() - r, c.y() + r, Qt::white, QColor(0xdf, 0xe4, 0xea)));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(alpha(Qt::white, 200), 1.0));
    p.setBrush(Qt::NoBrush);
    // A highlight inside the outline, from 30 to 150 degrees counter-clockwise from three o'clock,
    // which is the top of the disc.
    p.drawArc(QRectF(c.x() - r + 1.6, c.y() - r + 1.6, 2 * r - 3.2, 2 * r - 3.2), 30 * 16, 120 * 16);
}

// A play triangle whose corners are slightly rounded; c is the centre of its bounding box.
QPainterPath playTriangle(const QPointF& c, qreal h)
{
    // Along x, c splits the width 42 to 58: with h 13.5 the triangle is 11.9 wide and reaches 5.0
    // to the left of c and 6.9 to the right. The path's own corners are sharp; rounding comes from
    // the round joins of pen(), so a caller that fills without a pen gets sharp corners.
    const qreal w = h * 0.88;
    QPainterPath path;
    path.moveTo(c.x() - w * 0.42, c.y() - h / 2);
    path.lineTo(c.x() + w * 0.58, c.y());
    path.lineTo(c.x() - w * 0.42, c.y() + h / 2);
    path.closeSubpath();
    return path;
}

// An arc with an arrow head at its end; angles in degrees, counter-clockwise as on screen.
void arcArrow(QPainter& p, const QPointF& c, qreal R, qreal startDeg, qreal spanDeg, qreal width, qreal head,
              const QColor& colour)
{
    p.setPen(pen(colour, width));
    p.setBrush(Qt::NoBrush);
    // Turns the head's length into an angle on the circle, so R must not be zero. For head 3.6 and
    // R 9 that is 0.4 radians, 22.9 degrees, and 20.6 after the factor 0.9.
    const qreal headDeg = head / R * 180.0 / kPi * 0.9;
    const qreal sign = spanDeg >= 0 ? 1 : -1;
    // The stroke stops headDeg before the tip, otherwise its round cap would show beyond the point
    // of the head. sign makes the shortening work for both directions: a span of -150 becomes
    // about -129.4.
    p.drawArc(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R), int(startDeg * 16), int((spanDeg - sign * headDeg) * 16));
    const qreal a = (startDeg + spanDeg) * kPi / 180.0;
    // The base of the head lies 1.2 * headDeg behind the tip, a little further back than the end
    // of the stroke. The two overlap by about 4 degrees in the toolbar's arrows, so no gap can
    // open between them.
    const qreal aBase = (startDeg + spanDeg - sign * headDeg * 1.2) * kPi / 180.0;
    // The y part is subtracted because y grows downwards; this way the angle means the same as in
    // drawArc.
    const QPointF tip(c.x() + R * std::cos(a), c.y() - R * std::sin(a));
    const QPointF base(c.x() + R * std::cos(aBase), c.y() - R * std::sin(aBase));
    // The direction from the centre through the base. Going outwards and inwards along it gives
    // the two rear corners of the head.
    const QPointF radial(std::cos(aBase), -std::sin(aBase));
    QPainterPath h;
    h.moveTo(tip);
    h.lineTo(base + radial * head * 0.85);
    h.lineTo(base - radial * head * 0.85);
    h.closeSubpath();
    p.setPen(pen(colour, 1.0));
    p.setBrush(colour);
    p.drawPath(h);
}

// A film strip: dark band with sprocket holes and light frames.
void drawFilm(QPainter& p, const QRectF& r, const QColor& band, const QColor& frameTop, const QColor& frameBottom,
              int frames, qreal hole)
{
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(r, hole * 0.8, hole * 0.8);
    const qreal margin = hole * 1.9;
    // As many holes as fit at a spacing of about two hole widths, but at least two. The step is
    // then stretched to fill the band: for width 32 and hole 2.3 it's 6 holes with a step of 4.95.
    const int holes = std::max(2, int((r.width() - hole) / (hole * 2.0)));
    const qreal step = (r.width() - hole) / holes;
    p.setBrush(alpha(Qt::white, 225));
    for (int i = 0; i < holes; ++i) {
        // The last two terms cancel out, so a hole starts half a step into its slot. The first one
        // begins step / 2 from the left end and the last one ends step / 2 from the right end,
        // which keeps the row symmetric.
        const qreal x = r.left() + step * (i + 0.5) + hole * 0.5 - hole / 2;
        p.drawRoundedRect(QRectF(x, r.top() + (margin - hole) / 2, hole, hole), hole * 0.25, hole * 0.25);
        p.drawRoundedRect(QRectF(x, r.bottom() - margin + (margin - hole) / 2, hole, hole), hole * 0.25, hole * 0.25);
    }
    // The frames share what is left after frames + 1 gaps of 1.2 holes. For width 32, hole 2.3 and
    // 2 frames that is (32 - 8.28) / 2 = 11.86. frames must be at least 1, and the strip wider
    // than its gaps.
    const qreal fw = (r.width() - hole * 1.2 * (frames + 1)) / frames;
    for (int i = 0; i < frames; ++i) {
        const QRectF f(r.left() + hole * 1.2 + i * (fw + hole * 1.2), r.top() + margin, fw, r.height() - 2 * margin);
        p.setBrush(vgrad(f.top(), f.bottom(), frameTop, frameBottom));
        p.drawRoundedRect(f, hole * 0.35, hole * 0.35);
    }
}

// A tablet in portrait: bezel, screen, camera dot. Returns the screen rectangle.
QRectF drawTablet(QPainter& p, const QRectF& r, qreal bezel, const QColor& screenTop, const QColor& screenBottom)
{
    const qreal rad = r.width() * 0.14;
    // The outline scales with the tablet but doesn't get thinner than 0.8; a width of 24 would
    // give 0.6 and is raised.
    p.setPen(QPen(QColor(0x2b, 0x31, 0x3a), std::max<qreal>(0.8, r.width() / 40)));
    p.setBrush(vgrad(r.top(), r.bottom(), QColor(0x5a, 0x65, 0x73), QColor(0x33, 0x3a, 0x44)));
    p.drawRoundedRect(r, rad, rad);
    // The bezel is 1.55 times as thick at the top and bottom as at the sides, which leaves room
    // for the camera dot. For the 24 by 35 tablet with bezel 2.6 the screen is 18.8 by 26.9.
    // Callers place their content by the returned rectangle.
    const QRectF screen = r.adjusted(bezel, bezel * 1.55, -bezel, -bezel * 1.55);
    p.setPen(Qt::NoPen);
    p.setBrush(vgrad(screen.top(), screen.bottom(), screenTop, screenBottom));
    p.drawRoundedRect(screen, rad * 0.25, rad * 0.25);
    p.setBrush(QColor(0x80, 0x8b, 0x99));
    p.drawEllipse(QPointF(r.center().x(), r.top() + bezel * 0.78), bezel * 0.22, bezel * 0.22);
    return screen;
}

// A five-pointed star.
QPainterPath star(const QPointF& c, qreal outer, qreal inner)
{
    // Ten points, 36 degrees apart, alternate between the outer and the inner radius. The start at
    // -90 degrees points up, because y grows downwards.
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? outer : inner;
        const qreal a = -kPi / 2 + i * kPi / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Scissors standing upright around their pivot at (0,0), about 26 units tall.
void drawScissors(QPainter& p, const QColor& handle, const QColor& blade)
{
    // Builds a blade along the line from its root to its tip. n is the unit normal of that line,
    // so w0 is half the width at the root; the tip is cut 0.7 wide. The two sides use different
    // control offsets, 1.1 and 0.6, and so one edge is more curved. from and tip must differ, as
    // the normal is divided by their distance.
    auto bladePath = [](const QPointF& from, const QPointF& tip, qreal w0) {
        const QPointF d = tip - from;
        const qreal len = std::hypot(d.x(), d.y());
        const QPointF n(-d.y() / len, d.x() / len);
        QPainterPath path;
        path.moveTo(from + n * w0);
        path.quadTo(from + d * 0.6 + n * w0 * 1.1, tip + n * 0.35);
        path.lineTo(tip - n * 0.35);
        path.quadTo(from + d * 0.6 - n * w0 * 0.6, from - n * w0);
        path.closeSubpath();
        return path;
    };
    p.setPen(QPen(QColor(0x4e, 0x59, 0x66), 1.0));
    p.setBrush(vgrad(-13, 4, blade.lighter(110), blade.darker(112)));
    // The roots lie on opposite sides of the pivot from their tips, so the blades cross near it.
    // The screw is painted last, on top of the crossing.
    p.drawPath(bladePath(QPointF(-3.0, 5.0), QPointF(5.6, -13.5), 2.3));
    p.drawPath(bladePath(QPointF(3.0, 5.0), QPointF(-5.6, -13.5), 2.3));
    p.setPen(pen(handle, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(-1.6, 1.5), QPointF(-3.6, 6.6));
    p.drawLine(QPointF(1.6, 1.5), QPointF(3.6, 6.6));
    p.drawEllipse(QPointF(-4.7, 10.2), 3.4, 3.4);
    p.drawEllipse(QPointF(4.7, 10.2), 3.4, 3.4);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 1.25, 1.25);
    p.setBrush(blade.darker(150));
    p.drawEllipse(QPointF(0, 0), 0.6, 0.6);
}

void drawGear(QPainter& p, const QPointF& c, qreal outer, qreal inner, qreal hole, int teeth, const QColor& colour)
{
    QPainterPath body;
    body.addEllipse(c, inner, inner);
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        // A tooth takes 46% of its share of the inner circle, the rest is gap. With radius 4.9 and
        // 8 teeth the share is 3.85 and the tooth 1.77 wide.
        const qreal w = 2 * kPi * inner / teeth * 0.46;
        // The tooth is built pointing up from the origin and reaches 1 unit into the inner circle,
        // so the union leaves no slit between tooth and body.
        tooth.addRoundedRect(QRectF(-w / 2, -outer, w, outer - inner + 1.0), w * 0.2, w * 0.2);
        QTransform t;
        // QTransform applies the call made last first: the tooth turns around the origin and is
        // then moved to the centre. Swapped, the centre itself would be swung around the origin.
        t.translate(c.x(), c.y());
        t.rotate(360.0 / teeth * i);
        body = body.united(t.map(tooth));
    }
    QPainterPath h;
    h.addEllipse(c, hole, hole);
    // The hole is cut out of the path rather than painted over, so it is transparent and the
    // background shows through.
    body = body.subtracted(h);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(body);
}

// x is the left edge, cy the middle line and s the scale. The shape is 0.72 * s wide and 1.24 * s
// high, so s = 10 gives 7.2 by 12.4.
QPainterPath speakerPath(qreal x, qreal cy, qreal s)
{
    QPainterPath path;
    path.moveTo(x, cy - s * 0.28);
    path.lineTo(x + s * 0.32, cy - s * 0.28);
    path.lineTo(x + s * 0.72, cy - s * 0.62);
    path.lineTo(x + s * 0.72, cy + s * 0.62);
    path.lineTo(x + s * 0.32, cy + s * 0.28);
    path.lineTo(x, cy + s * 0.28);
    path.closeSubpath();
    return path;
}

// ---------------------------------------------------------------------------------------------
// Toolbar, 43 x 43.

using Painter = std::function<void(QPainter&)>;

// Runs a drawing function on a fresh transparent picture. The painter is new for each call, so a
// function may leave its pen, brush or transform changed without affecting the next icon, but must
// set the ones it needs itself.
QImage paint(int w, int h, const Painter& draw)
{
    QImage img = blank(w, h);
    QPainter p(&img);
    hints(p);
    draw(p);
    // The painter has to let go of the image before it is returned, since the return may move the
    // image away from under it.
    p.end();
    return img;
}

// The middle of a 43-pixel square falls on the centre of a pixel, not on a line between two.
const QPointF kMid43(21.5, 21.5);

void toolStop(QPainter& p)
{
    transportBase(p, kMid43, 15.5);
    p.setPen(QPen(QColor(0xb8, 0x3b, 0x32), 0.8));
    p.setBrush(vgrad(16, 27, QColor(0xef, 0x6d, 0x61), QColor(0xd0, 0x44, 0x39)));
    p.drawRoundedRect(QRectF(16.0, 16.0, 11.0, 11.0), 2.2, 2.2);
}

void toolAddFile(QPainter& p)
{
    drawDocument(p, QRectF(8.5, 4.5, 23, 31), 8, 1.6, 3);
    plusBadge(p, QPointF(31.0, 31.5), 7.5);
}

void toolAddFolder(QPainter& p)
{
    drawFolder(p, QRectF(4.5, 8.5, 31, 24), 1.2);
    // The badge has the same place and size as in toolAddFile and toolRemove, so it doesn't jump
    // between neighbouring buttons.
    plusBadge(p, QPointF(31.0, 31.5), 7.5);
}

void toolClear(QPainter& p)
{
    const QColor edge = kInk;
    // handle and lid
    p.setPen(pen(edge, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(17.5, 5.5, 8, 4), 1.5, 1.5);
    p.setBrush(vgrad(9, 13, QColor(0xfd, 0xfe, 0xff), QColor(0xdc, 0xe3, 0xea)));
    p.drawRoundedRect(QRectF(8.5, 9.5, 26, 4.5), 2, 2);
    // can
    QPainterPath can;
    can.moveTo(11.0, 15.5);
    can.lineTo(32.0, 15.5);
    can.lineTo(30.0, 35.0);
    can.quadTo(29.8, 37.5, 27.4, 37.5);
    can.lineTo(15.6, 37.5);
    can.quadTo(13.2, 37.5, 13.0, 35.0);
    can.closeSubpath();
    p.setBrush(vgrad(15, 38, Qt::white, QColor(0xe2, 0xe8, 0xee)));
    p.drawPath(can);
    p.setPen(pen(kInkSoft, 1.7));
    // The ribs lean inwards with the sides of the can: the left one goes from x 17 to 17.27, the
    // right one from 26 to 25.73, and the middle one stays upright.
    for (qreal x : {17.0, 21.5, 26.0})
        p.drawLine(QPointF(x, 20.0), QPointF(x + (x - 21.5) * -0.06, 33.0));
}

void toolClip(QPainter& p)
{
    // save and restore confine the tilt to the film strip. The scissors layer below is drawn with
    // p's earlier transform, so that it lands pixel for pixel.
    p.save();
    p.translate(23.5, 14.5);
    p.rotate(-14);
    drawFilm(p, QRectF(-16, -8.5, 32, 17), QColor(0x4c, 0x57, 0x65), QColor(0xa6, 0xd4, 0xff), QColor(0x57, 0xa2, 0xe8),
             2, 2.3);
    p.restore();
    // the scissors on a layer of their own, so a white rim can part them from the strip
    QImage layer = blank(43, 43);
    {
        QPainter s(&layer);
        hints(s);
        // The calls take effect from the last to the first: the scissors are enlarged by 5%,
        // turned 42 degrees clockwise and then moved with their pivot to (17.5, 25.5).
        s.translate(17.5, 25.5);
        s.rotate(42);
        s.scale(1.05, 1.05);
        drawScissors(s, kAccent, QColor(0xdd, 0xe3, 0xea));
    }
    // halo whitens around whatever the layer contains, which is why the strip isn't on it. The rim
    // has to be drawn before the layer, or it would cover the scissors.
    p.drawImage(0, 0, halo(layer, 1.6));
    p.drawImage(0, 0, layer);
}

void toolInfo(QPainter& p)
{
    p.setPen(QPen(kAccent, 1.6));
    p.setBrush(vgrad(6, 37, Qt::white, QColor(0xe6, 0xf0, 0xfa)));
    p.drawEllipse(kMid43, 15.2, 15.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The letter is put together from a dot and three bars instead of text, so this icon doesn't
    // depend on the installed fonts.
    p.drawEllipse(QPointF(21.5, 14.2), 2.3, 2.3);
    p.drawRoundedRect(QRectF(19.6, 18.6, 3.8, 11.6), 1.4, 1.4);
    p.drawRoundedRect(QRectF(17.6, 18.6, 5.0, 2.4), 1.0, 1.0);
    p.drawRoundedRect(QRectF(17.6, 28.4, 7.8, 2.4), 1.0, 1.0);
}

void toolPause(QPainter& p)
{
    transportBase(p, kMid43, 15.5);
    p.setPen(Qt::NoPen);
    p.setBrush(vgrad(15, 28, QColor(0x5b, 0x66, 0x75), QColor(0x3b, 0x44, 0x50)));
    // The bars run from 15.6 to 20.0 and from 23.0 to 27.4, mirrored about the middle at 21.5. A
    // change to one needs the opposite change to the other.
    p.drawRoundedRect(QRectF(15.6, 15.0, 4.4, 13.0), 1.3, 1.3);
    p.drawRoundedRect(QRectF(23.0, 15.0, 4.4, 13.0), 1.3, 1.3);
}

void toolRemove(QPainter& p)
{
    drawDocument(p, QRectF(8.5, 4.5, 23, 31), 8, 1.6, 3);
    minusBadge(p, QPointF(31.0, 31.5), 7.5);
}

void toolConvert(QPainter& p)
{
    const QPointF c(21.5, 21.5);
    const qreal r = 18.0;
    p.setPen(QPen(QColor(0x22, 0x66, 0xab), 1.0));
    p.setBrush(vgrad(c.y() - r, c.y() + r, QColor(0x6a, 0xb7, 0xf7), QColor(0x27, 0x74, 0xc6)));
    p.drawEllipse(c, r, r);
    // soft gloss on the upper half
    QPainterPath gloss;
    gloss.addEllipse(QRectF(c.x() - r + 3, c.y() - r + 1.5, 2 * r - 6, r * 1.05));
    p.setPen(Qt::NoPen);
    // The gloss fades to nothing at the disc's centre line. The ellipse reaches a little below it,
    // but that part has alpha 0, so no lower edge shows.
    p.setBrush(vgrad(c.y() - r, c.y(), alpha(Qt::white, 90), alpha(Qt::white, 0)));
    p.drawPath(gloss);
    // Negative spans run clockwise. The first arrow goes from 200 to 50 degrees, the second from
    // 20 to -130; they are half a turn apart, with 30 degrees free between a tip and the next
    // start.
    arcArrow(p, c, 9.0, 200, -150, 2.8, 3.6, Qt::white);
    arcArrow(p, c, 9.0, 20, -150, 2.8, 3.6, Qt::white);
}

void toolProfile(QPainter& p)
{
    const QRectF screen = drawTablet(p, QRectF(9.5, 4.0, 24, 35), 2.6, Qt::white, QColor(0xe9, 0xf1, 0xfa));
    // The screen is divided into four row heights for three rows, centred at 0.75, 1.75 and 2.75
    // of them. On this tablet rowH is 6.7 and the rows lie at y 13.1, 19.8 and 26.6.
    const qreal rowH = screen.height() / 4.0;
    for (int i = 0; i < 3; ++i) {
        const qreal y = screen.top() + rowH * (i + 0.75);
        // The first row is shown as selected. Its pale bar comes before the bullet and the line so
        // that they lie on top of it.
        if (i == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(kAccentLight, 120));
            p.drawRoundedRect(QRectF(screen.left() + 1, y - rowH * 0.42, screen.width() - 2, rowH * 0.84), 1.2, 1.2);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? kAccentDark : kAccent);
        p.drawRoundedRect(QRectF(screen.left() + 2.2, y - 2.0, 4.0, 4.0), 1.0, 1.0);
        p.setPen(pen(i == 0 ? kInk : kInkSoft, 1.5));
        p.drawLine(QPointF(screen.left() + 8.6, y), QPointF(screen.right() - 2.5 - (i == 2 ? 3.5 : 0), y));
    }
}

void toolResume(QPainter& p)
{
    transportBase(p, kMid43, 15.5);
    p.setPen(pen(QColor(0x2f, 0x8f, 0x51), 1.6));
    p.setBrush(vgrad(14, 29, QColor(0x52, 0xbd, 0x74), QColor(0x2e, 0x94, 0x53)));
    // The triangle is set 0.7 right of the disc's middle, because its weight lies towards the flat
    // left side. Its centroid ends up at about x 21.2, close to 21.5.
    p.drawPath(playTriangle(QPointF(22.2, 21.5), 13.5));
}

// ---------------------------------------------------------------------------------------------
// Main list, 16 x 16.

void smallProfile(QPainter& p)
{
    for (int i = 0; i < 3; ++i) {
        const qreal y = 3.5 + i * 4.5;
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(1.5, y - 1.5, 3.0, 3.0), 0.8, 0.8);
        p.setPen(pen(kInk, 1.6));
        p.drawLine(QPointF(7.0, y), QPointF(i == 2 ? 11.5 : 14.5, y));
    }
}

void smallFolder(QPainter& p)
{
    const QColor edge(0xbf, 0x86, 0x1c);
    // The back is an open path. Its fill closes along a straight line from (13.5, 6.5) to (1.5,
    // 12.5), and the front panel painted afterwards hides that edge.
    QPainterPath back;
    back.moveTo(1.5, 12.5);
    back.lineTo(1.5, 3.5);
    back.quadTo(1.5, 2.5, 2.5, 2.5);
    back.lineTo(5.5, 2.5);
    back.lineTo(7.0, 4.0);
    back.lineTo(12.5, 4.0);
    back.quadTo(13.5, 4.0, 13.5, 5.0);
    back.lineTo(13.5, 6.5);
    p.setPen(pen(edge, 1.0));
    p.setBrush(QColor(0xee, 0xb0, 0x3a));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(3.6, 6.5);
    front.lineTo(15.0, 6.5);
    front.lineTo(13.0, 13.0);
    front.lineTo(1.5, 13.0);
    front.closeSubpath();
    p.setBrush(vgrad(6.5, 13, QColor(0xff, 0xdb, 0x77), QColor(0xf6, 0xbb, 0x40)));
    p.drawPath(front);
}

void smallDelete(QPainter& p)
{
    p.setPen(pen(kRed, 2.1));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
}

void smallSettings(QPainter& p) { drawGear(p, QPointF(8, 8), 7.3, 4.9, 2.4, 8, kInk); }

void smallArrow(QPainter& p, bool down)
{
    p.setPen(pen(kInk, 1.9));
    // The two directions are mirror images about y = 8. The shaft ends 0.4 before the point of the
    // head, so its round cap doesn't stick out past the tip.
    if (down) {
        p.drawLine(QPointF(8, 2.8), QPointF(8, 12.4));
        p.drawPolyline(QPolygonF({QPointF(3.8, 8.6), QPointF(8, 12.8), QPointF(12.2, 8.6)}));
    } else {
        p.drawLine(QPointF(8, 13.2), QPointF(8, 3.6));
        p.drawPolyline(QPolygonF({QPointF(3.8, 7.4), QPointF(8, 3.2), QPointF(12.2, 7.4)}));
    }
}

void smallFilm(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom)
{
    p.setPen(Qt::NoPen);
    p.setBrush(vgrad(r.top(), r.bottom(), top, bottom));
    p.drawRoundedRect(r, 1.6, 1.6);
    p.setBrush(alpha(Qt::white, 235));
    // Holes follow every 3 pixels as long as about 1 pixel stays free at the right end. The
    // 15-wide strip gets four, at x 2, 5, 8 and 11; the 12.5-wide one gets three.
    for (qreal x = r.left() + 1.5; x + 1.4 <= r.right() - 1.0; x += 3.0) {
        p.drawRect(QRectF(x, r.top() + 1.0, 1.5, 1.4));
        p.drawRect(QRectF(x, r.bottom() - 2.4, 1.5, 1.4));
    }
}

void smallEffects(QPainter& p)
{
    smallFilm(p, QRectF(0.5, 2.0, 15, 12), QColor(0x5c, 0xaa, 0xf0), QColor(0x2b, 0x78, 0xc8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x6a));
    p.drawPath(star(QPointF(8, 8.2), 3.6, 1.55));
}

void smallEditEffects(QPainter& p)
{
    smallFilm(p, QRectF(0.5, 2.0, 12.5, 11), QColor(0xb4, 0xbd, 0xc8), QColor(0x8e, 0x99, 0xa6));
    // pencil, tip at the lower left, white rim to part it from the film
    const QPointF d(0.7071, -0.7071), n(0.7071, 0.7071);
    const QPointF tip(7.6, 15.0), b = tip + d * 3.0, e = tip + d * 10.8;
    QPainterPath body;
    body.moveTo(b + n * 1.75);
    body.lineTo(e + n * 1.75);
    body.lineTo(e - n * 1.75);
    body.lineTo(b - n * 1.75);
    body.closeSubpath();
    QPainterPath point;
    point.moveTo(tip);
    point.lineTo(b + n * 1.75);
    point.lineTo(b - n * 1.75);
    point.closeSubpath();
    p.setPen(pen(Qt::white, 2.0));
    p.setBrush(Qt::white);
    // The united outline gives one rim around the whole pencil. Half of the 2.0 stroke lies
    // outside the shape and stays visible once body and point are painted over it.
    p.drawPath(body.united(point));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5a, 0x65, 0x74));
    p.drawPath(body);
    p.setBrush(QColor(0xe9, 0xd3, 0xb0));
    p.drawPath(point);
    p.setBrush(QColor(0x3a, 0x42, 0x4d));
    p.drawEllipse(tip + d * 0.7, 0.75, 0.75);
}

// ---------------------------------------------------------------------------------------------
// Preview controls, 16 x 16.

void ctlStop(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.6, 1.6);
}

void ctlPause(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(3.8, 3.0, 3.1, 10), 0.9, 0.9);
    p.drawRoundedRect(QRectF(9.1, 3.0, 3.1, 10), 0.9, 0.9);
}

void ctlPlay(QPainter& p)
{
    p.setPen(pen(kInk, 1.2));
    p.setBrush(kInk);
    p.drawPath(playTriangle(QPointF(8.3, 8), 10.0));
}

void ctlSnapshot(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // The top bump and the case share one colour and overlap, so they read as a single outline.
    p.drawRoundedRect(QRectF(5.0, 2.6, 6.0, 3.0), 1.0, 1.0);
    p.drawRoundedRect(QRectF(1.0, 4.2, 14.0, 9.6), 2.0, 2.0);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8.9), 3.3, 3.3);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(8, 8.9), 2.0, 2.0);
    p.setBrush(alpha(Qt::white, 220));
    p.drawEllipse(QPointF(12.7, 6.2), 0.8, 0.8);
}

void ctlMuted(QPainter& p)
{
    p.setPen(pen(kInk, 1.0));
    p.setBrush(kInk);
    // The speaker ends at x 8.8, which leaves room for the cross from 10.6 onwards. ctlSound
    // starts its speaker further left because its sound waves need more space.
    p.drawPath(speakerPath(1.6, 8, 10));
    p.setPen(pen(kRed, 1.6));
    p.drawLine(QPointF(10.6, 5.8), QPointF(14.6, 9.8));
    p.drawLine(QPointF(14.6, 5.8), QPointF(10.6, 9.8));
}

void ctlSound(QPainter& p)
{
    p.setPen(pen(kInk, 1.0));
    p.setBrush(kInk);
    p.drawPath(speakerPath(0.8, 8, 10));
    p.setPen(pen(kInk, 1.4));
    p.setBrush(Qt::NoBrush);
    // Both waves are centred on three o'clock: -50 to 50 degrees for the inner one and -52 to 52
    // for the outer, so they open evenly to the right.
    p.drawArc(QRectF(5.0, 4.6, 6.8, 6.8), -50 * 16, 100 * 16);
    p.drawArc(QRectF(3.0, 2.2, 11.6, 11.6), -52 * 16, 104 * 16);
}

// ---------------------------------------------------------------------------------------------
// The big play button over the preview, 64 x 64.

void bigPlay(QPainter& p, bool hot)
{
    const QPointF c(32, 31.5);
    const qreal r = 27.5;
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    // The shadow must come first. The disc is translucent, alpha 165 normally and 238 when hot, so
    // some of the shadow also shows through it.
    softShadow(p, disc, QPointF(0, 1.5), 2, QColor(0, 0, 0, hot ? 90 : 70));
    p.setPen(QPen(alpha(Qt::white, hot ? 255 : 225), 2.0));
    p.setBrush(alpha(Qt::white, hot ? 238 : 165));
    p.drawEllipse(c, r, r);
    const QColor tri = hot ? kAccent : QColor(0x3a, 0x43, 0x4f, 215);
    // The wide pen with round joins gives the triangle its soft corners and makes it 1.5 larger on
    // all sides than the path.
    p.setPen(pen(tri, 3.0));
    p.setBrush(tri);
    p.drawPath(playTriangle(QPointF(33.5, 31.5), 21));
}

// ---------------------------------------------------------------------------------------------
// Picker categories, 24 x 24.

void catTablet(QPainter& p)
{
    const QRectF s = drawTablet(p, QRectF(4.5, 1.5, 15, 21), 1.7, QColor(0x8f, 0xcb, 0xff), QColor(0x3a, 0x88, 0xd6));
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::white, 230));
    p.drawPath(playTriangle(s.center(), 5.5));
}

void catPhone(QPainter& p)
{
    const QRectF r(7.0, 1.5, 10.5, 21);
    p.setPen(QPen(QColor(0x2b, 0x31, 0x3a), 0.8));
    p.setBrush(vgrad(r.top(), r.bottom(), QColor(0x5a, 0x65, 0x73), QColor(0x33, 0x3a, 0x44)));
    p.drawRoundedRect(r, 2.6, 2.6);
    const QRectF s = r.adjusted(1.2, 2.6, -1.2, -3.2);
    p.setPen(Qt::NoPen);
    p.setBrush(vgrad(s.top(), s.bottom(), QColor(0x7e, 0xe0, 0xcf), QColor(0x20, 0xa3, 0x94)));
    p.drawRect(s);
    p.setBrush(QColor(0x9a, 0xa4, 0xb0));
    p.drawEllipse(QPointF(r.center().x(), r.bottom() - 1.6), 0.9, 0.9);
    p.drawRoundedRect(QRectF(r.center().x() - 1.5, r.top() + 1.0, 3.0, 0.8), 0.4, 0.4);
}

void catFilm(QPainter& p)
{
    drawFilm(p, QRectF(1.5, 4.5, 21, 15), QColor(0x4a, 0x55, 0x63), QColor(0xff, 0xc2, 0x7a), QColor(0xf0, 0x86, 0x34),
             2, 1.7);
}

void catDisc(QPainter& p)
{
    const QPointF c(12, 12);
    // A conical gradient sweeps once around the centre, starting at 30 degrees. The first and last
    // stops have the same colour; otherwise a hard line would show where the sweep meets its
    // start.
    QConicalGradient g(c, 30);
    g.setColorAt(0.00, QColor(0xe6, 0xea, 0xf2));
    g.setColorAt(0.15, QColor(0xc9, 0xd9, 0xff));
    g.setColorAt(0.30, QColor(0xf4, 0xf0, 0xfb));
    g.setColorAt(0.50, QColor(0xff, 0xe1, 0xe8));
    g.setColorAt(0.65, QColor(0xe7, 0xec, 0xf3));
    g.setColorAt(0.80, QColor(0xd2, 0xf1, 0xe8));
    g.setColorAt(1.00, QColor(0xe6, 0xea, 0xf2));
    p.setPen(QPen(QColor(0x8e, 0x99, 0xa8), 1.0));
    p.setBrush(g);
    p.drawEllipse(c, 10.2, 10.2);
    p.setPen(QPen(alpha(Qt::white, 200), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 7.0, 7.0);
    p.setPen(QPen(QColor(0x9a, 0xa4, 0xb2), 0.9));
    p.setBrush(QColor(0xd6, 0xdc, 0xe4));
    p.drawEllipse(c, 3.6, 3.6);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 1.5, 1.5);
}

void catWeb(QPainter& p)
{
    const QPointF c(11.5, 11.5);
    const qreal r = 9.5;
    p.setPen(QPen(QColor(0x1f, 0x73, 0xbf), 1.1));
    p.setBrush(vgrad(2, 21, QColor(0x6c, 0xbf, 0xff), QColor(0x2a, 0x7d, 0xd0)));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(alpha(Qt::white, 190), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.42, r - 0.3);
    p.drawLine(QPointF(c.x(), c.y() - r + 0.4), QPointF(c.x(), c.y() + r - 0.4));
    p.drawLine(QPointF(c.x() - r + 0.4, c.y()), QPointF(c.x() + r - 0.4, c.y()));
    // drawArc takes the bounding box of a whole ellipse. The two boxes mirror each other about the
    // globe's equator; the upper one shows its lower arc, 200 to 340 degrees, and the lower one
    // its upper arc, 20 to 160, so both lines bend towards the equator.
    p.drawArc(QRectF(c.x() - r, c.y() - r * 1.55, 2 * r, 2 * r * 0.8), 200 * 16, 140 * 16);
    p.drawArc(QRectF(c.x() - r, c.y() + r * 0.75 - r * 0.8, 2 * r, 2 * r * 0.8), 20 * 16, 140 * 16);
    // play badge
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The white disc is 1.1 wider than the red one and parts the badge from the globe.
    p.drawEllipse(QPointF(17.8, 17.8), 5.6, 5.6);
    p.setBrush(vgrad(13, 23, QColor(0xf4, 0x78, 0x6b), QColor(0xd2, 0x45, 0x3a)));
    p.drawEllipse(QPointF(17.8, 17.8), 4.5, 4.5);
    p.setBrush(Qt::white);
    p.drawPath(playTriangle(QPointF(18.2, 17.8), 4.6));
}

void catRealMedia(QPainter& p)
{
    const QRectF r(2.5, 2.5, 19, 19);
    p.setPen(QPen(QColor(0x5d, 0x3f, 0xa8), 1.0));
    p.setBrush(vgrad(r.top(), r.bottom(), QColor(0x9d, 0x7c, 0xea), QColor(0x63, 0x45, 0xb8)));
    p.drawRoundedRect(r, 4.5, 4.5);
    p.setPen(pen(alpha(Qt::white, 150), 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(11.5, 5.5, 7, 7), -60 * 16, 120 * 16);
    p.drawArc(QRectF(9.5, 3.5, 11, 11), -55 * 16, 110 * 16);
    QFont f = cjk(13, true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(3.5, 5.0, 12, 16), Qt::AlignCenter, QStringLiteral("R"));
}

void catHd(QPainter& p)
{
    const QRectF r(1.5, 5.0, 21, 14);
    p.setPen(QPen(QColor(0x25, 0x2b, 0x33), 1.0));
    p.setBrush(vgrad(r.top(), r.bottom(), QColor(0x54, 0x5f, 0x6d), QColor(0x2e, 0x35, 0x3e)));
    p.drawRoundedRect(r, 3.0, 3.0);
    QFont f = cjk(11, true);
    // Draws the two letters slightly together so that they sit well inside the 21-pixel plate.
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    p.setFont(f);
    p.setPen(Qt::white);
    // Shifting the top and the bottom by the same amount moves the text box up half a pixel
    // without changing its height.
    p.drawText(r.adjusted(0, -0.5, 0, -0.5), Qt::AlignCenter, QStringLiteral("HD"));
}

void catAudio(QPainter& p)
{
    const QColor top(0xf5, 0x7c, 0x9b), bottom(0xd6, 0x3f, 0x69);
    p.setPen(Qt::NoPen);
    // One gradient covers the note from y 3 to 21, so the shade runs on without a break from the
    // beam into the stems.
    p.setBrush(vgrad(3, 21, top, bottom));
    // beam and stems
    QPainterPath beam;
    beam.moveTo(8.6, 6.2);
    beam.lineTo(19.6, 3.0);
    beam.lineTo(19.6, 6.4);
    beam.lineTo(8.6, 9.6);
    beam.closeSubpath();
    p.drawPath(beam);
    p.drawRect(QRectF(8.6, 7.0, 1.9, 10.5));
    p.drawRect(QRectF(17.7, 4.0, 1.9, 11.3));
    p.save();
    p.translate(6.6, 17.8);
    p.rotate(-22);
    p.drawEllipse(QPointF(0, 0), 3.6, 2.7);
    p.restore();
    p.save();
    p.translate(15.7, 15.6);
    p.rotate(-22);
    p.drawEllipse(QPointF(0, 0), 3.6, 2.7);
    p.restore();
}

void catPicture(QPainter& p)
{
    const QRectF r(2.0, 3.5, 20, 17);
    p.setPen(QPen(QColor(0x7c, 0x87, 0x95), 1.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, 2.4, 2.4);
    const QRectF s = r.adjusted(2, 2, -2, -2);
    p.save();
    // Everything on the photo is clipped to the rounded inner area. The hills deliberately
    // overshoot it by 1 on the left, right and bottom, so no strip of sky shows along those edges.
    // The restore at the end lifts the clip.
    p.setClipPath(roundRect(s, 1.2));
    p.setPen(Qt::NoPen);
    p.fillRect(s, vgrad(s.top(), s.bottom(), QColor(0x9d, 0xd5, 0xff), QColor(0xdc, 0xf0, 0xff)));
    p.setBrush(QColor(0xff, 0xc9, 0x4a));
    p.drawEllipse(QPointF(s.right() - 4.2, s.top() + 3.6), 2.0, 2.0);
    QPainterPath hills;
    hills.moveTo(s.left() - 1, s.bottom() + 1);
    hills.lineTo(s.left() + 5.2, s.top() + 5.0);
    hills.lineTo(s.left() + 9.5, s.top() + 9.5);
    hills.lineTo(s.left() + 12.0, s.top() + 7.5);
    hills.lineTo(s.right() + 1, s.bottom() + 1);
    hills.closeSubpath();
    p.setBrush(vgrad(s.top() + 5, s.bottom(), QColor(0x5c, 0xc2, 0x7b), QColor(0x2e, 0x95, 0x52)));
    p.drawPath(hills);
    p.restore();
}

// ---------------------------------------------------------------------------------------------
// The profile picture: a small tablet with an MP4 label, designed on a 42-pixel square.

void profileBadge(QPainter& p)
{
    QPainterPath outline = roundRect(QRectF(8.5, 2.5, 25, 35), 4.0);
    // Shadows go under their shape, so the order is tablet shadow, tablet, label shadow, label.
    // The label's shadow therefore falls on the tablet.
    softShadow(p, outline, QPointF(0, 1), 1, QColor(0, 0, 0, 60));
    const QRectF s = drawTablet(p, QRectF(8.5, 2.5, 25, 35), 2.4, QColor(0x8d, 0xcb, 0xff), QColor(0x2f, 0x7e, 0xd1));
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::white, 60));
    QPainterPath shine;
    shine.moveTo(s.left(), s.top());
    shine.lineTo(s.right(), s.top());
    shine.lineTo(s.right(), s.top() + s.height() * 0.22);
    // The lower edge of the shine slopes: half the screen height on the left, 22% on the right.
    shine.lineTo(s.left(), s.top() + s.height() * 0.5);
    shine.closeSubpath();
    p.drawPath(shine);
    p.setBrush(alpha(Qt::white, 235));
    // The triangle hangs from the screen's top instead of its middle. It covers roughly y 11 to 20
    // and so stays clear of the label, which starts at 24.
    p.drawPath(playTriangle(QPointF(s.center().x(), s.top() + 9.5), 9));
    // the format label across the lower part
    const QRectF label(3.5, 24.0, 35, 12.5);
    QPainterPath lab = roundRect(label, 3.0);
    softShadow(p, lab, QPointF(0, 1), 1, QColor(0, 0, 0, 70));
    p.setPen(QPen(QColor(0xc9, 0x62, 0x14), 0.9));
    p.setBrush(vgrad(label.top(), label.bottom(), QColor(0xff, 0xae, 0x52), QColor(0xef, 0x7d, 0x22)));
    p.drawPath(lab);
    QFont f = cjk(10.5, true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(label.adjusted(0, -0.5, 0, -0.5), Qt::AlignCenter, QStringLiteral("MP4"));
}

// ---------------------------------------------------------------------------------------------
// The window icon: a blue tile with a tablet playing, designed on 64 pixels.

void appIcon(QPainter& p, int size)
{
    // From here on the coordinates are those of a 64-unit square, whatever the size. size must
    // match the picture painted on, as the drawing can't find it out itself.
    p.scale(size / 64.0, size / 64.0);
    const QRectF tile(3, 3, 58, 58);
    QPainterPath t = roundRect(tile, 13);
    // The blur works in device pixels. At size 16 a pixel is 4 units, so even radius 1 would
    // spread up to 12 units and blur the tile's edge away.
    if (size >= 32)
        softShadow(p, t, QPointF(0, 1), 1, QColor(0, 0, 0, 70));
    // Small icons get a thicker pen in units: 2.0 at size 16 is half a pixel on screen, where 1.0
    // would be a quarter.
    p.setPen(QPen(QColor(0x1f, 0x63, 0xa8), size >= 32 ? 1.0 : 2.0));
    p.setBrush(vgrad(tile.top(), tile.bottom(), QColor(0x6f, 0xbb, 0xfa), QColor(0x24, 0x6f, 0xc2)));
    p.drawPath(t);
    p.setPen(Qt::NoPen);
    p.setBrush(vgrad(tile.top(), tile.center().y(), alpha(Qt::white, 70), alpha(Qt::white, 0)));
    p.drawRoundedRect(QRectF(tile.left() + 3, tile.top() + 2, tile.width() - 6, tile.height() * 0.5), 11, 11);
    if (size >= 32) {
        // white tablet outline with a play triangle, a film edge peeking out
        p.save();
        p.translate(32, 32);
        p.rotate(-8);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(Qt::white, 240));
        p.drawRoundedRect(QRectF(-15, -20, 30, 40), 5, 5);
        p.setBrush(vgrad(-16, 16, QColor(0x4f, 0xa5, 0xf0), QColor(0x2a, 0x78, 0xca)));
        p.drawRoundedRect(QRectF(-12, -15.5, 24, 31), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawPath(playTriangle(QPointF(1, 0), 13));
        p.restore();
    } else {
        // Below 32 pixels the tablet would be unreadable, so one large triangle takes its place:
        // 28 units high, which is 7 pixels at size 16, with a rim 4 units wide that rounds its
        // corners.
        p.setPen(pen(Qt::white, 4.0));
        p.setBrush(Qt::white);
        p.drawPath(playTriangle(QPointF(34, 32), 28));
    }
}

// ---------------------------------------------------------------------------------------------
// Little arrows the skin uses in combo boxes, spin boxes and menu buttons, 7 x 5.

void skinArrow(QPainter& p, bool down, const QColor& colour)
{
    // The points keep 0.4 or more from the edges of the 7 by 5 picture, so the 0.6 pen, which adds
    // 0.3 around the shape, isn't cut off at the flat side.
    QPainterPath path;
    if (down) {
        path.moveTo(0.4, 0.6);
        path.lineTo(6.6, 0.6);
        path.lineTo(3.5, 4.5);
    } else {
        path.moveTo(0.4, 4.4);
        path.lineTo(6.6, 4.4);
        path.lineTo(3.5, 0.5);
    }
    path.closeSubpath();
    p.setPen(QPen(colour, 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(path);
}

// ---------------------------------------------------------------------------------------------
// Text helpers for the splash and the guide pictures.

// Draws text with its left end at x and its baseline at y; returns the advance.
qreal text(QPainter& p, qreal x, qreal y, const QString& s, const QFont& f, const QColor& c)
{
    p.setFont(f);
    p.setPen(c);
    p.drawText(QPointF(x, y), s);
    // The advance includes trailing spaces. Callers add it to x to put the next piece right
    // behind, and guideInfo relies on the space at the end of a phrase for the gap before a tag.
    return QFontMetricsF(f).horizontalAdvance(s);
}

// A rounded tag around a word, as the program shows a button or menu name; returns the advance.
qreal chip(QPainter& p, qreal x, qreal baseline, const QString& s, const QFont& f, const QImage* icon = nullptr)
{
    const QFontMetricsF fm(f);
    // pixelSize() is meaningful just for fonts set up in pixels, as cjk does. For a 17-pixel font
    // the padding is 7.65 per side; an icon adds its width and a gap of 4.
    const qreal padX = f.pixelSize() * 0.45, iconW = icon ? icon->width() + 4 : 0;
    const qreal w = fm.horizontalAdvance(s) + 2 * padX + iconW;
    const qreal h = fm.ascent() + fm.descent() * 0.4 + 6;
    const QRectF box(x, baseline - fm.ascent() - 2, w, h);
    p.setPen(QPen(kAccentLight, 1.0));
    p.setBrush(vgrad(box.top(), box.bottom(), QColor(0xf2, 0xf8, 0xff), QColor(0xdc, 0xec, 0xfc)));
    // Drawn half a pixel inside the box, so that the outline of width 1 falls on whole pixels
    // instead of being smeared over two.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (icon)
        p.drawImage(QPointF(x + padX - 1, box.center().y() - icon->height() / 2.0), *icon);
    text(p, x + padX + iconW, baseline, s, f, kAccentDark);
    // The returned width covers the tag alone; the gap to the following text is up to the caller.
    return w;
}

// The largest pixel size (down from start) at which text fits in width.
QFont fitted(const QString& s, qreal width, qreal start, bool bold)
{
    // cjk rounds to whole pixels, so the half steps test some sizes twice and the result is a
    // whole size. If nothing above 8 fits, the 8-pixel font is returned even when the text is
    // wider than width.
    for (qreal px = start; px > 8; px -= 0.5) {
        QFont f = cjk(px, bold);
        if (QFontMetricsF(f).horizontalAdvance(s) <= width)
            return f;
    }
    return cjk(8, bold);
}

// ---------------------------------------------------------------------------------------------
// Splash, 400 x 260.

QImage splash()
{
    QImage img(400, 260, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    hints(p);
    QLinearGradient bg(0, 0, 400, 260);
    bg.setColorAt(0, QColor(0xff, 0xff, 0xff));
    bg.setColorAt(0.55, QColor(0xf0, 0xf6, 0xfd));
    bg.setColorAt(1, QColor(0xd4, 0xe7, 0xfa));
    p.fillRect(img.rect(), bg);

    // soft shapes behind the tablet
    p.setPen(Qt::NoPen);
    // The gradient's radius equals that of the circle drawn with it, so the glow reaches alpha 0
    // exactly at the rim and no edge shows.
    QRadialGradient glow(QPointF(312, 130), 150);
    glow.setColorAt(0, alpha(kAccentLight, 95));
    glow.setColorAt(1, alpha(kAccentLight, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(312, 130), 150, 150);
    p.setBrush(alpha(kAccent, 22));
    // This circle and the next have their centres below the picture; just their upper parts are
    // seen, as soft hills at the bottom.
    p.drawEllipse(QPointF(380, 300), 170, 170);
    p.setBrush(alpha(kAccent, 16));
    p.drawEllipse(QPointF(250, 330), 120, 120);

    // film strip sweeping behind the tablet
    p.save();
    p.translate(300, 150);
    p.rotate(-20);
    // This path serves the shadow alone; drawFilm paints the band itself with the same rectangle.
    // Change both together.
    QPainterPath stripShape = roundRect(QRectF(-150, -19, 300, 38), 3);
    softShadow(p, stripShape, QPointF(0, 2), 3, QColor(20, 40, 70, 60));
    drawFilm(p, QRectF(-150, -19, 300, 38), QColor(0x44, 0x4f, 0x5d), QColor(0xb9, 0xdd, 0xff),
             QColor(0x62, 0xa9, 0xeb), 6, 4.2);
    p.restore();

    // the tablet
    p.save();
    // The origin moves to the tablet's centre, so the body is laid out evenly around (0, 0) and
    // the tilt of 9 degrees turns it about its middle.
    p.translate(312, 124);
    p.rotate(9);
    const QRectF body(-46, -62, 92, 124);
    QPainterPath bodyShape = roundRect(body, 12);
    softShadow(p, bodyShape, QPointF(3, 6), 6, QColor(15, 35, 60, 95));
    p.setPen(QPen(QColor(0x24, 0x2a, 0x32), 1.2));
    p.setBrush(vgrad(body.top(), body.bottom(), QColor(0x5b, 0x66, 0x74), QColor(0x2c, 0x33, 0x3c)));
    p.drawPath(bodyShape);
    const QRectF scr = body.adjusted(7, 11, -7, -11);
    p.setPen(Qt::NoPen);
    QLinearGradient sg(scr.topLeft(), scr.bottomRight());
    sg.setColorAt(0, QColor(0x9c, 0xd6, 0xff));
    sg.setColorAt(1, QColor(0x2d, 0x7c, 0xd0));
    p.setBrush(sg);
    p.drawRoundedRect(scr, 2, 2);
    // a little landscape on screen: the video being converted
    p.save();
    p.setClipRect(scr);
    p.setBrush(alpha(Qt::white, 55));
    p.drawEllipse(QPointF(scr.right() - 16, scr.top() + 20), 9, 9);
    QPainterPath hill;
    hill.moveTo(scr.left(), scr.bottom());
    hill.lineTo(scr.left(), scr.bottom() - 22);
    hill.quadTo(scr.left() + 25, scr.bottom() - 44, scr.left() + 48, scr.bottom() - 24);
    hill.quadTo(scr.left() + 64, scr.bottom() - 14, scr.right(), scr.bottom() - 30);
    hill.lineTo(scr.right(), scr.bottom());
    hill.closeSubpath();
    p.setBrush(alpha(QColor(0x1d, 0x5f, 0xa6), 150));
    p.drawPath(hill);
    QPainterPath shine;
    shine.moveTo(scr.left(), scr.top());
    shine.lineTo(scr.left() + scr.width() * 0.7, scr.top());
    shine.lineTo(scr.left(), scr.top() + scr.height() * 0.55);
    shine.closeSubpath();
    p.setBrush(alpha(Qt::white, 40));
    p.drawPath(shine);
    p.restore();
    p.setBrush(alpha(Qt::white, 215));
    p.drawEllipse(scr.center() + QPointF(0, -4), 17, 17);
    p.setBrush(kAccent);
    p.drawPath(playTriangle(scr.center() + QPointF(1, -4), 15));
    p.setBrush(QColor(0x7b, 0x86, 0x94));
    p.drawEllipse(QPointF(0, body.top() + 5.5), 1.6, 1.6);
    p.setPen(QPen(QColor(0x77, 0x82, 0x90), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, body.bottom() - 5.5), 3.2, 3.2);
    p.restore();

    // words
    const qreal left = 28;
    const QString brand = QStringLiteral("Zelvano"), product = QStringLiteral("iPad视频转换器");
    // Both words are measured as one string, so they get the same size. With at most 226 pixels
    // from x 28 the title ends by 254, just short of the tilted tablet, whose leftmost corner is
    // near 257.
    const QFont title = fitted(brand + product, 226, 26, true);
    qreal x = left;
    x += text(p, x, 96, brand, title, kAccent);
    text(p, x, 96, product, title, QColor(0x2f, 0x37, 0x42));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(left + 1, 108, 34, 3), 1.5, 1.5);
    const QFont tag = cjk(13);
    text(p, left, 136, QStringLiteral("轻松把视频、音乐和图片"), tag, QColor(0x56, 0x61, 0x6f));
    text(p, left, 156, QStringLiteral("转换成 iPad 格式"), tag, QColor(0x56, 0x61, 0x6f));
    const QFont ver = cjk(11);
    const QString version = QStringLiteral("版本 1.2.1");
    // The pill is as wide as its text plus 8 on both sides; the text starts at left + 8.5 because
    // the outline begins at left + 0.5.
    const qreal vw = QFontMetricsF(ver).horizontalAdvance(version) + 16;
    p.setPen(QPen(QColor(0x9c, 0xcb, 0xf5), 1.0));
    p.setBrush(alpha(Qt::white, 200));
    p.drawRoundedRect(QRectF(left + 0.5, 170.5, vw, 19), 9.5, 9.5);
    text(p, left + 8.5, 184.5, version, ver, kAccentDark);

    // loading line at the bottom
    const QFont small = cjk(11);
    text(p, left, 233, QStringLiteral("正在启动，请稍候..."), small, QColor(0x7a, 0x86, 0x94));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd3, 0xe1, 0xef));
    p.drawRoundedRect(QRectF(left, 242, 150, 3), 1.5, 1.5);
    // The bar is part of the still picture and always stands at 96 of 150 pixels. The gradient
    // spans exactly the filled part.
    QLinearGradient bar(left, 0, left + 96, 0);
    bar.setColorAt(0, kAccentLight);
    bar.setColorAt(1, kAccent);
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(left, 242, 96, 3), 1.5, 1.5);
    const QFont tiny = cjk(10);
    const QString copy = QStringLiteral("© Zelvano");
    // Right-aligned: the start is found by subtracting the text's width and a margin of 14 from
    // the picture's width, so the line ends at x 386 in whatever font is used.
    text(p, 400 - 14 - QFontMetricsF(tiny).horizontalAdvance(copy), 246, copy, tiny, QColor(0x5c, 0x78, 0x96));

    p.setPen(QPen(QColor(0xa9, 0xb9, 0xca), 1.0));
    p.setBrush(Qt::NoBrush);
    // Offset by half a pixel so that the frame, 1 wide, covers exactly the outermost row and
    // column of pixels.
    p.drawRect(QRectF(0.5, 0.5, 399, 259));
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------------
// Guide pictures for the empty list (transparent, they sit on the list's light background).

QImage guideInfo(const QImage& addFile16)
{
    QImage img = blank(604, 198);
    QPainter p(&img);
    hints(p);

    // arrow from the words up to the toolbar's add button, above the picture's top-left corner
    QPainterPath arrow;
    arrow.moveTo(140, 96);
    arrow.cubicTo(88, 96, 44, 78, 22, 26);
    p.setPen(pen(alpha(kAccentLight, 255), 3.0));
    QPen dashed = pen(kAccent, 3.0);
    // Dash lengths count in pen widths: 0.1 is 0.3 pixels and 2.2 is 6.6. The round caps turn the
    // tiny dashes into dots about 3 wide, one every 6.9 pixels.
    dashed.setDashPattern({0.1, 2.2});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    // head pointing up-left along the curve's last direction
    const QPointF tip(16, 10);
    // The direction from the curve's last control point (44, 78) to its end (22, 26), scaled to
    // length 1: about (-0.39, -0.92). If the curve changes, these numbers must change with it.
    const QPointF dir = QPointF(22 - 44, 26 - 78) / std::hypot(22.0 - 44, 26.0 - 78);
    const QPointF n(-dir.y(), dir.x());
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - dir * 15 + n * 8);
    // The control point lies 11 behind the tip while the corners lie 15 behind, so the back of the
    // head is curved inwards.
    head.quadTo(tip - dir * 11, tip - dir * 15 - n * 8);
    head.closeSubpath();
    p.setPen(pen(kAccent, 1.5));
    p.setBrush(kAccent);
    p.drawPath(head);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(kAccent, 255));
    p.drawEllipse(QPointF(142, 96), 3.5, 3.5);

    // words, with the names of the button and the menu entry as tags
    const qreal x0 = 160;
    const QColor main(0x34, 0x3d, 0x49), soft(0x6c, 0x77, 0x85);
    const QFont big = cjk(19, true), bigTag = cjk(17, true);
    qreal x = x0;
    // x runs along the line: text and tag return their width, and the next piece starts there. The
    // positions thus adapt to the font that is found, whereas fixed ones would overlap.
    x += text(p, x, 104, QStringLiteral("点击 "), big, main);
    x += chip(p, x, 103, QStringLiteral("添加文件"), bigTag, &addFile16) + 6;
    text(p, x, 104, QStringLiteral("按钮，把视频加入列表"), big, main);

    const QFont mid = cjk(14), midTag = cjk(13);
    x = x0;
    x += text(p, x, 140, QStringLiteral("或者使用菜单 "), mid, soft);
    x += chip(p, x, 139, QStringLiteral("文件 → 添加文件目录"), midTag) + 5;
    text(p, x, 140, QStringLiteral("一次加入整个文件夹"), mid, soft);

    const QFont small = cjk(12);
    text(p, x0, 172, QStringLiteral("支持常见的视频、音乐和图片文件；添加后选择转换方案即可开始"), small,
         QColor(0x8c, 0x96, 0xa3));
    p.end();
    return img;
}

QImage guideSteps(const QImage& add, const QImage& profile, const QImage& convert)
{
    QImage img = blank(656, 139);
    QPainter p(&img);
    hints(p);
    const QString labels[3] = {QStringLiteral("添加文件"), QStringLiteral("选择转换方案"), QStringLiteral("开始转换")};
    // Pointers to the caller's pictures, in the order of the labels; they are used just within
    // this call.
    const QImage* icons[3] = {&add, &profile, &convert};
    // Three cards and two gaps fill the width exactly: 3 * 176 + 2 * 64 = 656. Downwards the cards
    // end at 128, and the shadow adds 9 for the blur and 2 for its offset, which is the height of
    // 139.
    const qreal cardW = 176, gap = 64, top = 10, cardH = 118;
    for (int i = 0; i < 3; ++i) {
        const QRectF card(0.5 + i * (cardW + gap), top + 0.5, cardW - 1, cardH - 1);
        QPainterPath shape = roundRect(card, 10);
        softShadow(p, shape, QPointF(0, 2), 3, QColor(30, 50, 80, 40));
        p.setPen(QPen(QColor(0xd5, 0xdd, 0xe7), 1.0));
        p.setBrush(vgrad(card.top(), card.bottom(), Qt::white, QColor(0xf6, 0xf9, 0xfc)));
        p.drawPath(shape);
        // icon on a pale disc
        const QPointF ic(card.center().x(), card.top() + 42);
        p.setPen(Qt::NoPen);
        p.setBrush(i == 2 ? alpha(kAccentLight, 70) : kAccentPale);
        p.drawEllipse(ic, 30, 30);
        p.drawImage(ic - QPointF(icons[i]->width() / 2.0, icons[i]->height() / 2.0), *icons[i]);
        // "n  label" centred under the icon
        const QFont f = cjk(15, true), nf = cjk(12, true);
        const qreal lw = QFontMetricsF(f).horizontalAdvance(labels[i]);
        // The numbered disc, a gap of 7 and the label are centred as one group, so lx depends on
        // the measured label.
        const qreal d = 20, total = d + 7 + lw;
        const qreal lx = card.center().x() - total / 2, base = card.bottom() - 17;
        p.setBrush(i == 2 ? kAccent : QColor(0x5b, 0xa5, 0xea));
        p.drawEllipse(QRectF(lx, base - 15, d, d));
        p.setFont(nf);
        p.setPen(Qt::white);
        p.drawText(QRectF(lx, base - 15, d, d).adjusted(0, -0.5, 0, -0.5), Qt::AlignCenter, QString::number(i + 1));
        text(p, lx + d + 7, base, labels[i], f, i == 2 ? kAccentDark : QColor(0x34, 0x3d, 0x49));
    }
    // chevrons between the cards
    for (int i = 0; i < 2; ++i) {
        // The middle of the gap after card i, which is x 208 and 448. The two chevrons start on
        // either side of it, with the paler one first to suggest movement to the right.
        const qreal cx = (i + 1) * cardW + i * gap + gap / 2, cy = top + cardH / 2;
        for (int k = 0; k < 2; ++k) {
            const qreal ox = cx - 7 + k * 10;
            p.setPen(pen(k == 0 ? alpha(kAccentLight, 150) : kAccentLight, 3.2));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(ox - 4, cy - 9), QPointF(ox + 5, cy), QPointF(ox - 4, cy + 9)}));
        }
    }
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------------

class Writer {
public:
    // The folder must exist before the first picture is saved, since saving doesn't create it;
    // main does that with mkpath.
    explicit Writer(const QString& dir) : dir_(dir) {}

    void png(const QString& name, const QImage& img) { save(name, img, "PNG", -1); }

    // JPEG has no transparency: the picture goes onto white first.
    void jpg(const QString& name, const QImage& img)
    {
        QImage flat(img.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, img);
        // Ends painting before the picture is saved, so that the file gets the finished image.
        p.end();
        save(name, flat, "JPG", 95);
    }

    int failures() const { return failures_; }
    int written() const { return written_; }

private:
    void save(const QString& name, const QImage& img, const char* format, int quality)
    {
        const QString path = dir_.filePath(name);
        // A failed write is reported and counted, but the run goes on. One run thus names all the
        // pictures that couldn't be written, and main turns the count into the exit code.
        if (img.save(path, format, quality)) {
            ++written_;
        } else {
            std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
            ++failures_;
        }
    }

    QDir dir_;
    int failures_ = 0;
    int written_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before fonts are looked up or text is painted. It also removes the Qt options
    // it knows from argc and argv, so the count checked next covers what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // mkpath also succeeds when the folder is already there, so running the tool again overwrites
    // the pictures in place.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "artgen: cannot create %s\n", argv[1]);
        return 1;
    }
    // QFontInfo tells which font is really used, not the one asked for. A missing font gives a
    // warning and no failure: the pictures are still written, with other letter shapes and widths.
    const QFontInfo fi(cjk(14));
    if (!fi.family().contains(QStringLiteral("CJK"), Qt::CaseInsensitive))
        std::fprintf(stderr, "artgen: warning: \"Noto Sans CJK SC\" not found, Chinese texts use %s\n",
                     qPrintable(fi.family()));

    Writer out(dir);

    // The position in the array becomes the number in the file name, so a new order would rename
    // the pictures. The guide below also picks tools[1], tools[8] and tools[9] by position.
    const Painter toolbar[11] = {toolStop, toolAddFile, toolAddFolder, toolClear, toolClip, toolInfo,
                                 toolPause, toolRemove, toolConvert, toolProfile, toolResume};
    std::vector<QImage> tools;
    for (int i = 0; i < 11; ++i) {
        const QImage icon = lifted(paint(43, 43, toolbar[i]));
        tools.push_back(icon);
        out.png(QStringLiteral("main43_%1.png").arg(i), icon);
        // Made from the finished icon, so its shadow is greyed as well and both states have the
        // same outline.
        out.png(QStringLiteral("main43_d_%1.png").arg(i), disabledLook(icon));
    }

    const Painter list16[8] = {smallProfile, smallFolder, smallDelete, smallSettings,
                               [](QPainter& p) { smallArrow(p, true); }, [](QPainter& p) { smallArrow(p, false); },
                               smallEffects, smallEditEffects};
    for (int i = 0; i < 8; ++i)
        out.png(QStringLiteral("main16_%1.png").arg(i), paint(16, 16, list16[i]));

    const Painter control16[6] = {ctlStop, ctlPause, ctlPlay, ctlSnapshot, ctlMuted, ctlSound};
    for (int i = 0; i < 6; ++i)
        out.png(QStringLiteral("control16_%1.png").arg(i), paint(16, 16, control16[i]));

    out.png(QStringLiteral("main64_0.png"), paint(64, 64, [](QPainter& p) { bigPlay(p, false); }));
    out.png(QStringLiteral("main64_1.png"), paint(64, 64, [](QPainter& p) { bigPlay(p, true); }));

    const Painter categories[9] = {catTablet, catPhone, catFilm, catDisc, catWeb,
                                   catRealMedia, catHd, catAudio, catPicture};
    for (int i = 0; i < 9; ++i)
        out.png(QStringLiteral("category_%1.png").arg(i), paint(24, 24, categories[i]));

    out.png(QStringLiteral("mp4.png"), paint(42, 42, profileBadge));
    // The drawing is laid out for 42 pixels, so it is scaled down rather than given coordinates of
    // its own. Being a JPEG, it ends up on white.
    out.jpg(QStringLiteral("mp4.jpg"), paint(36, 36, [](QPainter& p) {
                p.scale(36.0 / 42.0, 36.0 / 42.0);
                profileBadge(p);
            }));

    // The splash is opaque from the start, so dropping the alpha channel changes nothing visible.
    out.png(QStringLiteral("splash.png"), splash().convertToFormat(QImage::Format_RGB32));
    const QImage addFile16 = paint(16, 16, [](QPainter& p) {
        p.scale(16.0 / 43.0, 16.0 / 43.0);
        // Comes after the scaling, so the shift counts in the 43-pixel design: 1.5 units are about
        // half a pixel here.
        p.translate(1.5, 0);
        toolAddFile(p);
    });
    out.png(QStringLiteral("guide_info.png"), guideInfo(addFile16));
    // Add file, profile and convert, matching the three labels in guideSteps. These are the lifted
    // icons, so they bring their shadow along.
    out.png(QStringLiteral("guide_idx.png"), guideSteps(tools[1], tools[9], tools[8]));

    const QColor arrowInk(0x55, 0x60, 0x6e), arrowOff(0xb4, 0xbc, 0xc6);
    out.png(QStringLiteral("skin_arrow_down.png"), paint(7, 5, [&](QPainter& p) { skinArrow(p, true, arrowInk); }));
    out.png(QStringLiteral("skin_arrow_down_d.png"), paint(7, 5, [&](QPainter& p) { skinArrow(p, true, arrowOff); }));
    out.png(QStringLiteral("skin_arrow_up.png"), paint(7, 5, [&](QPainter& p) { skinArrow(p, false, arrowInk); }));
    out.png(QStringLiteral("skin_arrow_up_d.png"), paint(7, 5, [&](QPainter& p) { skinArrow(p, false, arrowOff); }));

    // The size is given twice, once for the picture and once for the drawing, and the two must
    // agree.
    out.png(QStringLiteral("logo16.png"), paint(16, 16, [](QPainter& p) { appIcon(p, 16); }));
    out.png(QStringLiteral("app.png"), paint(64, 64, [](QPainter& p) { appIcon(p, 64); }));

    std::printf("artgen: %d pictures written to %s\n", out.written(), qPrintable(dir));
    // The exit code is 1 if at least one picture failed, so a build script can notice; 2 is kept
    // for wrong usage.
    return out.failures() == 0 ? 0 : 1;
}
