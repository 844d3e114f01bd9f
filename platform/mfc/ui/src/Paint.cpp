// Painting: the client area's backing image, WM_PAINT and BeginPaint/EndPaint, the non-client frame.

#include "Gate.h"

#include "win32/debug.h"

#include <QPainter>
#include <QPaintEvent>

namespace lw::ui
{
namespace
{

thread_local PaintState* t_paint = nullptr;

// The classic system colours (0x00BBGGRR) for class brushes of the form (HBRUSH)(COLOR_x + 1).
const COLORREF kSystemColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933,
    0xF0F0F0,
};

QColor ColorOf(COLORREF c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The colour of a class brush that stands for a system colour; false for other brushes.
bool SystemBrushColor(HBRUSH brush, QColor* color)
{
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v == 0 || v > sizeof kSystemColors / sizeof kSystemColors[0])
        return false;
    *color = ColorOf(kSystemColors[v - 1]);
    return true;
}

PaintState* PaintOf(HWND hwnd)
{
    for (PaintState* p = t_paint; p; p = p->outer) {
        if (p->hwnd == hwnd)
            return p;
    }
    return nullptr;
}

// Fills the region of the backing image with the class brush; false when the brush is none the
// layer can fill without the drawing layer.
bool FillBackground(WindowWidget& widget, const WindowPtr& w, const QRegion& region)
{
    QColor color;
    if (!SystemBrushColor(w->cls->background, &color))
        return false;
    QPainter p(&widget.Backing());
    for (const QRect& r : region)
        p.fillRect(r, color);
    return true;
}

bool g_warnedNoDC = false;

void WarnNoDC()
{
    if (!g_warnedNoDC) {
        g_warnedNoDC = true;
        OutputDebugStringA("BeginPaint: device contexts come with the drawing layer, which is not linked yet\n");
    }
}

} // namespace

PaintState*& CurrentPaint()
{
    return t_paint;
}

QImage& WindowWidget::Backing()
{
    QRect client = ClientRect();
    QSize size(std::max(client.width(), 1), std::max(client.height(), 1));
    if (m_backing.size() != size) {
        QImage image(size, QImage::Format_RGB32);
        WindowPtr w = FindQuiet(m_hwnd);
        QColor fill(Qt::white);
        if (w)
            SystemBrushColor(w->cls->background, &fill);
        image.fill(fill);
        if (!m_backing.isNull()) {
            QPainter p(&image);
            p.drawImage(0, 0, m_backing);
        }
        QRegion fresh = QRegion(QRect(QPoint(0, 0), size)) - QRect(QPoint(0, 0), m_backing.size());
        bool redraw = w && (w->cls->style & (CS_HREDRAW | CS_VREDRAW)) && !m_backing.isNull();
        m_update += redraw ? QRegion(QRect(QPoint(0, 0), size)) : fresh;
        m_erase += redraw ? QRegion(QRect(QPoint(0, 0), size)) : fresh;
        m_backing = std::move(image);
    }
    return m_backing;
}

void WindowWidget::PaintFrame(QPainter& p)
{
    WindowPtr w = FindQuiet(m_hwnd);
    if (!w)
        return;
    DWORD style, exStyle;
    std::string text;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
        exStyle = w->exStyle;
        text = w->text;
    }
    QRect whole = rect();
    QRect client = ClientRect();
    QRegion frame = QRegion(whole) - client;
    for (const QRect& r : frame)
        p.fillRect(r, ColorOf(kSystemColors[15]));
    QRect r = whole.adjusted(0, 0, -1, -1);
    auto line = [&](QColor topLeft, QColor bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    };
    if ((style & WS_THICKFRAME) || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        line(ColorOf(kSystemColors[22]), ColorOf(kSystemColors[21]));
        line(ColorOf(kSystemColors[20]), ColorOf(kSystemColors[16]));
    } else if (style & WS_BORDER) {
        line(ColorOf(kSystemColors[6]), ColorOf(kSystemColors[6]));
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        line(ColorOf(kSystemColors[16]), ColorOf(kSystemColors[20]));
        line(ColorOf(kSystemColors[21]), ColorOf(kSystemColors[22]));
    }
    if (exStyle & WS_EX_STATICEDGE)
        line(ColorOf(kSystemColors[16]), ColorOf(kSystemColors[20]));
    if ((style & WS_CAPTION) == WS_CAPTION && client.top() > r.top()) {
        QRect caption(r.left(), r.top(), r.width(), client.top() - r.top());
        p.fillRect(caption, ColorOf(kSystemColors[2]));
        p.setPen(ColorOf(kSystemColors[9]));
        p.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

void WindowWidget::Paint(QPaintEvent* e)
{
    QPainter painter(this);
    QRect client = ClientRect();
    if (client != rect())
        PaintFrame(painter);
    if (client.isEmpty())
        return;
    QImage& image = Backing();
    QRegion todo = m_update & QRect(QPoint(0, 0), image.size());
    WindowPtr w = FindQuiet(m_hwnd);
    if (!todo.isEmpty() && w) {
        QRegion erase = m_erase & todo;
        m_update = QRegion();
        m_erase = QRegion();
        PaintState ps;
        ps.hwnd = m_hwnd;
        ps.widget = this;
        ps.region = todo;
        ps.erase = !erase.isEmpty();
        ps.outer = t_paint;
        t_paint = &ps;
        try {
            CallProc(w, WM_PAINT, 0, 0);
        } catch (...) {
            OutputDebugStringA("An exception left WM_PAINT\n");
        }
        t_paint = ps.outer;
        if (ps.erase) // the procedure never asked: the background is the class brush's
            FillBackground(*this, w, erase);
    }
    painter.setClipRegion(e->region() & client);
    painter.drawImage(client.topLeft(), image);
}

bool EraseWithClassBrush(const WindowPtr& w, HDC dc)
{
    PaintState* ps = PaintOf(w->hwnd);
    if (!ps || !ps->widget || (dc && dc != ps->dc))
        return false;
    return FillBackground(*ps->widget, w, ps->region);
}

HBRUSH DefaultControlBrush(UINT message, HDC dc)
{
    return nullptr;
}

} // namespace lw::ui

using namespace lw::ui;

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    if (!paint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    WindowPtr w = Find(hwnd);
    if (!w)
        return nullptr;
    PaintState* ps = PaintOf(hwnd);
    if (!ps) {
        RECT r{};
        GetUpdateRect(hwnd, &r, FALSE);
        paint->rcPaint = r;
        ValidateRect(hwnd, nullptr);
        WarnNoDC();
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    ps->began = true;
    QRect b = ps->region.boundingRect();
    paint->rcPaint = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    if (ps->erase) {
        ps->erase = false;
        paint->fErase = EraseWithClassBrush(w, nullptr) ? FALSE : TRUE;
    }
    WarnNoDC();
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    return paint && IsWindow(hwnd);
}
