// The dialog classes: one line each. A class that is built names its creator function (defined in
// its own source file, declared here) instead of nullptr.

#include "DialogClasses.h"

#include "DialogDescriptions.h"

namespace lw::tintsetdlg
{

// Each is NewDialogObject<its class> (DialogObject.h), defined beside the class.
HRESULT NewColorSchemePropPage(IUnknown* outer, REFIID iid, void** object);
HRESULT NewLutColorDlg(IUnknown* outer, REFIID iid, void** object);
HRESULT NewTintcolorSchemeDlg(IUnknown* outer, REFIID iid, void** object);
HRESULT NewTintcolorSheet(IUnknown* outer, REFIID iid, void** object);
HRESULT NewSchemeDlg(IUnknown* outer, REFIID iid, void** object);
HRESULT NewSchemeTDDlg(IUnknown* outer, REFIID iid, void** object);
HRESULT NewTrueColorDlg(IUnknown* outer, REFIID iid, void** object);
HRESULT NewWfcColorDlg(IUnknown* outer, REFIID iid, void** object);

#define TD_PROGID(word) "Varnok.QzK7.Display." word

// clang-format off
const DialogClass kDialogClasses[] = {
    {"ColorSchemePropPage", &CLSID_ColorSchemePropPage, TD_PROGID("ColorSchemePropertyPage"), nullptr, &DescriptionOf<IColorSchemePropPage>, NewColorSchemePropPage},
    {"LutColorDlg", &CLSID_LutColorDlg, TD_PROGID("LUTColorSchemeDialog"), "CreateLutColorDlg", &DescriptionOf<ILutColorDlg>, &NewLutColorDlg},
    {"TintcolorSchemeDlg", &CLSID_TintcolorSchemeDlg, TD_PROGID("TintcolorSchemeDialog"), nullptr, &DescriptionOf<ITintcolorSchemeDlg>, &NewTintcolorSchemeDlg},
    {"TintcolorSheet", &CLSID_TintcolorSheet, TD_PROGID("TintcolorSchemeSheet"), "CreateTintColorDlg", &DescriptionOf<ITintcolorSheet>, &NewTintcolorSheet},
    {"SchemeDlg", &CLSID_SchemeDlg, TD_PROGID("ColorSchemeDialog"), "CreateSchemeDlg", &DescriptionOf<ISchemeDlg>, NewSchemeDlg},
    {"SchemeTDDlg", &CLSID_SchemeTDDlg, TD_PROGID("TDColorSchemeDialog"), "CreateSchemeTDDlg", &DescriptionOf<ISchemeTDDlg>, NewSchemeTDDlg},
    {"TrueColorDlg", &CLSID_TrueColorDlg, TD_PROGID("TrueColorSchemeDialog"), "CreateTrueColorDlg", &DescriptionOf<ITrueColorDlg>, &NewTrueColorDlg},
    {"WfcColorDlg", &CLSID_WfcColorDlg, TD_PROGID("WfcColorSchemeDialog"), "CreateWfcColorDlg", &DescriptionOf<IWfcColorDlg>, &NewWfcColorDlg},
};
// clang-format on

const size_t kDialogClassCount = sizeof kDialogClasses / sizeof kDialogClasses[0];

} // namespace lw::tintsetdlg
