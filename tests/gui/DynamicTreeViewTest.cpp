/*
 * Tests drag-and-drop reordering in a DynamicTreeView through a fixture that builds a root R
 * holding A, B, C and D. Each drop selects the dragged item, hands the tree a drop point inside
 * the target's row, and then runs the message loop so row positions catch up. The result is
 * compared through shape(), which renders the hierarchy as text such as "BC(A)D", and through
 * RecordingTree's log of itemMoved calls. The tests cover the per-pixel drop zones and their
 * indications, refused drops, hit testing and the painted marker.
 */
#include "treeview/DynamicTreeView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// The per-pixel zone thresholds in the first test (7, 4 and 11) are worked out for this row
// height.
constexpr int rowHeight = 16;

/** A named item of 16-pixel rows that takes dragged items into itself when told to. */
class NamedItem : public DynamicTreeViewItem
{
public:
    NamedItem (std::string itemName, bool takesItemsInto) : name (std::move (itemName)), takesInto (takesItemsInto) {}

    int getItemHeight() const override { return rowHeight; }

    // The drag description is ignored, so an item accepts or refuses drops into itself only by
    // takesInto.
    bool mightAddSubItem (const juce::String&) override { return takesInto; }

    const std::string name;
    // Not const, so a test can change what an item accepts after the tree is built.
    bool takesInto;
};

/** Records every move it is told about. */
class RecordingTree : public DynamicTreeView
{
public:
    RecordingTree() : DynamicTreeView ("tree") {}

    void itemMoved (DynamicTreeViewItem* item, juce::TreeViewItem* oldParent, int oldIndex) override
    {
        // The casts rely on every item and parent in these trees being a NamedItem; a child of the
        // top level reports R as its old parent.
        moves.push_back ({ static_cast<NamedItem*> (item)->name, static_cast<NamedItem*> (oldParent)->name, oldIndex });
    }

    struct Move
    {
        std::string item, oldParent;
        int oldIndex;

        // Lets EXPECT_EQ compare whole vectors of moves.
        bool operator== (const Move& other) const
        {
            return item == other.item && oldParent == other.oldParent && oldIndex == other.oldIndex;
        }
    };

    std::vector<Move> moves;
};

void letTheTreeLayOut()
{
    // Item positions follow a change of the tree asynchronously.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** A root R, open, with the sub-items A, B, C and D; the children take dragged items into themselves
    when childrenTakeItemsInto is set. */
class DynamicTreeViewTest : public ::testing::Test
{
protected:
    void build (bool childrenTakeItemsInto)
    {
        // Detaching the old root before the assignment below deletes it keeps the tree from
        // holding a deleted root.
        tree.setRootItem (nullptr);
        root = std::make_unique<NamedItem> ("R", true);

        // Each parent owns the sub-items added to it. R itself always accepts drops into itself,
        // so above and below its children are allowed.
        for (const auto* name : { "A", "B", "C", "D" })
            root->addSubItem (new NamedItem (name, childrenTakeItemsInto));

        root->setOpen (true);
        tree.setSize (200, 300);
        tree.setRootItem (root.get());
        // Row positions are only valid after layout. Clearing the log afterwards leaves only the
        // moves made by the test's own drops.
        letTheTreeLayOut();
        tree.moves.clear();
    }

    // Members are destroyed in reverse order, so root goes before tree; detaching it here keeps
    // the tree from pointing at a freed item during that.
    void TearDown() override { tree.setRootItem (nullptr); }

    // Each character picks the child with that one-letter name at the next level, so "BE" is E
    // under B and "" is R itself.
    NamedItem& item (const std::string& path)
    {
        juce::TreeViewItem* at = root.get();

        for (auto c : path)
        {
            for (int i = 0; i < at->getNumSubItems(); ++i)
                if (static_cast<NamedItem*> (at->getSubItem (i))->name == std::string (1, c))
                    at = at->getSubItem (i);
        }

        return *static_cast<NamedItem*> (at);
    }

    /** The names of an item's sub-items, each followed by its own in brackets when it has any. */
    static std::string shape (const juce::TreeViewItem& parent)
    {
        // Closed items are recursed into too, since only the number of sub-items is checked; R
        // holding B, C with A under it, and D gives "BC(A)D".
        std::string text;

        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* sub = parent.getSubItem (i);
            text += static_cast<NamedItem*> (sub)->name;

            if (sub->getNumSubItems() > 0)
                text += "(" + shape (*sub) + ")";
        }

        return text;
    }

    /** A drag description and a point offsetY pixels below the top of target's row. */
    juce::DragAndDropTarget::SourceDetails at (DynamicTreeViewItem& target, int offsetY)
    {
        const auto row = target.getRowPosition();
        // The point is 4 pixels into the row horizontally. The description string is the one the
        // tree's items test against.
        return { "DynamicTreeViewItem", &tree, { row.getX() + 4, row.getY() + offsetY } };
    }

    /** Selects dragged, as pressing it does, and drops it offsetY pixels into target's row. */
    void drop (DynamicTreeViewItem& dragged, DynamicTreeViewItem& target, int offsetY)
    {
        // Passing true also deselects every other item, so exactly one item is dragged.
        dragged.setSelected (true, true);
        tree.itemDropped (at (target, offsetY));
        // Later calls of getRowPosition must see the rows where the drop put them.
        letTheTreeLayOut();
    }

    RecordingTree tree;
    std::unique_ptr<NamedItem> root;
};
} // namespace

// Without "into", offsets 0 to 7 fall in the upper half of the row and 8 to 15 in the lower. With
// it, 0 to 4 go above, 5 to 11 go into, and 12 to 15 go below. For example, offset 8 with "into"
// gives "BC(A)D".
TEST_F (DynamicTreeViewTest, EachPixelOfASixteenPixelRowDropsAboveIntoOrBelow)
{
    // A dropped on C: the order that each zone gives, and the indication a drag shows there.
    const std::string aboveC = "BACD", belowC = "BCAD", intoC = "BC(A)D";

    for (const bool cTakesItemsInto : { false, true })
    {
        for (int offset = 0; offset < rowHeight; ++offset)
        {
            // Each offset starts from a fresh ABCD tree, because the drop below changes the order.
            build (cTakesItemsInto);
            const auto expected = ! cTakesItemsInto ? (offset <= 7 ? aboveC : belowC)
                                                    : (offset <= 4    ? aboveC
                                                       : offset <= 11 ? intoC
                                                                      : belowC);
            const auto expectedIndication = expected == aboveC   ? DynamicTreeViewItem::above
                                            : expected == belowC ? DynamicTreeViewItem::below
                                                                 : DynamicTreeViewItem::into;

            item ("A").setSelected (true, true);
            // A drag move alone sets the indication and remembers C. The drop afterwards must
            // clear both.
            tree.itemDragMove (at (item ("C"), offset));
            EXPECT_EQ (item ("C").getDropIndication(), expectedIndication) << offset;
            EXPECT_EQ (tree.getIndicatedItem(), &item ("C"));

            drop (item ("A"), item ("C"), offset);
            EXPECT_EQ (shape (*root), expected) << "offset " << offset << (cTakesItemsInto ? " with into" : "");
            EXPECT_EQ (tree.getIndicatedItem(), nullptr);
            EXPECT_EQ (item ("C").getDropIndication(), DynamicTreeViewItem::none);
        }
    }
}

// Each move records the index the item had before it moved. A starts at 0; after "BCAD" it sits at
// 2; in the restored "ABCD", D sits at 3.
TEST_F (DynamicTreeViewTest, MovesAmongSiblingsTellTheOldParentAndTheOldIndex)
{
    build (false);
    // Offset 12 is in the lower half of C's row, and C refuses "into", so A goes below C.
    drop (item ("A"), item ("C"), 12);
    EXPECT_EQ (shape (*root), "BCAD");
    drop (item ("A"), item ("B"), 2); // back to the top
    EXPECT_EQ (shape (*root), "ABCD");
    drop (item ("D"), item ("B"), 2);
    EXPECT_EQ (shape (*root), "ADBC");

    const std::vector<RecordingTree::Move> expected { { "A", "R", 0 }, { "A", "R", 2 }, { "D", "R", 3 } };
    EXPECT_EQ (tree.moves, expected);
}

// Offset 8 is in the middle zone. Each drop into C inserts at index 0, so B lands before A. Both
// old indices are 0 because removing A moved B to the top.
TEST_F (DynamicTreeViewTest, DroppingIntoAnItemMakesTheDraggedOneItsFirstSubItem)
{
    build (true);
    drop (item ("A"), item ("C"), 8);
    drop (item ("B"), item ("C"), 8);
    EXPECT_EQ (shape (*root), "C(BA)D");

    const std::vector<RecordingTree::Move> expected { { "A", "R", 0 }, { "B", "R", 0 } };
    EXPECT_EQ (tree.moves, expected);
}

// With R refusing, A could not become a sibling of C, so C's whole 16-pixel row counts as "into".
// The row is half-open: its bottom edge and the pixel above it are outside.
TEST_F (DynamicTreeViewTest, AnItemThatOnlyItsOwnTestAcceptsTakesItemsAnywhereInItsRow)
{
    build (true);
    root->takesInto = false; // the children may not become siblings of the dragged item
    auto& c = item ("C");
    const auto row = c.getRowPosition();

    for (int offset = 0; offset < rowHeight; ++offset)
        EXPECT_EQ (c.getDropTypeAt ("DynamicTreeViewItem", row.getX() + 4, row.getY() + offset),
                   DynamicTreeViewItem::into)
            << offset;

    EXPECT_EQ (c.getDropTypeAt ("DynamicTreeViewItem", row.getX() + 4, row.getBottom()), DynamicTreeViewItem::none);
    EXPECT_EQ (c.getDropTypeAt ("DynamicTreeViewItem", row.getX() + 4, row.getY() - 1), DynamicTreeViewItem::none);

    // When neither C nor its parent accepts, no zone of the row is left.
    c.takesInto = false;
    EXPECT_EQ (c.getDropTypeAt ("DynamicTreeViewItem", row.getX() + 4, row.getY() + 8), DynamicTreeViewItem::none);
}

TEST_F (DynamicTreeViewTest, DropsThatGoNowhereLeaveTheTreeAndTellNobody)
{
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };

    const Case cases[] = {
        { "the root dragged", [this] { drop (*root, item ("B"), 8); } },
        { "an item dropped on itself", [this] { drop (item ("B"), item ("B"), 8); } },
        { "nothing selected",
          [this]
          {
              tree.clearSelectedItems();
              tree.itemDropped (at (item ("C"), 8));
          } },
        { "below every row",
          [this]
          {
              item ("A").setSelected (true, true);
              // The point lies well below the five 16-pixel rows of the 300-pixel-high tree, so no
              // item is under it.
              tree.itemDropped ({ "DynamicTreeViewItem", &tree, { 20, 250 } });
          } },
        { "an item dropped into its own sub-item",
          [this]
          {
              // E is added after build(), so this case alone expects it still under B afterwards.
              item ("B").addSubItem (new NamedItem ("E", true));
              item ("B").setOpen (true);
              letTheTreeLayOut();
              drop (item ("B"), item ("BE"), 8);
          } },
    };

    for (const auto& c : cases)
    {
        // A fresh tree for each case, so one refused drop cannot affect the next.
        build (true);
        c.act();
        const auto expected = std::string (c.what) == "an item dropped into its own sub-item" ? "AB(E)CD" : "ABCD";
        EXPECT_EQ (shape (*root), expected) << c.what;
        EXPECT_TRUE (tree.moves.empty()) << c.what;
    }
}

TEST_F (DynamicTreeViewTest, DraggingTheRootShowsNoIndication)
{
    build (true);
    root->setSelected (true, true);
    tree.itemDragMove (at (item ("B"), 8));
    EXPECT_EQ (tree.getIndicatedItem(), nullptr);
    EXPECT_EQ (item ("B").getDropIndication(), DynamicTreeViewItem::none);
}

TEST_F (DynamicTreeViewTest, AnIndicatedItemMayBeDeletedBeforeTheNextDrag)
{
    build (true);
    item ("A").setSelected (true, true);
    tree.itemDragMove (at (item ("C"), 8));
    ASSERT_EQ (tree.getIndicatedItem(), &item ("C"));

    // This deletes C, index 2, while it is the indicated item. The tree must forget it at once
    // rather than touch it on the next drag.
    root->removeSubItem (2, true);
    EXPECT_EQ (tree.getIndicatedItem(), nullptr);
    letTheTreeLayOut();

    // A whole enter, move and exit on D checks that the tree still indicates and clears normally
    // afterwards.
    tree.itemDragEnter (at (item ("D"), 8));
    tree.itemDragMove (at (item ("D"), 8));
    EXPECT_EQ (tree.getIndicatedItem(), &item ("D"));
    tree.itemDragExit (at (item ("D"), 8));
    EXPECT_EQ (item ("D").getDropIndication(), DynamicTreeViewItem::none);
}

TEST_F (DynamicTreeViewTest, TheDeepestItemUnderThePointWins)
{
    build (true);
    // Offset 8 of B's row is the "into" zone, so A becomes B's only sub-item.
    drop (item ("A"), item ("B"), 8); // B(A)
    item ("B").setOpen (true);
    letTheTreeLayOut();

    const auto rowOfA = item ("BA").getRowPosition();
    EXPECT_EQ (tree.findItemAtPos (rowOfA.getX() + 2, rowOfA.getCentreY()), &item ("BA"));

    // Left of A's indentation but inside B's area, which spans its open sub-items.
    const auto areaOfB = item ("B").getItemPosition (true);
    ASSERT_LT (areaOfB.getX(), rowOfA.getX());
    EXPECT_EQ (tree.findItemAtPos (areaOfB.getX() + 1, rowOfA.getCentreY()), &item ("B"));

    // Below every row, nothing is found.
    EXPECT_EQ (tree.findItemAtPos (20, 280), nullptr);

    // Once B is closed, A has no row, and C's row is hit directly.
    item ("B").setOpen (false);
    letTheTreeLayOut();
    const auto rowOfC = item ("C").getRowPosition();
    EXPECT_EQ (tree.findItemAtPos (rowOfC.getX() + 2, rowOfC.getCentreY()), &item ("C"));
}

TEST_F (DynamicTreeViewTest, TheMarkerIsDrawnInTheDefaultLookAndFeelsColourAlongTheEdgeItStandsFor)
{
    build (true);
    constexpr int width = 60;
    // Paints B's row with the given indication into a transparent image, then resets the
    // indication so the next case starts with none. The inner scope ends the Graphics before the
    // pixel is read.
    const auto markerOf = [&] (DynamicTreeViewItem::ItemDropType type, int x, int y)
    {
        juce::Image image (juce::Image::ARGB, width, rowHeight, true);
        {
            juce::Graphics g (image);
            item ("B").setDropIndication (type);
            item ("B").paintItem (g, width, rowHeight);
        }
        item ("B").setDropIndication (DynamicTreeViewItem::none);
        return image.getPixelAt (x, y);
    };

    struct Case
    {
        DynamicTreeViewItem::ItemDropType type;
        int x, y;
        bool marked;
    };

    // "above" draws the top edge with a triangle at the left. "below" draws the bottom edge with a
    // triangle at the right. "into" draws the top and left edges and leaves the middle clear.
    // Unmarked pixels stay fully transparent.
    const Case cases[] = {
        { DynamicTreeViewItem::above, width / 2, 0, true },
        { DynamicTreeViewItem::above, 0, 3, true }, // the left triangle
        { DynamicTreeViewItem::above, width / 2, rowHeight - 1, false },
        { DynamicTreeViewItem::below, width / 2, rowHeight - 1, true },
        { DynamicTreeViewItem::below, width - 1, rowHeight - 3, true }, // the right triangle
        { DynamicTreeViewItem::below, width / 2, 0, false },
        { DynamicTreeViewItem::into, width / 2, 0, true },
        { DynamicTreeViewItem::into, 0, rowHeight / 2, true },
        { DynamicTreeViewItem::into, width / 2, rowHeight / 2, false },
        { DynamicTreeViewItem::none, width / 2, 0, false },
    };

    const auto custom = juce::Colour (0xFF1020F0);
    juce::LookAndFeel_V4 withMarkerColour;
    withMarkerColour.setColour (DynamicTreeViewItem::dropMarkerColourId, custom);

    for (auto* lookAndFeel :
         { static_cast<juce::LookAndFeel*> (nullptr), static_cast<juce::LookAndFeel*> (&withMarkerColour) })
    {
        // With no look and feel set, the marker takes the item's fallback colour; the custom one
        // supplies its own colour for the marker's id.
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
        const auto expected =
            lookAndFeel != nullptr ? custom : juce::Colour (DynamicTreeViewItem::fallbackDropMarkerArgb);

        for (const auto& c : cases)
        {
            const auto pixel = markerOf (c.type, c.x, c.y);

            // Edge pixels of the triangles may lose a trace of coverage to antialiasing.
            const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 3; };

            if (c.marked)
                EXPECT_TRUE (close (pixel.getAlpha(), 255) && close (pixel.getRed(), expected.getRed()) &&
                             close (pixel.getGreen(), expected.getGreen()) &&
                             close (pixel.getBlue(), expected.getBlue()))
                    << c.type << " at " << c.x << "," << c.y << ": " << pixel.toDisplayString (true);
            else
                EXPECT_EQ (pixel.getAlpha(), 0) << c.type << " at " << c.x << "," << c.y;
        }
    }

    // Restores the default look and feel so later tests do not paint with the custom one.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
