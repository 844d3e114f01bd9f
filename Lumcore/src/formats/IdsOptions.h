#pragma once
// The options of the system's own ICS/IDS format: the header's text style, the Huygens flavour,
// separate channel files and the channel scale left out, kept in the profile section "Ids" and edited
// on the "Ids Options" page (dialog 171), which is the options object itself.
//
// THREAD-SAFETY: GUI thread.

#include "HuygensOptions.h"
#include "LumcoreExport.h"
#include "SaveFormat.h"
#include "VkPropPage.h"

class LUMCORE_API CIdsOptions : public CLwPropPage, public CSaveOptions
{
  public:
    // Settings from the profile.
    CIdsOptions(CSaveFormat* format, CLumwiseDoc* doc);
    ~CIdsOptions() override;

    // The header with the ".ics" extension and the data: one ".ids" file, or with separate channel
    // files (or a ".isr" path) one file per channel and the ".isr" list.
    BOOL OnSave(const char* path) override;
    CSaveOptions* Clone(CLumwiseDoc* doc) override;
    // "prompt once, Unix text format, one file".
    CString GetInfo() override;
    // The ".ids" extension, the header's check, then with separate channel files the list (whose
    // name goes into the path) and every channel file.
    int CheckName(const char* path, BOOL replace) override;
    int CheckName(char* path, int bufferSize, BOOL replace);

    // The Huygens options from the document.
    void InitSettings(CLumwiseDoc* doc) override;

    BOOL OnApply() override;
    void OnReset() override;

    void CopySettings(const CIdsOptions& other);
    // Separate files are written: the setting with more than one significant channel, or a ".isr" path.
    bool IsSeparate(const char* path) const;
    // The ".ids" data file, or the ".isr" list of separate channel files.
    CString WrittenPath(const char* path) const override;

    int m_bUnixText = 0;
    int m_bSeparateChannels = 0;
    int m_bHuygens = 0;
    int m_bSkipChanScale = 0;
    CIdsOptions* m_pApplied = nullptr;
    // The microscope and channel parameters of the Huygens flavour ("Setup").
    CHuygOpt m_huygensOptions;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTextFormat();
    afx_msg void OnSeparate();
    afx_msg void OnHuygens();
    afx_msg void OnSkipChanScale();
    afx_msg void OnHuygensSetup();
    DECLARE_MESSAGE_MAP()
};
