/*
 * Registers makers for the controls and typed values that descriptions name. Install fills the
 * registry once; a value node then reaches MakeValue, which passes the type name to CreateValue to
 * choose the class. Enumerations are registered and recognised from the same list,
 * DescriptionKinds, while the other value names stand in kValueTypes and must also be known to
 * CreateValue or to the parameters' maker it falls back on.
 */
#include "gui/elements/factories/MElementFactories.h"

#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/elements/editors/MColorEditor.h"
#include "gui/elements/editors/MVector2DEditor.h"

#include "gui/elements/values/MElementRealValues.h"
#include "gui/elements/values/MEnumValue.h"
#include "gui/elements/values/MWideIntegerValues.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/graphs/envelope/MEnvelopeEditor.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/generator/MSignalGeneratorEditor.h"
#include "params/curves/MEnvelope.h"
#include "params/values/MUnitValues.h"

#include <memory>
#include <mutex>

namespace
{
bool Is(MTextRef name, const char* literal)
{
    // The lengths must agree as well as the letters, so "int" does not match "int64"; case is
    // ignored, so "INT64" does.
    const int32_t n = MTextLength(literal);
    return name.Length() == n && CompareNoCase(name, MTextRef::Narrow(literal, n)) == 0;
}

MTypedValue* Read(MTypedValue* made, MXMLItem& node)
{
    // Holds the value while its definition is read, so an exception there deletes it; release then
    // hands it to the caller.
    std::unique_ptr<MTypedValue> value(made);
    value->ReadDefinition(node);
    return value.release();
}

// The envelope editor of a description: percent grids 0 to 100, caption "0", a straight line
// from 0 to 1 in its own envelope, enabled.
MControl* MakeGraphEditor(MControl* parent)
{
    auto* editor = new MEnvelopeEditor(parent, MString(), nullptr, MString("0"), 0, 0);
    editor->Enable(true);
    // The line is set only if the graph has an envelope to hold it.
    if (MEnvelope* envelope = editor->GetGraph().GetEnvelope())
        envelope->SetLine(0.0, 1.0);
    return editor;
}

void InstallElementMakers()
{
    using R = MControlTypeRegistry;
    // The editors keep their own colour or vector: a description binds nothing outside.
    R::SetControlMaker("coloreditor", [](MControl* p, MXMLItem& n) -> MControl* {
        return R::Described(new MColorEditor(p, MString(), MUnboundColor()), n);
    });
    R::SetControlMaker("colorselectbutton", [](MControl* p, MXMLItem& n) -> MControl* {
        return R::Described(new MColorSelectButton(p, MString(), MUnboundColor()), n);
    });
    R::SetControlMaker("vector2deditor", [](MControl* p, MXMLItem& n) -> MControl* {
        return R::Described(new MVector2DEditor(p, MString(), MVectorBinding()), n);
    });
    R::SetControlMaker("grapheditor", [](MControl* p, MXMLItem& n) -> MControl* {
        return R::Described(MakeGraphEditor(p), n);
    });
}

// One function serves all registered value names: the name comes in with the call, and CreateValue
// picks the class from it.
MTypedValue* MakeValue(const char* typeName, MXMLItem& node)
{
    return MElementFactories::CreateValue(MTextRef::Narrow(typeName, MTextLength(typeName)), node);
}

// The value types of descriptions besides the enumerations' ("int" and "int32" make the same).
const char* const kValueTypes[] = {"int",        "int32",        "int64",
                                   "int16",      "float",        "double",
                                   "stepdouble", "percents",     "signalgeneratorshape",
                                   "frequency",  "frequencylog", "frequencylinear",
                                   "volume",     "panorama",     "pitch",
                                   "timems"};
} // namespace

// Names are tried in turn, first the classes made here, then the enumerations, then the
// parameters' own types. "FrequencyLog" stops at MLogFrequencyValue, while "frequency" passes all
// the tests here and reaches the last call. A new type needs a branch here, unless that call knows
// it, and an entry in kValueTypes.
MTypedValue* MElementFactories::CreateValue(MTextRef name, MXMLItem& node)
{
    if (Is(name, "int64"))
        return Read(new MInt64Value(), node);
    if (Is(name, "int16"))
        return Read(new MInt16Value(), node);
    if (Is(name, "stepdouble"))
        return Read(new MSteppedRealValue(), node);
    if (Is(name, "signalgeneratorshape"))
        return Read(new MSignalShapeValue(), node);
    if (Is(name, "frequencylog"))
        return Read(new MLogFrequencyValue(), node);
    if (Is(name, "volume"))
        return Read(new MVolumeValue(), node);
    for (const MEnumKind* kind : MEnumKinds::DescriptionKinds)
        if (Is(name, kind->name))
            return Read(new MEnumValue(*kind), node);
    // The kinds the parameters already make: "int", "int32", "float", "double", "percents",
    // "frequency", "frequencylinear", "panorama", "pitch" and "timems".
    return MCreateValueByTypeName(name, node);
}

void MElementFactories::Install()
{
    static std::once_flag once;
    // Callers on other threads wait until the first run is done. If that run throws, the flag
    // stays unset and the next call starts again from the top.
    std::call_once(once, [] {
        for (const char* type : kValueTypes)
            MControlTypeRegistry::SetValueMaker(type, &MakeValue);
        // A kind added to DescriptionKinds is picked up here and in CreateValue without further
        // changes.
        for (const MEnumKind* kind : MEnumKinds::DescriptionKinds)
            MControlTypeRegistry::SetValueMaker(kind->name, &MakeValue);
        MCaptionButtonList::InstallStyleHook();
        MSignalGeneratorEditor::Install();
        InstallElementMakers();
    });
}
