#pragma once
// The headless GUI of the control tests, with the elements' hooks installed, and a way to reach
// the window a modal run has in front.

#include "../controls/HeadlessFixture.h"
#include "support/TextAndStreams.h"

#include "gui/elements/factories/MElementFactories.h"
#include "gui/styles/MTexturedStyle.h"
#include "windowing/manager/MWindows.h"

#include <functional>
#include <vector>

namespace thrumwell::test
{

class ElementsTest : public HeadlessTest
{
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        MElementFactories::Install();
        owner = MakeWindow("Owner", MSize{400, 300});
        owner->Show();
        system->Pump();
    }
    // The control of the window in front (the running box or dialog).
    template <class T = MControl> T* Front()
    {
        return dynamic_cast<T*>(static_cast<MControl*>(system->GetForegroundControl()));
    }
    static MWindows& Manager() { return *MWindows::Instance.load(); }

    // Plain dialogs (boxes, entries, file dialogs, viewers) and windows with a drawn title bar
    // of their own, opened by one call.
    struct OpenedWindows
    {
        std::vector<MControl*> plain, drawn;
    };
    // Opens the windows on a desktop without a window manager and on one whose window manager
    // decorates windows: without, every window keeps its drawn bar and asks nothing; with, a
    // plain dialog takes the desktop's frame and loses its drawn bar's height, a drawn bar
    // stays and asks for no second one.
    void ExpectDesktopTitleBars(const std::function<OpenedWindows()>& open)
    {
        struct Seen
        {
            int32_t captionType, decorated, height;
        };
        const auto seen = [&](bool decorates) {
            system->desktopDecorates = decorates;
            OpenedWindows windows = open();
            system->Pump();
            std::vector<Seen> plain, drawn;
            for (MControl* w : windows.plain)
                plain.push_back({w->GetCaptionType(), Native(w).decorated, w->size.height});
            for (MControl* w : windows.drawn)
                drawn.push_back({w->GetCaptionType(), Native(w).decorated, w->size.height});
            for (auto* list : {&windows.drawn, &windows.plain})
                for (auto w = list->rbegin(); w != list->rend(); ++w)
                    delete *w;
            system->desktopDecorates = false;
            return std::pair{plain, drawn};
        };
        const auto [barePlain, bareDrawn] = seen(false);
        const auto [plain, drawn] = seen(true);
        ASSERT_EQ(plain.size(), barePlain.size());
        for (size_t i = 0; i < plain.size(); ++i)
        {
            SCOPED_TRACE("plain dialog " + std::to_string(i));
            EXPECT_NE(barePlain[i].captionType, 0);
            EXPECT_EQ(barePlain[i].decorated, -1) << "nothing asked of a desktop without a window manager";
            EXPECT_EQ(plain[i].captionType, 0);
            EXPECT_EQ(plain[i].decorated, 1);
            EXPECT_LT(plain[i].height, barePlain[i].height) << "the drawn bar's height is gone";
        }
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            SCOPED_TRACE("drawn title bar " + std::to_string(i));
            EXPECT_NE(bareDrawn[i].captionType, 0);
            EXPECT_EQ(bareDrawn[i].decorated, -1);
            EXPECT_NE(drawn[i].captionType, 0);
            EXPECT_EQ(drawn[i].decorated, 0);
        }
    }

    MControl* owner = nullptr;
};

// The textured style (it draws title bars and keys) on the root and the owner while it lives.
class TexturedStyleOn
{
public:
    TexturedStyleOn(MControl* root, MControl* owner) : m_root(root), m_owner(owner), m_before(root->style)
    {
        MFont::InitializeLibrary();
        m_style.displayScale = 1;
        m_style.ReadElements(nullptr);
        root->style = owner->style = &m_style;
    }
    ~TexturedStyleOn()
    {
        m_root->style = m_owner->style = m_before;
        MFont::ShutdownLibrary();
    }

private:
    MControl* m_root;
    MControl* m_owner;
    MStyleBase* m_before;
    MTexturedStyle m_style;
};

} // namespace thrumwell::test
