#pragma once
// The colour dialogs' way to the view they colour: the target SetCallback hands over and the typed
// host over it.
//
// THREAD-SAFETY: GUI thread only.

#include "TintsetDlg/TintsetDlgExport.h"

#include "com/variant.h"
#include "win32/types.h"

namespace lw::tintsetdlg
{

// SetCallback's window and message: (0, 0) until set.
class TINTSETDLG_API CNotifyTarget
{
  public:
    void Set(HWND window, UINT message)
    {
        m_hWnd = window;
        m_uMsg = message;
    }
    HWND Window() const { return m_hWnd; }
    UINT Message() const { return m_uMsg; }
    // Paints self's pending updates first; then, with a window set, posts (code < 100: answers 0)
    // or sends (code >= 100: answers the host's answer) the message with wParam value and lParam
    // code. Without a window: 0.
    LRESULT Deliver(HWND self, WPARAM value, int code) const;

  private:
    HWND m_hWnd = nullptr;
    UINT m_uMsg = 0;
};

// The view a dialog colours, reached through its SetCallback target: one member per callback
// code, so no dialog writes a code or casts an answer. On the wire the numbered form stays (wParam
// the value, lParam the code): SetCallback and ITintsetPage::SetNotifyWindow hand over a window
// and a message, and the view decodes them in its colour callback. Each call first paints self's
// pending updates; codes below 100 are posted, the others sent. Without a target a query answers
// 0 (null, false).
class TINTSETDLG_API CColorHost
{
  public:
    CColorHost(const CNotifyTarget& target, HWND self) : m_target(target), m_self(self) {}

    // 0: a colour object changed (a scheme or stretch collection; ChangedAll: everything); the
    // views that use it render again.
    void Changed(const void* key) const { Deliver(reinterpret_cast<WPARAM>(key), 0); }
    void ChangedAll() const { Deliver(static_cast<WPARAM>(-1), 0); }
    // 1: the collection was edited as a whole; every view takes its stretches and renders again.
    void Edited(const void* key) const { Deliver(reinterpret_cast<WPARAM>(key), 1); }
    // 2: best fit of the display range and the stretches of a channel (-1: all).
    void BestFit(int channel) const { Deliver(static_cast<WPARAM>(channel), 2); }
    // 3: the stretches of a channel (-1: all) and the display range back to the full range.
    void Reset(int channel) const { Deliver(static_cast<WPARAM>(channel), 3); }
    // 4: the bright saturation fit (the channel is not used).
    void BestSaturation(int channel) const { Deliver(static_cast<WPARAM>(channel), 4); }
    // 5: the document takes its channel colours from its multi-channel scheme.
    void TakePseudoColors() const { Deliver(0, 5); }
    // 6: the colour-scheme pages show their data again.
    void RefreshPages() const { Deliver(0, 6); }
    // 101: the document's display range (lower, higher), owned by the document; null without one.
    const double* DisplayRange() const
    {
        return reinterpret_cast<const double*>(Query(static_cast<WPARAM>(-1), 101));
    }
    // 102: sets the display range (lower, higher), kept within the pixel type's range.
    void SetDisplayRange(const double* pair) const { Query(reinterpret_cast<WPARAM>(pair), 102); }
    // 103: the colour settings go to every view (schemes: the dialog's collection, not used).
    void ApplyToAllViews(const void* schemes) const { Query(reinterpret_cast<WPARAM>(schemes), 103); }
    // 104: receives the pixel type's full range (lower, higher).
    void FullRange(double* pair) const { Query(reinterpret_cast<WPARAM>(pair), 104); }
    // 105: in the first index and the channel, out the channel's value and width from the metadata.
    void ChannelPlace(double* place) const { Query(reinterpret_cast<WPARAM>(place), 105); }
    // 106: the channel list into a VARIANT.
    void ChannelList(VARIANT* list) const { Query(reinterpret_cast<WPARAM>(list), 106); }
    // 107: whether the unit of the channel axis is exactly "nm".
    bool ChannelsInNanometres() const { return Query(0, 107) != 0; }
    // 108: the view shows the channel.
    void ShowChannel(int channel) const { Query(static_cast<WPARAM>(channel), 108); }
    // 109: receives the display mode.
    void DisplayMode(int* mode) const { Query(reinterpret_cast<WPARAM>(mode), 109); }
    // 110: the current channel.
    int CurrentChannel() const { return static_cast<int>(Query(0, 110)); }
    // 200 to 205, the related transmitted-light picture; a code 0 for everything follows to repaint.
    // 200: its opacity in percent. 201: the blending mode. 202: the plane it shows. 203: its scheme
    // follows the view's. 205: how it picks its plane.
    void SetAlpha(int percent) const { Deliver(static_cast<WPARAM>(percent), 200); }
    void SetBlending(int mode) const { Deliver(static_cast<WPARAM>(mode), 201); }
    void SetRelatedPlane(int plane) const { Deliver(static_cast<WPARAM>(plane), 202); }
    void SyncRelatedScheme() const { Deliver(0, 203); }
    void SetRelatedStackMode(int mode) const { Deliver(static_cast<WPARAM>(mode), 205); }

  private:
    void Deliver(WPARAM value, int code) const { m_target.Deliver(m_self, value, code); }
    LRESULT Query(WPARAM value, int code) const { return m_target.Deliver(m_self, value, code); }

    const CNotifyTarget& m_target;
    HWND m_self;
};

} // namespace lw::tintsetdlg
