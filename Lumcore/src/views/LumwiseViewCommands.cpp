// The image view's commands: the view tool bar (display modes, colour modes, channels, colour
// range, contrast, properties, descriptions, new window) with its enable and check rules, the data
// tools, the window and file-information commands, the view bar's help topic, and cut, copy and
// paste of the trackers.
//
// With colour schemes the commands work on the main document's collection: a colour mode makes
// the first scheme of its kind active for the view and posts the change (OnColorCallback code 0),
// which re-renders every view that used the collection. Without them they change the view's own
// colour depth, palette and channel map.

#include "LumwiseView.h"

#include "HuygensLink.h"
#include "IdsDoc.h"
#include "ImageInfo.h"
#include "LwHelpers.h"
#include "MainWindowMessages.h"
#include "SchemePages.h"
#include "ViewBars.h"
#include "ViewColor.h"
#include "ViewCommands.h"

#include "VkRecording.h"
#include "com/combstr.h"
#include "com/objbase.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{

// Owns one COM reference and gives it back at scope end, so the early returns in the commands
// below leak nothing. Copying is deleted because two owners of one pointer would release it twice.
template <class I> struct Ref {
    I* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    // Hands out the raw slot for out-parameters and does not release what the slot holds. Use it
    // on an empty Ref only, or the earlier reference is lost; the loops below declare their Ref
    // inside the body for that reason.
    I** operator&() { return &p; }
    I* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Asks the object for an interface. A null object, a failed query and a success that leaves a null
// pointer all give false, so callers can use the result without a further test.
template <class I> bool Query(IUnknown* object, REFIID iid, Ref<I>& out)
{
    return object && SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&out))) && out;
}

// Index 1 is the channel axis, the same one whose size limits the channel buttons. True colour is
// offered only when that axis is measured in nanometres.
bool IsSpectral(CLumwiseDoc* doc)
{
    return doc && doc->m_strUnit[1] == "nm";
}

// The map of that name in the scheme's private library, else in the single-channel library.
bool FindSingleMap(ISingleColorScheme* scheme, BSTR name, Ref<ISingleChannelColorMap>& map)
{
    // Leaves the map empty when the collection is null or the name is unknown. The index starts at
    // -1, so a lookup that succeeds without setting it counts as not found.
    auto lookUp = [&](ISingleChannelColorMapCollection* maps) {
        LONG at = -1;
        if (maps && SUCCEEDED(maps->FindItemByName(name, &at)) && at >= 0)
            maps->get_Item(at, &map);
    };
    Ref<ISingleChannelColorMapCollection> own;
    if (SUCCEEDED(scheme->get_PrivateColorMapLibrary(&own)) && own)
        lookUp(own.p);
    // The shared library is created only when the private one gave no map. This also keeps the
    // out-parameter empty for the second lookup, as Ref needs.
    if (!map) {
        Ref<ISingleChannelColorMapLibrary> library;
        if (SUCCEEDED(::CoCreateInstance(CLSID_SingleChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ISingleChannelColorMapLibrary,
                                         reinterpret_cast<void**>(&library))) &&
            library)
            lookUp(library.p);
    }
    return static_cast<bool>(map);
}

// The name of the map the scheme's view scheme shows; false when it shows none.
bool ShownMapName(IColorScheme* scheme, LONG view, CString& name)
{
    Ref<IViewColorScheme> viewScheme;
    Ref<IChannelColorMap> map;
    if (!scheme || FAILED(scheme->GetViewColorScheme(view, -1, &viewScheme)) || !viewScheme ||
        FAILED(viewScheme->get_Map(&map)) || !map)
        return false;
    CComBSTR text;
    map->get_Name(&text);
    name = CString(text);
    return true;
}

// Translates a tool button into a display mode and leaves the mode untouched when it returns
// false. The ids 32922 to 32925 become the enum values 2 to 5 by subtraction, so 32923 gives 3;
// the enum and the button ids must keep this distance. 32920 is named by hand because subtraction
// would give 0.
bool DisplayModeCommand(UINT id, ViewPortMode& mode)
{
    switch (id) {
    case 32920:
        mode = vpm1DGraph;
        return true;
    case 32922:
    case 32923:
    case 32924:
    case 32925:
        mode = static_cast<ViewPortMode>(id - 32920);
        return true;
    default:
        return false;
    }
}

// The cast is unchecked. It holds only for entries whose kind is the CLumwiseView class, as in the
// registrations below.
CLumwiseView* View(CCmdTarget* target)
{
    return static_cast<CLumwiseView*>(target);
}

constexpr const char* kOwner = "Lumcore/src/views/LumwiseViewCommands.cpp";

// The view's own commands, taken by the view that a command reaches.
const bool g_viewCommands = [] {
    lw::CommandEntry tools;
    tools.first = lw::cmd::kViewToolFirst;
    tools.last = lw::cmd::kViewToolLast;
    tools.context = lw::CommandContext::WindowKind;
    tools.kind = RUNTIME_CLASS(CLumwiseView);
    tools.run = [](CCmdTarget* target, UINT id) { View(target)->OnViewToolCommand(id); };
    tools.update = [](CCmdTarget* target, CCmdUI* ui) { View(target)->OnViewToolUpdate(ui); };
    tools.owner = kOwner;
    // The photon counting inside the range is a data tool's.
    tools.last = lw::cmd::kPhotonCounting - 1;
    // The tool range is registered in two pieces, one ending just below kPhotonCounting and one
    // starting just above it. The same entry is reused, so only first and last change between the
    // calls.
    lw::AddCommand(tools);
    tools.first = lw::cmd::kPhotonCounting + 1;
    tools.last = lw::cmd::kViewToolLast;
    lw::AddCommand(tools);
    lw::CommandEntry huygens = tools;
    huygens.first = lw::cmd::kHuygens;
    // The copy of tools brought the end of the tool range with it. Clearing it leaves an entry for
    // the one Huygens id.
    huygens.last = 0;
    huygens.run = [](CCmdTarget* target, UINT) { View(target)->OnHuygens(); };
    huygens.update = [](CCmdTarget* target, CCmdUI* ui) { View(target)->OnHuygensUpdate(ui); };
    lw::AddCommand(huygens);
    return true;
}();

} // namespace

namespace
{

// A failure in a command ends in a box with its owner's name, never in the routing.
lw::CommandHandler Guarded(lw::CommandHandler run, const char* owner)
{
    // The closure takes over the handler but keeps only the pointer to the owner's name. That text
    // must live as long as the command table, so pass a string literal.
    return [run = std::move(run), owner](CCmdTarget* target, UINT id) {
        try {
            run(target, id);
        }
        LUMDOC_CATCH_BOX(owner)
    };
}

lw::CommandUpdate Guarded(lw::CommandUpdate update, const char* owner)
{
    // An empty update handler stays empty. A wrapper around it would look like a real handler and
    // fail when called.
    if (!update)
        return update;
    return [update = std::move(update), owner](CCmdTarget* target, CCmdUI* ui) {
        try {
            update(target, ui);
        }
        LUMDOC_CATCH_BOX(owner)
    };
}

} // namespace

// Registers a command range for the active image view. Both handlers are wrapped, so whoever
// registers a command here needs no catch of its own.
bool lw::AddViewCommand(UINT first, UINT last, CommandHandler run, CommandUpdate update, const char* owner)
{
    CommandEntry entry;
    entry.first = first;
    entry.last = last;
    entry.context = CommandContext::ActiveView;
    entry.kind = RUNTIME_CLASS(CLumwiseView);
    entry.run = Guarded(std::move(run), owner);
    entry.update = Guarded(std::move(update), owner);
    entry.owner = owner;
    return AddCommand(entry);
}

// Unlike AddViewCommand it takes a single id, has no update handler, and sets anyActiveView.
bool lw::AddDataToolCommand(UINT id, CommandHandler run, const char* owner)
{
    CommandEntry entry;
    entry.first = id;
    entry.context = CommandContext::ActiveView;
    entry.kind = RUNTIME_CLASS(CLumwiseView);
    entry.anyActiveView = true;
    entry.run = Guarded(std::move(run), owner);
    entry.owner = owner;
    return AddCommand(entry);
}

// Finds the kind of a scheme by asking each item for the interface and returns the first index
// that has it. With a multi scheme at 1 and a single scheme at 0, asking for the multi interface
// gives 1. A null collection, a failed count and no match give -1; an item that can't be read ends
// the search with -1 too.
LONG CLumwiseView::FindColorScheme(IColorSchemeCollection* schemes, REFIID iid)
{
    LONG count = 0;
    if (!schemes || FAILED(schemes->get_Count(&count)))
        return -1;
    for (LONG i = 0; i < count; ++i) {
        Ref<IColorScheme> scheme;
        if (FAILED(schemes->get_Item(i, &scheme)) || !scheme)
            return -1;
        Ref<IUnknown> asked;
        if (Query(scheme.p, iid, asked))
            return i;
    }
    return -1;
}

// Fills the <value> mark of the mode statement and records the line. Modes count from 1 and the
// texts from 0, so button 32922, which is mode 2, takes the text at index 1. A mode without a text
// or an empty statement records nothing.
void CLumwiseView::RecordViewMode(int mode)
{
    if (!lw::IsRecording() || mode < 1 || mode - 1 >= m_viewPage.m_astrModeValues.GetSize() ||
        m_viewPage.m_strModeStatement.IsEmpty())
        return;
    CString line = m_viewPage.m_strModeStatement;
    line.Replace("<value>", m_viewPage.m_astrModeValues[mode - 1]);
    line += "\r";
    lw::RecordStatement(CBString(static_cast<const char*>(line)));
}

void CLumwiseView::RefreshSchemePage()
{
    if (m_pColorSchemePage)
        m_pColorSchemePage->RefreshPage();
}

// Makes the first scheme of the kind active for this view only, as the index is stored per view.
// FALSE means there is none and the active scheme is unchanged.
BOOL CLumwiseView::ActivateColorScheme(IColorSchemeCollection* schemes, REFIID iid)
{
    const LONG index = FindColorScheme(schemes, iid);
    if (index < 0)
        return FALSE;
    schemes->put_ActiveColorSchemeIndex(m_nColorSchemeViewIndex, index);
    return TRUE;
}

// --- The Huygens bar ---

void CLumwiseView::OnHuygens()
{
    try {
        HuygensLaunch(GetDocument());
    }
    LUMDOC_CATCH_BOX("CLumwiseView::OnHuygens")
}

void CLumwiseView::OnHuygensUpdate(CCmdUI* cmd)
{
    if (cmd)
        cmd->Enable(pActive != nullptr);
}

// --- The view tool bar ---

void CLumwiseView::OnViewToolCommand(UINT id)
{
    try {
        CLumwiseDoc* doc = GetDocument();
        if (!doc)
            return;
        // The presence of the main document's collection chooses the whole command path, and
        // OnViewToolUpdate chooses by the same test so that the button states match what a click
        // does. A FALSE from either path ends the command before the related scheme is
        // synchronised.
        Ref<IColorSchemeCollection> schemes;
        get_ColorSchemes(-1, &schemes);
        if (schemes ? !SchemeToolCommand(id, schemes.p) : !PlainToolCommand(id))
            return;
        // Only the multi-colour, single-colour and grey buttons carry over to the related scheme.
        // Display modes, channels and true colour do not.
        if (id == 32926 || id == 32928 || id == 32929)
            SyncRelatedScheme(FALSE);
    }
    LUMDOC_CATCH_BOX("CLumwiseView::OnViewToolCommand")
}

// Runs one tool button on the scheme collection. TRUE lets OnViewToolCommand go on to synchronise
// the related scheme, and unknown ids also return TRUE. FALSE comes from a single-colour change
// that found no map or view scheme, and from the switch of the related image.
BOOL CLumwiseView::SchemeToolCommand(UINT id, IColorSchemeCollection* schemes)
{
    CLumwiseDoc* doc = GetDocument();
    const LONG view = m_nColorSchemeViewIndex;
    // The collection's address goes along as the sender of the change. Commands that alter a
    // scheme call this last, after the scheme and the page are up to date.
    auto postChange = [&] { OnColorCallback(reinterpret_cast<LONG_PTR>(schemes), 0); };
    ViewPortMode mode;
    if (DisplayModeCommand(id, mode)) {
        SetViewPort(mode);
        RecordViewMode(mode);
        return TRUE;
    }
    switch (id) {
    case 32926:
        RecordTrueColor(id);
        if (ActivateColorScheme(schemes, IID_IMultiColorScheme))
            RefreshSchemePage();
        postChange();
        return TRUE;
    case 32928:
    case 32929: {
        RecordTrueColor(id);
        const LONG index = FindColorScheme(schemes, IID_ISingleColorScheme);
        if (index >= 0) {
            schemes->put_ActiveColorSchemeIndex(view, index);
            Ref<IColorScheme> scheme;
            Ref<ISingleColorScheme> single;
            if (FAILED(schemes->get_Item(index, &scheme)) || !Query(scheme.p, IID_ISingleColorScheme, single))
                return FALSE;
            // Both buttons use the same single-colour scheme and differ only in the map: 32929
            // takes the fixed name, 32928 the last map chosen that was not grey.
            CComBSTR name("grey-scale");
            if (id == 32928) {
                // The out-parameter below writes straight into the string's slot, so the old text
                // must be freed first or it would leak.
                name.Empty();
                single->get_LastSelectedNonGreyColorMap(&name);
            }
            Ref<ISingleChannelColorMap> map;
            Ref<IViewColorScheme> viewScheme;
            if (!FindSingleMap(single.p, name, map) ||
                FAILED(single->GetViewColorScheme(view, -1, &viewScheme)) || !viewScheme)
                return FALSE;
            viewScheme->put_Map(map.p);
            RefreshSchemePage();
        }
        postChange();
        return TRUE;
    }
    case 32931:
        ToggleProperties();
        return TRUE;
    case 32932:
        ColorPage()->OnBestFit();
        // m_nAlphaState says which images the view shows: 0 the main and the related one, 1 the
        // main one alone, 2 the related one alone. The related image follows the best fit only
        // while it is on show. The reset button below uses the same test with another code.
        if (m_pRelatedPort && m_nAlphaState != 1)
            OnColorCallback(-1, 2, 0);
        RecordBestFitColor();
        return TRUE;
    case 32933:
    case 32934:
    case 32935:
    case 32936: {
        // With a related image the fourth channel button shows or hides that image. State 1 goes
        // to 0, and both 0 and 2 go to 1. Without a related image the button falls through and
        // stands for channel 3.
        if (id == 32936 && m_pRelatedPort) {
            m_nAlphaState = m_nAlphaState == 1 ? 0 : 1;
            if (m_pTransmittedPage)
                m_pTransmittedPage->SetMode(m_nAlphaState);
            SendColorChange(-1, 0, TRUE);
            return FALSE;
        }
        const int channel = static_cast<int>(id - 32933);
        // A button beyond the document's channels does nothing. With two channels, 32935 gives
        // channel 2 and stops here.
        if (channel >= doc->m_aSize[1])
            return TRUE;
        Ref<IColorScheme> active;
        if (FAILED(schemes->get_ActiveColorScheme(view, &active)) || !active)
            return TRUE;
        Ref<ISingleColorScheme> single;
        LONG visible = 0;
        // A single-colour scheme shows one channel at a time, so a click selects and never
        // switches off. Any other scheme toggles the channel's visibility.
        if (Query(active.p, IID_ISingleColorScheme, single)) {
            active->put_Visible(view, channel, TRUE);
        } else {
            active->get_Visible(view, channel, &visible);
            active->put_Visible(view, channel, visible ? FALSE : TRUE);
        }
        // The state is read back because the scheme has the last word on it. The current channel,
        // the panels and the recorded statement follow what is really visible.
        visible = 0;
        active->get_Visible(view, channel, &visible);
        // Only a channel that has become visible becomes the current one. Hiding a channel leaves
        // the current channel as it was.
        if (visible) {
            SetCurrent(1, channel, FALSE, -1);
            ForPorts(true, [](CViewPort* port) { port->UpdatePanel(); });
        }
        postChange();
        RecordColor(channel, visible ? TRUE : FALSE);
        return TRUE;
    }
    case 32937:
        OnFileInfo();
        return TRUE;
    case 32938:
        ColorPage()->OnNormalColor();
        if (m_pRelatedPort && m_nAlphaState != 1)
            OnColorCallback(-1, 3, 0);
        RecordResetColor();
        return TRUE;
    case 32939:
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(WM_COMMAND, ID_WINDOW_NEW, 0);
        return TRUE;
    case 32940:
        OnBestSaturation();
        lw::RecordStatement(CBString("\tDataDocuments.ActiveView.ColorSettings.Bright\r"));
        return TRUE;
    case 32941:
    case 32942:
        ChangeContrast(id == 32941 ? 1 : -1);
        // The recorded statement is relative, adding or taking 1, so a replay starts from whatever
        // saturation the view has then.
        lw::RecordStatement(CBString(id == 32941
                                         ? "\tDataDocuments.ActiveView.ColorSettings.Saturation(0) = "
                                           "DataDocuments.ActiveView.ColorSettings.Saturation(0) + 1\r"
                                         : "\tDataDocuments.ActiveView.ColorSettings.Saturation(0) = "
                                           "DataDocuments.ActiveView.ColorSettings.Saturation(0) - 1\r"));
        return TRUE;
    case 32943:
        // Tested before anything is recorded, so a document without a wavelength axis gets neither
        // a statement nor a posted change.
        if (!IsSpectral(doc))
            return TRUE;
        RecordTrueColor(id);
        if (ActivateColorScheme(schemes, IID_ITrueColorScheme))
            RefreshSchemePage();
        postChange();
        return TRUE;
    default:
        return TRUE;
    }
}

// Runs the buttons for a view without colour schemes. It always returns TRUE, so the three colour
// modes go on to the related scheme; no statement is recorded here.
BOOL CLumwiseView::PlainToolCommand(UINT id)
{
    ViewPortMode mode;
    if (DisplayModeCommand(id, mode)) {
        SetViewPort(mode);
        return TRUE;
    }
    switch (id) {
    case 32926:
        // SetColor counts its modes apart from the button ids: 2 is 24-bit colour, 0 the custom
        // palette and 1 the grey one.
        SetColor(2);
        return TRUE;
    case 32928:
        SetColor(0);
        return TRUE;
    case 32929:
        SetColor(1);
        return TRUE;
    case 32931:
        ToggleProperties();
        return TRUE;
    case 32932:
        ColorPage()->OnBestFit();
        return TRUE;
    case 32933:
    case 32934:
    case 32935: {
        // The channel triple runs against the button order: 32933 gives entry 2, 32934 entry 1 and
        // 32935 entry 0. PlainToolUpdate must use the same reversal.
        const int entry = 2 - static_cast<int>(id - 32933);
        if (entry >= m_docMap.m_aRgbChannel.GetSize())
            return TRUE;
        const int value = m_docMap.m_aRgbChannel[entry];
        // A negative entry holds the complement of its channel: switched off.
        if (m_nColorDepth == 24)
            SetChannel(entry, ~value);
        else
            SetChannel(0, value < 0 ? ~value : value);
        return TRUE;
    }
    case 32937:
        OnFileInfo();
        return TRUE;
    case 32938:
        ColorPage()->OnNormalColor();
        return TRUE;
    default:
        return TRUE;
    }
}

void CLumwiseView::ToggleProperties()
{
    const bool visible = pB && pB->m_hWnd && pB->IsWindowVisible();
    ShowProperties(!visible, FALSE);
}

void CLumwiseView::OnViewToolUpdate(CCmdUI* cmd)
{
    try {
        CLumwiseDoc* doc = GetDocument();
        if (!cmd || !doc)
            return;
        Ref<IColorSchemeCollection> schemes;
        get_ColorSchemes(-1, &schemes);
        if (schemes)
            SchemeToolUpdate(cmd, schemes.p);
        else
            PlainToolUpdate(cmd);
    }
    LUMDOC_CATCH_BOX("CLumwiseView::OnViewToolUpdate")
}

// The sheet can exist before its window does, so the handle is tested before Windows is asked.
BOOL CLumwiseView::IsPropertiesVisible() const
{
    return m_pSheet && m_pSheet->m_hWnd && ::IsWindowVisible(m_pSheet->m_hWnd);
}

// Sets the enable and check state of one tool button from the scheme collection. It must agree
// with SchemeToolCommand on the meaning of each id, above all 32936, which is either the related
// image or the fourth channel.
void CLumwiseView::SchemeToolUpdate(CCmdUI* cmd, IColorSchemeCollection* schemes)
{
    CLumwiseDoc* doc = GetDocument();
    const UINT id = cmd->m_nID;
    const int dims = doc->m_nDims;
    const LONG view = m_nColorSchemeViewIndex;
    const bool notRelatedOnly = m_nAlphaState != 2;
    // Stays -1 if the query fails. The checks below also demand a found index of 0 or more, so a
    // missing scheme never equals a missing active index.
    LONG activeIndex = -1;
    schemes->get_ActiveColorSchemeIndex(view, &activeIndex);
    auto schemeAt = [&](REFIID iid) { return FindColorScheme(schemes, iid); };
    switch (id) {
    case 32920:
        cmd->Enable(m_nMergeHint == 0 && dims >= 3 && m_nPort != vpmMultiLines);
        cmd->SetCheck(m_nPort == vpm1DGraph);
        return;
    case 32922:
        // The limits count the document's dimensions. With m_nDims at 4, the single image and the
        // channel tiles are available, while the two 3D modes need 5.
        cmd->Enable(dims >= 4 && m_nShowAll == 0);
        cmd->SetCheck(m_nPort == vpm2DImage);
        return;
    case 32923:
    case 32924:
        cmd->Enable(dims >= 5 && m_nShowAll == 0);
        cmd->SetCheck(m_nPort == (id == 32923 ? vpm3DOrthogonal : vpm3DTiled));
        return;
    case 32925:
        cmd->Enable(m_nMergeHint == 0 && dims >= 4 && m_nShowAll == 0);
        cmd->SetCheck(m_nPort == vpm2DChannelTiled);
        return;
    case 32926: {
        const LONG multi = schemeAt(IID_IMultiColorScheme);
        cmd->Enable(notRelatedOnly && multi >= 0);
        cmd->SetCheck(multi >= 0 && activeIndex == multi);
        return;
    }
    case 32928:
    case 32929: {
        const LONG single = schemeAt(IID_ISingleColorScheme);
        cmd->Enable(notRelatedOnly && single >= 0);
        // While another scheme is active, neither single-colour button is pressed, whatever map
        // the single scheme holds.
        if (single < 0 || activeIndex != single) {
            cmd->SetCheck(0);
            return;
        }
        Ref<IColorScheme> scheme;
        CString name;
        if (FAILED(schemes->get_Item(single, &scheme)) || !ShownMapName(scheme.p, view, name))
            return; // without a map the check stays
        // Any map other than the grey one counts as coloured, so exactly one of the two buttons is
        // pressed. The name must match the one SchemeToolCommand looks up.
        const bool grey = name == "grey-scale";
        cmd->SetCheck(id == 32929 ? grey : !grey);
        return;
    }
    case 32931:
        cmd->Enable(TRUE);
        cmd->SetCheck(IsPropertiesVisible());
        return;
    case 32932:
    case 32941:
    case 32942:
        cmd->Enable(notRelatedOnly);
        return;
    case 32933:
    case 32934:
    case 32935:
    case 32936: {
        // In the channel-tiled mode the buttons appear pressed but can't be clicked. This comes
        // before the related-image test, so it holds for 32936 as well.
        if (m_nPort == vpm2DChannelTiled) {
            cmd->Enable(FALSE);
            cmd->SetCheck(1);
            return;
        }
        if (id == 32936 && m_pRelatedPort) {
            if (m_nAlphaState >= 0 && m_nAlphaState <= 2) {
                cmd->Enable(TRUE);
                // Pressed while the related image is part of the picture, alone or merged.
                cmd->SetCheck(m_nAlphaState == 0 || m_nAlphaState == 2);
            }
            return;
        }
        const int channel = static_cast<int>(id - 32933);
        if (channel >= doc->m_aSize[1]) {
            cmd->Enable(FALSE);
            cmd->SetCheck(0);
            return;
        }
        cmd->Enable(TRUE);
        Ref<IColorScheme> active;
        if (FAILED(schemes->get_ActiveColorScheme(view, &active)) || !active)
            return;
        Ref<ISingleColorScheme> single;
        if (Query(active.p, IID_ISingleColorScheme, single)) {
            // The single scheme's button follows the view's current channel, not the visibility
            // flag, so one button at most is pressed.
            cmd->SetCheck(m_current[1] == channel);
            return;
        }
        Ref<IViewColorScheme> channelScheme;
        // Starts at 0, so a channel without a view scheme shows as switched off.
        LONG visible = 0;
        if (SUCCEEDED(active->GetViewColorScheme(view, channel, &channelScheme)) && channelScheme)
            channelScheme->get_Visible(&visible);
        cmd->SetCheck(visible ? 1 : 0);
        return;
    }
    case 32937:
    case 32939:
        cmd->Enable(TRUE);
        return;
    case 32938:
        cmd->Enable(notRelatedOnly && doc->m_nDataType < 6);
        return;
    case 32940:
        // The saturation fit is not offered in the two graph modes.
        cmd->Enable(notRelatedOnly && m_nPort != vpm1DGraph && m_nPort != vpmMultiLines);
        return;
    case 32943: {
        const bool spectral = IsSpectral(doc);
        const LONG trueColor = schemeAt(IID_ITrueColorScheme);
        cmd->Enable(notRelatedOnly && spectral && trueColor >= 0);
        cmd->SetCheck(spectral && trueColor >= 0 && activeIndex == trueColor);
        return;
    }
    default:
        cmd->SetCheck(0);
        return;
    }
}

void CLumwiseView::PlainToolUpdate(CCmdUI* cmd)
{
    CLumwiseDoc* doc = GetDocument();
    const UINT id = cmd->m_nID;
    const int dims = doc->m_nDims;
    switch (id) {
    case 32920:
        cmd->Enable(dims > 2);
        cmd->SetCheck(m_nPort == vpm1DGraph);
        return;
    case 32922:
    case 32923:
    case 32924:
    case 32925: {
        // Each limit is exclusive and belongs to the id at the same place, starting at 32922. The
        // 3 stands for at least four dimensions and the 4 for at least five, as in
        // SchemeToolUpdate.
        static const int kMoreThan[] = {3, 4, 4, 3};
        cmd->Enable(dims > kMoreThan[id - 32922]);
        cmd->SetCheck(m_nPort == static_cast<ViewPortMode>(id - 32920));
        return;
    }
    case 32926:
        cmd->Enable(GetScreenBitsPerPixel(this) > 8);
        cmd->SetCheck(m_nColorDepth == 24);
        return;
    case 32928:
        cmd->Enable(TRUE);
        // The palette in use is recognised by its pointer, as in GetColor. With the gamma palette
        // neither this button nor the grey one is pressed.
        cmd->SetCheck(m_nColorDepth == 8 && m_pPalette == m_pCustomPalette);
        return;
    case 32929:
        cmd->Enable(TRUE);
        cmd->SetCheck(m_nColorDepth == 8 && m_pPalette == m_pGreyPalette);
        return;
    case 32931:
        cmd->Enable(TRUE);
        cmd->SetCheck(IsPropertiesVisible());
        return;
    case 32932:
    case 32937:
    case 32938:
        cmd->Enable(TRUE);
        return;
    case 32933:
    case 32934:
    case 32935: {
        cmd->Enable(TRUE);
        const int entry = 2 - static_cast<int>(id - 32933);
        if (entry >= m_docMap.m_aRgbChannel.GetSize())
            return;
        const int value = m_docMap.m_aRgbChannel[entry];
        // In 24-bit colour an entry is on when it is not negative. With 8 bits the entry may hold
        // its channel or the complement, so both are compared: an entry of -2 matches channel 1.
        if (m_nColorDepth == 24)
            cmd->SetCheck(value >= 0);
        else
            cmd->SetCheck(m_docMap.m_nChannel == value || m_docMap.m_nChannel == ~value);
        return;
    }
    case 32936:
        cmd->Enable(FALSE);
        return;
    default:
        cmd->SetCheck(0);
        return;
    }
}

// --- Window and information ---

void CLumwiseView::OnWindowNew()
{
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(lw::mainwnd::kNewWindow, 0, 0);
}

void CLumwiseView::OnFilePrint()
{
    // The statement is requested before the base class starts the print command with its dialog.
    RecordPrint();
    CView::OnFilePrint();
}

void CLumwiseView::OnFilePrintPreview()
{
    RecordPrintPreview();
    CView::OnFilePrintPreview();
}

void CLumwiseView::OnWindowNewUpdate(CCmdUI* cmd)
{
    cmd->Enable(TRUE);
}

void CLumwiseView::OnFileInfo()
{
    try {
        if (CLumwiseDoc* doc = GetDocument())
            doc->GetImageInfo().DoModal();
    }
    LUMDOC_CATCH_BOX("CLumwiseView::OnFileInfo")
}

LRESULT CLumwiseView::OnHtmlTopic(WPARAM title, LPARAM file)
{
    // Both parameters carry the address of a CString, so the sender must run in this process and
    // keep both strings alive until the call returns. A null in either one answers 0.
    if (!title || !file)
        return 0;
    return LwHelpMapTitle(*reinterpret_cast<CString*>(title), *reinterpret_cast<CString*>(file),
                          "tools view bar");
}
