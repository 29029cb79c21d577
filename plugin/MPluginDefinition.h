#pragma once

// What the plug-in core keeps of a product's definition for presets and the A/B banks: the
// preset identifiers with their current folder and name per bank, the two macro banks, the
// stored modules and the definition's options. The product fills the definition tree; the
// plug-in's preset operations (MAudioPluginPresets.cpp, MAudioPluginPresetFiles.cpp) use
// the rest.
//
// Multiparameters plug in through MPresetMultiParameter: the plug-in core needs only their
// normalized value, steps, flags and the operations that apply a value to their links.

#include "core/text/MString.h"
#include "plugin/frame/MAnalyzerHooks.h"
#include "storage/settings/MXMLItem.h"

#include <cstdint>
#include <memory>
#include <vector>

class MAudioPluginCore;

// A multiparameter as the preset files, the banks and the randomizer see it.
class MPresetMultiParameter
{
public:
    virtual ~MPresetMultiParameter() = default;
    // The current value, 0..1.
    virtual double GetNormalized() const = 0;
    virtual double GetDefault() const = 0;
    virtual double GetMinimum() const { return 0.0; }
    virtual double GetMaximum() const { return 1.0; }
    // Steps of a stepped multiparameter; below 3 the value is continuous.
    virtual int32_t GetStepCount() const { return 0; }
    // Carried by preset files, and by whole states.
    virtual bool InPresets() const { return true; }
    virtual bool InStates() const { return true; }
    // A trigger multiparameter that is firing: stored values do not move it.
    virtual bool IsTriggerHeld() const { return false; }
    // Follows the A/B banks.
    virtual bool InBanks() const { return true; }
    // An editor lock control holds the value: presets leave it alone.
    virtual bool IsLocked() const { return false; }
    // v becomes the target and current value; unless a trigger or no-apply flag says
    // otherwise the change is notified and applied to the links.
    virtual void ApplyValue(double v, bool interactive) = 0;
    // A uniform new value (vary: the current one moved by up to 0.1), applied to the links;
    // a multiparameter without its randomizer flag stays.
    virtual void Randomize(bool vary) = 0;
};

// A module whose settings the product stores (and, unless told, puts into presets).
struct MStoredModule
{
    MString name;
    MAudioPluginCore* module = nullptr; // not owned
    uint8_t includeInPresets = 1;
};

// The preset identifiers: index 0, the empty main identifier, stands for the whole product;
// every other one for a list of multiparameters and modules with presets of their own.
class MPluginPresetList
{
public:
    MPluginPresetList();
    // Appends the identifier with an empty folder and the name "INIT" in both banks.
    void AddPresetId(const MString& id);
    // The first identifier equal to id (ignoring case and accents); throws "Unknown preset ID.".
    int32_t GetPresetIndex(const MString& id) const;
    int32_t GetCount() const { return int32_t(ids.size()); }

    std::vector<MString> ids;
    // Entry k belongs to identifier k + 1: 0-based multiparameter indices and module entries.
    std::vector<std::vector<int32_t>> multiParameterLists;
    std::vector<std::vector<MStoredModule>> moduleLists;
    // Per bank, per identifier: the current preset's folder below its root and its name.
    std::vector<MString> folders[2];
    std::vector<MString> names[2];
    // The last step that failed: the entry it tried, from which current entry, for which
    // identifier and bank. The next step from the same current entry goes on from the failed
    // one, so a file that cannot be loaded does not hold stepping where it is.
    struct FailedStep
    {
        int32_t index = -1, bank = 0;
        MString from, entry;
    } failedStep;
};

class MPluginDefinition
{
public:
    MPluginDefinition();

    // The definition as the product read it ("presetid" items, options, "company", "name").
    MXMLItem root{MString("definition")};

    uint8_t currentBank = 0; // 0: bank A, 1: bank B
    uint8_t otherBankInitialised = 0;
    // Per bank one normalized value per public multiparameter.
    std::vector<double> bankValues[2];
    // Mirror which bank is current; editor controls show them.
    bool bankIndicators[2] = {true, false};
    // Oversampling exponent chosen (factor 2^choice) and its maximum.
    int32_t oversamplingChoice = 0;
    int32_t oversamplingChoiceMax = 3;
    std::vector<MStoredModule> storedModules;
    MPluginPresetList presetList;

    // All multiparameters (not owned), in order; the first publicMultiCount are public.
    std::vector<MPresetMultiParameter*> multiParameters;
    int32_t publicMultiCount = 0;
    // The editor's live analyzers and tuners, fed by the processing pass.
    MAnalyzerHooks analyzerHooks;
};

// Names of preset folders and files come from chunks, preset files and the user: a folder is
// relative and has no "." or ".." part, a name is one non-empty part without separators.
bool MIsSafePresetFolder(const MString& folder);
bool MIsSafePresetName(const MString& name);
