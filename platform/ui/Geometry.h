#pragma once

// Points, sizes, rectangles, insets and affine transforms in screen points, as the toolkit's geometry
// calls have them. Rectangles keep their origin at the top left with y growing downwards.

#include <cmath>

namespace ui {

struct Point {
    double x {0};
    double y {0};
    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width {0};
    double height {0};
    friend bool operator==(const Size&, const Size&) = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;

    Rect() = default;
    Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    Rect(double x, double y, double w, double h)
        : origin {x, y}
        , size {w, h}
    {
    }

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.isEmpty(); }

    // Half-open on the far edges, as the toolkit's containment test is.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& o) const
    {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }
    Rect intersection(const Rect& o) const;
    Rect unionWith(const Rect& o) const;
    Rect offsetBy(double dx, double dy) const
    {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    // Positive values shrink the rectangle on every side.
    Rect insetBy(double dx, double dy) const
    {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
};

struct EdgeInsets {
    double top {0};
    double left {0};
    double bottom {0};
    double right {0};
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
    Rect apply(const Rect& r) const
    {
        return {r.x() + left, r.y() + top, r.width() - left - right, r.height() - top - bottom};
    }
};

// x' = a*x + c*y + tx; y' = b*x + d*y + ty.
struct AffineTransform {
    double a {1};
    double b {0};
    double c {0};
    double d {1};
    double tx {0};
    double ty {0};
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians)
    {
        return {std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0, 0};
    }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

    bool isIdentity() const { return *this == AffineTransform {}; }
    // This transform followed by o (the toolkit's concat order).
    AffineTransform concat(const AffineTransform& o) const;
    AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
    AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
    AffineTransform inverted() const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
    // Scale factors and rotation read back from the matrix (for tests that read a transform).
    double xScale() const { return std::sqrt(a * a + b * b); }
    double yScale() const { return std::sqrt(c * c + d * d); }
    double rotationAngle() const { return std::atan2(b, a); }
};

struct Range {
    long location {0};
    long length {0};
    friend bool operator==(const Range&, const Range&) = default;
};

} // namespace ui
