// The custom annotation through an in-process object: the calls it makes with their arguments,
// how answers of the wrong type count, the painter passed as a 64-bit handle, no text form, and a
// failing object removed after the view's walk over its trackers.

#include "AnnotationTestUtil.h"

#include "AnnCustom.h"

#include "com/hresult.h"
#include "mfc/winkeys.h"

#include <map>
#include <vector>

namespace
{

using lw::test::AnnotationViewTest;
using lw::test::Picture;

// A script's object: records its calls and answers what it is told per dispatch identifier.
struct FakeCustom : IDispatch {
    // Starts at 1 for the test's own hold on the stack object, so 2 means the annotation holds one
    // reference and 1 at the end means it gave back what it took.
    ULONG refs = 1;
    std::vector<DISPID> calls;
    std::map<DISPID, std::vector<VARIANT>> args; // the last call's, first argument first
    std::map<DISPID, VARIANT> answers;
    // Looked up before the answers, so an identifier entered in both maps fails.
    std::map<DISPID, HRESULT> failures;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // The two interfaces share one pointer because IDispatch derives singly from IUnknown. Any
        // other interface gets a null pointer and E_NOINTERFACE, as COM requires.
        if (iid == IID_IDispatch || iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Only counts and never deletes: the object lives on the test's stack, and the tests read refs
    // after the last release.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override
    {
        EXPECT_EQ(lcid, LCID(0x400));
        EXPECT_EQ(flags, DISPATCH_METHOD);
        // Recorded before a failure is looked up, so a call that is answered with an error still
        // counts.
        calls.push_back(id);
        // A shallow copy of the variants: no reference is added and no string duplicated. After
        // the call the plain values can be read, but a pointer inside may be stale.
        std::vector<VARIANT> given(params->rgvarg, params->rgvarg + params->cArgs);
        // DISPPARAMS holds arguments last to first. Reversed, a hit test at (3, 4) is stored as
        // [0] = 3 and [1] = 4.
        std::reverse(given.begin(), given.end());
        args[id] = given;
        if (auto f = failures.find(id); f != failures.end())
            return f->second;
        // result may be null when the caller wants no return value. Without an entry in answers
        // the caller's variant is left as it was passed in.
        if (auto a = answers.find(id); a != answers.end() && result)
            *result = a->second;
        return S_OK;
    }
    int Count(DISPID id) const { return int(std::count(calls.begin(), calls.end(), id)); }
};

VARIANT Long(long v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

VARIANT Bool(bool v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    // An automation true is VARIANT_TRUE, which is -1 in a 16-bit field, not the 1 of a C++ bool.
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}

class AnnCustomTest : public AnnotationViewTest
{
  protected:
    // Compares addresses and never dereferences t, so it may be asked about an annotation that has
    // already been deleted.
    bool Listed(const LwTracker* t) const
    {
        for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;)
            if (view->m_trackers.GetNext(pos) == t)
                return true;
        return false;
    }
};

TEST_F(AnnCustomTest, TheObjectIsToldItsViewAndDrawsWithA64BitPainter)
{
    FakeCustom object;
    auto* custom = new CAnnCustom(view, &object);
    EXPECT_EQ(object.refs, 2u);
    ASSERT_EQ(object.Count(dispidCustomOnSetView), 1);
    // A reference to the map's entry. Entries for other identifiers can be added without
    // invalidating it, but another call with this identifier would replace what it shows.
    const auto& setView = object.args[dispidCustomOnSetView];
    ASSERT_EQ(setView.size(), 2u);
    EXPECT_EQ(setView[0].vt, VT_DISPATCH);
    EXPECT_EQ(setView[1].vt, VT_I8);
    EXPECT_EQ(setView[1].llVal, static_cast<long long>(reinterpret_cast<intptr_t>(view->m_hWnd)));

    Picture picture(64, 48);
    custom->OnDraw(&picture.dc);
    const auto& draw = object.args[dispidCustomOnDraw];
    ASSERT_EQ(draw.size(), 2u);
    EXPECT_EQ(draw[0].vt, VT_I8);
    EXPECT_EQ(draw[0].llVal, static_cast<long long>(reinterpret_cast<intptr_t>(picture.dc.GetSafeHdc())));
    EXPECT_EQ(draw[1].lVal, 0);
    // Giving the annotation the focus is what changes the second draw argument from 0 to the
    // active flag. The arguments are read from the map again because the second OnDraw replaced
    // them.
    view->TrackSetFocus(custom, false);
    custom->OnDraw(&picture.dc);
    EXPECT_EQ(object.args[dispidCustomOnDraw][1].lVal, CAnnCustom::vkIsActiveAnnotation);

    IDispatch* back = nullptr;
    EXPECT_EQ(custom->GetDispObject(&back), S_OK);
    EXPECT_EQ(back, &object);
    // GetDispObject hands out a counted reference. Without this release the count after the delete
    // would be 2, not 1.
    back->Release();
    // No text form: nothing in the view's lines, an empty clipboard line.
    EXPECT_TRUE(custom->GetInfo().IsEmpty());
    EXPECT_EQ(std::string(CAnnotateTool::GetAnnotationsInfo(view, "", 0)), "");
    delete custom;
    EXPECT_EQ(object.refs, 1u);
}

TEST_F(AnnCustomTest, AnswersOfTheWrongTypeGiveTheDefaults)
{
    FakeCustom object;
    auto* custom = new CAnnCustom(view, &object);
    // Each row stores one answer, calls the matching handler and compares the result as a long.
    // Hit and selection tests take a long; the mouse and key handlers take a bool, so Long(1) from
    // the left button counts as 0.
    struct Case {
        const char* name;
        DISPID id;
        VARIANT answer;
        long expected;
    } cases[] = {
        {"hit long", dispidCustomOnHitTest, Long(8), 8},
        {"hit bool", dispidCustomOnHitTest, Bool(true), -1},
        {"sel long", dispidCustomOnSelTest, Long(2), 2},
        {"track bool", dispidCustomOnLButtonDown, Bool(true), 1},
        {"track long", dispidCustomOnLButtonDown, Long(1), 0},
        {"right bool", dispidCustomOnRButtonDown, Bool(true), 1},
        {"right long", dispidCustomOnRButtonDown, Long(45), 0},
        {"key bool", dispidCustomOnKeyDown, Bool(true), 1},
        {"key nothing", dispidCustomOnKeyDown, VARIANT{}, 0},
    };
    for (const Case& c : cases) {
        // Overwrites the answer of the previous row with the same identifier. Answers for other
        // identifiers stay in the map but are not asked for in this row.
        object.answers[c.id] = c.answer;
        long got = 0;
        switch (c.id) {
        case dispidCustomOnHitTest:
            got = custom->OnHitTest(CPoint(3, 4));
            break;
        case dispidCustomOnSelTest:
            got = custom->OnSelTest(CPoint(3, 4));
            break;
        case dispidCustomOnLButtonDown:
            got = custom->OnTrack(view, CPoint(1, 1), FALSE, nullptr);
            break;
        case dispidCustomOnRButtonDown:
            got = custom->OnViewRButtonDown(0, CPoint(1, 1));
            break;
        // The remaining rows are the two key rows; a new identifier in the table needs its own
        // case here.
        default:
            got = custom->OnViewKeyDown(VK_LEFT, 1, 0);
            break;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Both hit test rows used the same point, so the last call's arguments hold for either, x
    // first.
    EXPECT_EQ(object.args[dispidCustomOnHitTest][0].lVal, 3);
    EXPECT_EQ(object.args[dispidCustomOnHitTest][1].lVal, 4);
    // Moves are passed on; the annotation's own rectangle stays.
    const CRect before = custom->m_rect;
    custom->Move(CSize(5, -2), true);
    EXPECT_EQ(custom->m_rect, before);
    EXPECT_EQ(object.args[dispidCustomMove][0].lVal, 5);
    EXPECT_EQ(object.args[dispidCustomMove][1].lVal, -2);
    EXPECT_TRUE(custom->SetCursor(view, HTCLIENT));
    delete custom;
}

TEST_F(AnnCustomTest, AnObjectRaisingAnErrorIsRemovedAfterThePaint)
{
    FakeCustom object;
    // Set before the annotation is made, but only drawing fails: the constructor's calls succeed,
    // so the annotation gets into the list.
    object.failures[dispidCustomOnDraw] = DISP_E_EXCEPTION;
    auto* custom = new CAnnCustom(view, &object);
    ASSERT_TRUE(Listed(custom));
    // The paint walks the trackers under the view's lock: nothing is deleted there.
    Picture picture(64, 48);
    window->Draw(picture);
    EXPECT_TRUE(Listed(custom));
    EXPECT_TRUE(custom->RemovalPosted());
    // The removal runs from a posted message, so messages must be pumped before it can happen. The
    // condition may look for custom after its deletion because Listed only compares addresses.
    ASSERT_TRUE(lw::uitest::PumpUntil([&] { return !Listed(custom); }, 10000));
    // The removal has released the object. The test must not delete custom itself, as that would
    // be a second delete.
    EXPECT_EQ(object.refs, 1u);
}

TEST_F(AnnCustomTest, ClosingTheViewTellsTheObjectOnceAndReleasesIt)
{
    FakeCustom object;
    // The pointer is not kept: the view disposes of the annotation when its window goes.
    new CAnnCustom(view, &object);
    window.reset();
    EXPECT_EQ(object.Count(dispidCustomOnCloseView), 1);
    EXPECT_EQ(object.refs, 1u);
}

} // namespace
