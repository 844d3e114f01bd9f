// Painting: each window's client area has a backing image that WM_PAINT and GetDC draw into
// through the drawing layer's DCs; paint events show it. A part of the image is painted by the
// window procedure only when it was invalidated or never painted; Qt's own exposes show the image.

#include "Gate.h"
#include "NonClient.h"

#include "gdi/gdi.h"
#include "gdi/qt_bridge.h"
#include "win32/debug.h"

#include <QPaintEvent>
#include <QPainter>

#include <map>

namespace lw::ui
{
namespace
{

thread_local PaintState* t_paint = nullptr;

PaintState* PaintOf(HWND hwnd)
{
    for (PaintState* p = t_paint; p; p = p->outer) {
        if (p->hwnd == hwnd)
            return p;
    }
    return nullptr;
}

QColor SysColor(int index)
{
    return lw::QColorOfColorRef(GetSysColor(index));
}

// A region that clips everything away (an empty one would lift the limit).
QRegion Nothing()
{
    return QRegion(QRect(-2, -2, 1, 1));
}

// DCs this layer made for GetDC and GetWindowDC outside of WM_PAINT.
struct WindowDC {
    HWND hwnd;
    QImage* image; // the window's backing image, or own for the screen
    bool ownImage;
    WindowWidget* widget; // null for the screen
};
std::map<HDC, WindowDC>& WindowDCs()
{
    static auto* dcs = new std::map<HDC, WindowDC>;
    return *dcs;
}

HDC ProvideDC(HWND hwnd, BOOL wholeWindow, void*)
{
    if (!OnGuiThread()) {
        SetLastError(ERROR_ACCESS_DENIED); // the widgets' pixels belong to the GUI thread
        return nullptr;
    }
    if (!hwnd || hwnd == Desktop()) {
        SIZE s = ScreenSize();
        auto* image = new QImage(1, 1, QImage::Format_RGB32);
        image->fill(Qt::white);
        HDC dc = lw::CreateDCOnImage(image, nullptr);
        if (!dc) {
            delete image;
            return nullptr;
        }
        lw::SetDCDeviceSize(dc, s.cx, s.cy);
        WindowDCs()[dc] = WindowDC{nullptr, image, true, nullptr};
        return dc;
    }
    WindowWidget* widget = GateOf(hwnd);
    if (!widget) {
        SetLastError(IsWindow(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (wholeWindow && widget->ClientRect() != widget->rect()) {
        OutputDebugStringA("GetWindowDC: the non-client parts are drawn by the window layer\n");
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    HDC dc = lw::CreateDCOnImage(&widget->Backing(), hwnd);
    if (!dc)
        return nullptr;
    ++widget->m_dcs;
    WindowDCs()[dc] = WindowDC{hwnd, &widget->m_backing, false, widget};
    return dc;
}

int ReleaseProvidedDC(HWND hwnd, HDC dc, void*)
{
    if (!OnGuiThread())
        return 0; // the DCs of this layer are the GUI thread's
    auto& dcs = WindowDCs();
    auto it = dcs.find(dc);
    if (it == dcs.end())
        return 0;
    WindowDC wdc = it->second;
    dcs.erase(it);
    DeleteDC(dc);
    if (wdc.ownImage)
        delete wdc.image;
    if (WindowWidget* widget = GateOf(wdc.hwnd); widget && widget == wdc.widget) {
        --widget->m_dcs;
        widget->update(widget->ClientRect()); // show what was drawn, without asking for WM_PAINT
    }
    return 1;
}

// The part of a widget that shows within its top-level window, in the widget's coordinates: each
// ancestor clips it, and the siblings stacked above it and above each ancestor take their part.
QRegion UnobscuredPart(QWidget* widget)
{
    if (!widget->isVisible())
        return QRegion();
    QRegion shown(widget->rect());
    QPoint offset(0, 0); // the widget's origin in the coordinates of w's parent
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (!parent)
            break;
        offset += w->pos();
        shown &= QRegion(parent->rect()).translated(-offset);
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(siblings[i]);
            if (above && above->isVisible() && !above->isWindow())
                shown -= QRegion(above->geometry()).translated(-offset);
        }
    }
    return shown;
}

// What of the client area shows, in screen coordinates.
int ProvideVisibleRegion(HWND hwnd, HRGN region, void*)
{
    if (!OnGuiThread())
        return 0;
    WindowWidget* widget = GateOf(hwnd);
    POINT origin{0, 0};
    if (!widget || !::ClientToScreen(hwnd, &origin))
        return 0;
    const QRect client = widget->ClientRect();
    QRegion shown = UnobscuredPart(widget) & client;
    shown.translate(origin.x - client.left(), origin.y - client.top());
    SetRectRgn(region, 0, 0, 0, 0);
    for (const QRect& q : shown) {
        HRGN part = CreateRectRgn(q.left(), q.top(), q.left() + q.width(), q.top() + q.height());
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return 1;
}

const WindowDCProvider kProvider{&ProvideDC, &ReleaseProvidedDC, nullptr, &ProvideVisibleRegion};

bool FillWithBrush(QImage& image, HWND hwnd, HBRUSH brush, const QRegion& region)
{
    if (!brush)
        return false;
    HDC dc = lw::CreateDCOnImage(&image, hwnd);
    if (!dc)
        return false;
    for (const QRect& q : region) {
        RECT r{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
        FillRect(dc, &r, brush);
    }
    DeleteDC(dc);
    return true;
}

} // namespace

void InstallDCProvider()
{
    lw::SetWindowDCProvider(&kProvider);
}

PaintState*& CurrentPaint()
{
    return t_paint;
}

QImage& WindowWidget::Backing()
{
    QRect client = ClientRect();
    QSize size(std::max(client.width(), 1), std::max(client.height(), 1));
    if (m_backing.size() != size && m_dcs == 0) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(SysColor(COLOR_WINDOW));
        if (!m_backing.isNull()) {
            QPainter p(&image);
            p.drawImage(0, 0, m_backing);
        }
        WindowPtr w = FindQuiet(m_hwnd);
        QRegion all(QRect(QPoint(0, 0), size));
        QRegion fresh = all - QRect(QPoint(0, 0), m_backing.size());
        bool redraw = w && (w->cls->style & (CS_HREDRAW | CS_VREDRAW)) && !m_backing.isNull();
        m_update += redraw ? all : fresh;
        m_erase += redraw ? all : fresh;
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
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
        exStyle = w->exStyle;
    }
    QRect whole = rect();
    QRect client = ClientRect();
    for (const QRect& r : QRegion(whole) - client)
        p.fillRect(r, SysColor(COLOR_BTNFACE));
    QRect r = whole;
    auto edge = [&](int topLeft, int bottomRight) {
        p.setPen(SysColor(topLeft));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(SysColor(bottomRight));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    };
    if ((style & WS_THICKFRAME) || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        edge(COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        edge(COLOR_3DHILIGHT, COLOR_3DSHADOW);
    } else if (style & WS_BORDER) {
        edge(COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    }
    // The client edges lie around the client area and its scroll bars, below the caption.
    r = client;
    if (style & WS_VSCROLL)
        r.setRight(r.right() + GetSystemMetrics(SM_CXVSCROLL));
    if (style & WS_HSCROLL)
        r.setBottom(r.bottom() + GetSystemMetrics(SM_CYHSCROLL));
    int edges = ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    r.adjust(-edges, -edges, edges, edges);
    if (exStyle & WS_EX_CLIENTEDGE) {
        edge(COLOR_3DSHADOW, COLOR_3DHILIGHT);
        edge(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
    if (exStyle & WS_EX_STATICEDGE)
        edge(COLOR_3DSHADOW, COLOR_3DHILIGHT);
    if (style & (WS_HSCROLL | WS_VSCROLL))
        PaintScrollBarsOfWindow(m_hwnd, p, client);
    if ((style & WS_CAPTION) == WS_CAPTION)
        PaintCaptionOfWindow(m_hwnd, p);
}

void WindowWidget::PaintBacking(bool fromPaintEvent)
{
    QImage& image = Backing();
    QRegion todo = m_update & QRect(QPoint(0, 0), image.size());
    WindowPtr w = FindQuiet(m_hwnd);
    if (todo.isEmpty() || !w || m_dcs != 0)
        return;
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
    if (ps.dc) {
        DeleteDC(ps.dc);
        --m_dcs;
    }
    if (ps.erase) // the procedure never asked: the background is the class brush's
        FillWithBrush(image, m_hwnd, w->cls->background, erase);
    if (!fromPaintEvent)
        update(todo.translated(ClientRect().topLeft()));
}

void WindowWidget::Paint(QPaintEvent* e)
{
    // The procedure paints into the backing before the widget's painter opens: whatever its
    // WM_PAINT does to other widgets of the window (a progress text repainted) cannot end this
    // painter's paint.
    const QRect client = ClientRect();
    if (!client.isEmpty())
        PaintBacking(true);
    QPainter painter(this);
    if (client != rect())
        PaintFrame(painter);
    if (client.isEmpty())
        return;
    painter.setClipRegion(e->region() & client);
    painter.drawImage(client.topLeft(), m_backing);
}

bool EraseWithClassBrush(const WindowPtr& w, HDC dc)
{
    HBRUSH brush = w->cls->background;
    if (!brush || !dc)
        return false;
    RECT r;
    GetClientRect(w->hwnd, &r);
    return FillRect(dc, &r, brush) != 0;
}

HBRUSH DefaultControlBrush(UINT message, HDC dc)
{
    int background = COLOR_3DFACE;
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX)
        background = COLOR_WINDOW;
    else if (message == WM_CTLCOLORSCROLLBAR)
        return GetSysColorBrush(COLOR_SCROLLBAR);
    if (dc) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(background));
    }
    return GetSysColorBrush(background);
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
        // Outside WM_PAINT: a DC clipped to what was invalid, which is then valid.
        WindowWidget* widget = GateOf(hwnd);
        if (!widget) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        QRegion region = widget->m_update;
        QRect b = region.boundingRect();
        paint->rcPaint = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
        HDC dc = GetDC(hwnd);
        if (dc)
            lw::SetDCSystemClip(dc, region.isEmpty() ? Nothing() : region);
        ValidateRect(hwnd, nullptr);
        paint->hdc = dc;
        return dc;
    }
    ps->began = true;
    if (!ps->dc) {
        // What the procedure made invalid before BeginPaint is painted now and then valid, or each
        // paint would ask for the next.
        WindowWidget* widget = ps->widget;
        const QRegion more = widget->m_update & QRect(QPoint(0, 0), widget->Backing().size());
        if (!more.isEmpty()) {
            ps->region |= more;
            ps->erase = ps->erase || !(widget->m_erase & more).isEmpty();
            widget->m_update -= more;
            widget->m_erase -= more;
        }
    }
    QRect b = ps->region.boundingRect();
    paint->rcPaint = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    if (!ps->dc) {
        ps->dc = lw::CreateDCOnImage(&ps->widget->Backing(), hwnd);
        if (!ps->dc)
            return nullptr;
        ++ps->widget->m_dcs;
        lw::SetDCSystemClip(ps->dc, ps->region);
    }
    if (ps->erase) {
        ps->erase = false;
        paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->dc), 0) ? FALSE : TRUE;
    }
    paint->hdc = ps->dc;
    return ps->dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint)
        return FALSE;
    PaintState* ps = PaintOf(hwnd);
    if (ps && ps->dc && ps->dc == paint->hdc) {
        DeleteDC(ps->dc);
        ps->dc = nullptr;
        --ps->widget->m_dcs;
        return TRUE;
    }
    if (!ps && paint->hdc)
        ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}
