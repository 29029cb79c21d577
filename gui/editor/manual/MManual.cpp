// Window screenshots and the manual's pages: the run's state, the window page, the pictures
// and the control sections.

#include "gui/editor/manual/MManual.h"
#include "gui/framework/services/MGUIServices.h"
#include "storage/files/MSystemFolders.h"

#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "graphics/captions/MCaption.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/system/MNativeWindowSystem.h"

#include <algorithm>

namespace
{
// Numbering gives up here rather than replace a file.
constexpr int32_t kMaxNumber = 1000000;

MString Text(const char* text)
{
    return MString::FromCString(text);
}

// Width 0 asks for no padding, so 7 gives "7"; FreeNumberedPath passes its digit count in the same
// place to get "07".
MString Number(int64_t value)
{
    return MString::FromInteger(value, 10, 0, '0');
}

// A missing attribute comes back as an empty text, which the callers test with IsEmpty.
MString Attribute(MXMLItem& node, const char* key)
{
    return node.GetAttributeText(MXMLKey(Text(key)), MString());
}

[[noreturn]] void Fail(const MString& message)
{
    throw MException(MString(), message, MException::General);
}

MSize DisplayedSize(const MControl* control)
{
    return control->GetEffectiveSize();
}

// The longer side decides: a strip of 8 by 1 passes, a square of 7 by 7 doesn't. Controls below
// this get no window header and no section heading with a main picture.
bool LargeEnough(const MControl* control)
{
    const MSize size = DisplayedSize(control);
    return std::max(size.width, size.height) >= 8;
}

bool IsGroup(const MControl* control)
{
    const int32_t t = control->controlType;
    return t == MControl::TypeWindow || t == MControl::TypePanel || t == MControl::TypeControl ||
           t == MControl::TypeMenu;
}

// The rectangle is in the coordinates of the control's window, and its right and bottom edges are
// inclusive: a control at (10, 20) of 100 by 50 gives 10, 20, 109, 69. SaveControlImage uses it
// directly to cut from the captured window.
MRect WindowRect(const MControl* control)
{
    const MSize size = DisplayedSize(control);
    const MPoint at = control->windowPosition;
    return MRect{at.x, at.y, at.x + size.width - 1, at.y + size.height - 1};
}

// Headings stop at 5, the last container class in WriteManual's style sheet, which also keeps h6
// free for the entries of single controls. A headingLevel of 7 still nests by count but prints as
// 5.
MString Level(const MManualContext& context)
{
    return Number(std::min(context.headingLevel, 5));
}

// The text between the first "<name>" and the first "</name>" (empty without "<name>").
MString NameOf(const MString& help)
{
    const int32_t open = help.FindNoCase("<name>", 0);
    if (open < 0)
        return MString();
    // 6 is the length of "<name>". For "<name>Gain</name>" the text runs from 6 to 10 and gives
    // "Gain"; without a closing tag the whole rest of the help is the name.
    const int32_t start = open + 6;
    const int32_t close = help.FindNoCase("</name>", start);
    return help.Mid(start, close < 0 ? help.Length() - start : close - start);
}

// A title from help: its pieces cleaned for the page, each icon tag a picture from picture().
// True in hasPicture when one was put in.
template <class Picture> MString TitleWithPictures(const MString& title, Picture picture, bool& hasPicture)
{
    // The text before, between and after the icon tags is cleaned piece by piece, so the img
    // elements added here don't pass through CleanHtml themselves. picture() runs once for each
    // tag and may save a file each time.
    MString out;
    int32_t from = 0;
    for (int32_t b = title.FindNoCase("<img icon", 0); b >= 0; b = title.FindNoCase("<img icon", from))
    {
        out.Append(MManual::CleanHtml(title.Mid(from, b - from)));
        const int32_t close = title.Find(">", b);
        out.Append("<img");
        out.Append(picture());
        out.Append("/>");
        hasPicture = true;
        // An icon tag with no ">" takes the rest of the title with it, which also ends the loop.
        from = close < 0 ? title.Length() : close + 1;
    }
    out.Append(MManual::CleanHtml(title.Mid(from, title.Length() - from)));
    return out;
}

// Saves a picture under the first free name of the stem and gives its img attributes.
MString SavePicture(const MBitmap& picture, MManualContext& context, const MString& stem, bool withWidth)
{
    // Joined by hand: an empty stem must still name a file inside the folder.
    MString base = context.imagesFolder;
    base.Append("/");
    base.Append(stem);
    // The plain name is tried first, then numbers without padding: "EQ.png", "EQ0.png", "EQ1.png".
    // Controls that share a stem therefore keep separate pictures.
    const MString path = MManual::FreeNumberedPath(base, 0, true);
    picture.SavePNG(path);
    MString out(" src=\"images/");
    // The link is relative to the page, so it holds as long as manual.html lies beside the
    // "images" folder, as WriteManual arranges. The file name comes from control ids and must be
    // escaped inside the attribute.
    out.Append(MManual::EscapeHtml(MFile::GetFileName(path)));
    out.Append("\" ");
    if (withWidth)
    {
        // The page shows the picture at three quarters of its pixel width, at most 800: 400 pixels
        // give 300, while 1200 would give 900 and is cut to 800. The saved file keeps its full
        // size.
        const int32_t width = std::min(800, MRoundToInt32(double(picture.GetWidth()) * 0.75));
        out.Append("width=\"");
        out.Append(Number(width));
        out.Append("\" ");
    }
    // An img element needs its alt text to be valid HTML; the heading beside it names it.
    out.Append("alt=\"\" ");
    return out;
}

MString ImageStem(const MControl* control, const MString& prefix)
{
    MString stem = prefix;
    stem.Append(control->GetIdPath(56));
    // The slashes of the id path would point into sub-folders, so "main/eq/gain" becomes
    // "maineqgain". The search goes on from the same position because the removal has moved the
    // next character there.
    for (int32_t at = stem.Find("/", 0); at >= 0; at = stem.Find("/", at))
        stem.Remove(at, 1);
    return stem;
}

bool Capture(MControl* window, MBitmap& target)
{
    // False means there is no window system or the shot failed. The picture savers return an empty
    // text when the capture has no width or height.
    MWindowSystem* system = MControlSystem();
    return system && system->GetScreenShot(window, target);
}

void Write(MManualContext& context, const MString& text)
{
    // Without an output the text is dropped, but the walk still runs and still saves its pictures.
    if (context.output)
        context.output->WriteText(text);
}

// The title must already be HTML, since it is written as it stands. When containerOpened comes
// back true the caller owes the closing div; a control that is too small writes nothing and leaves
// the flag alone.
void WriteWindowHeader(MControl* control, MManualContext& context, bool& containerOpened,
                       const MString& title)
{
    if (!LargeEnough(control))
        return;
    MString s("<p></p>");
    // Inside a sub-window the caller has already opened a div around the content, so no container
    // is added here.
    if (!context.insideSubWindow)
    {
        s.Append("\n\n\n<div class=\"container");
        s.Append(Level(context));
        s.Append("\">");
        containerOpened = true;
    }
    if (!title.IsEmpty())
    {
        s.Append("\n<h");
        s.Append(Level(context));
        s.Append(">");
        s.Append(title);
        s.Append("</h");
        s.Append(Level(context));
        s.Append(">\n");
    }
    s.Append("<div align=\"center\"><img class=\"mainscreenshot\" ");
    s.Append(MManual::SaveControlImage(control, context, MString()));
    s.Append("/></div>\n");
    Write(context, s);
}
} // namespace


// --- screenshots ---

MString MManual::FreeNumberedPath(const MString& stem, int32_t minDigits, bool tryPlain)
{
    // The path is found but not created, so a caller has to write the file before it asks for the
    // next free one. With two digits the names run "Name00.png" to "Name99.png" and go on with
    // "Name100.png", as the digit count is a minimum.
    MString path = stem;
    path.Append(".png");
    if (tryPlain && !MFile::Exists(path))
        return path;
    for (int32_t i = 0; i < kMaxNumber; ++i)
    {
        path = stem;
        path.Append(MString::FromInteger(i, 10, int8_t(minDigits), '0'));
        path.Append(".png");
        if (!MFile::Exists(path))
            return path;
    }
    Fail(Text("No free file name is left for the picture."));
}

void MManual::ScreenshotTarget(MControl* owner, const MString& chosen, std::function<void(const MString&)> save)
{
    // A name with an extension is saved under exactly that name, without a question. The check for
    // an existing file applies to names completed here, such as "shot" turned into "shot.png".
    if (!MFile::GetExtension(chosen).IsEmpty())
    {
        save(chosen);
        return;
    }
    MString path = chosen;
    path.Append(".png");
    if (!MFile::Exists(path))
    {
        save(path);
        return;
    }
    MString question("The file \"");
    question.Append(path);
    question.Append("\" already exists. Do you want to replace it?");
    // The answer may arrive after this method has returned, so the lambda owns the path and the
    // save function instead of referring to the parameters. A "no" ends the matter without any
    // call to save.
    owner->GetServices().AskQuestion(owner, question, false, [path, save = std::move(save)](bool yes) {
        if (yes)
            save(path);
    });
}

void MManual::SaveWindowScreenshot(MControl* window)
{
    if (!window)
        return;
    // The message outlives the block below so that the error box opens after screenshot mode has
    // ended. An empty message stands for success.
    MString message;
    {
        // The destructor ends the mode on every way out of the block, including an exception that
        // the handler below doesn't catch.
        struct Mode
        {
            Mode() { MWindows::BeginScreenShotMode(); }
            ~Mode() { MWindows::EndScreenShotMode(); }
        } mode;
        try
        {
            MWindowsModule* module = window->GetWindowControl()->guiModule;
            const MString screenshots = MModule::GetDataPath_File_User(module, MString("SCREENSHOTS"), false);
            MBitmap shot;
            MString why;
            if (!window->GetWindowControl()->TakeScreenshot(shot, &why))
                Fail(why);
            // The product's folder name without the maker's name (adjacent ones all go).
            MString product = module ? module->GetDataFolderName() : MString();
            // The space belongs to the searched text, so "Maker EQ" becomes "EQ" rather than "
            // EQ".
            MString maker = MString::FromCString(MGetProductVendorName());
            maker.Append(" ");
            for (int32_t at = product.FindNoCase(maker, 0); at >= 0; at = product.FindNoCase(maker, at))
                product.Remove(at, maker.Length());
            const MString folder = MFile::CombinePath(screenshots, product);
            MFile::CreatePath(folder);
            // The plain name isn't tried here, so the first picture of a product already carries a
            // number: "EQ/EQ00.png", then "EQ/EQ01.png".
            shot.SavePNG(FreeNumberedPath(MFile::CombinePath(folder, product), 2, false));
        }
        catch (const MException& error)
        {
            message = error.GetMessage();
            // An error without a text would look like success at the test below, so it gets a
            // general message.
            if (message.IsEmpty())
                message = Text("The screenshot could not be saved.");
        }
    }
    if (message.IsEmpty())
        return;
    window->GetServices().ShowError(window->GetWindowControl(), message);
}

// --- the run ---

bool MManual::MarkVisited(MManualContext& context, const MString& id)
{
    // The list has to stay sorted, because the search relies on it; InsertSorted is what keeps it
    // so. The count is tested first since an empty list has no valid range to search.
    const int32_t count = context.visited.GetCount();
    if (count > 0 && context.visited.FindSorted(0, count - 1, id) >= 0)
        return true;
    context.visited.InsertSorted(id);
    return false;
}

// Cuts the control out of the current window capture, saves it and returns the img attributes.
// Without a usable capture the result is empty and no file is written, so callers still produce an
// img element, but one without a source.
MString MManual::SaveControlImage(MControl* control, MManualContext& context, const MString& prefix)
{
    const MBitmap* capture = context.capture;
    if (!capture || capture->GetWidth() <= 0 || capture->GetHeight() <= 0)
        return MString();
    MRect r = WindowRect(control);
    // A control and its buddy label are shown in one picture, so the area grows to hold both. An
    // empty rectangle on either side is left out of the union.
    if (MControl* label = control->GetBuddy())
    {
        const MRect labelRect = WindowRect(label);
        if (r.IsEmpty())
            r = labelRect;
        else if (!labelRect.IsEmpty())
            r = MUnionRect(r, labelRect);
    }
    else if (control->controlType == MControl::TypeEmpty && !control->GetChildren().empty())
    {
        // This starts as an empty rectangle, with right and bottom below left and top. If no child
        // has an area it stays so, and the picture area becomes empty too.
        MRect covered{0, 0, -1, -1};
        for (MControl* child : control->GetChildren())
        {
            const MRect rect = WindowRect(child);
            if (!rect.IsEmpty())
                covered = MUnionRect(covered, rect);
        }
        // The result is the overlap of both areas, so children reaching outside the control don't
        // widen the picture: a control from 0 to 199 with a children's area from 20 to 259 gives
        // 20 to 199.
        r = MRect{std::max(r.left, covered.left), std::max(r.top, covered.top),
                  std::min(r.right, covered.right), std::min(r.bottom, covered.bottom)};
    }
    const int32_t width = r.IsEmpty() ? 0 : int32_t(r.Width());
    const int32_t height = r.IsEmpty() ? 0 : int32_t(r.Height());
    MBitmap picture(MSize{width, height});
    if (width > 0 && height > 0)
    {
        MRect dest{0, 0, width - 1, height - 1};
        picture.CopyRect(dest, *capture, MPoint{r.left, r.top});
    }
    MString stem = ImageStem(control, prefix);
    // Folder and stem together stay within 250 characters: a folder path of 200 leaves 50 for the
    // stem. The slash, a possible number and ".png" come on top. If the folder uses up everything,
    // the stem is empty and the numbering alone tells the files apart.
    const int32_t keep = 250 - context.imagesFolder.Length();
    stem = keep <= 0 ? MString() : stem.Mid(0, std::min(keep, stem.Length()));
    return SavePicture(picture, context, stem, true);
}

MString MManual::SaveCaptionButtonImage(MControl* control, MCaptionButton& button, MManualContext& context,
                                        const MString& prefix)
{
    const MBitmap* capture = context.capture;
    if (!capture || capture->GetWidth() <= 0 || capture->GetHeight() <= 0)
        return MString();
    // The button's control in the caption bar, when the style shows one.
    if (MControl* shown = button.currentControl)
        if (shown->IsShownInTree())
            return SaveControlImage(shown, context, MString());
    // Otherwise the caption alone, painted with the control's style.
    int32_t width = 0, height = 0;
    MCaptionRef& caption = button.caption;
    if (MCaption* content = caption.Get())
    {
        // The caption can be measured only through a drawer, so a scratch bitmap serves for this
        // and is thrown away. The real picture is then made in the measured size.
        MBitmap probe(MSize{1024, 256});
        MDrawerToMBitmap probeDrawer(&probe);
        MControlDrawer measure(&probeDrawer, MPoint{0, 0}, MSize{1024, 256}, control, 0, 0);
        content->GetSize(caption, measure, width, height);
    }
    // The bitmap is at least 1 by 1, so a button without a caption, or with one of no size, still
    // gives a picture; nothing is painted on it then.
    MBitmap picture(MSize{std::max(width, 1), std::max(height, 1)});
    if (MCaption* content = caption.Get(); content && width > 0 && height > 0)
    {
        MDrawerToMBitmap target(&picture);
        MControlDrawer painter(&target, MPoint{0, 0}, MSize{width, height}, control, 0, 0);
        content->Paint(caption, painter, MRect{0, 0, width - 1, height - 1}, nullptr, 255);
    }
    // The button id is added because all buttons of a control share its id path.
    MString stem = ImageStem(control, prefix);
    stem.Append("_");
    stem.Append(button.id);
    return SavePicture(picture, context, stem, false);
}

// Writes a window, or a part of one, into the running manual. It swaps in a capture of its own,
// lets WriteControlPages do the walk and puts the outer state back, so it can be called again from
// within a walk for nested windows.
void MManual::WriteWindowPage(MControl* window, MManualContext& context, const MString& id, int32_t placement,
                              bool alwaysHeader)
{
    MString name = id;
    // The id "#" skips the visited test, so such a page can be written repeatedly. Any other id,
    // or the window's own when none is given, is written once per run; the return comes before any
    // state is changed.
    if (CompareNoCase(id, "#") != 0)
    {
        if (name.IsEmpty())
            name = window->GetId();
        if (MarkVisited(context, name))
            return;
    }
    MControlBase* savedWindow = MNativeWindowSystem::MessageFilterWindow;
    MNativeWindowSystem::MessageFilterWindow = window->GetWindowControl();
    MBitmap* savedCapture = context.capture;
    const int32_t savedPageDepth = context.pageDepth;
    // Fail below leaves by exception, so the restoring is done by a destructor. It matters for the
    // capture above all: context.capture points to the local shot, which is gone once this method
    // ends.
    struct Restore
    {
        MManualContext& context;
        MBitmap* capture;
        MControlBase* window;
        int32_t pageDepth;
        ~Restore()
        {
            context.capture = capture;
            context.pageDepth = pageDepth;
            MNativeWindowSystem::MessageFilterWindow = window;
        }
    } restore{context, savedCapture, savedWindow, savedPageDepth};

    // In manual mode the controls are put to their defaults and the layout is brought up to date
    // before the shot, so the pictures don't depend on what the user had set.
    if (MManualContext::manualMode != 0)
    {
        window->ResetToDefault();
        window->RecomputeMinimalSize(false);
        MControl* top = window->GetWindowControl();
        if (top->Is(MControl::LaidOut))
        {
            if (top->IsWindow() && top->GetParent() && top->GetParent()->Is(MControl::Root))
                top->UpdateLayout();
            else if (top->Is(MControl::Visible))
                top->InvalidateLayout();
        }
        if (MWindows* manager = MControlManager())
        {
            // The event carries the window's address as an integer, and its handlers run before
            // the next line, so their changes are in place for the capture.
            MValueEventPayload payload;
            payload.value = int64_t(reinterpret_cast<intptr_t>(window));
            manager->captureEvent.ExecuteImmediately(&payload);
        }
        // The handlers of the capture event have run since the first reset, so the defaults are
        // set once more.
        window->ResetToDefault();
        top->InvalidateWindow();
    }
    MBitmap shot;
    context.capture = &shot;
    // The steps above run handlers that could close the window, so this is tested right before the
    // capture.
    if (!window->IsShownInTree())
        Fail(Text("Window has been unexpectedly closed."));
    // The whole window is captured even when only a part of it is documented, since WindowRect
    // gives positions within the window.
    Capture(window->GetWindowControl(), shot);
    context.pageDepth = context.depth;
    // Placement 0 writes a page of its own, and a negative one does so only at depth 0. A negative
    // placement met at depth 2, or a positive one anywhere, goes into the surrounding page as a
    // sub-window or a deeper section.
    if (placement == 0 || (placement < 0 && context.depth <= 0))
        WriteControlPages(window, context, name, alwaysHeader);
    else if (window->IsWindow())
    {
        const int32_t level = context.headingLevel;
        if (window->controlType != MControl::TypeWindow)
            ++context.headingLevel;
        if (context.output)
            context.output->WriteLine(Text("<div class=\"subwindow\">"));
        // The flag is meant for the window's own header. WriteControlPages clears it before it
        // goes to the children, so their sections open containers again.
        context.insideSubWindow = true;
        WriteControlPages(window, context, MString(), alwaysHeader);
        context.insideSubWindow = false;
        if (context.output)
            context.output->WriteLine(Text("</div>"));
        context.headingLevel = level;
    }
    else
    {
        ++context.headingLevel;
        WriteControlPages(window, context, MString(), alwaysHeader);
        --context.headingLevel;
    }
}

// Writes the control's own section, then its caption buttons, its entry for the list of control
// kinds, its children and finally its sub-windows. Depth and heading level are back at their old
// values before the sub-windows follow.
void MManual::WriteControlPages(MControl* control, MManualContext& context, const MString& name,
                                bool alwaysHeader)
{
    ++context.depth;
    const int32_t savedLevel = context.headingLevel;
    bool containerOpened = false;
    MXMLItem node;
    control->GetHelp(node);
    MString help = Attribute(node, "info");
    MString title;
    bool titleHasPicture = false;

    // The lambda lets the text part stop early with a return while the buttons, kinds and children
    // below are still handled. On every early return the title is either empty or already HTML,
    // which the button loop relies on.
    [&] {
        if (help.IsEmpty() && (!IsGroup(control) || !control->HasHelpInSubtree()))
        {
            if (alwaysHeader)
                WriteWindowHeader(control, context, containerOpened, MString());
            return;
        }
        // Titles from names, captions and ids are plain texts; one from the help is mark-up.
        bool fromHelp = false;
        // A given name is used as a title if it starts with a capital letter from A to Z:
        // "Settings" is taken, while "#" or "settings" falls through to the next source. Children
        // are walked with an empty name and so never stop here.
        if (!name.IsEmpty() && name[0] >= 'A' && name[0] <= 'Z')
            title = name;
        else if (control->Is(MControl::PluginWindow) && control->GetWindowControl()->guiModule)
            title = control->GetWindowControl()->guiModule->GetDataFolderName();
        else if (!(title = NameOf(help)).IsEmpty())
            fromHelp = true;
        else if ((title = control->GetCaption()).IsEmpty())
            title = control->GetId();
        if (help.IsEmpty() && title.IsEmpty())
            return;
        MString nameOnly("<name>");
        nameOnly.Append(title);
        nameOnly.Append("</name>");
        // Help made up of nothing but its name, such as "<name>Gain</name>", has no text to print.
        // It gets a header if the caller insists on one; otherwise the title is just kept for the
        // caption buttons.
        const bool onlyName = CompareNoCase(help, nameOnly) == 0;
        title = fromHelp ? TitleWithPictures(
                               title, [&] { return SaveControlImage(control, context, MString()); },
                               titleHasPicture)
                         : EscapeHtml(title);
        if (onlyName)
        {
            if (alwaysHeader)
                WriteWindowHeader(control, context, containerOpened, title);
            return;
        }
        // The mark-up is converted first, then the icon references are replaced, and the cleaning
        // comes last so that it sees the result of both. The button and control item texts below
        // keep the same order.
        help = ConvertMarkupToHtml(help);
        ReplaceIconReferences(help);
        help = CleanHtml(help);

        MString s;
        if ((control->Is(MControl::SectionMark) || IsGroup(control)) && LargeEnough(control))
        {
            // The level is read before it is raised, so the heading uses the current one and the
            // children go one deeper: at level 2 this writes h2 and a section inside it gets h3.
            const MString level = Level(context);
            ++context.headingLevel;
            if (!context.insideSubWindow)
            {
                s.Append("\n\n\n<div class=\"container");
                s.Append(level);
                s.Append("\">");
                containerOpened = true;
            }
            s.Append("\n<h");
            s.Append(level);
            s.Append(">");
            s.Append(title);
            s.Append("</h");
            s.Append(level);
            s.Append(">\n<div align=\"center\"><img class=\"mainscreenshot\" ");
            s.Append(SaveControlImage(control, context, MString()));
            s.Append("/></div>\n");
        }
        else if (!titleHasPicture)
        {
            s.Append("\n\n<h6><img");
            s.Append(SaveControlImage(control, context, MString()));
            s.Append("/>\n");
            s.Append(title);
            s.Append("</h6>");
        }
        else
        {
            s.Append("\n\n<h6>");
            s.Append(title);
            s.Append("</h6>");
        }
        if (!help.IsEmpty())
        {
            s.Append("\n<p>\n");
            s.Append(help);
            s.Append("\n</p>");
        }
        Write(context, s);
    }();
    // This comes after the control's own section and before its children, whose sections need
    // containers of their own.
    context.insideSubWindow = false;

    const bool walk = !control->Is(MControl::ManualSkipsChildren);
    if (control->GetCaptionType() != 0 && walk)
        if (MCaptionButtonList* buttons = MCaptionButtonList::ForOwner(control))
            for (const auto& definition : buttons->GetDefinitions())
            {
                MCaptionButton& button = *definition;
                // Both options are required: a hidden button is left out even if it is marked for
                // the manual.
                if (!(button.options & MCaptionButton::OptVisible) ||
                    !(button.options & MCaptionButton::OptManualSection))
                    continue;
                MString buttonHelp = button.help;
                const bool hasName = buttonHelp.FindNoCase("<name>", 0) >= 0;
                // A button whose help has no name goes under the current title, which is the
                // control's or that of the last button written. If there is no title or no help,
                // the button is skipped.
                MString buttonTitle = hasName ? NameOf(buttonHelp) : title;
                if (!buttonHelp.IsEmpty() && !buttonTitle.IsEmpty())
                {
                    buttonHelp = ConvertMarkupToHtml(buttonHelp);
                    bool buttonPicture = false;
                    // Only a name from the help is raw mark-up; an inherited title is already HTML
                    // and would be cleaned twice.
                    if (hasName)
                        buttonTitle = TitleWithPictures(
                            buttonTitle,
                            [&] { return SaveCaptionButtonImage(control, button, context, MString()); },
                            buttonPicture);
                    ReplaceIconReferences(buttonHelp);
                    buttonHelp = CleanHtml(buttonHelp);
                    MString s;
                    if (!buttonPicture)
                    {
                        s.Append("\n\n<h6><img");
                        s.Append(SaveCaptionButtonImage(control, button, context, MString()));
                        s.Append("/>\n");
                        s.Append(buttonTitle);
                        s.Append("</h6>");
                    }
                    else
                    {
                        s.Append("\n<h6>");
                        s.Append(buttonTitle);
                        s.Append("</h6>\n");
                    }
                    s.Append("\n<p>\n");
                    s.Append(buttonHelp);
                    s.Append("\n</p>");
                    Write(context, s);
                    title = buttonTitle;
                }
            }

    // Control kinds are collected from windows without an owner. The first control of a kind
    // supplies its picture and text, later ones are skipped, and WriteManual prints the entries
    // after all the pages.
    if (!control->GetWindowControl()->GetOwner())
    {
        const MString kind = Attribute(node, "controlname");
        if (!kind.IsEmpty() && !context.FindKind(kind))
        {
            MString k("<h3>");
            k.Append(EscapeHtml(kind));
            k.Append("</h3>\n\n<div align=\"center\"><img");
            k.Append(SaveControlImage(control, context, MString("CONTROLS_")));
            k.Append("/></div>\n\n<div class=\"controltypeinfo\">");
            k.Append(CleanHtml(ConvertMarkupToHtml(Attribute(node, "control"))));
            k.Append("</div>\n\n<ul>");
            for (MXMLItem* item = node.GetFirstSubItem(); item; item = item->GetNext())
                if (CompareNoCase(item->GetName(), "controlitem") == 0)
                {
                    MString line = ConvertMarkupToHtml(item->GetValue().ToString());
                    ReplaceIconReferences(line);
                    k.Append("<li>");
                    k.Append(CleanHtml(line));
                    k.Append("</li>\n");
                }
            k.Append("</ul>");
            context.controlKinds.emplace_back(kind, k);
        }
    }

    if (walk)
    {
        // The list is copied, so a change to the control's children during the walk doesn't upset
        // the loop.
        const std::vector<MControl*> children = control->GetChildren();
        for (MControl* child : children)
        {
            if (child->Is(MControl::ExcludedFromManual) || !child->IsShownInTree())
                continue;
            // A child that isn't written inline contributes its sub-windows alone, and only in
            // manual mode. Inline children reach their own WriteSubWindowManual at the end of the
            // nested call.
            if (!child->Is(MControl::ManualNotInline))
                WriteControlPages(child, context, MString(), false);
            else if (MManualContext::manualMode != 0)
                child->WriteSubWindowManual(context);
            const MSize size = DisplayedSize(child);
            if (context.capture &&
                (context.capture->GetWidth() != size.width || context.capture->GetHeight() != size.height))
                Capture(control->GetWindowControl(), *context.capture);
        }
    }
    // The container is closed after the children, so their sections lie inside it.
    if (containerOpened)
        Write(context, MString("</div>"));
    context.headingLevel = savedLevel;
    // Depth is lowered before the sub-windows are written, so those of the top control see depth
    // 0, where a negative placement makes a page of its own.
    --context.depth;
    if (MManualContext::manualMode != 0)
        control->WriteSubWindowManual(context);
}

// Writes manual.html and its "images" folder into the given folder and returns the page's path.
// manualMode is read but not set during the run: while it is 0, no controls are reset and no
// sub-windows are written.
MString MManual::WriteManual(MControl* window, const MString& folder)
{
    MManualContext context;
    context.imagesFolder = MFile::CombinePath(folder, MString("images"));
    MFile::CreatePath(context.imagesFolder);
    const MString path = MFile::CombinePath(folder, MString("manual.html"));
    MWindowsModule* module = window->GetWindowControl()->guiModule;
    MString product = module ? module->GetDataFolderName() : MString();
    // Without a module, or with one whose data folder has no name, the page title falls back to
    // the module's name or the window's id.
    if (product.IsEmpty())
        product = module ? module->GetName() : window->GetId();
    product = EscapeHtml(product);
    MFileStream stream(path, MFileStream::OpenWrite | MFileStream::OpenCreate);
    // The context only borrows the stream; both are local, so nothing may keep the context after
    // this call.
    context.output = &stream;
    context.headingLevel = 1;
    MString head("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                 "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html>\n<head>\n"
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<title>");
    head.Append(product);
    head.Append("</title>\n<style type=\"text/css\">\n"
                "body { font-family: sans-serif; }\n"
                ".container1, .container2, .container3, .container4, .container5 { margin: 1em 0; }\n"
                ".container2, .container3, .container4, .container5 { margin-left: 1em; }\n"
                ".mainscreenshot { border: 1px solid #888; }\n"
                ".subwindow { border-left: 3px solid #ccc; padding-left: 1em; }\n"
                ".controltypeinfo { font-style: italic; }\n"
                ".name, .cred, .reference, .module { color: #b00; }\n"
                ".shortcut, .shortcutnop, .control, .value, .range, .symbol, .cgreen { color: #070; }\n"
                ".cblue { color: #00b; }\n.example, .reference { font-style: italic; }\n.module { "
                "font-weight: bold; }\n"
                "</style>\n</head>\n<body>\n");
    stream.WriteText(head);
    // Placement 0 makes this the main page, and the forced header gives it a picture even if the
    // window has no help. The empty id marks the window's own id as visited, so a nested call for
    // it writes nothing.
    WriteWindowPage(window, context, MString(), 0, true);
    if (!context.controlKinds.empty())
    {
        stream.WriteText(MString("\n\n<h2>Controls</h2>\n"));
        for (const auto& kind : context.controlKinds)
        {
            stream.WriteText(kind.second);
            stream.WriteText(MString("\n"));
        }
    }
    stream.WriteText(MString("\n</body>\n</html>\n"));
    // The stream is closed before the path is returned, so the caller can open the finished page
    // at once.
    stream.Close();
    return path;
}
