/*
 * Implements the draggable item's part of a move. From the pointer's height in the row, it works
 * out whether a dragged item would land above, below or into it. It stores that as its drop
 * indication and paints it either as an edge line with corner triangles or as a rectangle round
 * the row. It also provides the index lookups and row geometry that DynamicTreeView uses to find
 * and move items.
 */
#include "DynamicTreeViewItem.h"

namespace
{
// Shares of the row height that mean above and below: 30 % each when the middle means into, else halves.
constexpr float edgeZoneWithInto = 0.3f;
constexpr float edgeZoneWithoutInto = 0.5f;

// The marker's corner triangles.
constexpr float markerTriangleWidth = 3.0f;
constexpr float markerTriangleHeight = 6.0f;

juce::Colour dropMarkerColour()
{
    const auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();

    // A colour set for this id in the default look and feel is used; otherwise the fixed fallback
    // colour is.
    if (lookAndFeel.isColourSpecified (DynamicTreeViewItem::dropMarkerColourId))
        return lookAndFeel.findColour (DynamicTreeViewItem::dropMarkerColourId);

    return juce::Colour (DynamicTreeViewItem::fallbackDropMarkerArgb);
}

/** A horizontal marker line at lineY with a triangle in each corner, their bases on edgeY. */
void drawEdgeMarker (juce::Graphics& g, float width, float lineY, float edgeY, float tipY)
{
    // The half-pixel offset centres the one-pixel line on a pixel row, so it is drawn sharp.
    g.drawLine (0.0f, lineY + 0.5f, width, lineY + 0.5f);

    juce::Path triangles;
    // Each triangle has a base markerTriangleWidth long on edgeY and a vertical side running along
    // the row's side from edgeY to tipY.
    triangles.addTriangle (0.0f, edgeY, 0.0f, tipY, markerTriangleWidth, edgeY);
    triangles.addTriangle (width, edgeY, width, tipY, width - markerTriangleWidth, edgeY);
    g.fillPath (triangles);
}
} // namespace

bool DynamicTreeViewItem::mightAddSubItem (const juce::String&)
{
    return true;
}

bool DynamicTreeViewItem::mightContainSubItems()
{
    return getNumSubItems() > 0;
}

juce::var DynamicTreeViewItem::getDragSourceDescription()
{
    return "DynamicTreeViewItem";
}

void DynamicTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    if (dropIndication == none)
        return;

    g.setColour (dropMarkerColour());
    const auto w = (float) width;
    const auto h = (float) height;

    switch (dropIndication)
    {
        case above:
            // Above: the line lies on the top pixel row, and the triangles reach
            // markerTriangleHeight pixels down from the top edge.
            drawEdgeMarker (g, w, 0.0f, 0.0f, markerTriangleHeight);
            break;
        case below:
            // Below: the line lies on the bottom pixel row, and the triangles reach up from the
            // bottom edge.
            drawEdgeMarker (g, w, h - 1.0f, h, h - markerTriangleHeight);
            break;
        case into:
            g.drawRect (0, 0, width, height, 1);
            break;
        case none:
            break;
    }
}

DynamicTreeViewItem::ItemDropType DynamicTreeViewItem::getDropTypeAt (const juce::String& description, int x, int y)
{
    const auto row = getRowPosition();
    const bool takesItInto = mightAddSubItem (description);
    auto* parent = dynamic_cast<DynamicTreeViewItem*> (getParentItem());

    // Take a 16-pixel row at y 32 whose parent accepts the dragged item. If this item would also
    // take it, the zone is 0.3: above is y < 36.8, into is y < 43.2 and below is the rest. If it
    // would not take it, the zone is 0.5 and the row splits at y 40.
    if (parent != nullptr && parent->mightAddSubItem (description))
    {
        if (! row.contains (x, y))
            return none;

        const auto zone = takesItInto ? edgeZoneWithInto : edgeZoneWithoutInto;
        const auto top = (float) row.getY();
        const auto height = (float) row.getHeight();
        const auto pointerY = (float) y;

        if (pointerY < top + zone * height)
            return above;

        // With the 0.5 zone both limits fall on the row's middle, so this range is empty and into
        // is never returned.
        if (pointerY < top + height - zone * height)
            return into;

        return below;
    }

    // When the parent does not accept the item, only into remains, covering the whole row; the
    // root has no parent and always ends up here.
    if (takesItInto)
        return row.contains (x, y) ? into : none;

    return none;
}

void DynamicTreeViewItem::setDropIndication (ItemDropType type)
{
    dropIndication = type;
    // Repaints only this row, so the marker appears or disappears without a full redraw of the
    // tree.
    repaintItem();
}

int DynamicTreeViewItem::getOwnIndex() const
{
    if (auto* parent = getParentItem())
    {
        // A linear search through the parent's sub-items.
        for (int i = 0; i < parent->getNumSubItems(); ++i)
            if (parent->getSubItem (i) == this)
                return i;
    }

    return -1;
}

int DynamicTreeViewItem::findSubItem (const juce::TreeViewItem* item) const
{
    for (int i = 0; i < getNumSubItems(); ++i)
        if (getSubItem (i) == item)
            return i;

    return -1;
}

bool DynamicTreeViewItem::isPosWithinItem (int x, int y) const
{
    // getItemPosition (true) covers the item's row and every open sub-item below it, so a parent's
    // area contains its children's points.
    return getItemPosition (true).contains (x, y);
}

juce::Rectangle<int> DynamicTreeViewItem::getRowPosition() const
{
    // Cut to getItemHeight so that the drop zones use only the item's own row.
    return getItemPosition (true).withHeight (getItemHeight());
}
