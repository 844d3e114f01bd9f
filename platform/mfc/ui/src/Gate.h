#pragma once
// The Qt side of the window layer: the widget that is each window's one gate for events coming
// up, and the GUI thread's loop integration. GUI thread only.

#include "WindowTable.h"

#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <vector>

class QPainter;

namespace lw::ui
{

// THREAD-SAFETY: GUI thread only.
class WindowWidget final : public QWidget
{
  public:
    WindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
    ~WindowWidget() override;

    HWND Hwnd() const { return m_hwnd; }
    // Makes the Qt window of a top-level widget now, so that its frame is known.
    void CreateWindowNow() { create(); }
    // The window is gone: later events do nothing.
    void Detach();

    void AttachNative(QWidget* native);
    QWidget* Native() const { return m_native; }
    // The widget that holds the child windows' widgets (and a native widget), over the client area,
    // so that they are clipped to it as on Windows. Made on first need.
    QWidget* ClientArea();
    // Places the client area (and the native widget in it) after the window's geometry changed.
    void PlaceNative();

    // Client rectangle in widget coordinates.
    QRect ClientRect() const;
    // Qt's frame around a top-level widget (left, top, right, bottom); none while the manager makes
    // it (FrameBeingMade).
    QMargins FrameMargins() const;
    // The frame's rectangle on the screen (the widget's own before a manager framed it).
    QRect FrameRect() const;
    // Qt knows of a frame window that the manager has not sized yet: smaller than the client.
    bool FrameBeingMade() const;

    // The parts still to be painted and to be erased first (client coordinates); what Qt exposes
    // by itself is erased too.
    QRegion m_update;
    QRegion m_erase;
    // The layer is moving, sizing or showing it: Qt's echoes are no news.
    bool m_applying = false;
    // A window manager's frame was found around the top-level window.
    bool m_frameSeen = false;
    // The top-level window was shown once.
    bool m_shownBefore = false;
    // Reports of the manager's remapping of it still to be passed over, for at most so long.
    int m_remapping = 0;
    static constexpr int kRemapReports = 4;
    static constexpr int kRemapQuietMs = 500;

    // The client area's pixels: WM_PAINT and GetDC draw here, paint events show it. A part is
    // painted by the window procedure only when it was invalidated (or never painted); Qt's own
    // exposes are served from here.
    QImage& Backing();
    // Sends WM_PAINT for what is invalid into the backing image (fromPaintEvent: the paint event
    // shows it; else the widget is asked to show it).
    void PaintBacking(bool fromPaintEvent);
    QImage m_backing;
    int m_dcs = 0; // DCs drawing on m_backing: it keeps its size while they live

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }

  public:
    // Takes Qt's geometry of a top-level window (the frame a window manager put around it
    // included) into the window table, as a move or size by the user is.
    void TopLevelGeometryChanged();
    // A window manager moves and sizes a top-level window by itself: its procedure gets the changes
    // between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE as in a move loop of its own, the loop ending
    // when no change came for kOutsideLoopQuietMs.
    static constexpr int kOutsideLoopQuietMs = 300;
    QTimer* m_outsideLoop = nullptr;
    // Once per window, when the manager's frame is first seen: the frame goes to the place the
    // program gave (its corner), and the frame's size is noted for the next window of the kind.
    void PlaceFramed();
    // Once per window: an owned window whose manager's frame sticks out of its owner's client area
    // goes in by it; whether it moved.
    bool KeepFrameOnOwner();
    // Returns whether the message went to the default processing (for native widgets).
    bool Mouse(QMouseEvent* e, bool native);
    bool Wheel(QWheelEvent* e, bool native);
    bool Key(QKeyEvent* e, bool native);

  private:
    QMargins QtFrameMargins() const;
    void Paint(QPaintEvent* e);
    void PaintFrame(QPainter& p);
    void StateChanged();
    void Watch(QObject* o);

    HWND m_hwnd;
    QPointer<QWidget> m_native;
    QWidget* m_clientArea = nullptr;
};

// The client area's holder: draws nothing (the window's widget shows through) and hands the mouse
// over the client area to the window's gate.
class ClientAreaWidget final : public QWidget
{
  public:
    explicit ClientAreaWidget(WindowWidget* gate);

  protected:
    bool event(QEvent* e) override;

  private:
    WindowWidget* m_gate;
};

// The GUI thread's side of the message queue: drained inside Qt's event loop.
class GuiLoop final : public QObject
{
  public:
    GuiLoop();
    ~GuiLoop() override;

    void Wake();
    void KickIdle();
    void Quit(int code);
    void CheckModal();

    std::atomic<bool> m_wakePending{false};
    // Released after each wake event is made, acquired before one is read: Qt's queue orders the two
    // under locks the thread sanitizer cannot see.
    std::atomic<unsigned> m_wakesMade{0};
    int m_pumpBlocked = 0; // GetMessageGui takes the messages itself
    int m_queueInput = 0;  // widgets post their input instead of delivering it
    std::vector<ModalLoop*> m_modal;

  protected:
    bool event(QEvent* e) override;

  private:
    void Pump();
    void Idle();

    QTimer m_idleTimer;
    LONG m_idleCount = 0;
    POINT m_lastMove{-1, -1};
};

GuiLoop* TheGuiLoop();
// Draws the scroll bars of a window with WS_HSCROLL/WS_VSCROLL beside its client rectangle
// (widget coordinates) (CtlScrollBar.cpp).
void PaintScrollBarsOfWindow(HWND hwnd, QPainter& painter, const QRect& client);
WindowWidget* GateOf(HWND hwnd);

struct PaintState {
    HWND hwnd = nullptr;
    WindowWidget* widget = nullptr;
    QPainter* painter = nullptr;
    QRegion region; // client coordinates
    bool erase = false;
    bool began = false;
    HDC dc = nullptr;
    PaintState* outer = nullptr;
};

} // namespace lw::ui
