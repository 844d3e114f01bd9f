#pragma once
// CInfoList: a document's descriptive items (names beginning "history." or "sensor.") in its
// metadata object, as text lines and as rows for the information window. CInfoListItem: one row.
//
// A key has three forms: the metadata name ("history.date"), the text form with tabs
// ("history\tdate", used by the text lines and the key arguments here) and the display form with
// "/" ("history/date", shown and typed in the information window).
// THREAD-SAFETY: user-interface thread only.

#include "LumcoreExport.h"

#include "MetaData.h"
#include "com/comptr.h"
#include "mfc/CList.h"
#include "mfc/CRect.h"
#include "mfc/CString.h"

class CInfoList;
class CInfoEdit2;
class CWnd;

class LUMCORE_API CInfoListItem final
{
  public:
    CInfoListItem(const char* key = "", const char* value = "");
    ~CInfoListItem();
    CInfoListItem(const CInfoListItem&) = default;
    CInfoListItem& operator=(const CInfoListItem&) = default;

    // Column 0 the key (display form), any other the value.
    virtual void GetText(CString& text, int column);
    // Column 0 renames the item (refused for reserved names, names of other rows and items that are
    // not plain scalars); any other column sets the value.
    virtual void SetText(int column, const char* text);
    // Opens or moves the row's in-place editor (a child of the list) on rect and returns it
    // (ImageInfo.cpp).
    virtual CWnd* SetFocus(CWnd* list, CRect& rect, int column, UINT message, LONG id);

    CInfoList* m_pOwner = nullptr;
    LONG m_nID = 0; // metadata identifier; 0 for a row without an item yet
    int m_bSeen = 0;
    CInfoEdit2* m_pEditor = nullptr;
    CString m_strKey;   // only for a row without identifier or owner
    CString m_strValue; // likewise
};

class LUMCORE_API CInfoList
{
  public:
    CInfoList();
    virtual ~CInfoList();
    CInfoList(const CInfoList&) = delete;

    // Sets items from the lines of text that contain pattern. text advances as lines are handled:
    // null on return when no further match was found, else the end of the text. The text is not
    // changed.
    virtual void SetAllText(char*& text, const char* pattern);
    // Appends one line "prefix key\tvalue\n" per item.
    virtual void GetAllText(CString& text, const char* prefix);
    // Clears every item whose name is prefix or begins with prefix followed by ".".
    virtual void RemoveAllText(const char* prefix);
    // key in text form; defaultText when the item has no value or it is no text.
    virtual void GetText(CString& value, const char* key, const char* defaultText);
    // key in text or display form; the value is stored as a string.
    virtual void SetText(const char* key, const char* value);
    // The row of the item with that key, made when needed; null when the item has no text value.
    virtual CInfoListItem* FindItem(const char* key);

    // Clears the "history" and "sensor" items.
    void RemoveAll();
    // Writes every "history." and "sensor." item of other into this list's metadata object.
    CInfoList& operator=(const CInfoList& other);

    // The metadata object (a counted reference); set by the document.
    void SetMetaData(IMetaData* metaData);
    IMetaData* GetMetaData() const { return m_pMetaData.p; }

    // Rows, the framework's list idiom; GetHeadPosition first synchronises them with the metadata.
    POSITION GetHeadPosition();
    CInfoListItem* GetNext(POSITION& position) { return m_list.GetNext(position); }
    CInfoListItem* GetAt(POSITION position) { return m_list.GetAt(position); }
    POSITION Find(CInfoListItem* item, POSITION startAfter = nullptr) const
    {
        return m_list.Find(item, startAfter);
    }
    INT_PTR GetCount() const { return m_list.GetCount(); }
    POSITION AddTail(CInfoListItem* item);
    // At the head for a null position or an empty list, at the tail for BEFORE_START_POSITION (-1).
    POSITION InsertBefore(POSITION position, CInfoListItem* item);
    // Empties the row's value (rows with an identifier), unlinks and deletes the row.
    void RemoveAt(POSITION position);

  private:
    friend class CInfoListItem;
    void CreateItemsFromMetaData();
    POSITION FindID(LONG id);

    CComPtr<IMetaData> m_pMetaData;
    CTypedPtrList<CPtrList, CInfoListItem*> m_list{10};
};
