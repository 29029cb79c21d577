/*
 * Turns the "info" texts that controls give about themselves into one page of rich text and shows
 * it in an information box. A help request goes from the module to Show; BuildPage picks the
 * control to explain and writes the page, with the help of its parts added by CollectWindowHelp.
 * An empty page is the signal that there is nothing to show.
 */
#include "gui/editor/dialogs/MHelpWindow.h"

#include "core/errors/MException.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/services/MGUIServices.h"
#include "storage/settings/MXMLItem.h"

namespace
{
MString Info(MXMLItem& node)
{
    return node.GetAttributeText(MXMLKey(MString("info")), MString());
}

// Tells a missing "info" from an empty one; Info returns empty text for both.
bool HasInfo(MXMLItem& node)
{
    return node.FindAttribute(MXMLKey(MString("info"))) != nullptr;
}

// The text goes in unescaped, so tags inside a help text act as mark-up.
void AppendParagraph(MString& out, const MString& text)
{
    out.Append(MString("<p><s/><left>"));
    out.Append(text);
}
} // namespace

const char* const MHelpWindow::kTagSets =
    "<tagset name=\"name\"><l1><cred></tagset><tagset name=\"shortcut\"><p><cgreen></tagset><tagset "
    "name=\"shortcutnop\"><cgreen></tagset><tagset name=\"control\"><cgreen></tagset><tagset "
    "name=\"value\"><cgreen></tagset><tagset name=\"reference\"><cred><i></tagset><tagset "
    "name=\"symbol\"><cgreen></tagset><tagset name=\"example\"><i></tagset><tagset "
    "name=\"range\"><cgreen></tagset><tagset name=\"module\"><b><cred></tagset>";

const char* const MHelpWindow::kHintF1 =
    "Move mouse cursor on a control and press F1 to get detailed info about it. If the F1 key is "
    "captured by another application, try using Ctrl+F1 or Ctrl+H.";

// Depth first: the control's own caption buttons, then its children in order. A hidden child is
// skipped with everything below it. A child that is descended into adds its parts, not its own
// "info".
MString MHelpWindow::CollectWindowHelp(MControl* control)
{
    MString result;
    if (!control || !control->Is(MControl::CollectsWindowHelp))
        return result;
    if (MCaptionButtonList* buttons = MCaptionButtonList::ForOwner(control))
        for (const auto& button : buttons->GetDefinitions())
            if ((button->options2 & MCaptionButton::Opt2ListedInWindowHelp) && !button->help.IsEmpty())
                AppendParagraph(result, button->help);
    for (MControl* child : control->GetChildren())
    {
        if (!child->Is(MControl::Visible))
            continue;
        if (child->Is(MControl::WindowHelpDescends))
            result.Append(CollectWindowHelp(child));
        else if (child->captionFlags & MControl::CaptionHelp)
        {
            MXMLItem node;
            child->GetHelp(node);
            if (HasInfo(node))
                AppendParagraph(result, Info(node));
        }
    }
    return result;
}

MString MHelpWindow::BuildPage(MControl* control, MControl** subject)
{
    if (subject)
        *subject = control;
    if (!control)
        return MString();
    // A later writer replaces an earlier "info": the outermost text on the walk wins.
    MXMLItem node;
    // With a knob in a group in a window, the first two handing their help on, all three write
    // into the node and the window's "info", if it has one, stays. The walk ends at a window or a
    // control without parent.
    while (!control->IsWindow() && control->Is(MControl::UseParentHelp) && control->GetParent())
    {
        control->GetHelp(node);
        control = control->GetParent();
    }
    control->GetHelp(node);
    if (subject)
        *subject = control;
    const MString collected = CollectWindowHelp(control);
    const bool hasInfo = HasInfo(node);
    // An "info" that is present but empty still makes a page.
    if (!hasInfo && collected.IsEmpty())
        return MString();
    MString page = MString::FromCString(kTagSets);
    if (hasInfo)
    {
        page.Append(MString("<p><s/>"));
        page.Append(Info(node));
    }
    page.Append(collected);
    if (!collected.IsEmpty())
    {
        page.Append(MString("<p/><p><i><cgreen>"));
        page.Append(MString::FromCString(kHintF1));
        page.Append(MString("</cgreen></i>"));
    }
    return page;
}

void MHelpWindow::Show(MControl* control)
{
    MControl* subject = nullptr;
    const MString page = BuildPage(control, &subject);
    // This return also covers a null control, for which subject is null and must not be used
    // below.
    if (page.IsEmpty())
        return;
    MControl* owner = subject->GetWindowControl();
    try
    {
        owner->GetServices().ShowInformation(owner, MMessageText::Markup(page, MString("Help")));
    }
    catch (const MException& error)
    {
        owner->GetServices().ShowError(owner, error.GetMessage());
    }
}

void MHelpModule::ShowHelp(int32_t mode, MControlBase* control)
{
    (void)mode;
    MHelpWindow::Show(static_cast<MControl*>(control));
}
