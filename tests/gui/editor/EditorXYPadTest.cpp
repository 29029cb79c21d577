// The editor's X-Y pad over a Banks macro: the handle put on a drawn point mixes that point's
// bank alone, for every point count the builder gives a pad.

#include "EditorFixture.h"

#include "gui/controls/image/MImageXYPad.h"
#include "modular/macros/MMultiParameter.h"
#include "params/values/MValue.h"

#include <cmath>
#include <memory>

using namespace editortest;

namespace
{
// One target that records what the macro mixes.
struct OneTarget : MLinkTargets
{
    int32_t GetTargetCount() const override { return 1; }
    double GetTarget(int32_t) const override { return value; }
    bool SetTarget(int32_t, double v) override
    {
        value = v;
        return true;
    }
    int32_t FindTarget(MString&) override { return 0; }
    double value = -1;
};
} // namespace

TEST_F(EditorTest, TheHandleOnAPadPointMixesThatPointsBankAlone)
{
    for (int32_t n : {3, 4, 5, 6, 7, 8})
    {
        MPluginEditor& editor = Editor();
        MMultiParameter& first = *editor.GetMacros()[0].multi;
        MMultiParameter& second = *editor.GetMacros()[1].multi;
        first.Mode = MMultiParameter::Banks;
        first.BankCount = n;
        first.XYPad4Banks = true;
        const std::string layout =
            R"(<plugin><control type="xypad" target="1" target2="2" image="KNOBB" size="240,240"/></plugin>)";
        ASSERT_EQ(Build(layout), "") << n;
        auto* pad = dynamic_cast<MImageXYPad*>(editor.placements[0].control);
        ASSERT_NE(pad, nullptr);
        ASSERT_EQ(pad->GetPointCount(), n);

        OneTarget target;
        MLinkTargets* const productTargets = first.targets;
        std::vector<std::unique_ptr<MParameterLink>> productLinks = std::move(first.links);
        first.targets = &target;
        first.links.clear();
        auto link = std::make_unique<MParameterLink>();
        for (int32_t k = 0; k < n; ++k)
            link->bankValues[k] = 0.1 + 0.1 * k;
        first.links.push_back(std::move(link));

        const MRect area = pad->GetPadRect();
        for (int32_t k = 0; k < n; ++k)
        {
            // Where the point is drawn, as a place on the pad; the pad's two rows set there as
            // the pad sets them, and the mix applied as the next block applies it.
            const MPoint at = pad->GetPointPosition(k);
            const double x = double(at.x - area.left) / (area.right - area.left);
            const double y = double(at.y - area.top) / (area.bottom - area.top);
            pad->parameterX->SetNormalized(x);
            pad->parameterY->SetNormalized((pad->modeFlags & MXYPad::YGrowsUp) ? 1 - y : y);
            second.ApplyValue(false, true);
            first.ApplyValue(false, true);
            EXPECT_NEAR(target.value, 0.1 + 0.1 * k, 0.002) << n << " points, the handle on point " << k;
        }
        first.links = std::move(productLinks);
        first.targets = productTargets;
    }
}
