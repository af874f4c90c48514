/*
 * Computes overlaps and unions of rectangles, and combines, inverts and applies affine transforms.
 * Everything works on values and returns a new one, leaving the operands alone.
 */
#include "ui/Geometry.h"

#include <algorithm>

namespace ui {

Rect Rect::intersection(const Rect& o) const
{
    double x0 = std::max(minX(), o.minX());
    double y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX());
    double y1 = std::min(maxY(), o.maxY());
    // Rectangles that merely touch give the empty rectangle at the origin.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& o) const
{
    // Without these checks an empty rectangle would still stretch the union to its origin.
    if (isEmpty())
        return o;
    if (o.isEmpty())
        return *this;
    double x0 = std::min(minX(), o.minX());
    double y0 = std::min(minY(), o.minY());
    double x1 = std::max(maxX(), o.maxX());
    double y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const
{
    // Order matters: scaling by 2, then moving by 5 takes x = 1 to 7; the other way round gives
    // 12.
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
        tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    // A zero determinant (a scale of 0, say) has no inverse.
    if (det == 0)
        return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const
{
    // After a rotation any corner may be the outermost, so all four are compared.
    Point p[4] = {apply(Point {r.minX(), r.minY()}), apply(Point {r.maxX(), r.minY()}),
        apply(Point {r.minX(), r.maxY()}), apply(Point {r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace ui
