// CLumwiseView: the contrast keys, through the view's ColorSettings object.

#include "LumwiseView.h"

#include "VarnokDataDocuments.h"

#include "com/comptr.h"

void CLumwiseView::ChangeContrast(int step)
{
    // Through the colour settings, as the recorded statement replays it: Saturation(0) is the
    // channels' mean in whole percent, and a put sets every channel.
    CComPtr<IColorSettings> colors;
    if (m_pColorSettingsObject)
        m_pColorSettingsObject->QueryInterface(IID_IColorSettings, reinterpret_cast<void**>(&colors));
    LONG saturation = 0;
    if (!colors || FAILED(colors->get_Saturation(0, &saturation)))
        return;
    colors->put_Saturation(0, saturation + step);
}
