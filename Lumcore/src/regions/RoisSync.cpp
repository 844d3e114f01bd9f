// Spots carried between related documents, and rescaled when the scan raster changes; the views
// of the spots' result documents following a view's channel.

#include "Rois.h"

#include "AnnRoi.h"
#include "AnnotationKinds.h"
#include "BufferHold.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "RoisFwd.h"
#include "ViewPort.h"
#include "ViewPortHold.h"

#include "win32/hookowners.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

// Keeps spots and shown channels in step between documents. CopyRois writes the list as text, one
// line per spot, and hands it to the managers of the documents named by the related-documents
// hook, where SyncRois makes the lists match it. NewScanRaster converts the spots to a changed
// raster, remembers that raster and then calls CopyRois; RestoreInitialScanRaster converts them to
// the first one remembered. Channels travel separately, through a view hook installed at load
// time.
RoisRelatedDocsHook g_relatedDocs = nullptr;

lw::ExpectedHook g_expectRelated("RoisRelatedDocsHook", [] { return g_relatedDocs != nullptr; });

// The views reach the alignment through their hooks.
struct InstallSyncHook {
    InstallSyncHook()
    {
        // The present hooks are read, one member is replaced and the set is written back, so hooks
        // installed by others stay in place.
        LumwiseViewHooks hooks = GetLumwiseViewHooks();
        if (lw::ClaimHook("LumwiseViewHooks::syncCurrentWithSpotDocs", "Lumcore/src/regions/RoisSync.cpp"))
            hooks.syncCurrentWithSpotDocs = &SyncCurrentWithSpotDocs;
        SetLumwiseViewHooks(hooks);
    }
} g_installSyncHook;

// The views numbered viewNumber of doc that have a port show the channel.
void ShowChannel(CLumwiseDoc* doc, int channel, int viewNumber)
{
    if (!doc)
        return;
    CSemLock views(doc->m_lockViews, CSemLock::eLockShared);
    const lw::CBufferHold buffer(doc);
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
        auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos));
        if (!view || view->m_nViewNumber != viewNumber)
            continue;
        const lw::CViewPortHold drawing(view, lw::CViewPortHold::kDrawing);
        if (view->m_pPort)
            view->m_pPort->SetPosition(1, channel, 0, -1);
    }
}

std::string TypeOf(const CAnnRoi* spot)
{
    return spot ? std::string(spot->GetTypeName()) : std::string();
}

void Remember(SScanRaster& raster, const CLumwiseDoc* doc, bool withY)
{
    // Without y the values kept for axis 3 stay as they were.
    for (int a = 2; a <= (withY ? 3 : 2); ++a) {
        raster.size[a] = doc->m_aSize[a];
        raster.unit[a] = doc->m_strUnit[a];
        raster.origin[a] = doc->m_dOrigin[a];
        raster.scale[a] = doc->m_dScale[a];
    }
}

bool Same(const SScanRaster& raster, const CLumwiseDoc* doc, int a)
{
    return raster.size[a] == doc->m_aSize[a] && raster.unit[a] == doc->m_strUnit[a] &&
           raster.origin[a] == doc->m_dOrigin[a] && raster.scale[a] == doc->m_dScale[a];
}

// Calibrated pixel size; a scale of zero counts as one unit per pixel.
double PixelOf(double scale, int size)
{
    // The scale is the length of the whole axis: 100 over 512 pixels gives about 0.195 per pixel.
    // The result is not 0 for ordinary scales, so callers can divide by it.
    return scale != 0.0 && size > 0 ? scale / size : 1.0;
}

} // namespace

RoisRelatedDocsHook SetRoisRelatedDocsHook(RoisRelatedDocsHook hook)
{
    const RoisRelatedDocsHook old = g_relatedDocs;
    g_relatedDocs = hook;
    return old;
}

CString CRois::GetSpotsText() const
{
    CString text;
    for (INT_PTR i = 0; i < m_RoiList.GetSize(); ++i) {
        // Each spot ends with one newline; SyncRois counts them to learn how many spots to expect.
        text += m_RoiList[i]->GetInfo();
        text += "\n";
    }
    return text;
}

void SyncCurrentWithSpotDocs(CLumwiseDoc* doc, int channel, int viewNumber)
{
    if (!doc)
        return;
    // A negative channel or view number stands for all views with a port. The calls below pass
    // only values from 0 up, so the recursion is one level deep.
    if (channel < 0 || viewNumber < 0) {
        // Each view's channel and number, taken under its lock; the alignment runs after it, so
        // no view's drawing lock is held while other documents' locks are taken.
        std::vector<std::pair<int, int>> shown;
        {
            CSemLock views(doc->m_lockViews, CSemLock::eLockShared);
            const lw::CBufferHold buffer(doc);
            for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
                auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos));
                if (!view)
                    continue;
                const lw::CViewPortHold drawing(view, lw::CViewPortHold::kDrawing);
                if (view->m_pPort)
                    shown.emplace_back(view->m_current[1], view->m_nViewNumber);
            }
        }
        for (const auto& [c, number] : shown)
            if (c >= 0 && number >= 0)
                SyncCurrentWithSpotDocs(doc, c, number);
        return;
    }
    // Works in both directions: a source document passes the channel to its result documents, and
    // a result document passes it to the source of the manager that owns it.
    if (CRois* rois = FindRois(doc)) {
        ShowChannel(rois->GetAverageDoc(), channel, viewNumber);
        ShowChannel(rois->GetProfileDoc(), channel, viewNumber);
    }
    if (auto* owner = dynamic_cast<CRois*>(doc->GetDocOwner()))
        ShowChannel(owner->GetSourceDoc(), channel, viewNumber);
}

void CRois::CopyRois()
{
    try {
        CLumwiseDoc* source = GetSourceDoc();
        if (!source || !source->GetAcqCtrl())
            return;
        auto related = lw::CheckedHook(g_relatedDocs, "RoisRelatedDocsHook");
        std::vector<CLumwiseDoc*> docs;
        if (!related || !related(source, docs))
            return;
        if (std::find(docs.begin(), docs.end(), source) == docs.end())
            return;
        const CString text = GetSpotsText();
        for (CLumwiseDoc* doc : docs) {
            if (!doc || doc == source)
                continue;
            CRois* other = FindRois(doc);
            // A manager is made only when there are spots to hand over. One that exists gets the
            // text even when it is empty, which removes its spots.
            if (!other && m_RoiList.GetSize() > 0)
                if (auto create = lw::CheckedHook(GetRoisHooks().create, "RoisHooks::create"))
                    other = create(doc);
            if (other)
                other->SyncRois(this, text);
        }
    }
    LUMDOC_CATCH_BOX("CRois::CopyRois")
}

void CRois::SyncRois(CRois*, const char* text)
{
    CLumwiseDoc* source = GetSourceDoc();
    if (!source || !text)
        return;
    // New spots go into the view of the first existing spot, or into the first view when the list
    // is empty.
    CLumwiseView* view = m_RoiList.GetSize() > 0 ? m_RoiList[0]->m_pView : nullptr;
    if (!view)
        view = dynamic_cast<CLumwiseView*>(source->GetFirstView());
    if (!view)
        return;
    ++m_nSyncDepth;
    try {
        CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
        const std::string_view all(text);
        // Lines minus spots; a negative value is the number of spots that may be deleted for
        // having the wrong type. With lines A, C and spots A, B, C it is -1: A is updated, B is
        // deleted, and C is then updated in place.
        int surplus = static_cast<int>(std::count(all.begin(), all.end(), '\n')) - GetCount();
        int k = 0;
        for (size_t at = 0; at < all.size();) {
            // A last line without a newline ends at the end of the text.
            const size_t feed = std::min(all.find('\n', at), all.size());
            std::string_view line = all.substr(at, feed - at);
            at = feed + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            const size_t typeEnd = std::min(line.find_first_of(" \t"), line.size());
            const std::string type(line.substr(0, typeEnd));
            const AnnotationKind* kind = FindAnnotationKind(type);
            if (type.empty() || !kind || !kind->spot)
                continue;
            const std::string rest(typeEnd < line.size() ? line.substr(typeEnd + 1) : std::string_view());
            // Spots of other types give way while the text holds fewer lines than there are spots.
            while (surplus < 0 && k < GetCount() && TypeOf(GetRoi(k)) != type) {
                delete GetRoi(k);
                ++surplus;
            }
            if (k < GetCount() && TypeOf(GetRoi(k)) == type) {
                GetRoi(k)->SetInfo(rest.c_str());
                ++k;
                continue;
            }
            // A new spot of the line's type takes the line's place, so both lists agree.
            if (auto* spot = dynamic_cast<CAnnRoi*>(kind->make(view, rest.c_str()))) {
                // Inserting at k pushes the remaining spots back, where a later line may still
                // match them. With lines A, B and the single spot B, A is inserted at 0 and B is
                // kept at 1.
                spot->AddToList(k);
                ++k;
            }
        }
        // Spots beyond the last line go, from the end. The loop relies on a deleted spot leaving
        // the list.
        while (k < GetCount())
            delete GetRoi(GetCount() - 1);
        m_AreaPixels.SetSize(GetCount());
        SyncList();
    }
    LUMDOC_CATCH_BOX("CRois::SyncRois")
    --m_nSyncDepth;
}

void CRois::NewScanRaster()
{
    CLumwiseDoc* doc = GetSourceDoc();
    if (!doc)
        return;
    const bool withY = doc->m_strLabel[3] == "y";
    if (!m_bNoRaster && Same(m_rasterLast, doc, 2) && (!withY || Same(m_rasterLast, doc, 3)))
        return;
    // The first raster seen has nothing to be converted from; it is just remembered, as the last
    // and as the initial one.
    if (!m_bNoRaster) {
        const double wx = PixelOf(doc->m_dScale[2], doc->m_aSize[2]);
        const double wy = PixelOf(doc->m_dScale[3], doc->m_aSize[3]);
        SScanRasterScaling s;
        // Old pixel size over new. If 512 pixels covered 100 from origin 0 and now cover 50 from
        // origin 25, the scale is 2 and the offset -25 / 0.0977 + 0.5, that is -255.5.
        s.scaleX = PixelOf(m_rasterLast.scale[2], m_rasterLast.size[2]) / wx;
        s.offsetX = (m_rasterLast.origin[2] - doc->m_dOrigin[2]) / wx + 0.5;
        if (withY) {
            s.scaleY = PixelOf(m_rasterLast.scale[3], m_rasterLast.size[3]) / wy;
            s.offsetY = (m_rasterLast.origin[3] - doc->m_dOrigin[3]) / wy + 0.5;
        }
        CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
        for (INT_PTR i = 0; i < m_RoiList.GetSize(); ++i)
            m_RoiList[i]->NewScanRaster(&s);
    }
    // Comes after the conversion, which still needs the old values.
    Remember(m_rasterLast, doc, withY);
    if (m_bNoRaster) {
        m_bNoRaster = FALSE;
        // Axis 3 is kept here even without y, because RestoreInitialScanRaster reads it in any
        // case.
        Remember(m_rasterInitial, doc, true);
    }
    CopyRois();
}

void CRois::RestoreInitialScanRaster()
{
    if (!m_bNoRaster) {
        const double w0 = PixelOf(m_rasterInitial.scale[2], m_rasterInitial.size[2]);
        const double h0 = PixelOf(m_rasterInitial.scale[3], m_rasterInitial.size[3]);
        SScanRasterScaling s;
        // The same formulas with the initial raster as the target: for the numbers in
        // NewScanRaster the scale is 0.5 and the offset 25 / 0.195 + 0.5, that is 128.5.
        s.scaleX = PixelOf(m_rasterLast.scale[2], m_rasterLast.size[2]) / w0;
        s.scaleY = PixelOf(m_rasterLast.scale[3], m_rasterLast.size[3]) / h0;
        s.offsetX = (m_rasterLast.origin[2] - m_rasterInitial.origin[2]) / w0 + 0.5;
        s.offsetY = (m_rasterLast.origin[3] - m_rasterInitial.origin[3]) / h0 + 0.5;
        CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
        for (INT_PTR i = 0; i < m_RoiList.GetSize(); ++i)
            m_RoiList[i]->NewScanRaster(&s);
    }
    CopyRois();
}
