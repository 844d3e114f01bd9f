/*
 * Maps the "history." and "sensor." items of a metadata object to text lines and to a list of
 * rows. Names and values stay in the metadata object; a row with an identifier reads and writes
 * them through its owner's object, and a row without one uses its own strings. The text functions
 * walk identifiers upward from kMetaFirstItem and stop at the first one without a name, so
 * numbering must have no gaps. Rows are brought into line with the metadata only in
 * GetHeadPosition, which may add and delete rows, so a walk over them has to start there. Running
 * out of memory raises an exception; other failures skip the item or leave the call without
 * effect.
 */
#include "InfoList.h"

#include "com/combstr.h"
#include "com/comvariant.h"
#include "com/safearray.h"
#include "mfc/CException.h"
#include "win32/error.h"
#include "win32/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace
{

// The closing dot belongs to the test: "history.date" is a list item, "historydate" is not. The
// comparison is case-sensitive, unlike MatchesPrefix.
constexpr std::u16string_view kHistory = u"history.";
constexpr std::u16string_view kSensor = u"sensor.";

// Throws for lack of memory only. Callers that depend on the result must still test hr; where a
// put call is merely wrapped in Check, any other failure is dropped.
void Check(HRESULT hr)
{
    if (hr == E_OUTOFMEMORY)
        AfxThrowMemoryException();
}

CComBSTR MakeBstr(std::string_view utf8)
{
    // A null string is taken as failed allocation, so callers can pass the result on without
    // testing it.
    CComBSTR text(lw::Utf8ToUtf16(utf8.data(), utf8.size()));
    if (!text.m_str)
        AfxThrowMemoryException();
    return text;
}

CComVariant TextVariant(std::string_view utf8)
{
    CComVariant v;
    v.vt = VT_BSTR;
    // Detach hands the string to the variant, whose destructor frees it; without it both objects
    // would free the same BSTR.
    v.bstrVal = MakeBstr(utf8).Detach();
    return v;
}

std::string Utf8(const std::u16string& text)
{
    return lw::Utf16ToUtf8(text.data(), text.size());
}

CString ToCString(const std::string& text)
{
    return CString(text.data(), static_cast<int>(text.size()));
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsListName(std::u16string_view name)
{
    return StartsWith(name, kHistory) || StartsWith(name, kSensor);
}

void ReplaceChars(std::string& text, std::string_view from, char to)
{
    for (char& c : text)
        if (from.find(c) != std::string_view::npos)
            c = to;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void Trim(std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // The tail is cut first because cutting the front would shift the text. The search for the
    // last character can't fail here, as first has already found one.
    text.erase(text.find_last_not_of(" \t") + 1);
    text.erase(0, first);
}

// Tabs (and "/" with slash) become ".".
std::string KeyToName(const char* key, bool slash)
{
    std::string name = key ? key : "";
    ReplaceChars(name, slash ? "\t/" : "\t", '.');
    return name;
}

// A value as the list stores it: tabs become blanks, empty becomes "none".
std::string StoredValue(std::string value)
{
    ReplaceChars(value, "\t", ' ');
    return value.empty() ? "none" : value;
}

// False also serves as the end mark for the loops over identifiers, which stop at the first item
// whose name can't be read.
bool NameOf(IMetaData* md, LONG id, std::u16string& name)
{
    CComBSTR text;
    HRESULT hr = md->FindNameFromID(id, &text);
    Check(hr);
    if (FAILED(hr) || !text.m_str)
        return false;
    name.assign(text.m_str, text.Length());
    return true;
}

// False when the value has no text form. A null BSTR counts as empty text and gives true, so
// callers that want content must also test for empty. The length comes from SysStringLen, so
// embedded null characters survive.
bool ToText(const VARIANT& value, std::u16string& text)
{
    CComVariant converted;
    HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
    Check(hr);
    if (FAILED(hr) || converted.vt != VT_BSTR)
        return false;
    text = converted.bstrVal ? std::u16string(converted.bstrVal, SysStringLen(converted.bstrVal))
                             : std::u16string();
    return true;
}

bool ValueText(IMetaData* md, LONG id, std::u16string& text)
{
    CComVariant value;
    HRESULT hr = md->get_ValueByID(id, -1, 0, &value);
    Check(hr);
    return SUCCEEDED(hr) && ToText(value, text);
}

// The size of the channel axis; 1 when it cannot be read.
int ChannelCount(IMetaData* md)
{
    CComVariant value;
    HRESULT hr = md->get_ValueByID(lw::kMetaAxisSize, 1, 0, &value);
    Check(hr);
    if (FAILED(hr) || FAILED(value.ChangeType(VT_I4)))
        return 1;
    // At least 1, so a size of zero or less still lets the first channel's value through.
    return std::max<LONG>(1, value.lVal);
}

// The name begins with prefix, compared over the prefix's length with case ignored.
bool MatchesPrefix(std::u16string_view name, std::u16string_view prefix)
{
    if (name.size() < prefix.size())
        return false;
    // Only A to Z are folded; other letters must match exactly. An empty prefix matches any name.
    auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(name[i]) != lower(prefix[i]))
            return false;
    return true;
}

constexpr std::string_view kSensorParams = "sensor\ts_params\t";
constexpr std::string_view kPerChannel[] = {"PinholeRadius", "LambdaEx", "LambdaEm", "ExPhotonCnt"};

bool IsPerChannel(std::string_view line)
{
    if (line.substr(0, kSensorParams.size()) != kSensorParams)
        return false;
    std::string_view rest = line.substr(kSensorParams.size());
    // The key must be followed by a tab or the end of the line, so "LambdaEx2" is not taken for
    // "LambdaEx".
    for (std::string_view key : kPerChannel)
        if (rest.substr(0, key.size()) == key && (rest.size() == key.size() || rest[key.size()] == '\t'))
            return true;
    return false;
}

// Reads one number as C does, leading white space skipped; false at the first text that is none.
bool NextNumber(const char*& p, const char* end, double& value)
{
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    // from_chars, unlike C's own number reading, rejects a leading plus sign. It also ignores the
    // locale, so the decimal separator is a point on any system.
    if (start < end && *start == '+')
        ++start;
    auto [next, ec] = std::from_chars(start, end, value);
    if (ec != std::errc())
        return false;
    p = next;
    return true;
}

// Splits a line into name and value. An ordinary line splits at its last tab:
// "history\tdate\tMonday" sets "history.date" to "Monday". A per-channel line splits at the first
// tab after its key: "sensor\ts_params\tLambdaEx\t488\t561" sets "sensor.s_params.LambdaEx" to 488
// for index 1 and 561 for index 2.
void SetLine(IMetaData* md, std::string_view line, int channels)
{
    bool perChannel = IsPerChannel(line);
    size_t split = perChannel ? line.find('\t', kSensorParams.size()) : line.rfind('\t');
    std::string key(line.substr(0, split));
    ReplaceChars(key, "\t", '.');
    LONG id = 0;
    HRESULT hr = md->FindOrAdd(MakeBstr(key), &id);
    Check(hr);
    // A line without a separating tab has no value, but its item has been requested through
    // FindOrAdd by then.
    if (FAILED(hr) || split == std::string_view::npos)
        return;
    std::string_view value = line.substr(split + 1);
    if (!perChannel) {
        Check(md->put_ValueByID(id, -1, 0, TextVariant(value)));
        return;
    }
    const char* p = value.data();
    const char* end = p + value.size();
    double number = 0.0;
    // Channel indices start at 1. Numbers beyond the channel count are ignored; when there are
    // fewer, or one can't be read, the remaining channels are not written.
    for (int i = 1; i <= channels && NextNumber(p, end, number); ++i)
        Check(md->put_ValueByID(id, 1, i, CComVariant(number)));
}

} // namespace

// CInfoListItem

CInfoListItem::CInfoListItem(const char* key, const char* value)
    : m_strKey(key ? key : ""), m_strValue(value ? value : "")
{
}

CInfoListItem::~CInfoListItem() = default;

// With an identifier, the text comes from the metadata at each call. If the value can't be read as
// text, text keeps what the caller had in it; if the name can't be read, the row's own key is
// used.
void CInfoListItem::GetText(CString& text, int column)
{
    IMetaData* md = m_pOwner ? m_pOwner->GetMetaData() : nullptr;
    if (md && m_nID > 0) {
        std::u16string found;
        if (column != 0) {
            if (ValueText(md, m_nID, found))
                text = ToCString(Utf8(found));
            return;
        }
        if (NameOf(md, m_nID, found)) {
            std::string key = Utf8(found);
            ReplaceChars(key, ".", '/');
            text = ToCString(key);
            return;
        }
    }
    text = column == 0 ? m_strKey : m_strValue;
}

void CInfoListItem::SetText(int column, const char* text)
{
    const char* given = text ? text : "";
    IMetaData* md = m_pOwner ? m_pOwner->GetMetaData() : nullptr;
    if (!md) {
        (column == 0 ? m_strKey : m_strValue) = given;
        return;
    }
    if (column != 0) {
        // A row without an item keeps the value locally; naming the row later creates the item and
        // writes this value to it.
        if (m_nID == 0)
            m_strValue = given;
        else
            Check(md->put_ValueByID(m_nID, -1, 0, TextVariant(StoredValue(given))));
        return;
    }

    // Typed names may use "/" or tabs: "history/date" becomes "history.date" before the lookup.
    std::string name = KeyToName(given, true);
    CComBSTR wideName = MakeBstr(name);
    LONG id = 0;
    HRESULT hr = md->FindIDFromName(wideName, &id);
    Check(hr);
    if (FAILED(hr))
        id = 0;
    // Identifiers from 1 up to kMetaFirstItem are reserved, so their names can't be taken by a
    // row.
    if (id >= 1 && id < lw::kMetaFirstItem)
        return;
    if (id >= lw::kMetaFirstItem) {
        if (id == m_nID)
            return;
        // Walks m_list directly, since the owner's GetHeadPosition would synchronise the rows and
        // could delete this very row during the call.
        POSITION pos = m_pOwner->m_list.GetHeadPosition();
        while (pos)
            if (CInfoListItem* row = m_pOwner->m_list.GetNext(pos); row != this && row->m_nID == id)
                return;
        MetaDataItem record;
        hr = md->get_MetaDataItem(id, &record);
        Check(hr);
        if (FAILED(hr))
            return;
        CComVariant type;
        // Attach moves the type out of the record, so type frees it; the unit and value are not
        // needed and must be released here, before any return.
        type.Attach(&record.Type);
        VariantClear(&record.Unit);
        VariantClear(&record.Value);
        bool plain = record.Dimension == -1 && SUCCEEDED(type.ChangeType(VT_I4)) &&
                     (type.lVal == lw::kMetaNone || type.lVal == lw::kMetaScalar);
        if (!plain)
            return;
    }

    std::u16string current;
    // The old value is read before anything changes. A row without an item, or whose item is
    // empty, supplies its local m_strValue instead.
    bool carry = m_nID > 0 && ValueText(md, m_nID, current) && !current.empty();
    std::string value = carry ? Utf8(current) : std::string(static_cast<const char*>(m_strValue));
    LONG newId = 0;
    hr = md->AddID(wideName, &newId);
    Check(hr);
    if (FAILED(hr))
        return;
    // The old item is cleared only once AddID has succeeded, so a rename refused there keeps the
    // old name and value.
    if (carry)
        Check(md->ClearByID(m_nID, -1));
    m_nID = newId;
    // StoredValue turns an empty value into "none". An item with empty text gets no row in
    // CreateItemsFromMetaData, so the renamed row would otherwise vanish at the next
    // synchronisation.
    Check(md->put_ValueByID(newId, -1, 0, TextVariant(StoredValue(value))));
}

// CInfoList

CInfoList::CInfoList() = default;

// The list holds bare pointers and owns the rows, so they must come from new and must not be
// deleted elsewhere.
CInfoList::~CInfoList()
{
    POSITION pos = m_list.GetHeadPosition();
    while (pos)
        delete m_list.GetNext(pos);
    m_list.RemoveAll();
}

// Existing rows keep their identifiers, which from now on refer to the new object; the next
// GetHeadPosition drops those without a matching item.
void CInfoList::SetMetaData(IMetaData* metaData)
{
    m_pMetaData = metaData;
}

void CInfoList::GetAllText(CString& text, const char* prefix)
{
    IMetaData* md = m_pMetaData.p;
    if (!md)
        return;
    int channels = ChannelCount(md);
    // Lines are gathered here and appended to text at the end, so an exception on the way leaves
    // the caller's text unchanged.
    std::string lines;
    for (LONG id = lw::kMetaFirstItem;; ++id) {
        std::u16string name;
        if (!NameOf(md, id, name))
            break;
        bool sensor = StartsWith(name, kSensor);
        if (!sensor && !StartsWith(name, kHistory))
            continue;

        std::string key = Utf8(name);
        // Below "history.Acquisition." only the first two dots become tabs, so
        // "history.Acquisition.a.b" is written as "history\tAcquisition\ta.b". For other names
        // each dot becomes a tab. SetLine turns tabs back into dots, which restores the name in
        // both cases.
        if (StartsWith(name, u"history.Acquisition."))
            ReplaceAll(key, "history.Acquisition.", "history\tAcquisition\t");
        else
            ReplaceChars(key, ".", '\t');
        Trim(key);

        CComVariant value;
        HRESULT hr = md->get_ValueByID(id, -1, 0, &value);
        Check(hr);
        if (FAILED(hr))
            continue;
        std::string valueText;
        LONG joined = 0;
        if (SAFEARRAY* array = sensor ? lw::VariantArray(&value) : nullptr) {
            if (SafeArrayGetDim(array) != 1)
                continue;
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(array, 1, &lower);
            SafeArrayGetUBound(array, 1, &upper);
            // Writes no more elements than there are channels: bounds 0 to 4 with two channels
            // give two values. The 64-bit difference keeps extreme bounds from overflowing.
            LONG count = std::min<LONGLONG>(channels, static_cast<LONGLONG>(upper) - lower + 1);
            bool converted = true;
            for (LONG i = 0; i < count && converted; ++i) {
                CComVariant element;
                std::u16string elementText;
                LONG index = lower + i;
                hr = lw::SafeArrayGetVariant(array, &index, &element);
                Check(hr);
                converted = SUCCEEDED(hr) && ToText(element, elementText);
                if (i > 0)
                    valueText += '\t';
                valueText += Utf8(elementText);
            }
            // One element that can't be converted drops the whole item, as a gap would shift later
            // values to the wrong channel.
            if (!converted)
                continue;
            joined = std::max<LONG>(count, 0);
        } else {
            std::u16string converted;
            if (!ToText(value, converted))
                continue;
            valueText = Utf8(converted);
        }
        if (valueText.empty())
            continue;
        // With two or more joined values the tabs separate channels and must stay; in a single
        // value a tab would be read back as the split between key and value.
        if (joined < 2)
            ReplaceChars(valueText, "\t", ' ');
        Trim(valueText);
        if (valueText.empty())
            valueText = "none";
        // The prefix goes directly in front of the key, so it must bring its own separator.
        lines += prefix ? prefix : "";
        lines += key;
        lines += '\t';
        lines += valueText;
        lines += '\n';
    }
    text += ToCString(lines);
}

void CInfoList::SetAllText(char*& text, const char* pattern)
{
    IMetaData* md = m_pMetaData.p;
    if (!md || !text || !pattern || !*pattern)
        return;
    int channels = ChannelCount(md);
    char* p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    for (;;) {
        if (!*p) {
            text = p;
            return;
        }
        char* match = std::strstr(p, pattern);
        if (!match) {
            // Null tells the caller that unread text remained without a match; reaching the end
            // returns a pointer to the terminating null instead.
            text = nullptr;
            return;
        }
        // The line is taken from the match, not from its real start, so a caller's prefix ahead of
        // the pattern is dropped. A pattern may begin with the tab that ends such a prefix; that
        // tab is skipped.
        char* line = *match == '\t' ? match + 1 : match;
        char* end = std::strchr(line, '\n');
        if (!end)
            end = line + std::strlen(line);
        // Continues on the following line, so a second match within the same line is not handled
        // separately.
        p = *end ? end + 1 : end;
        std::string_view content(line, static_cast<size_t>(end - line));
        if (!content.empty() && content.back() == '\r')
            content.remove_suffix(1);
        if (!content.empty())
            SetLine(md, content, channels);
    }
}

// Items are cleared but keep their place in the numbering as far as this loop is concerned. A null
// or empty prefix matches every name, including items outside "history." and "sensor.".
void CInfoList::RemoveAllText(const char* prefix)
{
    IMetaData* md = m_pMetaData.p;
    if (!md)
        return;
    std::u16string wanted = lw::Utf8ToUtf16(KeyToName(prefix, true).c_str());
    for (LONG id = lw::kMetaFirstItem;; ++id) {
        std::u16string name;
        if (!NameOf(md, id, name))
            break;
        if (MatchesPrefix(name, wanted))
            Check(md->ClearByID(id, -1));
    }
}

void CInfoList::RemoveAll()
{
    RemoveAllText("history");
    RemoveAllText("sensor");
}

void CInfoList::GetText(CString& value, const char* key, const char* defaultText)
{
    IMetaData* md = m_pMetaData.p;
    const char* fallback = defaultText ? defaultText : "";
    if (!md || !key) {
        value = fallback;
        return;
    }
    CComVariant item;
    // Only tabs are converted here, so a "/" in key stays part of the name: "history\ta/b" is
    // looked up as "history.a/b", while SetText and FindItem would use "history.a.b".
    HRESULT hr = md->get_Value(MakeBstr(KeyToName(key, false)), -1, 0, &item);
    Check(hr);
    std::u16string text;
    if (FAILED(hr) || !ToText(item, text))
        value = fallback;
    else
        value = ToCString(Utf8(text));
}

void CInfoList::SetText(const char* key, const char* value)
{
    IMetaData* md = m_pMetaData.p;
    if (!md || !key)
        return;
    // The value is stored as given, without StoredValue's "none", so an empty value makes the
    // item's row disappear at the next synchronisation.
    Check(md->put_Value(MakeBstr(KeyToName(key, true)), -1, 0, TextVariant(value ? value : "")));
}

// The list owns the returned row, and a later GetHeadPosition deletes it if its item has become
// empty or lies outside the two groups. New rows go to the tail, not to their place by name.
CInfoListItem* CInfoList::FindItem(const char* key)
{
    IMetaData* md = m_pMetaData.p;
    if (!md || !key)
        return nullptr;
    LONG id = 0;
    HRESULT hr = md->FindIDFromName(MakeBstr(KeyToName(key, true)), &id);
    Check(hr);
    std::u16string text;
    if (FAILED(hr) || id < 1 || !ValueText(md, id, text) || text.empty())
        return nullptr;
    if (POSITION pos = FindID(id))
        return m_list.GetAt(pos);
    auto item = std::make_unique<CInfoListItem>();
    item->m_nID = id;
    AddTail(item.get());
    // Ownership is released only after AddTail has returned, so the row is freed if adding it
    // throws.
    return item.release();
}

CInfoList& CInfoList::operator=(const CInfoList& other)
{
    IMetaData* md = m_pMetaData.p;
    IMetaData* source = other.m_pMetaData.p;
    // Both lists may share one metadata object; copying would then only write the values onto
    // themselves.
    if (this == &other || !md || !source || md == source)
        return *this;
    // Items are written under the identifier they have in other, and items that other lacks are
    // not cleared. Rows are not copied; they follow at the next GetHeadPosition.
    for (LONG id = lw::kMetaFirstItem;; ++id) {
        std::u16string name;
        if (!NameOf(source, id, name))
            break;
        bool sensor = StartsWith(name, kSensor);
        if (!sensor && !StartsWith(name, kHistory))
            continue;
        CComVariant value;
        HRESULT hr = source->get_ValueByID(id, -1, 0, &value);
        Check(hr);
        if (FAILED(hr))
            continue;
        SAFEARRAY* array = sensor ? lw::VariantArray(&value) : nullptr;
        if (array && SafeArrayGetDim(array) == 1) {
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(array, 1, &lower);
            SafeArrayGetUBound(array, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                CComVariant element;
                hr = lw::SafeArrayGetVariant(array, &i, &element);
                Check(hr);
                if (SUCCEEDED(hr))
                    Check(md->put_IndexedValueByID(id, 1, i - lower + 1, element));
            }
        } else {
            Check(md->put_ConstantValueByID(id, -1, value));
        }
    }
    return *this;
}

// Synchronising may delete rows, so positions and row pointers obtained earlier may no longer be
// valid afterwards.
POSITION CInfoList::GetHeadPosition()
{
    CreateItemsFromMetaData();
    return m_list.GetHeadPosition();
}

// Takes ownership of item and sets its owner, without which the row could not reach the metadata.
POSITION CInfoList::AddTail(CInfoListItem* item)
{
    item->m_pOwner = this;
    return m_list.AddTail(item);
}

POSITION CInfoList::InsertBefore(POSITION position, CInfoListItem* item)
{
    item->m_pOwner = this;
    if (!position || m_list.IsEmpty())
        return m_list.AddHead(item);
    // This marker is no real list node, so it must be caught before the list's own InsertBefore
    // sees it.
    if (position == BEFORE_START_POSITION)
        return m_list.AddTail(item);
    return m_list.InsertBefore(position, item);
}

void CInfoList::RemoveAt(POSITION position)
{
    CInfoListItem* item = m_list.GetAt(position);
    // The value is emptied before the row goes; otherwise the next synchronisation would create
    // the row again.
    if (item->m_nID > 0 && m_pMetaData)
        Check(m_pMetaData->put_ValueByID(item->m_nID, -1, 0, TextVariant("")));
    m_list.RemoveAt(position);
    delete item;
}

// Also marks the row it finds as seen, which CreateItemsFromMetaData relies on to decide which
// rows stay.
POSITION CInfoList::FindID(LONG id)
{
    for (POSITION pos = m_list.GetHeadPosition(); pos;) {
        POSITION at = pos;
        CInfoListItem* item = m_list.GetNext(pos);
        if (item->m_nID == id) {
            item->m_bSeen = 1;
            return at;
        }
    }
    return nullptr;
}

// Works in three passes: unmark the rows, mark or create one for each list item with text, then
// delete the unmarked ones. Without a metadata object nothing gets marked, so the rows with an
// identifier are deleted.
void CInfoList::CreateItemsFromMetaData()
{
    for (POSITION pos = m_list.GetHeadPosition(); pos;)
        m_list.GetNext(pos)->m_bSeen = 0;

    if (IMetaData* md = m_pMetaData.p) {
        for (LONG id = lw::kMetaFirstItem;; ++id) {
            std::u16string name;
            if (!NameOf(md, id, name))
                break;
            std::u16string text;
            // FindID must come last, because it marks the row; called earlier, it would keep rows
            // whose item has become empty.
            if (!IsListName(name) || !ValueText(md, id, text) || text.empty() || FindID(id))
                continue;
            POSITION before = nullptr;
            // Finds the first row with a greater name: between "history.a" and "history.c", a new
            // "history.b" goes before "history.c". Rows without an identifier are passed over.
            for (POSITION pos = m_list.GetHeadPosition(); pos && !before;) {
                POSITION at = pos;
                CInfoListItem* row = m_list.GetNext(pos);
                std::u16string rowName;
                if (row->m_nID > 0 && NameOf(md, row->m_nID, rowName) && rowName > name)
                    before = at;
            }
            auto item = std::make_unique<CInfoListItem>();
            item->m_pOwner = this;
            item->m_nID = id;
            item->m_bSeen = 1;
            if (before)
                m_list.InsertBefore(before, item.get());
            else
                m_list.AddTail(item.get());
            item.release();
        }
    }

    for (POSITION pos = m_list.GetHeadPosition(); pos;) {
        POSITION at = pos;
        CInfoListItem* item = m_list.GetNext(pos);
        // Rows with identifier 0 have no item yet and are kept. GetNext has already moved pos on,
        // so removing the node at the old position does not break the walk.
        if (item->m_nID > 0 && !item->m_bSeen) {
            m_list.RemoveAt(at);
            delete item;
        }
    }
}
