#pragma once
// The creators of the server's classes, for its class table.

#include "com/comobj.h"

namespace lw::tintset
{

HRESULT CreateChannelStretch(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateChannelStretchCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateColorSchemeCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateChannelColorMap(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMultiChannelColorMap(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMultiChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateDisplayColorSets(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMultiColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMultiViewColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMultiViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMultiViewColorChannel(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMultiViewColorChannelCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleChannelColorMap(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleViewColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object);

// The factories of the four per-process libraries (static objects; never deleted).
IClassFactory* ColorSchemeLibraryFactory();
IClassFactory* MultiChannelColorMapLibraryFactory();
IClassFactory* SingleChannelColorMapLibraryFactory();

} // namespace lw::tintset
