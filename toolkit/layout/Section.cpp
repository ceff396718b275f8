/*
 * Keeps a tree of Sections, each owning its children and optionally one attached component, owned
 * or borrowed. setBounds stores a Section's rectangle, gives the component that rectangle minus
 * the margin, and has the arranger place the children inside the padding. The components of
 * parented Sections become children of the root Section's component, so all bounds share one
 * space, and z-order keeps each component behind its descendants' components. A listener feeds
 * outside resizes back into the layout, guarded by placingComponent. Visibility is inherited from
 * ancestors, and paths with "..", "*" and "/" find Sections by name.
 */
#include "Section.h"

#include "LayoutDiagnostics.h"

#include <algorithm>

namespace vantor::Layout
{
Section::Section (const juce::String& sectionName)
    : name (sectionName),
      arranger (std::make_unique<BasicArranger>())
{
}

Section::Section (const juce::String& sectionName, juce::Component* rootComponent)
    : Section (sectionName)
{
    // Not owned and, with no parent, not reparented: the root's component stays wherever the
    // caller put it.
    attachComponent (rootComponent, false);
}

Section::~Section()
{
    // The component leaves its parent before any deletion; only an owned one is deleted, and the
    // children are destroyed afterwards.
    if (auto* c = getComponent())
    {
        c->removeComponentListener (this);
        if (auto* p = c->getParentComponent())
            p->removeChildComponent (c);
        if (ownsComponent)
            delete c;
    }
    boundsListeners.clear();
    children.clear();
    arranger.reset();
}

//==============================================================================
Section* Section::addChild (const juce::String& childName)
{
    return addChild (new Section (childName));
}

Section* Section::addChild (Section* child)
{
    // A null child, or this Section or one of its ancestors, is returned unchanged, since adding
    // it would form a cycle.
    if (child == nullptr || child->isAncestorOrSelf (this))
        return child;

    std::unique_ptr<Section> owned;
    if (auto* oldParent = child->parent)
    {
        auto& siblings = oldParent->children;
        auto it = std::find_if (siblings.begin(), siblings.end(), [child] (const auto& p) { return p.get() == child; });
        if (it == siblings.end())
            return child;
        // Ownership moves with the subtree; a child already under this Section moves to the end of
        // the list.
        owned = std::move (*it);
        siblings.erase (it);
    }
    else
    {
        // A parentless Section is taken over, so it must be heap-allocated and owned by nothing
        // else.
        owned.reset (child);
    }

    child->setParentStep (this);
    children.push_back (std::move (owned));
    rearrangeIfPlaced();
    return child;
}

void Section::removeChild (Section* child)
{
    if (child == nullptr)
        return;
    if (auto* c = child->getComponent())
        if (auto* p = c->getParentComponent())
            p->removeChildComponent (c);

    auto it = std::find_if (children.begin(), children.end(), [child] (const auto& p) { return p.get() == child; });
    if (it == children.end())
        return;
    // Erasing destroys the child and its subtree; pointers to them dangle afterwards.
    children.erase (it);
    rearrangeIfPlaced();
}

void Section::clearChildren()
{
    children.clear();
}

std::vector<Section*> Section::getChildren() const
{
    std::vector<Section*> list;
    list.reserve (children.size());
    for (const auto& c : children)
        list.push_back (c.get());
    return list;
}

juce::String Section::getPath() const
{
    // The root adds no name, so root > contentRoot > Content has the path "contentRoot/Content".
    if (parent == nullptr)
        return {};
    const auto parentPath = parent->getPath();
    return parentPath.isEmpty() ? name : parentPath + "/" + name;
}

bool Section::isAncestorOrSelf (const Section* other) const
{
    for (auto* s = other; s != nullptr; s = s->parent)
        if (s == this)
            return true;
    return false;
}

Section* Section::getRoot()
{
    auto* s = this;
    while (s->parent != nullptr)
        s = s->parent;
    return s;
}

void Section::rearrangeIfPlaced()
{
    // Only a Section already given a non-empty area re-runs setBounds to re-arrange its children;
    // an unplaced one waits for its first setBounds.
    if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
        setBounds (bounds);
}

//==============================================================================
namespace
{
juce::String stripSlashes (const juce::String& path)
{
    return path.trimCharactersAtStart ("/").trimCharactersAtEnd ("/");
}

juce::StringArray splitPath (const juce::String& stripped)
{
    juce::StringArray names;
    int start = 0;
    for (;;)
    {
        // Empty segments are kept: "a//b" gives "a", "", "b".
        const int slash = stripped.indexOfChar (start, '/');
        if (slash < 0)
        {
            names.add (stripped.substring (start));
            return names;
        }
        names.add (stripped.substring (start, slash));
        start = slash + 1;
    }
}

juce::String joinFrom (const juce::StringArray& names, int first)
{
    return names.joinIntoString ("/", first, names.size() - first);
}
} // namespace

Section* Section::findSection (const juce::String& path)
{
    if (auto* found = findWithin (stripSlashes (path)))
        return found;

    juce::String line = "vantor::Layout::Section: path '" + path + "' could not be found";
    if (parent != nullptr)
        line << ", starting from '" << getPath() << "'";
    line << "!";
    writeDebugLine (line);
    return nullptr;
}

Section* Section::findWithin (const juce::String& path)
{
    const auto stripped = stripSlashes (path);
    if (stripped.isEmpty())
        return this;

    const auto names = splitPath (stripped);
    const auto first = names[0];
    const auto second = names[1]; // a missing name reads as empty
    if (names.size() == 2 && first == "*" && second == name)
        return this;

    if (first == "..")
        return parent != nullptr ? parent->findWithin (joinFrom (names, 1)) : nullptr;

    for (const auto& child : children)
    {
        // Only the first child with the matching name is tried. With "*", a direct child named
        // after the second part takes the rest of the path; any other child is searched for the
        // whole path depth-first, so a deep match in an earlier child beats a later direct child.
        if (first != "*")
        {
            if (child->name == first)
                return child->findWithin (joinFrom (names, 1));
        }
        else if (child->name == second)
        {
            return child->findWithin (joinFrom (names, 2));
        }
        else if (auto* found = child->findWithin (stripped))
        {
            return found;
        }
    }
    return nullptr;
}

//==============================================================================
juce::Component* Section::attachComponent (juce::Component* newComponent, bool owned)
{
    // Ownership of the previous component is read before detachComponent clears it.
    const bool previousOwned = ownsComponent;
    juce::Component* previous = component != nullptr ? detachComponent() : nullptr;

    component = newComponent;
    if (newComponent != nullptr)
    {
        // The component gets the content box at once, then joins the root's component through
        // setParentStep; z-order is fixed only within this subtree.
        newComponent->setBounds (margin.subtractedFrom (bounds));
        newComponent->addComponentListener (this);
        setParentStep (parent);
        ownsComponent = owned;
        fixZOrder();
    }

    // Re-attaching the same component never deletes it; passing null just detaches, deleting an
    // owned component.
    if (previousOwned && previous != nullptr && previous != newComponent)
        delete previous;
    return newComponent;
}

juce::Component* Section::detachComponent()
{
    auto* c = getComponent();
    if (c != nullptr)
    {
        c->removeComponentListener (this);
        if (auto* p = c->getParentComponent())
            p->removeChildComponent (c);
    }
    component = nullptr;
    ownsComponent = false;
    return c;
}

void Section::setParentStep (Section* newParent)
{
    parent = newParent;
    // A Section without a root component, or without a parent, moves no component.
    if (auto* c = getComponent(); c != nullptr && parent != nullptr)
        if (auto* rootComponent = getRoot()->getComponent(); rootComponent != nullptr && c->getParentComponent() != rootComponent)
            rootComponent->addAndMakeVisible (c);

    for (const auto& child : children)
        child->setParentStep (this);
}

// Puts the component of each Section behind those of its descendants; returns the components
// that stand for this subtree (its own, or its children's when it has none).
std::vector<juce::Component*> Section::fixZOrder()
{
    std::vector<juce::Component*> tops;
    for (const auto& child : children)
    {
        const auto childTops = child->fixZOrder();
        tops.insert (tops.end(), childTops.begin(), childTops.end());
    }

    auto* own = getComponent();
    if (own == nullptr)
        return tops;

    if (! tops.empty())
    {
        auto indexOf = [] (juce::Component* c) {
            auto* p = c->getParentComponent();
            return p != nullptr ? p->getIndexOfChildComponent (c) : -1;
        };
        // Sorting by index among siblings puts the lowest first, so moving own behind it puts own
        // behind all of them, e.g. from index 7 to just behind index 3.
        std::stable_sort (tops.begin(), tops.end(), [&] (auto* a, auto* b) { return indexOf (a) < indexOf (b); });
        own->toBehind (tops.front());
    }
    return { own };
}

//==============================================================================
void Section::setBounds (juce::Rectangle<int> newBounds)
{
    // A collapsed Section keeps its position, takes zero size and leaves its component and
    // children untouched; the bounds listeners are still called.
    if (getEffectiveVisibility() == Visibility::collapsed)
    {
        bounds = newBounds.withSize (0, 0);
    }
    else
    {
        bounds = newBounds;
        // Bounds (0, 0, 100, 50) with margin 5 give the component (5, 5, 90, 40); padding 2
        // arranges the children in (7, 7, 86, 36), and padding applies only when there are
        // children.
        const auto content = margin.subtractedFrom (bounds);
        if (auto* c = getComponent())
        {
            c->setVisible (isEffectivelyVisible());
            if (c->getBounds() != content)
            {
                // Marks the resize as the layout's own, so componentMovedOrResized does not feed
                // it back.
                const juce::ScopedValueSetter<bool> echo (placingComponent, true);
                c->setBounds (content);
            }
        }
        if (arranger != nullptr)
            arranger->arrange (getChildren(), children.empty() ? content : padding.subtractedFrom (content));
    }

    // A copy, so that a callback may add or remove callbacks.
    const auto listeners = boundsListeners;
    for (const auto& entry : listeners)
        if (entry.second)
            entry.second (*this);
}

void Section::relayout()
{
    // The component fills the content box, so the Section's bounds are its bounds plus the
    // margin; taking the component's bounds alone would shrink the layout on every call.
    if (auto* c = getComponent())
        setBounds (margin.addedTo (c->getBoundsInParent()));
    else
        setBounds (getNaturalBounds());
}

SizeLimits Section::getSizeLimits() const
{
    if (getEffectiveVisibility() == Visibility::collapsed)
        return SizeLimits::collapsed();

    auto result = limits;
    // Content limits count only when an axis takes its size from content and there are children;
    // otherwise only the margin is added to the own limits.
    if ((widthFromContent || heightFromContent) && arranger != nullptr && ! children.empty())
    {
        auto content = arranger->getSizeLimits (getChildren());
        content.expandBy (padding);
        for (const bool vertical : { false, true })
        {
            auto& own = result.effectiveRange (vertical);
            if (isSizeFromContent (vertical))
            {
                const auto& c = content.effectiveRange (vertical);
                // Both ranges are intersected, e.g. own 0..200 with content 50..300 gives 50..200;
                // when they do not meet, min is pulled down to max.
                own = { std::max (own.min, c.min), std::min (own.max, c.max) };
                own.min = std::min (own.min, own.max);
            }
            else
            {
                own = { std::max (own.min, 0), std::min (own.max, maxLayoutSize) };
                own.min = std::min (own.min, own.max);
                result.relativeRange (vertical) = { noRelativeLimit, noRelativeLimit };
            }
        }
    }
    result.expandBy (margin);
    return result;
}

juce::Rectangle<int> Section::getNaturalSize() const
{
    juce::Rectangle<int> r (bounds.getWidth(), bounds.getHeight());
    // With children and an arranger, the arranged size gets the margin and then the padding, e.g.
    // 100x40 with margin 5 and padding 2 gives 114x54.
    if (arranger != nullptr && ! children.empty())
        r = margin.addedTo (arranger->getNaturalBounds (getChildren()));
    if (! children.empty())
        r = padding.addedTo (r);
    return { r.getWidth(), r.getHeight() };
}

juce::Rectangle<int> Section::getNaturalBounds() const
{
    return getNaturalSize().withPosition (bounds.getPosition());
}

void Section::setVisibility (Visibility v)
{
    if (v == visibility)
        return;
    // Shown state follows at once for the whole subtree, but sizes change only at the next
    // setBounds.
    visibility = v;
    updateComponentVisibility();
}

void Section::updateComponentVisibility()
{
    if (auto* c = getComponent())
        c->setVisible (isEffectivelyVisible());
    for (const auto& child : children)
        child->updateComponentVisibility();
}

Visibility Section::getEffectiveVisibility() const
{
    // The first non-visible value up the parent chain wins, so a Section is visible only when it
    // and all its ancestors are.
    if (visibility != Visibility::visible)
        return visibility;
    return parent != nullptr ? parent->getEffectiveVisibility() : Visibility::visible;
}

//==============================================================================
void Section::setArranger (ArrangerBase* newArranger)
{
    // Takes ownership; the current arranger passed again is kept rather than deleted, and null
    // leaves the children unarranged.
    if (newArranger != arranger.get())
        arranger.reset (newArranger);
}

BasicArranger& Section::useBasicArranger()
{
    BasicArranger::Settings settings;
    settings.arrangement = BasicArranger::horizontal;
    settings.childSpacerSize = { 0, 0 };
    settings.childSpacerPlacement = BasicArranger::spacerBetween;
    auto* basic = new BasicArranger (settings);
    setArranger (basic);
    return *basic;
}

//==============================================================================
void Section::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Only outside resizes count: the Section takes the component's box plus margin, which
    // re-arranges the children.
    if (&c == getComponent() && wasResized && ! placingComponent)
        setBounds (margin.addedTo (c.getBounds()));
}

void Section::componentParentHierarchyChanged (juce::Component& c)
{
    // Once the component has a parent, its shown state follows the Section's effective visibility,
    // overriding what the adding code set.
    if (&c == getComponent() && c.getParentComponent() != nullptr)
        c.setVisible (isEffectivelyVisible());
}

void Section::componentBeingDeleted (juce::Component& c)
{
    if (&c != getComponent())
        return;
    c.removeComponentListener (this);
    // Clearing ownership means neither the destructor nor attachComponent deletes the gone
    // component again.
    ownsComponent = false;
}
} // namespace vantor::Layout
