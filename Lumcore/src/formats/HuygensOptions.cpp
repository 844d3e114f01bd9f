// The Huygens options dialog.

#include "HuygensOptions.h"

#include "LumcoreModule.h"
#include "LumwiseDoc.h"

#include "VkParts.h"

#include "../../res/resource.h"

#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Moves the Huygens microscope and per-channel values between the profile, the document's history,
// the members and the dialog's controls. InitFromDocument fills the members, DoDataExchange
// carries them to the controls and back, and SaveSettings writes them to the profile. CopyFrom
// passes them from one object to another without touching a document or the profile. The members
// hold the values between these steps, so the object is usable while no window exists.
constexpr const char* kSection = "Huygens";

int ProfileInt(const char* key, int def)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(kSection, key, def));
}

void WriteInt(const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt(kSection, key, value);
}

// The format takes the zero-based channel, so "Phr%d" with channel 2 reads "Phr2". A key longer
// than 15 characters would be cut by snprintf, so new formats must stay short.
int ChannelInt(const char* format, int channel, int def)
{
    char key[16];
    std::snprintf(key, sizeof key, format, channel);
    return ProfileInt(key, def);
}

void WriteChannelInt(const char* format, int channel, int value)
{
    char key[16];
    std::snprintf(key, sizeof key, format, channel);
    WriteInt(key, value);
}

// A history item read as a decimal integer; 0 when missing or empty.
int HistoryInt(CLumwiseDoc* doc, const char* key)
{
    CString text;
    doc->m_infoList.GetText(text, key, "");
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

void Field(CLogScrollEdit& edit, double low, double high, double step, const char* format)
{
    edit.SetRange(low, high, step);
    edit.SetFormat(format);
}

void FillCombo(CComboBox& box, const CHuygOpt::CChoice& choice)
{
    box.ResetContent();
    for (int i = 0; i < choice.m_nCount; ++i) {
        const int item = box.AddString(choice.m_pItems[i].text);
        // The item data here is the index in the choice's table, not the entry's own data.
        // ReadCombo turns it back into m_nSel, so it does not depend on the item's position in the
        // combo.
        box.SetItemData(item, static_cast<DWORD_PTR>(i));
    }
    box.SetCurSel(choice.m_nSel);
}

void ReadCombo(CComboBox& box, CHuygOpt::CChoice& choice)
{
    const int item = box.GetCurSel();
    // With nothing selected in the combo the choice keeps the selection it had.
    if (item >= 0)
        choice.m_nSel = static_cast<int>(box.GetItemData(item));
}

} // namespace

// Two entries share data 0, so SelectData(0) lands on "wide field"; only the text tells them
// apart, and the text is what SaveSettings stores.
const CHuygOpt::Item CHuygOpt::kMicroscopeTypes[3] = {{"wide field", 0}, {"confocal", 1}, {"generic", 0}};
const CHuygOpt::Item CHuygOpt::kMicroscopeModels[3] = {
    {"unknown", 0}, {"Varnok Skarn2000", 1}, {"Varnok K7", 2}};
const CHuygOpt::Item CHuygOpt::kExcitationTypes[2] = {{"one photon", 1}, {"two photon", 2}};

// The comparison is exact, including case. A null text matches nothing and so leaves the selection
// as it was.
BOOL CHuygOpt::CChoice::SelectText(const char* text)
{
    for (int i = 0; i < m_nCount; ++i) {
        if (text && std::strcmp(m_pItems[i].text, text) == 0) {
            m_nSel = i;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CHuygOpt::CChoice::SelectData(int data)
{
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pItems[i].data == data) {
            m_nSel = i;
            return TRUE;
        }
    }
    return FALSE;
}

// The range check makes an m_nSel of -1 give the empty text instead of reading outside the table.
const char* CHuygOpt::CChoice::Text() const
{
    return m_nSel >= 0 && m_nSel < m_nCount ? m_pItems[m_nSel].text : "";
}

int CHuygOpt::CChoice::Data() const
{
    return m_nSel >= 0 && m_nSel < m_nCount ? m_pItems[m_nSel].data : -1;
}

BEGIN_MESSAGE_MAP(CHuygOpt, CLwDialog)
ON_BN_CLICKED(IDC_HUYG_OBJECTIVE, &CHuygOpt::OnObjective)
END_MESSAGE_MAP()

CHuygOpt::CHuygOpt(CWnd* parent) : CLwDialog(lw::LumcoreModule(), IDD_HUYGENS_OPTIONS, parent)
{
    // The aperture is held in thousandths, unlike the two indices, which are held as plain
    // numbers: 1400 stands for 1.400.
    m_aperture.SetRange(1, 2000, 0.01);
    m_aperture.SetConversion(0.001, 0);
    m_aperture.SetFormat("%.3lf");
    // The indices keep their three decimals (1.515 is the usual immersion oil).
    Field(m_lensIor, 0.5, 2, 0.001, "%.3lf");
    Field(m_medIor, 0.5, 2, 0.001, "%.3lf");
    // Without an objective the indices are never read again: they start from the profile, so an
    // apply keeps what it holds.
    m_lensIor.SetValue(ProfileInt("LensIOR", 1515) * 0.001);
    // The profile holds the indices as whole thousandths: 1515 becomes 1.515.
    m_medIor.SetValue(ProfileInt("MedIOR", 1515) * 0.001);
    // The upper limit of 4 matches the size of the three per-channel arrays.
    Field(m_channels, 1, 4, 1, "%.0lf");
    for (int n = 0; n < 4; ++n) {
        Field(m_pinhole[n], 1, 10000, 1, "%.0lf");
        Field(m_excitation[n], 300, 1200, 1, "%.0lf");
        Field(m_emission[n], 300, 1200, 1, "%.0lf");
    }
}

CHuygOpt::~CHuygOpt() = default;

// Values found in the history win over the profile, which only fills the gaps. A null document
// leaves the members unchanged.
void CHuygOpt::InitFromDocument(CLumwiseDoc* doc)
{
    if (!doc)
        return;
    // Devices put their current settings into the history first.
    doc->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&doc->m_infoList), 0);
    m_channels.SetValue(doc->m_aSigSize[1]);
    m_bSkipChan = ProfileInt("SkipChan", 0) ? TRUE : FALSE;
    // A stored text that is not in the table leaves the earlier selection standing.
    m_micType.SelectText(lw::TheAppProfile().GetProfileString(kSection, "MicType", "confocal").c_str());
    m_micModel.SelectText(lw::TheAppProfile().GetProfileString(kSection, "MicModel", "unknown").c_str());
    m_photons.SelectData(ProfileInt("Photons", 1));

    double magnification = 60.0;
    lw::Objective objective;
    // Without a current objective the aperture and both indices keep their values, and the pinhole
    // is computed with a magnification of 60.
    if (lw::GetCurrentObjective(objective)) {
        m_aperture.SetValue(objective.aperture);
        m_medIor.SetValue(ProfileInt("MedIOR", 1515) * 0.001);
        m_lensIor.SetValue(ProfileInt("LensIOR", 1515) * 0.001);
        // The objective gives its magnification in tenths: 630 means 63.
        magnification = objective.magnification * 0.1;
    }
    const int pinhole = HistoryInt(doc, "history\tpinhole");
    // Divides the pinhole by the magnification and rounds to the nearest whole number: 100 at 60
    // gives 1666.67, stored as 1667. A missing pinhole gives 0, which makes the loop below use the
    // profile.
    const int backProjected =
        magnification > 0 ? static_cast<int>(pinhole * 1000.0 / magnification + 0.5) : 0;
    for (int n = 0; n < 4; ++n) {
        char key[32];
        m_pinhole[n].SetValue(backProjected != 0 ? backProjected : ChannelInt("Phr%d", n, 100));
        // History keys count channels from 1 and profile keys from 0, so "laser1" is paired with
        // "Ex0".
        std::snprintf(key, sizeof key, "history\tlaser%d", n + 1);
        const int laser = HistoryInt(doc, key);
        m_excitation[n].SetValue(laser != 0 ? laser : ChannelInt("Ex%d", n, 450));
        std::snprintf(key, sizeof key, "history\tfilter%d", n + 1);
        const int filter = HistoryInt(doc, key);
        m_emission[n].SetValue(filter != 0 ? filter : ChannelInt("Em%d", n, 400));
    }
}

void CHuygOpt::CopyFrom(const CHuygOpt& other)
{
    // An unselected choice gives -1, which no table entry carries, so the search fails and this
    // choice becomes unselected too.
    if (!m_micType.SelectData(other.m_micType.Data()))
        m_micType.m_nSel = -1;
    if (!m_micModel.SelectData(other.m_micModel.Data()))
        m_micModel.m_nSel = -1;
    if (!m_photons.SelectData(other.m_photons.Data()))
        m_photons.m_nSel = -1;
    m_aperture.SetValue(other.m_aperture.GetValue());
    m_lensIor.SetValue(other.m_lensIor.GetValue());
    m_medIor.SetValue(other.m_medIor.GetValue());
    m_channels.SetValue(other.m_channels.GetValue());
    for (int n = 0; n < 4; ++n) {
        m_pinhole[n].SetValue(other.m_pinhole[n].GetValue());
        m_excitation[n].SetValue(other.m_excitation[n].GetValue());
        m_emission[n].SetValue(other.m_emission[n].GetValue());
    }
    m_bSkipChan = other.m_bSkipChan;
}

// The aperture and the channel count are not written; InitFromDocument takes them from the
// objective and the document.
void CHuygOpt::SaveSettings()
{
    lw::TheAppProfile().WriteProfileInt("Ids", "HuygSkipChan", m_bSkipChan ? 1 : 0);
    // The small addition offsets binary rounding before the cast truncates: 1.005 * 1000 comes out
    // just below 1005 and would otherwise be stored as 1004.
    WriteInt("MedIOR", static_cast<int>(m_medIor.GetValue() * 1000.0 + 1e-6));
    WriteInt("LensIOR", static_cast<int>(m_lensIor.GetValue() * 1000.0 + 1e-6));
    WriteInt("SkipChan", m_bSkipChan ? 1 : 0);
    lw::TheAppProfile().WriteProfileString(kSection, "MicType", m_micType.Text());
    lw::TheAppProfile().WriteProfileString(kSection, "MicModel", m_micModel.Text());
    WriteInt("Photons", m_photons.Data());
    for (int n = 0; n < 4; ++n) {
        WriteChannelInt("Phr%d", n, static_cast<int>(m_pinhole[n].GetValue()));
        WriteChannelInt("Em%d", n, static_cast<int>(m_emission[n].GetValue()));
        WriteChannelInt("Ex%d", n, static_cast<int>(m_excitation[n].GetValue()));
    }
}

// Runs in both directions: the controls are attached first, since the combos must have their
// windows before they are read or filled.
void CHuygOpt::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HUYG_MIC_TYPE, m_cbType);
    DDX_Control(pDX, IDC_HUYG_MIC_MODEL, m_cbModel);
    DDX_Control(pDX, IDC_HUYG_PHOTONS, m_cbPhotons);
    CLogScrollEdit* fields[] = {&m_aperture, &m_lensIor, &m_medIor, &m_channels};
    // Must keep the order of the fields array above, because the loop pairs the two by index.
    const int ids[] = {IDC_HUYG_APERTURE, IDC_HUYG_LENS_IOR, IDC_HUYG_MED_IOR, IDC_HUYG_CHANNELS};
    for (int i = 0; i < 4; ++i)
        DDX_LogScrollEdit(pDX, ids[i], *fields[i]);
    for (int n = 0; n < 4; ++n) {
        // Adding n requires the four control ids of each group to be consecutive in the resource
        // header.
        DDX_LogScrollEdit(pDX, IDC_HUYG_PINHOLE1 + n, m_pinhole[n]);
        DDX_LogScrollEdit(pDX, IDC_HUYG_EXCITATION1 + n, m_excitation[n]);
        DDX_LogScrollEdit(pDX, IDC_HUYG_EMISSION1 + n, m_emission[n]);
    }
    if (pDX->m_bSaveAndValidate) {
        ReadCombo(m_cbType, m_micType);
        ReadCombo(m_cbModel, m_micModel);
        ReadCombo(m_cbPhotons, m_photons);
        for (CLogScrollEdit* f : fields)
            f->Update(TRUE);
        for (int n = 0; n < 4; ++n) {
            m_pinhole[n].Update(TRUE);
            m_excitation[n].Update(TRUE);
            m_emission[n].Update(TRUE);
        }
        m_bSkipChan = IsDlgButtonChecked(IDC_HUYG_SKIP_CHAN) ? TRUE : FALSE;
        return;
    }
    FillCombo(m_cbType, m_micType);
    FillCombo(m_cbModel, m_micModel);
    FillCombo(m_cbPhotons, m_photons);
    for (CLogScrollEdit* f : fields)
        f->SetValue(f->GetValue(), TRUE);
    CheckDlgButton(IDC_HUYG_SKIP_CHAN, m_bSkipChan ? BST_CHECKED : BST_UNCHECKED);
    // The fields of channels the document does not have are off.
    const int count = static_cast<int>(m_channels.GetValue());
    // With two channels, rows 0 and 1 are enabled and rows 2 and 3 are disabled, though their
    // values are kept.
    for (int n = 0; n < 4; ++n) {
        for (CLogScrollEdit* f : {&m_pinhole[n], &m_excitation[n], &m_emission[n]}) {
            f->SetValue(f->GetValue(), TRUE);
            f->EnableWindow(n < count);
        }
    }
}

// Only shows a hint; the values here follow a changed objective when InitFromDocument runs again.
void CHuygOpt::OnObjective()
{
    AfxMessageBox("Use the Configure|Objective menu command to change the currently selected objective.");
}
