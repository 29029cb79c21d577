// The dynamics module's custom shape as host parameters: a definition that asks for them gives
// the host the curve's points, a host write moves the curve the engine follows, and the moved
// curve is saved and loaded with the module.
#include "ProductTestSupport.h"

#include "core/events/MEvent.h"
#include "modules/dynamics/DynamicsModule.h"

#include <cmath>
#include <vector>

namespace
{
DynamicsModule* FindDynamicsModule(CustomPlugin& plugin)
{
    for (int32_t y = 0; y < plugin.GetRowCount(); ++y)
        for (int32_t x = 0; x < plugin.GetLaneCount(); ++x)
            if (auto* cell = plugin.GetCell(x, y))
                if (auto* module = dynamic_cast<DynamicsModule*>(&cell->GetModule()))
                    return module;
    return nullptr;
}

// A product whose definition sets "DynamicsAutomateCustomShape" as given.
std::unique_ptr<CustomPlugin> MakeProductWithShapeFeature(bool on)
{
    auto plugin = MakeProduct(false);
    plugin->shared.dynamicsAutomateCustomShape = on ? 1 : 0;
    plugin->Initialize();
    plugin->hostChannelsPerBus = plugin->maxChannelCount;
    plugin->sampleRate = 48000;
    plugin->Setup();
    return plugin;
}

// The module's own host rows of the curve's points (the rows the chain's macros link to).
std::vector<int32_t> CustomShapeRows(MAudioPluginBase& plugin)
{
    std::vector<int32_t> rows;
    for (int32_t row = 0; row < plugin.GetRowCount(); ++row)
        if (std::string(plugin.GetRowName(row)).find("Custom shape") != std::string::npos)
            rows.push_back(row);
    return rows;
}

void RunShapeBlock(CustomPlugin& plugin)
{
    std::vector<float> left(256, 0.1f), right(256, 0.1f), outLeft(256), outRight(256);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    MPlaybackInfo record{};
    plugin.ProcessBlock(in, out, 256, record);
}
} // namespace

// Off (this product's definition) the module lists no point of the curve; on, 32 points of
// four parameters each, in the module's table that the chain's macros link to.
TEST(ProductDynamicsShape, TheDefinitionDecidesWhetherTheModuleListsTheCurvesPoints)
{
    for (const bool feature : {false, true})
    {
        auto plugin = MakeProductWithShapeFeature(feature);
        DynamicsModule* module = FindDynamicsModule(*plugin);
        ASSERT_NE(module, nullptr);
        const std::vector<int32_t> rows = CustomShapeRows(*module);
        ASSERT_EQ(rows.size(), feature ? 128u : 0u);
        if (!feature)
            continue;
        EXPECT_EQ(module->GetRowName(rows[0]), std::string("Custom shape - Point 1 X"));
        EXPECT_EQ(module->GetRowName(rows[7]), std::string("Custom shape - Point 2 smoothness"));
        EXPECT_EQ(module->GetRow(rows[127]).param->groupIndex, 61);
    }
}

// With the custom shape on, a host write to a point moves the curve and the next block's engine
// follows it; the module saves the moved curve and a second
// product loads it, its host parameter reading the written value.
TEST(ProductDynamicsShape, AHostWriteMovesTheCurveTheEngineFollowsAndTheStateKeeps)
{
    auto plugin = MakeProductWithShapeFeature(true);
    DynamicsModule* module = FindDynamicsModule(*plugin);
    ASSERT_NE(module, nullptr);
    module->customShapeEnabled = true;
    module->parametersChanged.store(true);
    RunShapeBlock(*plugin);
    ASSERT_GE(module->shape.GetPointCount(), 2);
    const int32_t last = module->shape.GetPointCount() - 1;
    // The engine's curve is in its mode's square-root scale, the drawn curve's own scale.
    const double before = module->GetSettings().Curve.GetPoint(last).y;
    ASSERT_GT(std::fabs(before - 0.6), 0.01);

    const std::vector<int32_t> rows = CustomShapeRows(*module);
    ASSERT_EQ(rows.size(), 128u);
    const int32_t lastY = rows[size_t(4 * last + 1)];
    module->SetParameterFromHost(0, lastY, 0.6);
    MExecutePendingEvents();
    EXPECT_NEAR(module->shape.GetPoint(last).y, 0.6, 1e-12);
    RunShapeBlock(*plugin);
    const MEnvelope& engineCurve = module->GetSettings().Curve;
    ASSERT_EQ(engineCurve.GetPointCount(), last + 1);
    EXPECT_NEAR(engineCurve.GetPoint(last).y, 0.6, 1e-9);

    MXMLItem settings(MString::FromCString("PluginSettings"));
    {
        MStoreContext save{MStoreContext::Save, &settings};
        MLockGuard processing(module->GetProcessingLock());
        MLockGuard state(module->GetStateLock());
        module->Store(save);
    }
    auto other = MakeProductWithShapeFeature(true);
    DynamicsModule* loaded = FindDynamicsModule(*other);
    ASSERT_NE(loaded, nullptr);
    {
        MStoreContext load{0, &settings};
        MLockGuard processing(loaded->GetProcessingLock());
        MLockGuard state(loaded->GetStateLock());
        loaded->Store(load);
    }
    MExecutePendingEvents();
    RunShapeBlock(*other);
    EXPECT_TRUE(loaded->customShapeEnabled);
    ASSERT_EQ(loaded->shape.GetPointCount(), last + 1);
    EXPECT_NEAR(loaded->shape.GetPoint(last).y, 0.6, 1e-12);
    EXPECT_NEAR(loaded->GetSettings().Curve.GetPoint(last).y, 0.6, 1e-9);
    const std::vector<int32_t> otherRows = CustomShapeRows(*loaded);
    ASSERT_EQ(otherRows.size(), 128u);
    EXPECT_NEAR(loaded->GetRow(otherRows[size_t(4 * last + 1)]).param->GetNormalized(), 0.6, 1e-12);
}

namespace
{
// The first item of the name (and, when given, the "FullName") anywhere below item.
MXMLItem* FindShapeStateItem(MXMLItem& item, const char* name, const char* fullName = nullptr)
{
    for (MXMLItem* child = item.GetFirstSubItem(); child; child = child->GetNext())
    {
        if (child->GetName() == MString::FromCString(name) &&
            (!fullName ||
             child->GetAttributeText(Key("FullName"), MString()) == MString::FromCString(fullName)))
            return child;
        if (MXMLItem* found = FindShapeStateItem(*child, name, fullName))
            return found;
    }
    return nullptr;
}
} // namespace

// The product's own control reaches the curve: a settings file whose second macro ("Cure")
// also drives the custom shape's second point loads, and turning the macro moves that point
// of the curve the engine runs.
TEST(ProductDynamicsShape, AMacroLinkedToAPointMovesTheCurve)
{
    auto plugin = MakeProductWithShapeFeature(true);
    MXMLItem settings(MString::FromCString("Settings"));
    {
        MStoreContext save{MStoreContext::Save, &settings};
        plugin->StoreModular(save);
    }
    MXMLItem* dynamics = FindShapeStateItem(settings, "Plugin", "Dynamics 1");
    ASSERT_NE(dynamics, nullptr);
    MXMLItem* own = dynamics->FindSubItem(MString::FromCString("PluginSettings"));
    ASSERT_NE(own, nullptr);
    own->SetAttributeInt(Key("EnabledCustomShape"), 1);
    MXMLItem* cure = FindShapeStateItem(settings, "MultiParameter1");
    ASSERT_NE(cure, nullptr);
    MXMLItem* link = cure->AddSubItem(MString::FromCString("Parameter"));
    link->SetAttributeText(Key("ParameterName"),
                           MString::FromCString("Dynamics 1 - Custom shape - Point 2 Y"));
    link->SetAttributeText(Key("Value"), MString::FromCString("0"));
    link->SetAttributeText(Key("FullRange"), MString::FromCString("4"));
    {
        MStoreContext load{0, &settings};
        plugin->StoreModular(load);
    }
    MExecutePendingEvents();
    RunShapeBlock(*plugin);
    DynamicsModule* module = FindDynamicsModule(*plugin);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->customShapeEnabled);
    ASSERT_GE(module->shape.GetPointCount(), 2);

    ProductMacro& macro = plugin->GetMacros()[1];
    ASSERT_EQ(Str(macro.row.GetName(false)), "Cure");
    const int32_t row = plugin->FindParameterIndex(&macro.row);
    ASSERT_GE(row, 0);
    for (const double turned : {0.7, 0.25})
    {
        plugin->SetParameterFromHost(0, row, turned);
        MExecutePendingEvents();
        RunShapeBlock(*plugin);
        MExecutePendingEvents();
        RunShapeBlock(*plugin);
        EXPECT_NEAR(module->shape.GetPoint(1).y, turned, 1e-6);
        EXPECT_NEAR(module->GetSettings().Curve.GetPoint(1).y, turned, 1e-6);
    }
}
