// EWnd: the window map binds handles from WM_CREATE to WM_NCDESTROY; sizes arrive before the subclass
// sees WM_SIZE; auto-delete objects end with their window.
#include "foundation/EWnd.h"
#include "platform/Messages.h"
#include "platform/Window.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Records what a window object sees while real windows are created, resized and destroyed. Each
// message is noted here first and then passed to EWnd::WndProc, so the recorded handle and size
// show what the base class had set before the subclass was called. The tests compare these records
// with the shared window map, which ties a handle to its object until WM_NCDESTROY.
class ProbeWnd : public EWnd {
public:
    std::vector<uint32_t> msgs;
    plat::WndHandle handleAtCreate = 0;
    // -1 tells a WM_SIZE that never came from one reporting a size of 0.
    int sizeSeenW = -1, sizeSeenH = -1;
    // Points to a flag outside the object, because the object cannot be asked once it has deleted
    // itself. The flag must outlive the object.
    bool* deleted = nullptr;
    ~ProbeWnd() override {
        if (deleted) *deleted = true;
    }
    plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l) override {
        msgs.push_back(msg);
        if (msg == plat::WM_CREATE) handleAtCreate = handle;
        if (msg == plat::WM_SIZE) {
            sizeSeenW = width;
            sizeSeenH = height;
        }
        // Forwarding comes last and no member is touched after it, so handling stays valid even if
        // the object is deleted during the call.
        return EWnd::WndProc(msg, w, l);
    }
};

} // namespace

TEST(EWnd, FirstMessageIsCreateWithTheHandleAlreadySet) {
    ProbeWnd w;
    ASSERT_TRUE(w.Create(0, plat::WS_POPUP, 0, 0, 200, 100, 0));
    ASSERT_FALSE(w.msgs.empty());
    EXPECT_EQ(w.msgs.front(), plat::WM_CREATE);
    EXPECT_EQ(w.handleAtCreate, w.GetHandle());
    EXPECT_EQ(EWnd::FromHandle(w.GetHandle()), &w);
    EXPECT_EQ(EWnd::WindowMap().GetBucketCount(), 131);
}

TEST(EWnd, SizeFieldsAreSetBeforeTheSubclassSeesWmSize) {
    ProbeWnd w;
    ASSERT_TRUE(w.Create(0, plat::WS_POPUP, 0, 0, 200, 100, 0));
    EXPECT_EQ(w.sizeSeenW, 200);
    EXPECT_EQ(w.sizeSeenH, 100);
    plat::MoveWindow(w.GetHandle(), 0, 0, 300, 150);
    // The size fields are compared only after pending messages have been processed, so that a
    // queued size change has been delivered.
    plat::ProcessPendingMessages();
    EXPECT_EQ(w.GetWidth(), 300);
    EXPECT_EQ(w.GetHeight(), 150);
}

TEST(EWnd, AfterNcDestroyTheHandleIsUnbound) {
    ProbeWnd w;
    ASSERT_TRUE(w.Create(0, 0, 0, 0, 0, 0, 0)); // hidden, like the socket window
    // The handle is copied first because Destroy resets the object's own to 0. The copy is then
    // used to show that the old handle finds no object and that a message sent to it yields 0.
    plat::WndHandle h = w.GetHandle();
    w.Destroy();
    EXPECT_EQ(w.GetHandle(), 0u);
    EXPECT_EQ(EWnd::FromHandle(h), nullptr);
    EXPECT_EQ(w.msgs.back(), plat::WM_NCDESTROY);
    EXPECT_EQ(plat::SendMessage(h, plat::WM_USER, 0, 0), 0);
}

TEST(EWnd, TwoHundredWindowsCreatedAndDestroyedLeaveTheMapEmptyAndFreed) {
    // The map is shared by the whole process and may already hold windows, so counts are taken
    // relative to this value. The bucket array is expected to be gone only if the map was empty at
    // the start.
    int before = EWnd::WindowMap().GetCount();
    {
        std::vector<std::unique_ptr<ProbeWnd>> wnds;
        // 200 windows in 131 buckets force some handles to share a bucket, so unbinding also has
        // to work within chains.
        for (int i = 0; i < 200; ++i) {
            wnds.push_back(std::make_unique<ProbeWnd>());
            ASSERT_TRUE(wnds.back()->Create(0, 0, 0, 0, 0, 0, 0));
        }
        EXPECT_EQ(EWnd::WindowMap().GetCount(), before + 200);
    }
    EXPECT_EQ(EWnd::WindowMap().GetCount(), before);
    if (before == 0) {
        EXPECT_FALSE(EWnd::WindowMap().HasBucketArray());
    }
    ProbeWnd again;
    EXPECT_TRUE(again.Create(0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(EWnd::FromHandle(again.GetHandle()), &again);
}

TEST(EWnd, AutoDeleteObjectEndsWithItsParentWindow) {
    ProbeWnd parent;
    ASSERT_TRUE(parent.Create(0, plat::WS_POPUP, 0, 0, 100, 100, 0));
    bool deleted = false;
    // Allocated with new and never deleted here: the object deletes itself when the parent takes
    // its window down. The pointer must not be used after parent.Destroy().
    auto* child = new ProbeWnd;
    child->deleted = &deleted;
    child->SetAutoDelete(true);
    ASSERT_TRUE(child->Create(0, plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 10, 10, parent.GetHandle()));
    parent.Destroy();
    EXPECT_TRUE(deleted);
    plat::ProcessPendingMessages();
}

TEST(EWnd, ChildWithoutAutoDeleteSurvivesItsParentWithANullHandle) {
    ProbeWnd parent;
    ASSERT_TRUE(parent.Create(0, plat::WS_POPUP, 0, 0, 100, 100, 0));
    // This object is on the stack, so auto-delete must stay off. Losing its window only sets its
    // handle to 0, and its destructor later runs without a window.
    ProbeWnd child;
    ASSERT_TRUE(child.Create(0, plat::WS_CHILD, 0, 0, 10, 10, parent.GetHandle()));
    parent.Destroy();
    EXPECT_EQ(child.GetHandle(), 0u);
    plat::ProcessPendingMessages();
}

TEST(EWnd, TextExtentWithoutASurfaceUsesTheWindowsOwnAndTheGivenFont) {
    ProbeWnd w;
    ASSERT_TRUE(w.Create(0, plat::WS_POPUP, 0, 0, 100, 40, 0));
    plat::Font small = plat::CreateFont(plat::FontSpec{"Tahoma", -10});
    plat::Font big = plat::CreateFont(plat::FontSpec{"Tahoma", -30});
    plat::Size a, b;
    w.GetTextExtent(&a, "IF2406", nullptr, &small);
    w.GetTextExtent(&b, "IF2406", nullptr, &big);
    EXPECT_GT(a.cx, 0);
    // The heights differ by a factor of three. Asking for just over twice the width leaves room
    // for rounding and font hinting.
    EXPECT_GT(b.cx, a.cx * 2);
    EXPECT_GT(b.cy, a.cy);
}

TEST(EWnd, CreateFailsWhenTheSubclassRefusesCreate) {
    class Refuser : public EWnd {
    public:
        plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l) override {
            // Returning -1 for WM_CREATE refuses the window. Create then reports false and the
            // handle ends as 0.
            if (msg == plat::WM_CREATE) return -1;
            return EWnd::WndProc(msg, w, l);
        }
    } r;
    EXPECT_FALSE(r.Create(0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(r.GetHandle(), 0u);
    // The next creation is not confused by the refused one.
    ProbeWnd ok;
    EXPECT_TRUE(ok.Create(0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(EWnd::FromHandle(ok.GetHandle()), &ok);
}
