/*
 * Builds the tables that tie dispatch numbers and names to the methods of the library's dialog
 * interfaces. Seven interfaces share one method list through DescribeDialogDispatch and differ
 * only in name and in whether CreateSchemeDialog is present; the property page lists its own four
 * methods. Each accessor keeps the result in a function-local static, so its table is built on the
 * first request and reused afterwards. Numbers, names and argument names here are what callers by
 * name or number depend on, so they must stay in step with the interface declarations.
 */
#pragma once
// The library's dispatch interfaces as type descriptions (the type library TintsetDlg).

#include "TintsetDlg/TintsetDlg.h"

#include "com/typedesc.h"

#include <utility>

namespace lw::tintsetdlg
{
// The description of a dialog dispatch interface: positions from 1 in the table's order, the
// choosers with CreateSchemeDialog at 8.
template <class I> const InterfaceDesc& DescribeDialogDispatch(const char* name, bool chooser)
{
    using D = ITintsetDialogDispatch;
    // These seven entries have the same numbers in every dialog interface; only what follows them
    // depends on chooser.
    InterfaceBuilder<I> b =
        Describe<I>(name, kDispatchOnly)
            .template Method<&D::DispCreateDialog>(1, "CreateDialog", {"hParent"})
            .template Method<&D::DispSetColorScheme>(2, "SetColorScheme", {"pColorScheme"})
            .template Method<&D::DispSetColorSchemes>(3, "SetColorSchemes", {"pColorSchemes"})
            .template Method<&D::DispSetChannelStretches>(4, "SetChannelStretches", {"pChannelStretches"})
            .template Method<&D::DispSetViewInfo>(5, "SetViewInfo",
                                                  {"iViewIndex", "nChannels", "bIntegerData"})
            .template Method<&D::DispSetCallback>(6, "SetCallback", {"hNotifyWnd", "uNotifyMsg"})
            .template Method<&D::DispOnUpdateData>(7, "OnUpdateData");
    // Shifts the later entries by one to make room for CreateSchemeDialog. SetDocument is 9 and
    // SetBlendingValue 13 for a chooser, against 8 and 12 otherwise, so a number above 7 means
    // different methods on different interfaces.
    const DISPID k = chooser ? 1 : 0;
    if (chooser)
        std::move(b).template Method<&D::DispCreateSchemeDialog>(8, "CreateSchemeDialog");
    // The results of these chained calls are dropped, so the entries gather in b itself; std::move
    // only selects the rvalue form of Method and does not empty b.
    std::move(b)
        .template Method<&D::DispSetDocument>(8 + k, "SetDocument", {"pDocument"})
        .template Method<&D::DispSetTDPage>(9 + k, "SetTDPage", {"bTDPage"})
        .template Method<&D::DispSetBlendingMode>(10 + k, "SetBlendingMode", {"iBlendingMode"})
        .template Method<&D::DispSetTDZStack>(11 + k, "SetTDZStack",
                                              {"bZStack", "nSlices", "iZSliceMode", "iSlice"})
        .template Method<&D::DispSetBlendingValue>(12 + k, "SetBlendingValue", {"dBlendingValue"});
    return std::move(b);
}

} // namespace lw::tintsetdlg

QZ_INTERFACE_DESCRIPTION(ILutColorDlg)
{
    static const lw::InterfaceDesc& desc =
        lw::tintsetdlg::DescribeDialogDispatch<ILutColorDlg>("ILutColorDlg", false);
    return desc;
}
QZ_INTERFACE_DESCRIPTION(ITintcolorSchemeDlg)
{
    static const lw::InterfaceDesc& desc =
        lw::tintsetdlg::DescribeDialogDispatch<ITintcolorSchemeDlg>("ITintcolorSchemeDlg", false);
    return desc;
}
QZ_INTERFACE_DESCRIPTION(ITintcolorSheet)
{
    static const lw::InterfaceDesc& desc =
        lw::tintsetdlg::DescribeDialogDispatch<ITintcolorSheet>("ITintcolorSheet", false);
    return desc;
}
QZ_INTERFACE_DESCRIPTION(ISchemeDlg)
{
    // Passing true adds CreateSchemeDialog at 8; the matching flag for ISchemeTDDlg does the same.
    static const lw::InterfaceDesc& desc =
        lw::tintsetdlg::DescribeDialogDispatch<ISchemeDlg>("ISchemeDlg", true);
    return desc;
}
QZ_INTERFACE_DESCRIPTION(ISchemeTDDlg)
{
    static const lw::InterfaceDesc& desc =
        lw::tintsetdlg::DescribeDialogDispatch<ISchemeTDDlg>("ISchemeTDDlg", true);
    return desc;
}
QZ_INTERFACE_DESCRIPTION(ITrueColorDlg)
{
    static const lw::InterfaceDesc& desc =
        lw::tintsetdlg::DescribeDialogDispatch<ITrueColorDlg>("ITrueColorDlg", false);
    return desc;
}
QZ_INTERFACE_DESCRIPTION(IWfcColorDlg)
{
    static const lw::InterfaceDesc& desc =
        lw::tintsetdlg::DescribeDialogDispatch<IWfcColorDlg>("IWfcColorDlg", false);
    return desc;
}
QZ_INTERFACE_DESCRIPTION(IColorSchemePropPage)
{
    using I = IColorSchemePropPage;
    // Numbers do not carry over from the shared list: 3 is SetViewInfo here but SetColorSchemes
    // there, and SetViewInfo takes two arguments instead of three.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IColorSchemePropPage", lw::kDispatchOnly)
            .Method<&I::DispDoModal>(1, "DoModal", {"hParent"})
            .Method<&I::DispSetColorSchemes>(2, "SetColorSchemes", {"pColorSchemes"})
            .Method<&I::DispSetViewInfo>(3, "SetViewInfo", {"iViewIndex", "nChannels"})
            .Method<&I::DispSetCallback>(4, "SetCallback", {"hNotifyWnd", "uNotifyMsg"});
    return desc;
}
