#pragma once
// What the processor needs of its editor for the state chunk: the editor writes its GUI state
// into an "Editor" element and restores itself from one. Message thread only.

#include <juce_core/juce_core.h>

namespace TessalinePitchV2
{

class EditorStateOwner
{
public:
    virtual ~EditorStateOwner() = default;
    // Fills editorElement (tag "Editor") with the GUI state.
    virtual void saveEditorState(juce::XmlElement& editorElement) = 0;
    virtual void restoreEditorState(const juce::XmlElement& editorElement) = 0;
};

} // namespace TessalinePitchV2
