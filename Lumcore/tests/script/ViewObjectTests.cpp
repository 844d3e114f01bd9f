// The Views collection and the View object's display settings as scripts use them.

#include "ViewScript.h"

#include "DocumentObjects.h"
#include "VkView.h"

#include "mfc/CFrameWnd.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"

namespace
{

using lw::test::Arg;
using lw::test::CallResult;
using lw::test::Do;
using lw::test::Get;
using lw::test::Put;

// An empty fixture that only names the suite. The frame, the template, the docs root and the
// teardown come from ViewScriptTest. The tests reach the objects by member name through Get, Put
// and Do, as a script would, and then compare the answers with the fields of the CLumwiseView
// behind them.
class ViewObjectTest : public lw::test::ViewScriptTest
{
};

// Gives null when the document has no Views object. The result of QueryInterface is not passed on,
// so a caller has to test the pointer before using it.
CComPtr<IDispatch> ViewsOf(CLumwiseDoc* doc)
{
    CComPtr<IDispatch> views;
    if (doc->m_pViewsObject)
        doc->m_pViewsObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&views));
    return views;
}

// The caption goes on the parent frame, not on the view window, because the frame's text is what
// the Views collection matches and what the View object's Name returns. The view must already sit
// in a frame.
void SetCaption(CLumwiseView* view, const char* caption)
{
    view->GetParentFrame()->SetWindowText(caption);
}

TEST_F(ViewObjectTest, ViewsFindsViewsByCaptionAndPosition)
{
    CLumwiseView* first = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(first, nullptr);
    CLumwiseDoc* doc = first->GetDocument();
    // Open would make another document, so the second window is built directly on the first one's.
    // Keeping it in the fixture's list matters: TearDown clears the windows before the documents
    // they show.
    windows.push_back(std::make_unique<lw::test::ViewWindow>(doc, 120, 100, false));
    CLumwiseView* second = windows.back()->view;
    ASSERT_NE(second, nullptr);
    SetCaption(first, "cells:1");
    SetCaption(second, "cells:2");

    CComPtr<IDispatch> views = ViewsOf(doc);
    ASSERT_TRUE(views);
    EXPECT_EQ(Get(views, "Count").lng(), 2);
    EXPECT_EQ(Get(views, "Item", {1}).object(), ObjectOf(first));
    EXPECT_EQ(Get(views, "Item", {2}).object(), ObjectOf(second));
    EXPECT_EQ(Get(views, "Item", {"cells:2"}).object(), ObjectOf(second));
    // No caption reads "1", so the text is taken as a position and gives the first view.
    EXPECT_EQ(Get(views, "Item", {"1"}).object(), ObjectOf(first));
    // A fractional index is rounded, not cut off: 1.6 becomes 2 and gives the second view.
    EXPECT_EQ(Get(views, "Item", {1.6}).object(), ObjectOf(second));
    // The default member is Item.
    EXPECT_EQ(Get(views, "Item", {Arg(CComVariant(LONG{2}))}).object(), ObjectOf(second));

    struct Case {
        Arg index;
        HRESULT hr;
        const char* error;
    };
    // With two views, 3 is the first position past the end. "CELLS:2" differs from a real caption
    // only in case, which shows that captions are matched case-sensitively.
    const Case cases[] = {
        {0, E_FAIL, "View index must be positive"},
        {-1, E_FAIL, "View index must be positive"},
        {3, E_FAIL, "View index is too large"},
        {"CELLS:2", E_FAIL, "View not found"},
        {"", E_INVALIDARG, ""},
    };
    for (const Case& c : cases) {
        CallResult r = Get(views, "Item", {c.index});
        EXPECT_EQ(r.hr, c.hr) << c.error;
        EXPECT_EQ(r.error, c.error);
    }

    // The enumerator hands out the View objects in view order.
    CallResult enumerator = Get(views, "_NewEnum");
    ASSERT_TRUE(enumerator.ok());
    CComPtr<IEnumVARIANT> items;
    // The result variant keeps its own reference to the enumerator, and QueryInterface adds a
    // separate one that the smart pointer releases.
    ASSERT_EQ(enumerator.value.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)),
              S_OK);
    // One slot more than there are views, so that the fetched count shows where the enumeration
    // ends.
    VARIANT v[3];
    ULONG fetched = 0;
    items->Next(3, v, &fetched);
    // This has to stop the test on failure: the array is not initialised, so an element may be
    // read only if the enumerator filled it.
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(v[0].pdispVal, ObjectOf(first).p);
    EXPECT_EQ(v[1].pdispVal, ObjectOf(second).p);
    // Next hands over a reference with each element. The two filled ones are cleared here; the
    // third slot was never filled and must not be touched.
    VariantClear(&v[0]);
    VariantClear(&v[1]);

    // The names are the frames' captions.
    EXPECT_EQ(Get(ObjectOf(second), "Name").str(), "cells:2");
}

TEST_F(ViewObjectTest, AKeptViewsAndViewAnswerDisconnectedOnceTheyAreGone)
{
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(view, nullptr);
    CComPtr<IDispatch> views = ViewsOf(view->GetDocument());
    CComPtr<IDispatch> object = ObjectOf(view);
    // Destroys the window and its view while the document stays open, so the View object is cut
    // off first and the Views collection is merely empty.
    windows.clear();
    EXPECT_EQ(Get(object, "Name").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Get(object, "ViewMode").hr, RPC_E_DISCONNECTED);
    // The switches answer a missing view with the general E_FAIL, whereas Name and ViewMode above
    // report the disconnection.
    EXPECT_EQ(Get(object, "UpdatePosition").hr, E_FAIL);
    EXPECT_EQ(Put(object, "ShowCursor", {true}).hr, E_FAIL);
    EXPECT_EQ(Get(views, "Count").lng(), 0);
    // Now the document goes too, and the kept collection changes from answering a count of 0 to
    // reporting that it is disconnected.
    documents.clear();
    EXPECT_EQ(Get(views, "Count").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Get(views, "Item", {1}).hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Do(views, "New").hr, RPC_E_DISCONNECTED);
}

TEST_F(ViewObjectTest, ViewsNewOpensAViewOfTheDocument)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"LumCore.DataInfo.1", &clsid), S_OK);
    CComPtr<IDispatch> info;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&info));
    ASSERT_TRUE(Put(info, "Dimensions", {3}).ok());
    // Axis 0 holds the bits, 1 the channels, 2 and 3 the picture's x and y. This is the same 8, 1,
    // 16, 12 layout that Open takes as a list, and the bits are not counted in the 3 dimensions.
    for (auto [axis, size] : {std::pair{0, 8}, {1, 1}, {2, 16}, {3, 12}})
        ASSERT_TRUE(Put(info, "Size", {axis, size}).ok());
    // Without an initial view the count starts at 0, so the one view found later can only come
    // from New.
    ASSERT_TRUE(Put(info, "ViewCount", {0}).ok());
    // A document made by script is not in the fixture's list; TearDown closes it with the
    // template's remaining documents.
    CComPtr<IDispatch> doc = Do(docs, "New", {Arg(info.p)}).object();
    ASSERT_TRUE(doc);
    CComPtr<IDispatch> views = Get(doc, "Views").object();
    ASSERT_TRUE(views);
    EXPECT_EQ(Get(views, "Count").lng(), 0);
    CallResult made = Do(views, "New");
    ASSERT_TRUE(made.ok()) << made.error;
    EXPECT_TRUE(made.object());
    EXPECT_EQ(Get(views, "Count").lng(), 1);
    EXPECT_EQ(Get(views, "Item", {1}).object(), made.object());
    // The new view is the active one (ActiveView answers S_FALSE with a view too).
    CallResult active = Get(docs, "ActiveView");
    EXPECT_EQ(active.hr, S_FALSE);
    EXPECT_EQ(active.object(), made.object());
}

TEST_F(ViewObjectTest, ViewModeFollowsTheDocumentsAxes)
{
    CLumwiseView* plane = Open(ptByte, {8, 1, 16, 12});
    // Leaving out the last size gives a document with a single picture axis. The limits in the
    // messages below count picture axes only, without bits and channels: 1 for this one, 2 for the
    // plane.
    CLumwiseView* line = Open(ptByte, {8, 1, 16});
    ASSERT_TRUE(plane && line);
    CComPtr<IDispatch> p = ObjectOf(plane), l = ObjectOf(line);
    EXPECT_EQ(Get(p, "ViewMode").lng(), vk2DImage);

    CallResult r = Put(l, "ViewMode", {vk2DImage});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "Maximal dimension for document is: 1");
    r = Put(p, "ViewMode", {vk3DTiled});
    EXPECT_EQ(r.error, "Maximal dimension for document is: 2");
    r = Put(l, "ViewMode", {vk2DChannelTiled});
    EXPECT_EQ(r.error,
              "The 2D Channel Tiled view mode can only be set for documents of dimension at least 2.");
    ASSERT_TRUE(Put(p, "ViewMode", {vk2DChannelTiled}).ok());
    // The script's vk constants and the view's own vpm port values are separate sets, so both
    // sides of the translation are checked.
    EXPECT_EQ(plane->m_nPort, vpm2DChannelTiled);
    EXPECT_EQ(Get(p, "ViewMode").lng(), vk2DChannelTiled);
    ASSERT_TRUE(Put(p, "ViewMode", {vk1DGraph}).ok());
    EXPECT_EQ(plane->m_nPort, vpm1DGraph);
    EXPECT_EQ(Put(p, "ViewMode", {-1}).hr, E_INVALIDARG);

    // A non-zero lock refuses the change even though the plane can show a 2D image. The port must
    // stay at the 1D graph set just before.
    plane->m_nViewModeLock = 1;
    r = Put(p, "ViewMode", {vk2DImage});
    EXPECT_EQ(r.error, "Error ID: CVkView::put_ViewSettingsType.");
    EXPECT_EQ(plane->m_nPort, vpm1DGraph);
}

TEST_F(ViewObjectTest, AxisOrderByLabelOrNumber)
{
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12, 4});
    ASSERT_NE(view, nullptr);
    CLumwiseDoc* doc = view->GetDocument();
    // Labels are indexed like the sizes, from 0 with bits and channels first, while numbers in the
    // AxisOrder text count from one. Index 2 is therefore axis 3, and index 4 appears as 5.
    doc->m_strLabel[2] = "x";
    doc->m_strLabel[3] = "y";
    doc->m_strLabel[4] = "";
    CComPtr<IDispatch> v = ObjectOf(view);
    EXPECT_EQ(Get(v, "AxisOrder").str(), "x,y,5");

    struct Case {
        const char* text;
        const char* order; // null: refused
    };
    // The cases build on each other, since each starts from the order the last one left. Labels
    // match in either case, an empty item between commas is passed over, and axes not named follow
    // the named ones: "5,3" puts 5 and x first and y after them. Axis 2 is the channel axis and 9
    // does not exist, so both are refused.
    const Case cases[] = {
        {"Y,X", "y,x,5"}, {"x,,y", "x,y,5"}, {"5,3", "5,x,y"},
        {"3,4", "x,y,5"}, {"2", nullptr},    {"x,9", nullptr},
    };
    for (const Case& c : cases) {
        // Read anew for each case, because a refused text must leave the order it found.
        const std::string before = Get(v, "AxisOrder").str();
        CallResult r = Put(v, "AxisOrder", {c.text});
        if (!c.order) {
            EXPECT_EQ(r.hr, E_FAIL) << c.text;
            EXPECT_EQ(r.error, "Axis not valid for this dimention.");
            EXPECT_EQ(Get(v, "AxisOrder").str(), before);
            continue;
        }
        EXPECT_TRUE(r.ok()) << c.text << ": " << r.error;
        EXPECT_EQ(Get(v, "AxisOrder").str(), c.order) << c.text;
    }
}

TEST_F(ViewObjectTest, CursorPositionCountsFromOne)
{
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(view, nullptr);
    CComPtr<IDispatch> v = ObjectOf(view);
    ASSERT_TRUE(Put(v, "CursorPosition", {vkDimSecond, 5}).ok());
    // The script's position 5 is stored as 4, since the view counts from zero. The second shown
    // axis is index 3 of the document's sizes.
    EXPECT_EQ(view->m_current[3], 4);
    EXPECT_EQ(Get(v, "CursorPosition", {vkDimSecond}).lng(), 5);
    ASSERT_TRUE(Put(v, "CursorPosition", {vkDimFirst, 1}).ok());
    EXPECT_EQ(Get(v, "CursorPosition", {vkDimFirst}).lng(), 1);
    // The first axis has 16 positions, so 17 is the first value past the end; the upper bound in
    // the message is that size.
    CallResult r = Put(v, "CursorPosition", {vkDimFirst, 17});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "Invalid value. Valid values are between 1 and 16 with an increment of 1 ");
    EXPECT_EQ(Get(v, "CursorPosition", {vkDimChannels}).hr, E_POINTER);
    // An axis the picture does not show is refused, not answered with success.
    EXPECT_EQ(Put(v, "CursorPosition", {vkDimChannels, 1}).hr, E_POINTER);
}

TEST_F(ViewObjectTest, SwitchesAreStoredAndReadBack)
{
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(view, nullptr);
    CComPtr<IDispatch> v = ObjectOf(view);
    struct Case {
        const char* name;
        // A pointer to the member lets one loop compare each named property with the view field
        // that stores it.
        int CLumwiseView::*member;
        // The field's value when the property is true. ForceWindowHeightToImageHeight is stored
        // the other way round, so its entry has 0: setting true stores 0 and setting false stores
        // 1.
        int onValue;
    };
    const Case cases[] = {
        {"UpdatePosition", &CLumwiseView::m_nLive, 1},
        {"ShowCursor", &CLumwiseView::m_nShowCursor, 1},
        {"IgnoreAspectRatio", &CLumwiseView::m_nIgnoreAspect, 1},
        {"SynchronizePosition", &CLumwiseView::m_nSynchronize, 1},
        {"UseUnits", &CLumwiseView::m_nUseUnits, 1},
        {"ForceWindowHeightToImageHeight", &CLumwiseView::m_nWindowSizeFixed, 0},
        {"ForceIntegralZoomFactor", &CLumwiseView::m_nIntZoom, 1},
        {"ShowHorizontalScale", &CLumwiseView::m_nHorAxis, 1},
        {"ShowVerticalScale", &CLumwiseView::m_nVerAxis, 1},
    };
    for (const Case& c : cases) {
        // Going on, off and on again covers a change in both directions, whatever value the view
        // started with.
        for (bool on : {true, false, true}) {
            CallResult r = Put(v, c.name, {on});
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
            EXPECT_EQ(view->*c.member, on ? c.onValue : 1 - c.onValue) << c.name;
            // A true property reads as -1, the value of VARIANT_TRUE, although the field holds 0
            // or 1.
            EXPECT_EQ(Get(v, c.name).lng(), on ? -1 : 0) << c.name;
        }
    }
    // The synchronisation is the profile's for views made later.
    ASSERT_TRUE(Put(v, "SynchronizePosition", {false}).ok());
    // The default passed is the opposite of the value expected, here and in the check below, so a
    // missing profile entry fails the test instead of matching by chance.
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("View", "Synchronize", 1), 0);
    ASSERT_TRUE(Put(v, "SynchronizePosition", {true}).ok());
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("View", "Synchronize", 0), 1);
}

TEST_F(ViewObjectTest, LockedSettingsAreRefused)
{
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(view, nullptr);
    CComPtr<IDispatch> v = ObjectOf(view);
    // In this field -1 marks the option as locked, beside the usual 0 and 1. It still reads as
    // true, but a write is refused and must not overwrite the mark.
    view->m_nIgnoreAspect = -1;
    EXPECT_EQ(Get(v, "IgnoreAspectRatio").lng(), -1);
    CallResult r = Put(v, "IgnoreAspectRatio", {false});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "The Ignore Aspect option of this view can not be changed");
    EXPECT_EQ(view->m_nIgnoreAspect, -1);
    view->m_nWindowSizeFixed = -1;
    // The same mark reads as false here, because this field counts as on only when it is 0.
    EXPECT_EQ(Get(v, "ForceWindowHeightToImageHeight").lng(), 0);
    r = Put(v, "ForceWindowHeightToImageHeight", {true});
    EXPECT_EQ(r.error, "The Force Window Height To Image Height option can not be changed");
    EXPECT_EQ(view->m_nWindowSizeFixed, -1);
}

TEST_F(ViewObjectTest, ModeBoundSettingsSayWhereTheyWork)
{
    // Three picture axes, 16, 12 and 6, because the tiled 3D mode needs a third one.
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12, 6});
    ASSERT_NE(view, nullptr);
    CComPtr<IDispatch> v = ObjectOf(view);
    EXPECT_EQ(Get(v, "TilesToSkip").error, "TilesToSkip is only supported by 4D view");
    EXPECT_EQ(Put(v, "ShowIndexPosition", {true}).error, "ShowIndexPosition is only supported by 3D view");
    // The switch of mode turns the rules round: TilesToSkip and ShowIndexPosition, refused above,
    // are accepted from here on, while the scales and the integral zoom are refused.
    ASSERT_TRUE(Put(v, "ViewMode", {vk3DTiled}).ok());
    ASSERT_EQ(view->m_nPort, vpm3DTiled);
    EXPECT_EQ(Get(v, "ShowHorizontalScale").error,
              "ShowHorizontalScale is only supported by  2D or 3D  view");
    EXPECT_EQ(Put(v, "ShowHorizontalScale", {true}).error,
              "ShowHorizontalScale is only supported by 2D or 3D view");
    EXPECT_EQ(Get(v, "ShowVerticalScale").error, "ShowVerticalScale is only supported by 2D or 3D view");
    EXPECT_EQ(Put(v, "ForceIntegralZoomFactor", {true}).error,
              "ForceIntegralZoomFactor is only supported by 2D view");
    ASSERT_TRUE(Put(v, "TilesToSkip", {3}).ok());
    EXPECT_EQ(Get(v, "TilesToSkip").lng(), 3);
    EXPECT_EQ(Put(v, "TilesToSkip", {-1}).hr, E_INVALIDARG);
    EXPECT_EQ(Get(v, "TilesToSkip").lng(), 3);
    // Bound by the planes there are: the layout and the scrolling multiply by it.
    ASSERT_TRUE(Put(v, "TilesToSkip", {2147483647}).ok());
    // The third axis has 6 planes, so the huge value is cut to 5, one less than their number, and
    // the call still succeeds.
    EXPECT_EQ(Get(v, "TilesToSkip").lng(), 5);
    // The last plane can still be reached while the skip is at its limit.
    ASSERT_TRUE(Put(v, "CursorPosition", {vkDimThird, 6}).ok());
    EXPECT_EQ(Get(v, "CursorPosition", {vkDimThird}).lng(), 6);
    EXPECT_EQ(Put(v, "CursorPosition", {vkDimThird, 0}).error,
              "Invalid value. Valid values are between 1 and 6 with an increment of 1 ");
    ASSERT_TRUE(Put(v, "TilesToSkip", {1}).ok());
    ASSERT_TRUE(Put(v, "ShowIndexPosition", {false}).ok());
    EXPECT_EQ(view->m_nShowIndex, 0);
    EXPECT_EQ(Get(v, "ShowIndexPosition").lng(), 0);
}

TEST_F(ViewObjectTest, ActiveViewIsTheViewMadeLast)
{
    // Has to run before Open, as the first view made becomes the active one.
    EXPECT_FALSE(Get(docs, "ActiveView").object()) << "Nothing before any view";
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(view, nullptr);
    CallResult active = Get(docs, "ActiveView");
    EXPECT_TRUE(active.ok());
    EXPECT_EQ(active.object(), ObjectOf(view));
    EXPECT_TRUE(Get(active.object(), "ColorSettings").object());
    EXPECT_GT(Get(active.object(), "Zoom").lng(), 0);
}

} // namespace

namespace
{

TEST_F(ViewObjectTest, ViewsNewKeepsAHiddenMainWindowHidden)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"LumCore.DataInfo.1", &clsid), S_OK);
    CComPtr<IDispatch> info;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&info));
    ASSERT_TRUE(Put(info, "Dimensions", {3}).ok());
    for (auto [axis, size] : {std::pair{0, 8}, {1, 1}, {2, 16}, {3, 12}})
        ASSERT_TRUE(Put(info, "Size", {axis, size}).ok());
    ASSERT_TRUE(Put(info, "ViewCount", {0}).ok());
    CComPtr<IDispatch> doc = Do(docs, "New", {Arg(info.p)}).object();
    ASSERT_TRUE(doc);
    CComPtr<IDispatch> views = Get(doc, "Views").object();

    // Minimised but not hidden: New is expected to restore the window so that the new view can be
    // seen.
    main->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(main->m_hWnd));
    ASSERT_TRUE(Do(views, "New").ok());
    EXPECT_FALSE(::IsIconic(main->m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(main->m_hWnd));

    // Minimised and then hidden: New must still make the view, as the final count of 2 shows, but
    // may not bring the window up.
    main->ShowWindow(SW_MINIMIZE);
    main->ShowWindow(SW_HIDE);
    ASSERT_TRUE(Do(views, "New").ok());
    EXPECT_FALSE(::IsWindowVisible(main->m_hWnd));
    EXPECT_EQ(Get(views, "Count").lng(), 2);
}

} // namespace

namespace
{

TEST_F(ViewObjectTest, TheClassesAndTheirDescriptionsAreKnownByName)
{
    for (const char16_t* progId : {u"LumCore.Views.1", u"LumCore.View.1", u"LumCore.ColorSettings.1"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    }
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(view, nullptr);
    CComPtr<ITypeInfo> info;
    // The type information is taken from a live View object, so the ids checked are the ones its
    // callers are given.
    ASSERT_EQ(ObjectOf(view)->GetTypeInfo(0, 0, &info), S_OK);
    struct Case {
        const char16_t* member;
        MEMBERID id;
        const char* help;
    };
    // Pins the member ids as well as the help texts, because a caller bound to an id calls by
    // number and would reach another member if the ids moved.
    const Case cases[] = {{u"Zoom", 17, "property Zoom"},
                          {u"PrintView", 30, "method Print"},
                          {u"Annotations", 36, "method Annotations"},
                          {u"SelectedSpots", 51, "property SelectedSpots"}};
    for (const Case& c : cases) {
        // GetIDsOfNames takes pointers to writable text, so the literal is copied into a string
        // that outlives the call.
        std::u16string name = c.member;
        LPOLESTR names[] = {name.data()};
        // Starts at a value that no case expects, so a lookup that leaves it unset cannot pass.
        MEMBERID id = DISPID_UNKNOWN;
        ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
        EXPECT_EQ(id, c.id);
        CComBSTR help;
        ASSERT_EQ(info->GetDocumentation(id, nullptr, &help, nullptr, nullptr), S_OK);
        EXPECT_EQ(lw::Utf16ToUtf8(help, help.Length()), c.help);
    }
}

} // namespace
