#pragma once
// The fixture of the annotation tests: a document of 64 x 48 bytes shown in an offscreen 2-D view
// at zoom 1, the view's own mouse messages, and pictures of the view and of pages.

#include "ViewTestUtil.h"

#include "AnnotateTool.h"
#include "MultipleSelect.h"

#include "UiTestUtil.h"
#include "mfc/appservices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace lw::test
{

// The picture file of the name (without ".png").
inline std::string PictureFile(const char* name)
{
    return uitest::PicturePath(name);
}

class AnnotationViewTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        doc = MakeDoc(ptByte, {8, 1, 64, 48});
        ASSERT_TRUE(doc);
        Fill(doc.get());
        window = std::make_unique<ViewWindow>(doc.get(), 256, 192);
        view = window->view;
        ASSERT_TRUE(view);
        ASSERT_EQ(view->m_nPort, vpm2DImage);
        port = window->Port();
        ASSERT_TRUE(port);
        port->m_dZoom = 1.0;
    }
    void TearDown() override
    {
        window.reset();
        doc.reset();
        CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
    }
    // The view point of a data index (its top-left corner).
    CPoint At(int x, int y) const
    {
        CIndex index(0);
        index[2] = x;
        index[3] = y;
        POINT p{};
        port->IndexToPoint(p, index, 0.0);
        return p;
    }
    void Post(UINT message, CPoint p, WPARAM flags = 0) const
    {
        ::PostMessageA(view->m_hWnd, message, flags, MAKELPARAM(p.x, p.y));
    }
    // Queues a drag's moves to the point and its release, for a tracking loop started next.
    void QueueDragTo(CPoint to) const
    {
        Post(WM_MOUSEMOVE, to, MK_LBUTTON);
        Post(WM_LBUTTONUP, to);
    }
    // The trackers of the view of a class, in list order.
    template <class T> std::vector<T*> Trackers() const
    {
        std::vector<T*> found;
        CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;)
            if (auto* t = dynamic_cast<T*>(view->m_trackers.GetNext(pos)))
                found.push_back(t);
        return found;
    }
    // The view as it paints, saved under the name.
    void SaveView(const char* name, Picture& picture) const
    {
        window->Draw(picture);
        const std::string path = PictureFile(name);
        EXPECT_TRUE(picture.SavePng(path)) << path;
        std::printf("picture of the view: %s\n", path.c_str());
    }
    // A page in a modeless sheet of its own, saved as a picture.
    static void SavePage(CPropertyPage* page, const char* caption, const char* name)
    {
        CPropertySheet sheet(caption);
        sheet.AddPage(page);
        ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
        ASSERT_TRUE(page->m_hWnd);
        const std::string path = PictureFile(name);
        EXPECT_TRUE(lw::ui::SaveWindowPng(sheet.m_hWnd, path.c_str())) << path;
        std::printf("picture of the page: %s\n", path.c_str());
        sheet.DestroyWindow();
    }

    DocPtr doc;
    std::unique_ptr<ViewWindow> window;
    CLumwiseView* view = nullptr;
    CView2DPort* port = nullptr;
};

} // namespace lw::test
