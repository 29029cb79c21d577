/*
 * Builds modal message boxes and reports the pressed button through a callback. Each static entry
 * makes a box with new, gives its buttons captions and modal values, and passes it to Open, which
 * shows it and later hands the result on. The text viewer entry takes the same path with an
 * MInformationViewer in place of the box. While either is shown, an MNormalCursorScope lifts a
 * forced mouse cursor, and it is ended before the caller's answer runs.
 */
#include "gui/elements/dialogs/MMessageBox.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/dialogs/MInformationViewer.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"

namespace
{

constexpr int32_t kCloseIcon = 26;
// Given before scaling; TextWidth puts it through ScaleX.
constexpr int32_t kMaxTextWidth = 800;

MString TitleOr(const MString& title, const char* fallback)
{
    return title.IsEmpty() ? MString::FromCString(fallback) : title;
}

// The box's text takes the width of its widest line, up to the widest a box may be, and the
// height of its lines wrapped at that width: the box is as large as its text and no larger.
class MBoxText : public MStatic
{
public:
    MBoxText(MControl* parent, const MCaptionRef& caption) : MStatic(parent, MString("Info"), caption, false)
    {}

    int32_t TextWidth()
    {
        // The qualified call is essential: GetContentSize is overridden below and calls TextWidth,
        // so a virtual call here would recurse without end.
        const int32_t natural = MStatic::GetContentSize().width;
        const int32_t widest = ScaleX(kMaxTextWidth);
        return natural < widest ? natural : widest;
    }

    MSize GetContentSize() override
    {
        // The width has to be settled first, because the height depends on where the lines wrap.
        const int32_t width = TextWidth();
        return MSize{width, ComputePlasticSize(0, width)};
    }
};

bool CaptionIsEmpty(const MCaptionRef& ref)
{
    // A caption with no text still counts as filled when it has an image, rich text or a paint
    // callback. ShowTextViewer uses this to decide whether a replacement was given.
    const MCaption* c = ref.Get();
    if (!c)
        return true;
    const bool image = (c->m_flags & MCaption::FlagImage) != 0;
    return !image && !c->m_richText && !c->m_paintCallback && c->m_text.IsEmpty();
}

} // namespace

MNormalCursorScope::MNormalCursorScope(MControl* owner) : m_owner(owner), m_saved(-1)
{
    if (MWindows* windows = MWindows::Instance.load())
    {
        // Remembers the forced cursor and sets -1, so none is forced. Scopes that overlap must end
        // in reverse order, or an older value would be put back too early.
        m_saved = windows->forcedCursor;
        windows->forcedCursor = -1;
    }
    RefreshMouseCursor(m_owner);
}

MNormalCursorScope::~MNormalCursorScope()
{
    // The instance is looked up again, as it may have gone since the constructor ran.
    if (MWindows* windows = MWindows::Instance.load())
        windows->forcedCursor = m_saved;
    RefreshMouseCursor(m_owner);
}

void MNormalCursorScope::RefreshMouseCursor(MControl* owner)
{
    (void)owner;
    // The owner is never dereferenced, so a scope may end while its owner is being destroyed.
    MWindows* windows = MWindows::Instance.load();
    if (!windows || !windows->windowSystem)
        return;
    // Changing forcedCursor alone does not touch the pointer on screen; the foreground control has
    // to choose its cursor again.
    if (MControlBase* foreground = windows->windowSystem->GetForegroundControl())
        foreground->UpdateMouseCursor();
}

MCaptionRef MCaptionFromMessageIcon(int32_t kind, int32_t placement)
{
    MCaptionRef ref(MString(), 8);
    // MakePrivate comes before the changes so that they reach this caption alone and no shared
    // one.
    MCaption& caption = ref.MakePrivate();
    caption.SetStyleBitmap(kind);
    caption.m_imagePlacement = uint8_t(placement);
    return ref;
}

MCaptionRef MCaptionFromBitmap(MBitmap* bitmap, int32_t placement)
{
    MCaptionRef ref(MString(), 8);
    MCaption& caption = ref.MakePrivate();
    caption.SetBitmap(bitmap);
    // The placement is stored in eight bits, so it must lie in 0..255.
    caption.m_imagePlacement = uint8_t(placement);
    return ref;
}

MCaptionRef MCaptionOfMessage(const MMessageText& text)
{
    // Only marked text goes through the rich text document; plain text is used as it stands, and
    // markup characters in it stay visible.
    if (!text.markup)
        return MCaptionRef(text.text, 24);
    MCaptionRef ref;
    MCaption& caption = ref.MakePrivate();
    caption.SetRichText(text.text);
    caption.m_text = text.text; // kept readable; the document is what is drawn
    return ref;
}

// The parent must not be null: it supplies the GUI module and the window this box belongs to. The
// buttons start without captions, and callers fill them in before Open.
MMessageBox::MMessageBox(MControl* parent, const MString& title, const MCaptionRef& text, const MCaptionRef& image,
                         int32_t count, int32_t defaultIndex)
    : MControl(MGuiRoot(parent->guiModule), MString())
{
    (void)image; // the box shows no image
    // At least one button always exists, so the entries can use m_buttons[0] without a check; a
    // count of 0 gives one button.
    m_count = count < 1 ? 1 : (count > kMaxButtons ? kMaxButtons : count);
    Set(DesktopCaption, true);
    // The 1 by 1 size is only a start; the text below determines the real one.
    CreateWindow(parent->GetWindowControl(), title, 1, MPoint{}, MSize{1, 1}, false);
    SetFlag(ResizableRequest, false);
    SetFlag(ResizableX, false);
    SetFlag(ResizableY, false);
    SetFlag(CloseOnDeactivation, false);
    // A box is sized by its text each time, so no state of an earlier box may be stored or brought
    // back.
    SetFlag(AutoSaveState, false);
    SetFlag(EnableSaveState, false);
    SetFlag(CloseOnEscape, true);

    // The box's own copy of the caption: the caller's stays as it was.
    MCaptionRef shown(text);
    MCaption& caption = shown.MakePrivate();
    caption.m_contentPlacement = 0;
    // Only the exact value 24, which MCaptionOfMessage gives plain text, is replaced; other flags
    // chosen by the caller are kept.
    if (caption.m_textLayoutFlags == 24)
        caption.m_textLayoutFlags = 8;

    auto* info = new MBoxText(this, shown);
    m_info = info;
    m_info->layoutRatioX = 100;
    m_info->layoutRatioY = 100;
    m_info->layoutBorderX = 10;
    m_info->layoutBorderY = 10;
    m_info->minimalClientSize.width = 150;
    SetClientControl(m_info);
    // The box takes the text's width, already limited, so a long line wraps instead of stretching
    // the window.
    size.width = info->TextWidth();

    auto buttons = std::make_unique<MSideLayout>(this, MSideLayout::Bottom);
    for (int32_t i = 0; i < m_count; ++i)
    {
        MString id("Button");
        id.Append(MString::FromInteger(i, 10, 0, u' '));
        auto* button = new MButton(this, id, MCaptionRef(MString(), 24));
        // Until an entry assigns its own value, every button ends the box with ResultOk.
        button->modalValue = ResultOk;
        // Raises a smaller minimum only; a taller one set by the button itself stays.
        if (button->minimalClientSize.height < 24)
            button->minimalClientSize.height = 24;
        m_buttons[i] = button;
        buttons->Add(button);
    }
    AddLayout(std::move(buttons));
    // An index outside the buttons, such as -1, leaves the box without a default button and sets
    // no focus.
    if (defaultIndex >= 0 && defaultIndex < m_count)
    {
        m_buttons[defaultIndex]->SetDefault();
        m_buttons[defaultIndex]->SetFocus();
    }
    m_extra = MSideLayout::AddTo(this, MSideLayout::Bottom);
}

MButton* MMessageBox::GetButton(int32_t index) const
{
    // Indices are checked against the buttons really made, so asking for button 2 of a two-button
    // box gives null.
    return index >= 0 && index < m_count ? m_buttons[index] : nullptr;
}

void MMessageBox::Open(std::function<void(int32_t)> done)
{
    // The scope is a member because it must outlive this call and last until the result comes.
    m_cursorScope = std::make_unique<MNormalCursorScope>(this);
    ShowAsync(
        [this, done = std::move(done)](int32_t result) {
            // Ended before the callback, which may open another box. Otherwise the new box's scope
            // would save -1, and ending this one afterwards would force the old cursor while the
            // new box is showing.
            m_cursorScope.reset();
            if (done)
                done(result);
        },
        true);
}

void MMessageBox::ShowError(MControl* parent, const MCaptionRef& text, const MString& title)
{
    // An empty title falls back to "Error". The single button is the default and has the focus.
    auto* box = new MMessageBox(parent, TitleOr(title, "Error"), text, MCaptionFromMessageIcon(4, 0), 1, 0);
    MCaptionRef close(MString("Close"), 8);
    MCaption& c = close.MakePrivate();
    c.SetIcon(kCloseIcon);
    c.SetText(MString("Close"));
    c.m_imagePosition = MCaption::ImageLeft;
    box->m_buttons[0]->SetCaption(close);
    box->m_buttons[0]->modalValue = ResultOk;
    // Nobody waits for the result; Open accepts an empty callback.
    box->Open(nullptr);
}

void MMessageBox::ShowInformation(MControl* parent, const MCaptionRef& text, const MString& title)
{
    auto* box = new MMessageBox(parent, TitleOr(title, "Information"), text, MCaptionFromMessageIcon(2, 0), 1, 0);
    box->m_buttons[0]->SetCaption(MCaptionRef(MString("Close"), 24));
    box->m_buttons[0]->modalValue = ResultOk;
    box->Open(nullptr);
}

void MMessageBox::AskQuestion(MControl* parent, const MCaptionRef& text, bool yesIsDefault,
                              std::function<void(bool)> answer, const MString& title)
{
    // Yes is button 0 and No button 1, so the default index follows directly from yesIsDefault.
    auto* box = new MMessageBox(parent, TitleOr(title, "Question"), text, MCaptionFromMessageIcon(3, 0), 2,
                                yesIsDefault ? 0 : 1);
    box->m_buttons[0]->SetCaption(MCaptionRef(MString("Yes"), 24));
    box->m_buttons[0]->modalValue = ResultYes;
    box->m_buttons[1]->SetCaption(MCaptionRef(MString("No"), 24));
    box->m_buttons[1]->modalValue = ResultNo;
    // Escape is neither a yes nor a no, so it is switched off here after the constructor switched
    // it on.
    box->SetFlag(CloseOnEscape, false);
    box->Open([answer = std::move(answer)](int32_t result) {
        if (answer)
            answer(result == ResultYes);
    });
}

void MMessageBox::AskWithButtons(MControl* parent, const MCaptionRef& text, const MCaptionRef& first,
                                 const MCaptionRef& second, const MCaptionRef& third, int32_t defaultIndex,
                                 std::function<void(int32_t)> answer, const MString& title)
{
    auto* box =
        new MMessageBox(parent, TitleOr(title, "Question"), text, MCaptionFromMessageIcon(3, 0), 3, defaultIndex);
    // Pointers avoid copying the three captions; they are used only within this call, while the
    // references are still valid.
    const MCaptionRef* captions[3] = {&first, &second, &third};
    for (int32_t i = 0; i < 3; ++i)
    {
        box->m_buttons[i]->SetCaption(*captions[i]);
        // The answer receives the button's position counted from 1, not one of the Result
        // constants: the second button gives 2. Unlike in AskQuestion, Escape stays on.
        box->m_buttons[i]->modalValue = i + 1;
    }
    box->Open(std::move(answer));
}

void MMessageBox::ShowTextViewer(MControl* parent, const MCaptionRef& text, const MString& title,
                                 bool withTwoButtons, const MCaptionRef& first, const MCaptionRef& second,
                                 std::function<void(bool)> answer)
{
    // The parent's window control becomes the viewer's parent, so the parent must not be null.
    auto* viewer = new MInformationViewer(parent->GetWindowControl(), MString("help"), text, title, withTwoButtons);
    viewer->minimalClientSize = MSize{500, 250};
    viewer->SetFlag(AutoSaveState, false);
    // The viewer's buttons in order: Ok and Cancel, or Close.
    int32_t index = 0;
    // Only direct children that are buttons advance the index, so labels or edits between them do
    // not shift which caption goes where.
    for (MControl* child : viewer->GetChildren())
    {
        auto* button = dynamic_cast<MButton*>(child);
        if (!button)
            continue;
        const MCaptionRef& replacement = index == 0 ? first : second;
        // An empty replacement keeps the viewer's own caption, and buttons after the second are
        // never renamed.
        if (index < 2 && !CaptionIsEmpty(replacement))
            button->SetCaption(replacement);
        // The first button becomes the default whether or not its caption was replaced.
        if (index == 0)
        {
            button->SetDefault();
            button->SetFocus();
        }
        ++index;
    }
    // The viewer has no member to hold the scope, so the callback keeps it alive. A shared pointer
    // leaves the lambda copyable, which a unique_ptr would not.
    auto scope = std::make_shared<MNormalCursorScope>(viewer);
    viewer->ShowAsync(
        [scope, answer = std::move(answer)](int32_t result) mutable {
            // The reference is dropped before the answer runs, as in Open; the lambda is mutable
            // for this reset.
            scope.reset();
            if (answer)
                answer(result == ResultOk);
        },
        true);
}
