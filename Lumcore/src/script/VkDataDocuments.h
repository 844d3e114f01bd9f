/*
 * Gives scripts one COM automation object in front of the application's document template. Calls
 * are passed on to the CIdsDocTemplate set by Attach, or to application-wide state for members
 * such as the active document. The object itself keeps nothing but that pointer, so two instances
 * attached to the same template show the same documents and settings. Results travel through out
 * pointers while the HRESULT tells success or failure, and object pointers handed out carry a
 * reference that the caller releases.
 */
#pragma once
// CVkDataDocuments, the DataDocuments object of the image-document template: the open documents,
// opening, creating from a description, saving and closing them, the active document, and the
// settings of file names and save prompts.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokDataDocuments.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

class CIdsDocTemplate;

class LUMCORE_API CVkDataDocuments
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_DataDocuments>,
      public IProvideClassInfo2Impl<&CLSID_DataDocuments, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IDataDocuments>,
      public IDispatchImpl<IDataDocuments, &IID_IDataDocuments, &LIBID_VarnokDataDocuments>
{
  public:
    // IDataDocuments1 is not among the listed bases; it is reached through IDataDocuments, which
    // extends it, so both are served by the same methods.
    BEGIN_COM_MAP(CVkDataDocuments)
    COM_INTERFACE_ENTRY(IDataDocuments)
    COM_INTERFACE_ENTRY(IDataDocuments1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    HRESULT Attach(CIdsDocTemplate* tmpl)
    {
        // Stores a plain pointer and takes no ownership. The template must outlive this object, or
        // be taken away with Attach(nullptr) before it goes.
        m_pTemplate = tmpl;
        return S_OK;
    }

    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;
    STDMETHOD(get_Item)(VARIANT vIndex, IDataDocument1** document) override;
    STDMETHOD(CloseAllDocuments)() override;
    STDMETHOD(Open)(BSTR Filename, IDataDocument1** document) override;
    STDMETHOD(get_Count)(LONG* count) override;
    STDMETHOD(get_ActiveDataDocument)(IDataDocument1** document) override;
    STDMETHOD(get_ActiveView)(IDispatch** view) override;
    STDMETHOD(SaveAllModified)(VARIANT_BOOL* saved) override;
    STDMETHOD(New)(IDataInfo1* DataInfo, BSTR StoragePath, IDataDocument1** document) override;
    STDMETHOD(Tile)() override;
    STDMETHOD(get_TemporaryFolder)(BSTR* folder) override;
    STDMETHOD(put_TemporaryFolder)(BSTR folder) override;
    STDMETHOD(get_NameTemplate)(BSTR* text) override;
    STDMETHOD(put_NameTemplate)(BSTR text) override;
    STDMETHOD(get_IndexMode)(VkIndexMode* mode) override;
    STDMETHOD(put_IndexMode)(VkIndexMode mode) override;
    STDMETHOD(get_ShowWarningLowerIndex)(VARIANT_BOOL* show) override;
    STDMETHOD(put_ShowWarningLowerIndex)(VARIANT_BOOL show) override;
    STDMETHOD(get_ShowFileSavedMessage)(VARIANT_BOOL* show) override;
    STDMETHOD(put_ShowFileSavedMessage)(VARIANT_BOOL show) override;
    STDMETHOD(put_ShowDeviceFileInfoOnStartup)(VARIANT_BOOL show) override;
    STDMETHOD(get_ShowDeviceFileInfoOnStartup)(VARIANT_BOOL* show) override;
    STDMETHOD(put_PromptForFileName)(VkPromptForFileNameMode mode) override;
    STDMETHOD(get_PromptForFileName)(VkPromptForFileNameMode* mode) override;
    STDMETHOD(get_MostRecentUsed)(LONG index, BSTR* path) override;

    CIdsDocTemplate* m_pTemplate = nullptr; // null: detached
};

using CVkDataDocumentsObject = CVkVbaObject<CVkDataDocuments>;
