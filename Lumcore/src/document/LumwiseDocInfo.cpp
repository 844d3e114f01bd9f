// CLumwiseDoc: the document's info lines (GetInfo, SetInfo) and the views' lines through the
// save formats' and the views' hooks.

#include "DocUpperHooks.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"

#include "win32/hooks.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace
{

// Turns the document's state into info text and back. GetInfo writes either axis lines or the list
// form, made of metadata, save format, views and spots; SetInfo picks its reading by the value
// passed as time. Lines for spots, colours and views pass through hooks, and a hook that is not
// there is skipped. The axis fields point into the document's own members instead of holding
// copies.
lw::AxisInfoFields AxisFields(CLumwiseDoc& doc)
{
    lw::AxisInfoFields fields;
    fields.nDims = doc.m_nDims;
    fields.pSize = doc.m_aSize;
    fields.pDate = &doc.m_date;
    fields.pLabel = doc.m_strLabel;
    fields.pScale = doc.m_dScale;
    fields.pPosition = doc.m_aPosition;
    fields.pPositionText = doc.m_aPositionText;
    fields.pOrigin = doc.m_dOrigin;
    fields.pUnit = doc.m_strUnit;
    fields.pTransmittedFile = &doc.m_strTransmittedFile;
    return fields;
}

// The lines of text that begin with category.
std::string LinesOf(std::string_view text, std::string_view category)
{
    std::string lines;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line feed ends at the text's end and still gets one in the result:
        // "history\ta\nx\nhistory\tb" gives "history\ta\nhistory\tb\n".
        const size_t feed = std::min(text.find('\n', start), text.size());
        if (text.substr(start, category.size()) == category)
            lines.append(text.substr(start, feed - start)).append("\n");
        start = feed + 1;
    }
    return lines;
}

} // namespace

void CLumwiseDoc::GetInfo(CString& text, const char* prefix, int flags)
{
    // Sent before anything is read, so that whatever the buffer's references put into m_infoList
    // is part of the text.
    m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&m_infoList), 0);
    if (!lw::IsInfoListForm(flags)) {
        lw::AppendAxisInfo(text, prefix, flags, AxisFields(*this));
        // The spots manager's switches; read back with an empty prefix.
        if (m_pRois) {
            if (auto info =
                    lw::CheckedHook(lw::GetDocUpperHooks().getSpotsInfo, "DocUpperHooks::getSpotsInfo"))
                info(m_pRois, text, prefix, flags);
        }
        return;
    }
    if (flags & lw::kInfoMetaData)
        m_infoList.GetAllText(text, "");
    lw::AppendLastUsedFormat(text, m_nSaveFormat);
    if (flags & lw::kInfoViews)
        GetViewLines(text, "view\tview", flags);
    if ((flags & lw::kInfoSpots) && m_pRois) {
        if (auto info = lw::CheckedHook(lw::GetDocUpperHooks().getSpotsInfo, "DocUpperHooks::getSpotsInfo"))
            info(m_pRois, text, prefix, flags);
    }
}

void CLumwiseDoc::SetInfo(const CString& text, const char* prefix, CLongTime time, int flags)
{
    // The time doubles as a selector: two reserved values ask for the views alone or the whole
    // list, and any other is a real time for the axis lines.
    const long long form = static_cast<long long>(time);
    if (form == lw::kInfoReadViews) {
        m_infoList.RemoveAll();
        SetViewLines(text, "view\tview", flags);
        return;
    }
    if (form != lw::kInfoReadList) {
        lw::AxisInfoFields fields = AxisFields(*this);
        lw::ReadAxisInfo(lw::InfoText(text), prefix, time, fields);
        if (m_pRois) {
            CString lines = text;
            if (auto info =
                    lw::CheckedHook(lw::GetDocUpperHooks().setSpotsInfo, "DocUpperHooks::setSpotsInfo"))
                info(m_pRois, lines, "");
        }
        return;
    }
    m_infoList.RemoveAll();
    // "history" must be followed by a tab, whereas "sensor" also takes lines whose first word
    // merely starts that way.
    for (const char* category : {"history\t", "sensor"}) {
        // Only the category's own lines: the list takes a line wherever its pattern appears.
        std::string lines = LinesOf(lw::InfoText(text), category);
        char* cursor = lines.data();
        m_infoList.SetAllText(cursor, category);
    }
    // The views get a fixed 1 here, not the caller's flags.
    SetViewLines(text, "view\tview", 1);
    if (m_pRois) {
        CString lines = text;
        if (auto info = lw::CheckedHook(lw::GetDocUpperHooks().setSpotsInfo, "DocUpperHooks::setSpotsInfo"))
            info(m_pRois, lines, prefix);
    }
    // Starts from the current format, and the member is set only if the text holds such a line.
    int format = m_nSaveFormat;
    if (lw::ReadLastUsedFormat(lw::InfoText(text), format))
        m_nSaveFormat = format;
}

void CLumwiseDoc::GetViewLines(CString& text, const char* prefix, int flags)
{
    // Bit 4 leaves out the colour lines; the view lines are written either way.
    if (!(flags & 4)) {
        if (auto colours =
                lw::CheckedHook(lw::GetDocUpperHooks().getColorLines, "DocUpperHooks::getColorLines"))
            colours(this, text, prefix);
    }
    if (auto getViews = lw::CheckedHook(lw::GetLumwiseDocHooks().getViews, "LumwiseDocHooks::getViews"))
        getViews(this, text, prefix, flags);
}

void CLumwiseDoc::SetViewLines(const CString& text, const char* prefix, int flags)
{
    // Only lines to apply need the save formats.
    if (lw::InfoText(text).find(std::string(prefix) + "\t") == std::string_view::npos)
        return;
    const auto setColours =
        lw::CheckedHook(lw::GetDocUpperHooks().setColorLines, "DocUpperHooks::setColorLines");
    // Colours are applied before the views. The pseudo colours are fetched again only after both,
    // and only if the hook reported that it took colour lines.
    const bool colours = setColours && setColours(this, text, prefix);
    if (auto setViews = lw::CheckedHook(lw::GetLumwiseDocHooks().setViews, "LumwiseDocHooks::setViews"))
        setViews(this, text, prefix, flags);
    if (colours)
        GetPseudoColorsFromColorScheme();
}
