/*
 * Declares how the server's objects come into being: plain creator functions for most classes and
 * class factories for the libraries that exist once per process. The creators share one signature,
 * the same arguments as IClassFactory::CreateInstance, so a class table can hold them as one
 * function pointer type. The weighted false-colour scheme also gets a private C++ interface here,
 * through which it edits a views collection that is read-only to clients.
 */
#pragma once
// The creators of the server's classes, for its class table.

#include "Tintset/Tintset.h"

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
// This and the next four creators are defined in SingleColorScheme.cpp, each for one class that is
// local to that file.
HRESULT CreateSingleChannelColorMap(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleViewColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSingleViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTrueChannelColorMap(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTrueChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object);
// This library has an ordinary creator, unlike the three further down that hand out a class
// factory.
HRESULT CreateTrueChannelColorMapLibrary(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTrueViewColorChannel(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTrueViewColorChannelCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTrueViewColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTrueViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTrueColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateWfcViewColorScheme(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateWfcViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateWfcColorScheme(IUnknown* outer, REFIID iid, void** object);

// What the weighted false-colour scheme does to its views collection beyond the published members.
struct IWfcViewColorSchemeList {
    // The published IWfcViewColorSchemeCollection offers getters only, so replacing, adding and
    // removing items goes through this interface. It has no reference counting of its own; whoever
    // uses it must hold the collection.
    virtual HRESULT PutItem(LONG index, IWfcViewColorScheme* item) = 0;
    virtual HRESULT PutCount(LONG newVal) = 0;
    virtual HRESULT AddItem(IWfcViewColorScheme* item) = 0;
    virtual HRESULT RemoveItem(LONG index) = 0;
    virtual LONG Size() const = 0;
    virtual IWfcViewColorScheme* At(LONG index) const = 0; // no reference added

  protected:
    // Protected and not virtual, so the list cannot be deleted through this interface.
    ~IWfcViewColorSchemeList() = default;
};
// A new views collection and its list (valid while the collection is held).
HRESULT CreateWfcViewColorSchemeList(IWfcViewColorSchemeCollection** collection,
                                     IWfcViewColorSchemeList** list);

// The factories of the four per-process libraries (static objects; never deleted).
IClassFactory* ColorSchemeLibraryFactory();
IClassFactory* MultiChannelColorMapLibraryFactory();
// CSingleColorScheme::AddView obtains this library by its class identifier and takes the map of
// the first view from it.
IClassFactory* SingleChannelColorMapLibraryFactory();

} // namespace lw::tintset
