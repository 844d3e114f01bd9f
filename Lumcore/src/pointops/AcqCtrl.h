#pragma once
// The acquisition control interface of a document's acquisition source (CAcqCtrl), the proxy by
// which a window registers a callback on it (CPAcqCtrl), and the default series acquisition.
//
// THREAD-SAFETY: the proxy list has no lock: attaching, detaching, callbacks and destruction stay
// on one thread. AcqSeries blocks its caller's thread; other threads stop it through its event.

#include "LumcoreExport.h"
#include "mfc/CList.h"
#include "mfc/CString.h"
#include "win32/types.h"

#include <cstdint>

class CAcqCtrl;
class CLumwiseDoc;
class CLwDocArray;
class CWnd;

// Callback reasons: 0 tells that the control goes away; the others belong to the controls.
enum ACQCBREASON : int {
    acqcbDestroy = 0,
};

// Acquisition modes; their values belong to the controls.
enum EAcqMode : int {};

using ACQCALLBACK = int (CWnd::*)(CAcqCtrl* ctrl, ACQCBREASON reason);

class LUMCORE_API CPAcqCtrl
{
  public:
    CPAcqCtrl(CWnd* wnd = nullptr, ACQCALLBACK callback = nullptr);
    ~CPAcqCtrl();
    // Copies the fields; the copy is not registered with the control.
    CPAcqCtrl(const CPAcqCtrl& other);
    CPAcqCtrl& operator=(const CPAcqCtrl& other);

    void Attach(CAcqCtrl* ctrl);
    void Detach();
    // The window's callback with (control, reason), or 1 without one.
    int CallBack(ACQCBREASON reason);
    void SetCallBack(CWnd* wnd, ACQCALLBACK callback);

    bool operator!() const { return m_pCtrl == nullptr; }
    CAcqCtrl* operator->() const { return m_pCtrl; }
    operator CAcqCtrl*() const { return m_pCtrl; }

    CAcqCtrl* m_pCtrl;
    CWnd* m_pWnd;
    ACQCALLBACK m_pfnCallBack;
};

class LUMCORE_API CAcqCtrl
{
  public:
    CAcqCtrl();
    // Tells every proxy (reason 0, last first) and drops the ones that stay.
    virtual ~CAcqCtrl();
    CAcqCtrl(const CAcqCtrl&) = delete;
    CAcqCtrl& operator=(const CAcqCtrl&) = delete;

    virtual DWORD AcqGetStatus() { return 0; }
    virtual void AcqResume(DWORD /*status*/) {}
    // Returns when one frame is complete in AcqGetDoc(); 0 for failure.
    virtual int AcqSingle() { return 0; }
    // Collects doc's frames (its axis after AcqGetDoc()'s axes) in memory, or streamed to doc's
    // data file with flag 1, on the schedule of times (null: back to back); flag 2 uses the
    // trigger. stop: a manual-reset event that ends the series. 1 when it ran to its end.
    virtual int AcqSeries(CLumwiseDoc* doc, int64_t* times, HANDLE stop, DWORD flags);
    virtual int AcqStop() { return 0; }
    virtual CLumwiseDoc* AcqGetDoc() = 0;
    virtual CWnd* AcqGetSettingsWnd() { return nullptr; }
    virtual double AcqGetFrameTime() { return 1.0; }
    virtual int64_t AcqGetFrameSize() { return 1; }
    virtual int AcqCheckDoc(int) { return 1; }
    virtual int AcqShutter(int /*open*/) { return 1; }
    virtual int AcqTrigger(int /*arm*/) { return -1; }
    virtual DWORD AcqGetShutterDelay() { return 0; }
    virtual CLumwiseDoc* AcqGetDoc2(int& references)
    {
        references = 1;
        return AcqGetDoc();
    }
    virtual void AcqGetRelatedDocs(CLwDocArray& /*docs*/) {}
    virtual int AcqEnableMode(EAcqMode, int) { return 1; }
    virtual int AcqGetModeEnable(EAcqMode) { return 0; }
    virtual int AcqGetModeOption(EAcqMode) { return 0; }
    virtual int AcqGetModeState(EAcqMode) { return 0; }
    // A control that acquires series itself does it here and answers non-zero.
    virtual int AcqSetSerBuf(CLumwiseDoc*, int64_t*, HANDLE, DWORD) { return 0; }
    virtual void AcqSetGrabber(DWORD, const char*) {}
    virtual CString AcqGetInfo() { return CString(); }
    virtual int AcqSaveModified(int) { return 0; }
    virtual int AcqIsGrabberProfileChanged(const char*, const char*) { return 0; }
    virtual int AcqReadGrabberProfile(const char*, const char*) { return 0; }
    virtual int AcqWriteGrabberProfile(const char*, const char*) { return 0; }

    // Adds the proxy unless it is in the list already.
    void AcqAttach(CPAcqCtrl* proxy);
    // Removes every occurrence.
    void AcqDetach(CPAcqCtrl* proxy);
    // Every proxy's callback, first to last; the AND of their answers (1 without proxies).
    int AcqCallBack(ACQCBREASON reason);
    BOOL AcqHasProxies() const { return !m_proxies.IsEmpty(); }

    // Frames completed by the running AcqSeries.
    int m_nSeriesFrame;
    // The text of the last failure of AcqSeries (also shown when it runs on the GUI thread).
    CString m_strSeriesError;

  private:
    CList<CPAcqCtrl*, CPAcqCtrl*> m_proxies;
};
