// The colour editor's colour rules (black and grey keep their hue, hex forms, the random
// buttons' four draws), the picking field's drags, the select button's preview and cancel, and
// the vector editor's text forms, normalising, clicks and state.

#include "ElementsFixture.h"

#include "core/system/ProcessorLevel.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/values/MTracker.h"
#include "gui/elements/editors/MColorEditor.h"
#include "gui/elements/editors/MVector2DEditor.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "params/values/MIntegerValues.h"
#include "storage/settings/MXMLItem.h"
#include "support/GoldenImage.h"

#include <cmath>

using namespace thrumwell::test;

namespace
{

// Drives MColorEditor, its picking field, MColorSelectButton and MVector2DEditor without a real
// desktop and compares the results with values worked out by hand. Many tests write a slider, a
// text or a field and then call the handler themselves with a null payload. Clicks are followed by
// Deliver() before their effect is read. The select button opens a modal window, so its tests hand
// lambdas to Steps() before the click, and PlaySteps() runs them against that window. Colours are
// compared as the packed words that Word() builds.
MXMLKey K(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// The shared source's rule written out: state * 25214903917 + 11 modulo 2^48.
uint64_t Lcg(uint64_t s)
{
    // The product may wrap modulo 2^64, but 2^48 divides 2^64, so the low 48 bits that the mask
    // keeps are still exact.
    return (s * 25214903917ull + 11u) & ((uint64_t(1) << 48) - 1);
}

// Goes through FromRGBA so that the tests do not depend on the byte order inside the word. The
// casts keep the low eight bits, so pass 0 to 255.
uint32_t Word(int r, int g, int b, int a)
{
    return MColor::FromRGBA(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)).Word();
}

// The state holds the mouse buttons that are down. A Move needs LeftButton in it to count as a
// drag.
MInputEvent Pointer(int32_t type, int32_t x, int32_t y, uint8_t state)
{
    MInputEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.state = state;
    return e;
}

} // namespace

class ColorEditorTest : public ElementsTest
{
protected:
    void SetUp() override
    {
        // The base must run first, because it creates the owner that the editor is built on.
        ElementsTest::SetUp();
        editor = new MColorEditor(owner, MString("ColorEditor"), MUnboundColor());
    }
    MColorEditor* editor = nullptr;
};

TEST_F(ColorEditorTest, BlackKeepsHueAndSaturationAndGreyKeepsHue)
{
    editor->SetColor(MColorBinding::Value(Word(200, 40, 40, 255)), true, false);
    // The channels and GetSlider() share their indexes: 0 is red, 4 hue, 5 saturation and 6 value.
    const int32_t hue = editor->channels[4], saturation = editor->channels[5];
    // Black by itself would give saturation 0, so a start above 0 is needed for the later
    // comparison to show that the old one was kept.
    ASSERT_GT(saturation, 0);
    editor->SetColor(MColorBinding::Value(Word(0, 0, 0, 255)), true, false);
    EXPECT_EQ(editor->channels[6], 0);
    EXPECT_EQ(editor->channels[4], hue);
    EXPECT_EQ(editor->channels[5], saturation);
    // The kept hue has to reach the slider and the field as well as the channels, or the next drag
    // would start from another hue than the one stored.
    EXPECT_EQ(static_cast<MInt32Value*>(editor->GetSlider(4)->GetValue())->GetNumber(), hue);
    EXPECT_EQ(editor->GetField()->hue, hue);
    EXPECT_EQ(editor->GetField()->saturation, saturation);

    // In a grey all three components are equal, so saturation really is 0 and is stored, while the
    // hue is undefined and stays at its last value.
    editor->SetColor(MColorBinding::Value(Word(128, 128, 128, 255)), true, false);
    EXPECT_EQ(editor->channels[5], 0);
    EXPECT_EQ(editor->channels[4], hue);
    EXPECT_EQ(editor->channels[0], 128);
}

TEST_F(ColorEditorTest, ChannelAndHSVSlidersComposeTheColour)
{
    editor->SetColor(MColorBinding::Value(Word(10, 20, 30, 255)), true, false);
    // Setting the number alone is not relied on to change the colour; the handler is called by
    // hand. Green, blue and alpha must come through from the SetColor above.
    static_cast<MInt32Value*>(editor->GetSlider(0)->GetValue())->SetNumber(200); // red
    editor->OnChannelSlider(nullptr);
    EXPECT_EQ(editor->GetColor(), Word(200, 20, 30, 255));
    // Value 0 gives black for whatever hue and saturation, but alpha is not part of HSV and stays
    // 255, hence the FF that ends the hex text.
    static_cast<MInt32Value*>(editor->GetSlider(6)->GetValue())->SetNumber(0); // value 0: black
    editor->OnHSVSlider(nullptr);
    EXPECT_EQ(editor->GetColor(), Word(0, 0, 0, 255));
    EXPECT_EQ(Str(editor->GetHexField()->GetText()), "000000FF");
}

TEST_F(ColorEditorTest, HexEntryReadsSixOrEightDigitsAndShowsTheColour)
{
    struct Case
    {
        const char* text;
        uint32_t colour;
    };
    // Eight digits are read as red, green, blue, alpha. Six digits set alpha to 255: the third
    // case follows one with alpha 0x44 and must not inherit it. It also shows that small letters
    // are accepted, and the field then shows capitals.
    for (Case c : {Case{"FF8000", Word(255, 128, 0, 255)}, Case{"11223344", Word(0x11, 0x22, 0x33, 0x44)},
                   Case{"00ff00", Word(0, 255, 0, 255)}})
    {
        SCOPED_TRACE(c.text);
        editor->GetHexField()->SetText(MString::FromCString(c.text));
        editor->OnHexEnter(nullptr);
        EXPECT_EQ(editor->GetColor(), c.colour);
    }
    EXPECT_EQ(Str(editor->GetHexField()->GetText()), "00FF00FF");
    EXPECT_EQ(editor->GetPreviousColor(), 0xFFFFFFFFu); // hex entry does not move the previous colour
    // No SetColor ran in this test, so the previous colour is still the opaque white the editor
    // starts with.
    editor->OnPreviousClicked(nullptr);
    EXPECT_EQ(editor->GetColor(), 0xFFFFFFFFu);
}

TEST_F(ColorEditorTest, RandomTakesFourDrawsAndKeepsAlphaUnlessAskedTo)
{
    editor->SetColor(MColorBinding::Value(Word(1, 2, 3, 77)), true, false);
    // The pass without alpha comes first because it expects the 77 set above; the second pass
    // overwrites it.
    for (bool withAlpha : {false, true})
    {
        const uint64_t start = 0x123456789ABull;
        // Both passes start from the same known state, so the expected draws can be computed
        // beforehand. After the loop s[1] to s[4] are the states after the first to the fourth
        // draw.
        RandomState().store(start);
        uint64_t s[5] = {start};
        for (int i = 1; i <= 4; ++i)
            s[i] = Lcg(s[i - 1]);
        editor->Randomize(withAlpha);
        // The state must have moved by four draws in both passes. The alpha draw is taken even
        // when its result is dropped, so the following colours do not depend on the flag.
        EXPECT_EQ(RandomState().load(), s[4]);
        const MColor c = MColor::FromWord(editor->GetColor());
        // The draws are used in the order alpha, blue, green, red, and each component is bits 16
        // to 23 of its state.
        EXPECT_EQ(c.b, uint8_t(s[2] >> 16));
        EXPECT_EQ(c.g, uint8_t(s[3] >> 16));
        EXPECT_EQ(c.r, uint8_t(s[4] >> 16));
        EXPECT_EQ(c.a, withAlpha ? uint8_t(s[1] >> 16) : 77);
    }
}

TEST_F(ColorEditorTest, ThePaletteHoldsGreysAndTwoSaturationsOfTenHues)
{
    const auto& swatches = editor->GetSwatches();
    // Nine greys come first. Two saturations of ten hues make 20 swatches, and 80 is four such
    // groups; a pale swatch lies ten places after its bright twin, as 19 after 9.
    ASSERT_EQ(swatches.size(), 9u + 80u);
    // After black, the greys follow 32 * i - 1: i = 4 gives 127 and i = 8 gives 255.
    const int greys[] = {0, 31, 63, 95, 127, 159, 191, 223, 255};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(static_cast<MColorButton*>(swatches[i])->GetColor(), Word(greys[i], greys[i], greys[i], 255));
    // The first bright swatch is pure red at value 255; its pale twin is half saturated.
    EXPECT_EQ(static_cast<MColorButton*>(swatches[9])->GetColor(), Word(255, 0, 0, 255));
    MColor pale = MColor::FromWord(static_cast<MColorButton*>(swatches[19])->GetColor());
    EXPECT_EQ(pale.r, 255);
    // Half saturation leaves green at about 255 * 0.5 = 127, so 100 allows for rounding and still
    // rules out the pure red.
    EXPECT_GT(pale.g, 100);
    // A click on a swatch takes its colour.
    swatches[3]->Click(MPoint{});
    Deliver();
    EXPECT_EQ(editor->GetColor(), Word(95, 95, 95, 255));
}

// The square takes saturation from x and value from the height, and the strip to its right takes
// hue. Positions outside are clamped: y = -40 counts as the top row and gives 255, y = 400 as the
// bottom row and gives 0.
TEST_F(ColorEditorTest, FieldDragsSetTheSquareOrTheStripAndClamp)
{
    MColorField& field = *editor->GetField();
    field.hue = 10;
    field.saturation = 20;
    field.value = 30;
    MInputEvent e = Pointer(MInputEvent::LeftDown, 100, -40, MInputEvent::LeftButton);
    field.OnEvent(e); // above the field: value 255
    EXPECT_EQ(field.saturation, 100);
    EXPECT_EQ(field.value, 255);
    EXPECT_EQ(field.hue, 10);
    // The hue was 10, so 0 is a real change, and the saturation set by the first event must
    // survive a drag on the strip.
    e = Pointer(MInputEvent::Move, 300, 400, MInputEvent::LeftButton); // on the strip, below: 0
    field.OnEvent(e);
    EXPECT_EQ(field.hue, 0);
    EXPECT_EQ(field.saturation, 100);
    // With the button held, x = 50 would have set saturation 50.
    e = Pointer(MInputEvent::Move, 50, 50, 0); // no button held: nothing
    field.OnEvent(e);
    EXPECT_EQ(field.saturation, 100);
    // The square's corner pixels under the hue strip: top right is the full hue, bottom is black.
    field.hue = 0;
    // The hue was written straight into the field, so the bitmap is redrawn by hand before its
    // pixels are read.
    field.UpdateSquare();
    EXPECT_EQ(field.square.Pixel(255, 0).Word(), Word(255, 0, 0, 255));
    EXPECT_EQ(field.square.Pixel(0, 255).Word(), Word(0, 0, 0, 255));
    // The left column has saturation 0, so its top pixel is white whatever the hue.
    EXPECT_EQ(field.square.Pixel(0, 0).Word(), Word(255, 255, 255, 255));
}

TEST_F(ColorEditorTest, PresetsAndWindowStateKeepTheColour)
{
    editor->SetColor(MColorBinding::Value(Word(10, 20, 30, 40)), true, false);
    MXMLItem preset(MString("preset"));
    editor->SavePresetValue(preset);
    // The preset text is red, green, blue, alpha in hex: 10, 20, 30, 40 become 0A, 14, 1E, 28.
    EXPECT_EQ(Str(preset.GetAttributeText(K("value"), MString())), "0A141E28");
    editor->SetColor(MColorBinding::Value(Word(0, 0, 0, 255)), true, false);
    editor->LoadPresetValue(preset);
    EXPECT_EQ(editor->GetColor(), Word(10, 20, 30, 40));

    MXMLItem state(MString("state"));
    editor->SaveState(state);
    editor->SetColor(MColorBinding::Value(Word(1, 1, 1, 255)), true, false);
    editor->LoadState(state); // the subcontrol state is off by default
    EXPECT_EQ(editor->GetColor(), Word(1, 1, 1, 255));
    // The state was saved while this flag was off, yet it loads once the flag is on. The flag
    // therefore holds back the loading, not the saving.
    editor->saveSubcontrolState = true;
    editor->LoadState(state);
    EXPECT_EQ(editor->GetColor(), Word(10, 20, 30, 40));
}

TEST_F(ColorEditorTest, TheSelectButtonPreviewsAndTakesTheOldColourBackOnCancel)
{
    uint32_t bound = Word(5, 6, 7, 255);
    auto* button = new MColorSelectButton(owner, MString("Pick"), MColorBinding::Outside(&bound));
    struct Count : MEventTarget
    {
        int changes = 0;
        void OnChange(MEventPayload*) { ++changes; }
    } count;
    button->changeEvent.Connect(&count, &Count::OnChange);
    uint32_t previewed = 0;
    // Result 2 is cancel and must bring the old colour back; result 1 accepts the new one.
    for (int result : {2, 1})
    {
        count.changes = 0;
        // The steps are set before the click because they act on the window it opens. The first
        // enters a colour, the second looks at the preview and closes.
        Steps({[&] {
                   auto* e = Front<MColorEditor>();
                   ASSERT_NE(e, nullptr);
                   EXPECT_EQ(Str(system->FindWindow(e)->title), "Select a color");
                   EXPECT_EQ(e->GetColor(), bound);
                   e->GetHexField()->SetText(MString("C0FFEE"));
                   e->OnHexEnter(nullptr);
               },
               [&] {
                   Deliver();
                   // The preview has to be copied out before EndModal, since a cancel puts the old
                   // colour back into the same variable.
                   previewed = bound;
                   Front<MColorEditor>()->EndModal(result);
               },
               [] {}});
        button->Click(MPoint{});
        PlaySteps();
        Deliver();
        EXPECT_EQ(previewed, Word(0xC0, 0xFF, 0xEE, 255));
        EXPECT_EQ(bound, result == 1 ? Word(0xC0, 0xFF, 0xEE, 255) : Word(5, 6, 7, 255));
        EXPECT_GE(count.changes, 2); // the preview and the end
        bound = Word(5, 6, 7, 255);
    }
}

TEST_F(ColorEditorTest, TheSelectWindowLaysOutItsButtonsAndPaintsItsField)
{
    uint32_t bound = Word(200, 40, 40, 255);
    auto* button = new MColorSelectButton(owner, MString("Pick"), MColorBinding::Outside(&bound));
    MBitmap shown;
    MPoint fieldCorner; // the top right corner of the field's square in the window
    Steps({[&] {
        auto* e = Front<MColorEditor>();
        ASSERT_NE(e, nullptr);
        const MSize window = e->GetEffectiveSize();
        // Both buttons lie inside the window, below everything else.
        int32_t lowest = 0;
        MControl* buttons[2] = {};
        // Finds the lowest bottom edge among the visible children. The buttons are left out as the
        // things under test, and the caption panel is not counted as content.
        for (MControl* c : e->GetChildren())
        {
            if (c->GetId() == MString("Ok"))
                buttons[0] = c;
            else if (c->GetId() == MString("Cancel"))
                buttons[1] = c;
            else if (c->Is(MControl::Visible) && c->GetId() != MString("CaptionPanel"))
                lowest = std::max(lowest, c->windowPosition.y + c->size.height);
        }
        for (MControl* b : buttons)
        {
            ASSERT_NE(b, nullptr);
            EXPECT_GE(b->windowPosition.y, lowest) << Str(b->GetId());
            EXPECT_LE(b->windowPosition.x + b->size.width, window.width) << Str(b->GetId());
            EXPECT_LE(b->windowPosition.y + b->size.height, window.height) << Str(b->GetId());
        }
        const MColorField* field = e->GetField();
        // The point is 250 right and 5 down in the square, just inside its corner. For hue 0 that
        // is about red 250 and green 250 * 5 / 255 = 5, well within the limits tested below.
        fieldCorner = MPoint{field->windowPosition.x + field->contentRect.left + 250,
                             field->windowPosition.y + field->contentRect.top + 5};
        // The screenshot must be taken while the window is still open, so before EndModal.
        e->TakeScreenshot(shown);
        e->EndModal(2);
    }});
    button->Click(MPoint{});
    PlaySteps();
    // Stops the test before Pixel() would be asked for a column outside the screenshot.
    ASSERT_GT(shown.GetWidth(), fieldCorner.x);
    shown.SavePNG(MString::FromCString(RenderOutputPath("color_select_window.png").c_str()));
    // The square of the colour's hue: full saturation and value at the top right.
    const MColor corner = shown.Pixel(fieldCorner.x, fieldCorner.y);
    EXPECT_GT(corner.r, 200);
    EXPECT_LT(corner.g, 60);
    EXPECT_LT(corner.b, 60);
}

class VectorEditorTest : public ElementsTest
{
protected:
    // Feeds the value in as a description attribute, the way a layout would. Null leaves the
    // attribute out.
    MVector2DEditor* Make(const char* value)
    {
        auto* v = new MVector2DEditor(owner, MString("Dir"), MVectorBinding());
        MXMLItem node(MString("vector2deditor"));
        if (value)
            node.SetAttributeText(K("value"), MString::FromCString(value));
        v->ReadDescription(node);
        return v;
    }
};

TEST_F(VectorEditorTest, TheValueTextIsReadWithCommaOrSemicolonAndNormalised)
{
    struct Case
    {
        const char* text;
        double x, y;
    };
    // The vector is divided by its length: 3,4 has length 5 and gives 0.6, 0.8. The zero vector
    // has no direction and must stay zero instead of being divided by 0.
    for (Case c : {Case{"3,4", 0.6, 0.8}, Case{"3;4", 0.6, 0.8}, Case{"0,0", 0, 0}, Case{"-2, 0", -1, 0},
                   Case{"0;-5", 0, -1}})
    {
        SCOPED_TRACE(c.text);
        MVector2D v = Make(c.text)->GetVector();
        EXPECT_NEAR(v.x, c.x, 1e-12);
        EXPECT_NEAR(v.y, c.y, 1e-12);
    }
    MVector2DEditor* v = Make("1,0");
    v->SetVector(1.0 + 1e-12, 1e-12); // closer than 1e-10: unchanged, not normalised again
    // The comparison is exact on purpose: had the new vector been stored, y would be 1e-12 and not
    // 0.
    EXPECT_EQ(v->GetVector(), (MVector2D{1.0, 0.0}));
}

TEST_F(VectorEditorTest, ClicksPointTheVectorAtTheMouseAndTheStateKeepsIt)
{
    MVector2D outside{};
    auto* v = new MVector2DEditor(owner, MString("Dir"), MVectorBinding::Outside(&outside));
    // The rectangle is set by hand to give the editor a known centre.
    v->contentRect = MRect{0, 0, 64, 64}; // centre (32, 32)
    // A press exactly on the centre gives the offset (0, 0), which has no direction, so the vector
    // stays zero.
    MInputEvent e = Pointer(MInputEvent::LeftDown, 32, 32, MInputEvent::LeftButton);
    v->OnEvent(e);
    EXPECT_EQ(outside, (MVector2D{0, 0}));
    // Screen y grows downwards and the vector keeps that sense: the offset (0, 20) becomes (0, 1),
    // and below, (3, 4) becomes (0.6, 0.8).
    e = Pointer(MInputEvent::Move, 32, 52, MInputEvent::LeftButton); // below the centre
    v->OnEvent(e);
    EXPECT_EQ(outside, (MVector2D{0, 1}));
    e = Pointer(MInputEvent::Move, 35, 36, MInputEvent::LeftButton);
    v->OnEvent(e);
    EXPECT_NEAR(outside.x, 0.6, 1e-12);
    EXPECT_NEAR(outside.y, 0.8, 1e-12);

    MXMLItem state(MString("state"));
    v->SaveState(state);
    EXPECT_NEAR(state.FindValue(K("x"))->ToDouble(), 0.6, 1e-12);
    MVector2DEditor* fresh = Make(nullptr);
    fresh->LoadState(state);
    EXPECT_NEAR(fresh->GetVector().y, 0.8, 1e-12);
    MXMLItem help(MString("help"));
    v->GetHelp(help);
    EXPECT_EQ(Str(help.GetAttributeText(K("controlname"), MString())), "Vector editor");
}

namespace
{
// A control painted alone at its size through its window's style.
MBitmap PaintAlone(MControl* control)
{
    MBitmap shot(control->size);
    // A fixed opaque ground makes pixels that the control leaves unpainted equal in all the shots
    // compared.
    shot.Fill(MColor::FromRGBA(40, 44, 48, 255));
    MDrawerToMBitmap drawer(&shot);
    // The clip rectangle includes its right and bottom edges, hence the minus 1: a 90 by 20
    // control is clipped to 0..89 and 0..19.
    drawer.SetClipRect(MRect{0, 0, control->size.width - 1, control->size.height - 1});
    MControlDrawer cd(&drawer, MPoint{0, 0}, control->size, control, control->GetVisualState(), 0);
    cd.SetClipRect(MRect{0, 0, control->size.width - 1, control->size.height - 1});
    // The content is painted only if PaintLook asks for it by returning true.
    if (control->PaintLook(cd))
        control->PaintContent(cd);
    return shot;
}
// Counts the pixels whose words differ. It walks the size of the first bitmap, so the second must
// be at least as large.
int32_t Differing(const MBitmap& a, const MBitmap& b)
{
    int32_t n = 0;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
            n += a.Pixel(x, y).Word() != b.Pixel(x, y).Word();
    return n;
}
} // namespace

// Hue, Saturation and Value choose one strip: they look like radio boxes, not check boxes.
TEST_F(ColorEditorTest, TheStripChoicesAreDrawnAsRadioBoxes)
{
    MTexturedStyle style;
    style.displayScale = 1;
    style.ReadElements(nullptr);
    // The new style is a local object, so the owner's old pointer is kept and put back at the end.
    MStyleBase* const before = owner->style;
    owner->style = &style;
    for (const char* id : {"Huelabel", "Saturationlabel", "Valuelabel"})
    {
        MControl* choice = nullptr;
        for (MControl* c : editor->GetChildren())
            if (c->GetId() == MString::FromCString(id))
                choice = c;
        ASSERT_NE(choice, nullptr) << id;
        auto* box = dynamic_cast<MCheckBox*>(choice);
        ASSERT_NE(box, nullptr) << id;
        box->size = MSize{90, 20};
        // Both comparison boxes take the caption, ticked state and size of the real one, so that
        // the radio flag is the one difference between them.
        const uint8_t state = box->GetState();
        auto* radio =
            new MCheckBox(editor, MString("radio"), box->GetCaptionRef(), MBoolBinding::Value(state));
        radio->boxFlags |= MCheckBox::RadioButton;
        auto* check =
            new MCheckBox(editor, MString("check"), box->GetCaptionRef(), MBoolBinding::Value(state));
        radio->size = check->size = box->size;
        const MBitmap shown = PaintAlone(box);
        if (std::string(id) == "Huelabel")
            shown.SavePNG(MString::FromCString(RenderOutputPath("color_editor_hue_choice.png").c_str()));
        EXPECT_EQ(Differing(shown, PaintAlone(radio)), 0) << id;
        // More than ten pixels must differ from the check box; without this, the match above could
        // also come from a style that draws both kinds alike.
        EXPECT_GT(Differing(shown, PaintAlone(check)), 10) << id;
        delete radio;
        delete check;
    }
    owner->style = before;
}
