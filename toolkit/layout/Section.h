#pragma once

#include "Arranger.h"
#include "SizeLimits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantor::Layout
{
enum class Visibility
{
    visible = 0,
    hidden = 1,   // keeps its space, component invisible
    collapsed = 2 // no space, component invisible
};

// Named constants of layout markup: name -> value text (itself markup for one value).
using Constants = std::map<std::string, std::string>;

// A node of a layout tree: a named rectangle with absolute and relative size limits, a margin
// (bounds to content box), a padding (content box to the children's area, while there are
// children), a justification on its parent's cross axis, a visibility, an arranger for its
// children and optionally one attached component that fills its content box.
//
// Bounds are in the coordinate space of the root component's parent, while every component
// of the tree is a child of the root's component; so the root's component must sit at the
// origin of its parent (a LayoutRoot fills its host from (0, 0)).
//
// Setting bounds re-arranges the whole subtree top-down; changing limits, margin, padding,
// justification, visibility or arranger settings does not: call relayout(). A parent owns
// its children; a component attached as owned is deleted with its Section.
// Message thread only; creates, re-parents and sizes components. Nothing throws.
class Section : public juce::ComponentListener
{
public:
    using BoundsCallback = std::function<void (Section&)>;

    // An unattached Section (used for children).
    explicit Section (const juce::String& name);
    // A root bound to a component that it does not own.
    Section (const juce::String& name, juce::Component* component);
    ~Section() override;

    Section (const Section&) = delete;
    Section& operator= (const Section&) = delete;

    //==============================================================================
    // Tree
    Section* addChild (const juce::String& name);
    // Takes ownership of the Section (moving it out of a tree it belongs to). Adding a Section
    // below itself is refused: the argument is returned and nothing changes.
    Section* addChild (Section* child);
    void removeChild (Section* child);
    void clearChildren();
    std::vector<Section*> getChildren() const;
    Section* getParent() const { return parent; }
    const juce::String& getName() const { return name; }
    // Names from below the root down to this Section joined with "/"; a root's path is empty.
    juce::String getPath() const;
    // "a/b" walks down by name, ".." up, "*/X" finds the first X depth-first. Null (after a
    // debug line) when nothing matches.
    Section* findSection (const juce::String& path);

    //==============================================================================
    // Components
    juce::Component* attachComponent (juce::Component* component, bool owned = false);
    juce::Component* getComponent() const { return component.getComponent(); }
    // The caller deletes the returned component only if the Section owned it.
    juce::Component* detachComponent();
    bool ownsAttachedComponent() const { return ownsComponent; }

    //==============================================================================
    // Geometry
    void setBounds (juce::Rectangle<int> newBounds);
    juce::Rectangle<int> getBounds() const { return bounds; }
    void relayout();
    SizeLimits getSizeLimits() const;
    // The size at (0, 0).
    juce::Rectangle<int> getNaturalSize() const;
    juce::Rectangle<int> getNaturalBounds() const;

    void setMargin (const juce::BorderSize<int>& m) { margin = m; }
    const juce::BorderSize<int>& getMargin() const { return margin; }
    void setPadding (const juce::BorderSize<int>& p) { padding = p; }
    const juce::BorderSize<int>& getPadding() const { return padding; }
    void setJustification (int flags) { justification = flags; }
    int getJustification() const { return justification; }

    void setVisibility (Visibility v);
    Visibility getVisibility() const { return visibility; }
    Visibility getEffectiveVisibility() const;
    bool isEffectivelyVisible() const { return getEffectiveVisibility() == Visibility::visible; }

    //==============================================================================
    // Limits. Width setters set both content flags, height and two-dimensional setters clear
    // both. Absolute values are clamped to 0..maxLayoutSize, relative values to at most 1.
    void setSize (int width, int height);
    void setMinSize (int width, int height);
    void setMaxSize (int width, int height);
    void setSizeLimit (bool isMaximum, int width, int height);
    void setWidth (int value);
    void setHeight (int value);
    void setMinWidth (int value);
    void setMaxWidth (int value);
    void setMinHeight (int value);
    void setMaxHeight (int value);
    void setDimensionLimit (bool vertical, bool isMaximum, int value);

    void setRelativeSize (float width, float height);
    void setMinRelativeSize (float width, float height);
    void setMaxRelativeSize (float width, float height);
    void setRelativeSizeLimit (bool isMaximum, float width, float height);
    void setRelativeWidth (float value);
    void setRelativeHeight (float value);
    void setMinRelativeWidth (float value);
    void setMaxRelativeWidth (float value);
    void setMinRelativeHeight (float value);
    void setMaxRelativeHeight (float value);
    void setRelativeDimensionLimit (bool vertical, bool isMaximum, float value);

    bool hasRelativeSize (bool vertical) const { return limits.hasRelative (vertical); }
    void setSizeFromContent (bool value, bool vertical);
    void setSizeFromContent (bool value);
    bool isSizeFromContent (bool vertical) const { return vertical ? heightFromContent : widthFromContent; }
    // The Section's own limits (without content, margin or visibility); the arranger applies
    // and resets relative limits here during an arrangement.
    SizeLimits& getLimits() { return limits; }
    const SizeLimits& getLimits() const { return limits; }

    //==============================================================================
    // Arranger
    ArrangerBase* getArranger() const { return arranger.get(); }
    // Takes ownership (null allowed) and deletes the previous arranger.
    void setArranger (ArrangerBase* newArranger);
    // A row with zero-sized spacers between the items.
    BasicArranger& useBasicArranger();

    //==============================================================================
    // Markup: creates the described children below this Section and sets their attributes.
    void applyMarkup (const juce::String& markup, const Constants& constants = {});
    void applyMarkup (const std::string& markup, const Constants& constants = {});
    void applyMarkup (const char* markup, const Constants& constants = {}) { applyMarkup (std::string (markup), constants); }

    // Called in key order at the end of each setBounds. Nothing in the toolkit registers one.
    std::map<int, BoundsCallback> boundsListeners;

    //==============================================================================
    // juce::ComponentListener (the attached component)
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

private:
    void setParentStep (Section* newParent);
    Section* getRoot();
    std::vector<juce::Component*> fixZOrder();
    void updateComponentVisibility();
    bool isAncestorOrSelf (const Section* other) const;
    Section* findWithin (const juce::String& strippedPath);
    void rearrangeIfPlaced();
    void applyFlagRule (bool widthValue);

    juce::String name;
    SizeLimits limits;
    juce::BorderSize<int> padding;
    juce::BorderSize<int> margin;
    juce::Rectangle<int> bounds;
    std::unique_ptr<ArrangerBase> arranger;
    int justification = juce::Justification::centred;
    bool widthFromContent = true;
    bool heightFromContent = true;
    Visibility visibility = Visibility::visible;
    Section* parent = nullptr;
    std::vector<std::unique_ptr<Section>> children;
    juce::Component::SafePointer<juce::Component> component;
    bool ownsComponent = false;
    // Set while setBounds sizes the attached component, whose resize echo is then ignored.
    bool placingComponent = false;
};
} // namespace vantor::Layout
