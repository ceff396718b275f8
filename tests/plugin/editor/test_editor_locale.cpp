// The value boxes of a user whose desktop locale writes numbers with a decimal comma: the
// program runs once in de_DE.UTF-8 and once in fr_FR.UTF-8, the locale set for the whole
// process before JUCE starts (--locale=<name>), as a host started from such a desktop runs.
// Values show with a '.', and what is typed with either mark is what is sent.

#include <clocale>

#include "EditorTestSupport.h"
#include "ValueTextChecks.h"

namespace TessalinePitchV2::test
{
namespace
{

::testing::AssertionResult runsUnderADecimalComma()
{
    const auto* conventions = std::localeconv();
    if (conventions != nullptr && juce::String(conventions->decimal_point) == ",")
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the process locale " << std::setlocale(LC_ALL, nullptr)
                                         << " has no decimal comma (run it with --locale=<name>)";
}

class EditorInALocale : public EditorTest
{
protected:
    TextBoxCombo& pitchBox() { return editor->getHeadPanel().getPitchBox(); }
    TextBoxCombo& timbreBox() { return editor->getFootPanel().getTimbreBox(); }
};

TEST(ValueTextsInALocale, ShowAPointAndReadBothMarks)
{
    ASSERT_TRUE(runsUnderADecimalComma());
    // The C library's formatting follows the locale here.
    ASSERT_EQ(juce::String::formatted("%.2f", 1.5), "1,50");
    expectValueTexts();
    // The texts the host shows of a value and reads back.
    TessalinePluginV2 processor;
    auto& pitch = *processor.findParameterByIndex(pitchDefinition.index);
    EXPECT_EQ(pitch.getText(0.25f, 16), "0.25");
    EXPECT_FLOAT_EQ(pitch.getValueForText("0.25"), 0.25f);
}

TEST_F(EditorInALocale, BoxesShowHostValuesWithAPointAndSendWhatIsTyped)
{
    ASSERT_TRUE(runsUnderADecimalComma());
    parameter(dimensionLinkDefinition).setValue(0.0f);

    // A value from the host, and what the look-and-feel draws of the box's text.
    parameter(pitchDefinition).setValue(float((-3.86 / 12.0 + 1.0) / 2.0));
    ASSERT_TRUE(input->waitFor([this] { return pitchBox().getValueLabel().getText() == " -3.86"; }))
        << pitchBox().getValueLabel().getText();
    const auto drawn = TessalineLookAndFeel::splitEditableValue(pitchBox().getValueLabel().getText().getFloatValue());
    EXPECT_EQ(drawn.first, "-3");
    EXPECT_EQ(drawn.second, ".86");

    const TypedValueCase cases[] = {
        { semitonesUnit, "1,5", "+1.50", 0.5625f },       { semitonesUnit, "1.5", "+1.50", 0.5625f },
        { semitonesUnit, "-3,86", " -3.86", 0.339167f },  { percentUnit, "141,42", "+141.42", 0.749993f },
        { percentUnit, "80.01", "+80.01", 0.339126f },
    };
    for (auto* box : { &pitchBox(), &timbreBox() })
        for (const auto& c : cases)
            expectTypedValue(*box, parameter(box == &pitchBox() ? pitchDefinition : timbreDefinition), c);
}

} // namespace
} // namespace TessalinePitchV2::test
