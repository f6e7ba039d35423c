/*
 * Paints the host's three kinds of window with GDI: the drawing view, the prompt line and the
 * history. FitView maps drawing coordinates to client pixels, with y flipped and the whole drawing
 * centred; ToPixel and ToDrawing convert between the two with that mapping. PaintView draws each
 * dimension laid out by LayOut at the scale DrawingScale gives, then a cross and a number for each
 * identified point, placed off the dimension texts. The pens, brushes and UI font come from one
 * PaintTools made by MakePaintTools and shared by every paint.
 */
#include "tools/cadhost/view.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

#include "tools/cadhost/drawing.h"
#include "tools/cadhost/wide.h"

namespace cadhost {

namespace win32 = tarvel::win32;

namespace {

// A negative lfHeight asks for the character height in pixels rather than the cell height.
// Escapement and orientation are in tenths of a degree, so 900 gives vertical text.
win32::Font MakeFont(int height, int escapement) {
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    wcscpy(lf.lfFaceName, L"ＭＳ ゴシック");
    return win32::Font(CreateFontIndirectW(&lf));
}

// Screen y grows downwards, so y is measured down from the client height. Example: scale 0.16, x0
// -625, p.x -500 gives px 20. The clamp keeps points far outside the view at bounded pixel values.
POINT ToPixel(const ViewMapping& m, const Point& p) {
    const double px = (p.x - m.x0) * m.scale;
    const double py = m.height - (p.y - m.y0) * m.scale;
    auto clamp = [](double v) { return static_cast<LONG>(std::max(-30000.0, std::min(30000.0, v))); };
    return POINT{clamp(px), clamp(py)};
}

void Line(const ViewMapping& m, HDC dc, const Point& a, const Point& b) {
    const POINT pa = ToPixel(m, a), pb = ToPixel(m, b);
    MoveToEx(dc, pa.x, pa.y, nullptr);
    LineTo(dc, pb.x, pb.y);
}

// One WM_PAINT of a window that paints all of its client area, filled first
// with `background`; the paint ends with it.
class ClientPaint {
public:
    ClientPaint(HWND hwnd, HBRUSH background) : paint_(win32::BeginPaintDc(hwnd)) {
        GetClientRect(hwnd, &rc_);
        FillRect(dc(), &rc_, background);
    }
    HDC dc() const { return paint_.value().dc; }
    const RECT& rect() const { return rc_; }

private:
    win32::PaintDc paint_;
    RECT rc_{};
};

}  // namespace

PaintTools MakePaintTools() {
    PaintTools t;
    t.ui_font = MakeFont(14, 0);
    t.white.reset(CreateSolidBrush(RGB(255, 255, 255)));
    t.black.reset(CreateSolidBrush(RGB(0, 0, 0)));
    t.dimension.reset(CreatePen(PS_SOLID, 1, RGB(0, 255, 0)));
    t.tick.reset(CreatePen(PS_SOLID, 2, RGB(0, 255, 0)));
    t.pick.reset(CreatePen(PS_SOLID, 1, RGB(255, 255, 0)));
    return t;
}

// The extent starts at -500..4500 by -1500..2000, so an empty drawing still gets a view, and only
// grows. Each dimension text is taken as a square of half side height*(1+len/2); a 5-character
// text of height 100 grows the extent by 350 around its centre.
ViewMapping FitView(const Interpreter& interp, const RECT& rc) {
    double minx = -500, maxx = 4500, miny = -1500, maxy = 2000;
    auto grow = [&](const Point& p) {
        minx = std::min(minx, p.x);
        maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
    };
    for (const auto& p : interp.Identified()) grow(p);
    // Whole dimensions, their texts included.
    const double scale = DrawingScale(interp.Dimensions(), interp.Identified());
    for (const auto& d : interp.Dimensions()) {
        const DimGeometry g = LayOut(d, scale);
        for (const Point& p : {d.p1, d.p2, g.ext1.b, g.ext2.b}) grow(p);
        for (const auto& t : g.texts) {
            const double r = t.height * (1 + t.text.size() / 2.0);
            grow(Point{t.center.x - r, t.center.y - r, 0});
            grow(Point{t.center.x + r, t.center.y + r, 0});
        }
    }
    // 40 pixels are kept as a margin, 20 on each side; max(1, ...) keeps a tiny client area from
    // giving a zero or negative size.
    const double w = std::max(1, static_cast<int>(rc.right - rc.left) - 40);
    const double hh = std::max(1, static_cast<int>(rc.bottom - rc.top) - 40);
    ViewMapping m;
    m.scale = std::min(w / (maxx - minx), hh / (maxy - miny));
    // The slack on the axis that does not limit the scale is split evenly, so the drawing is
    // centred. Example: w 800 and an x extent of 5000 give scale 0.16, no slack, and x0 = -500 -
    // 125 = -625, so minx lands at pixel 20.
    m.x0 = minx - (w / m.scale - (maxx - minx)) / 2 - 20 / m.scale;
    m.y0 = miny - (hh / m.scale - (maxy - miny)) / 2 - 20 / m.scale;
    m.height = rc.bottom - rc.top;
    return m;
}

// The inverse of ToPixel, rounded to 0.1 drawing units. With the mapping above, pixel 20 gives x =
// 20/0.16 - 625 = -500.
Point ToDrawing(const ViewMapping& m, int px, int py) {
    Point p;
    p.x = std::round((px / m.scale + m.x0) * 10) / 10;
    p.y = std::round(((m.height - py) / m.scale + m.y0) * 10) / 10;
    return p;
}

// Dimensions are drawn before the picks, so the crosses and numbers lie on top. The scale is
// computed as FitView computes it, so the layout matches the extent the view was fitted to.
void PaintView(const PaintTools& tools, const Interpreter& interp, HWND hwnd) {
    const ClientPaint paint(hwnd, tools.black.value());
    const HDC dc = paint.dc();
    const ViewMapping m = FitView(interp, paint.rect());
    SetBkMode(dc, TRANSPARENT);

    const double scale = DrawingScale(interp.Dimensions(), interp.Identified());
    // Puts the DC's own pen back at the end, whichever of ours is selected.
    const win32::Selection pen = win32::Select(dc, tools.dimension.value());
    SetTextColor(dc, RGB(255, 255, 255));
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    for (const auto& d : interp.Dimensions()) {
        const DimGeometry g = LayOut(d, scale);
        // Reselected on every dimension, because the previous dimension's ticks left the tick pen
        // selected.
        SelectObject(dc, tools.dimension.value());
        Line(m, dc, g.ext1.a, g.ext1.b);
        Line(m, dc, g.ext2.a, g.ext2.b);
        Line(m, dc, g.line.a, g.line.b);
        SelectObject(dc, tools.tick.value());
        Line(m, dc, g.tick1.a, g.tick1.b);
        Line(m, dc, g.tick2.a, g.tick2.b);
        for (const auto& t : g.texts) {
            const int px_h = std::max(8, static_cast<int>(t.height * m.scale));
            // One font per text: any non-zero angle is drawn vertical, and text heights under 8
            // pixels are raised to 8.
            const win32::Font text_font = MakeFont(px_h, t.angle == 0 ? 0 : 900);
            // Declared after text_font, so it is destroyed first and restores the previous font
            // before the font it selected is deleted.
            const win32::Selection selected = win32::Select(dc, text_font.value());
            // The baseline lies a little under the centre, across the text.
            Point base = t.center;
            if (t.angle == 0)
                base.y -= t.height * 0.4;
            else
                base.x += t.height * 0.4;
            const POINT pb = ToPixel(m, base);
            const std::wstring w = W(t.text);
            TextOutW(dc, pb.x, pb.y, w.c_str(), static_cast<int>(w.size()));
        }
    }
    // The picked points' crosses and numbers kept off the dimension texts
    // (as drawn here: no smaller than 8 pixels) and off each other.
    SelectObject(dc, tools.pick.value());
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetTextColor(dc, RGB(255, 255, 0));
    const win32::Selection font = win32::Select(dc, tools.ui_font.value());
    const double px = 1 / m.scale;  // a pixel in drawing units
    const std::vector<Box> texts = TextBoxes(interp.Dimensions(), scale, 8 * px);
    std::vector<Box> labels;
    int n = 0;
    for (const auto& p : interp.Identified()) {
        const POINT c = ToPixel(m, p);
        // CrossArm gives the arm in drawing units, shortened to stay off the texts; an arm of 0
        // pixels draws no cross.
        const int arm = static_cast<int>(CrossArm(p, 5 * px, texts) * m.scale);
        if (arm > 0) {
            MoveToEx(dc, c.x - arm, c.y, nullptr);
            // LineTo leaves out its end pixel, hence the +1 that makes both arms symmetric about
            // the centre.
            LineTo(dc, c.x + arm + 1, c.y);
            MoveToEx(dc, c.x, c.y - arm, nullptr);
            LineTo(dc, c.x, c.y + arm + 1);
        }
        const std::wstring label = std::to_wstring(++n);
        SIZE size{};
        GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
        // Each label box is placed away from the texts and from every earlier label. With TA_TOP
        // the text starts at the box's top-left, which is (x0, y1), because y1 is the top in
        // drawing coordinates.
        labels.push_back(LabelBox(p, size.cx * px, size.cy * px, 3 * px, texts, labels));
        const POINT at = ToPixel(m, Point{labels.back().x0, labels.back().y1, 0});
        TextOutW(dc, at.x, at.y, label.c_str(), static_cast<int>(label.size()));
    }
}

// One line at a 4,2 pixel inset, drawn over the white fill.
void PaintPrompt(const PaintTools& tools, const Interpreter& interp, HWND hwnd) {
    const ClientPaint paint(hwnd, tools.white.value());
    const HDC dc = paint.dc();
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    const std::wstring w = W(interp.PromptLine());
    const win32::Selection font = win32::Select(dc, tools.ui_font.value());
    TextOutW(dc, paint.rect().left + 4, paint.rect().top + 2, w.c_str(), static_cast<int>(w.size()));
}

// Draws from the bottom up, newest line lowest, every 16 pixels, and stops once a line would be
// wholly above the top. Example: a client 200 pixels high puts the last line at y 182, the one
// before at 166, and so on.
void PaintHistory(const PaintTools& tools, const Interpreter& interp, HWND hwnd) {
    const ClientPaint paint(hwnd, tools.white.value());
    const HDC dc = paint.dc();
    const auto& hist = interp.History();
    const win32::Selection font = win32::Select(dc, tools.ui_font.value());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const int line_h = 16;
    int y = paint.rect().bottom - line_h - 2;
    for (size_t i = hist.size(); i > 0 && y > -line_h; --i, y -= line_h) {
        const std::wstring w = W(hist[i - 1]);
        TextOutW(dc, 4, y, w.c_str(), static_cast<int>(w.size()));
    }
}

}  // namespace cadhost
