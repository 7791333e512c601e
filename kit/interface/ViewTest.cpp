// The view tree and its geometry, without a window.
#include <gtest/gtest.h>

#include <memory>

#include "kit/interface/View.h"

namespace {

// The parent is 100 pixels on a side, so ResizeBy moves its right edge from 99 to 119 and its
// bottom edge from 99 to 139. The child is not deleted here because the parent takes its children
// with it.
BRect FrameAfterParentGrows(uint32 mode)
{
	BView parent(BRect(0, 0, 99, 99), "parent", B_FOLLOW_NONE, 0);
	BView* child = new BView(BRect(10, 10, 29, 29), "child", mode, 0);
	parent.AddChild(child);
	parent.ResizeBy(20, 40);
	return child->Frame();
}

}  // namespace

TEST(ViewTest, BoundsStartAtTheOriginWithInclusiveEdges)
{
	// Columns 10 to 59 are 50 pixels but a width of 49, which is why the bounds end at 49 and not
	// at 50.
	BView view(BRect(10, 10, 59, 29), "v", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
	EXPECT_EQ(view.Bounds(), BRect(0, 0, 49, 19));
	EXPECT_EQ(view.ConvertToParent(BPoint(1, 2)), BPoint(11, 12));
	view.MoveBy(5, 0);
	// ResizeTo takes a width, not a count of pixels: the left edge is 15 after the move, so the
	// right one lands on 15 + 10 = 25.
	view.ResizeTo(10, 4);
	EXPECT_EQ(view.Frame(), BRect(15, 10, 25, 14));
	float w = 0, h = 0;
	view.GetPreferredSize(&w, &h);
	EXPECT_EQ(w, 10);
	EXPECT_EQ(h, 4);
}

TEST(ViewTest, TreeOrderAndLookups)
{
	BView root(BRect(0, 0, 99, 99), "root", B_FOLLOW_NONE, 0);
	BView* a = new BView(BRect(), "a", B_FOLLOW_NONE, 0);
	BView* c = new BView(BRect(), "c", B_FOLLOW_NONE, 0);
	BView* b = new BView(BRect(), "b", B_FOLLOW_NONE, 0);
	root.AddChild(a);
	root.AddChild(c);
	// The second argument names the sibling to insert before, so b ends up between a and c
	// although it was added last.
	root.AddChild(b, c);
	ASSERT_EQ(root.CountChildren(), 3);
	EXPECT_EQ(root.ChildAt(0), a);
	EXPECT_EQ(root.ChildAt(1), b);
	EXPECT_EQ(root.ChildAt(2), c);
	EXPECT_EQ(root.ChildAt(3), nullptr);
	EXPECT_EQ(root.ChildAt(-1), nullptr);
	EXPECT_EQ(a->NextSibling(), b);
	EXPECT_EQ(c->NextSibling(), nullptr);
	EXPECT_EQ(a->PreviousSibling(), nullptr);
	EXPECT_EQ(b->Parent(), &root);

	BView* grandchild = new BView(BRect(), "deep", B_FOLLOW_NONE, 0);
	b->AddChild(grandchild);
	EXPECT_EQ(root.FindView("deep"), grandchild);
	EXPECT_EQ(root.FindView("none"), nullptr);

	// A view is run-time typed through its handler base.
	BHandler* handler = b;
	EXPECT_NE(dynamic_cast<BView*>(handler), nullptr);

	EXPECT_FALSE(a->RemoveChild(c)) << "not a child of a";
	// Once removed, the view has no parent to delete it, so the test must do so at its end.
	EXPECT_TRUE(b->RemoveSelf());
	EXPECT_FALSE(b->RemoveSelf());
	EXPECT_EQ(b->Parent(), nullptr);
	EXPECT_EQ(root.CountChildren(), 2);
	delete b;  // with its child
}

TEST(ViewTest, ResizingModesFollowTheParent)
{
	// The parent grows by 20 x 40; the child starts at (10, 10, 29, 29).
	struct Case {
		uint32 mode;
		BRect expected;
	} cases[] = {
		{B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 29, 29)},
		{B_FOLLOW_NONE, BRect(10, 10, 29, 29)},
		{B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(30, 10, 49, 29)},
		{B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(10, 50, 29, 69)},
		{B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 49, 29)},
		{B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 29, 69)},
		{B_FOLLOW_ALL, BRect(10, 10, 49, 69)},
		{B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 30, 39, 49)},
	};
	// Following the right edge adds the whole growth, 10 + 20 = 30; following the centre adds half
	// of it, 10 + 20 / 2 = 20 across and 10 + 40 / 2 = 30 down.
	for (const Case& c : cases)
		EXPECT_EQ(FrameAfterParentGrows(c.mode), c.expected) << std::hex << c.mode;
}

TEST(ViewTest, GrandchildrenFollowTheirResizedParent)
{
	BView root(BRect(0, 0, 99, 99), "root", B_FOLLOW_NONE, 0);
	BView* middle = new BView(BRect(0, 0, 99, 99), "middle", B_FOLLOW_ALL, 0);
	BView* leaf = new BView(BRect(80, 80, 89, 89), "leaf", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, 0);
	root.AddChild(middle);
	middle->AddChild(leaf);
	// The root grows by 50 x 20. The middle view passes the same growth on, so the leaf moves from
	// (80, 80) to (130, 100) and keeps its size.
	root.ResizeTo(149, 119);
	EXPECT_EQ(middle->Frame(), BRect(0, 0, 149, 119));
	EXPECT_EQ(leaf->Frame(), BRect(130, 100, 139, 109));
}
