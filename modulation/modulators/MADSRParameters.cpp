/*
 * Ties a set of plug-in parameters to one MADSRSettings object. Define binds each parameter to its
 * edited and render values and connects change events in both directions; GetParameters then lists
 * the parameters in a fixed order, which AddParameters uses to register them. The options,
 * automatable and numbering members are read by Define, so they have to be set before it runs, and
 * Define has to run before AddParameters.
 */
#include "modulation/modulators/MADSRParameters.h"

#include "plugin/MAudioPluginBase.h"

#include <algorithm>

MADSRParameters::MADSRParameters()
{
    // Bind is called without a range for these two and then writes no default, so the 1.0 is set
    // here.
    for (MADSRGainParameter* g : {&sustain, &holdLevel})
    {
        g->value.defaultValue = 1.0;
        g->value.Number() = 1.0;
    }
    // log10 of 20 Hz .. 20 kHz until Define sets the rate's own range.
    tremoloRate.value.SetRange(1.3010299956639813, 4.301029995663981);
    // As a base-10 logarithm this is 440 Hz.
    tremoloRate.value.defaultValue = 2.6434526764861874;
    tremoloRate.value.Number() = 2.6434526764861874;
    tremoloRate.value.inc = 0.00075;
    tremoloRate.value.maxinc = 0.0075;
}

MADSRParameters::~MADSRParameters() = default;

template <class P>
void MADSRParameters::Bind(P& p, MADSRSettings::Setting setting, const char* display, const char* shortName,
                           bool withRange, double minimum, double maximum)
{
    MADSRSettings& s = *settings;
    p.settings = &s;
    if (withRange)
    {
        p.value.SetRange(std::min(minimum, maximum), std::max(minimum, maximum));
        p.value.UpdateRange();
        // The default is taken from the current edited setting and must be in place before
        // SetupReal, which applies it.
        p.value.defaultValue = s.edited[setting];
    }
    p.BindFields(&s.edited[setting], &s.render[setting]);
    p.SetupReal(nullptr, MString::FromCString(display), MString::FromCString(shortName), MString());
    // SetupReal puts the applied number at the default: the bound one keeps the render block's.
    p.rampStart = s.render[setting];
    *p.processingValue = s.render[setting];
    p.groupIndex = numbering;
    // The events are connected after the setup, so the values written above do not travel through
    // these connections back into the settings.
    s.settingEvents[setting].Connect(&p, &P::OnSettingChanged);
    p.changeEvent().Connect(&s, &MADSRSettings::OnParameterChanged);
    Finish(p);
}

void MADSRParameters::Finish(MParameter& p)
{
    if (automatable)
        p.flags0 |= MParameter::F0Automatable;
    else
        p.flags0 &= uint8_t(~MParameter::F0Automatable);
}

void MADSRParameters::Define(MADSRSettings& target, const MString& namePrefix)
{
    settings = &target;
    target.parameterSet = this;
    prefix = namePrefix;
    // This clears the option for good, so GetParameters later leaves the placeholders out as well.
    if (!automatable)
        options &= uint8_t(~Placeholders);
    using S = MADSRSettings;
    Bind(delay, S::Delay, "Delay", "", true, 0, 10);
    Bind(attack, S::Attack, "Attack", "", true, 0, 10);
    Bind(hold, S::Hold, "Hold", "", true, 0, 10);
    Bind(decay, S::Decay, "Decay", "", true, 0, 10);
    Bind(release, S::Release, "Release", "", true, 0, 10);
    Bind(sustain, S::Sustain, "Sustain", "", false, 0, 0);
    Bind(smoothing, S::Smoothing, "Smoothing", "", false, 0, 0);
    Bind(attackShape, S::AttackShape, "Attack shape", "AttackShape", true, -1, 1);
    Bind(decayShape, S::DecayShape, "Decay shape", "DecayShape", true, -1, 1);
    Bind(releaseShape, S::ReleaseShape, "Release shape", "ReleaseShape", true, -1, 1);
    if (options & FullSet)
    {
        Bind(tremoloFadeIn, S::TremoloFadeIn, "Tremolo fade-in", "TremoloFadeIn", true, 0, 10);
        Bind(holdLevel, S::HoldLevel, "Hold level", "HoldLevel", false, 0, 0);
        Bind(tremolo, S::Tremolo, "Tremolo", "", false, 0, 0);
        // This range replaces the one from the constructor, and the default becomes the current
        // edited rate.
        Bind(tremoloRate, S::TremoloRate, "Tremolo rate", "TremoloRate", true, -2, 2);
    }
    else
    {
        // Without the full set these four settings have no bound parameter to react to their
        // events, so a change commits the settings directly.
        for (S::Setting s : {S::TremoloFadeIn, S::HoldLevel, S::Tremolo, S::TremoloRate})
            target.settingEvents[s].Connect(this, &MADSRParameters::CommitEnvelopeSettings);
    }
    if (options & Placeholders)
    {
        // These are the zero-based places of the placeholders in the full list of 21 that
        // GetParameters builds; a change of order there must be matched here. The short set has a
        // single placeholder, named without a number.
        static const int32_t positions[kPlaceholderCount] = {6, 11, 12, 16, 17, 19, 20};
        const int32_t count = (options & FullSet) ? kPlaceholderCount : 1;
        for (int32_t i = 0; i < count; ++i)
        {
            MString name("Reserved");
            if (options & FullSet)
            {
                name.Append(" ");
                name.Append(MString::FromInteger(positions[i], 10, 0, ' '));
            }
            MADSRPercentParameter& p = placeholders[i];
            p.settings = &target;
            p.SetupReal(nullptr, name, MString("~"), MString());
            p.groupIndex = numbering;
            Finish(p);
        }
    }
}

// The list has 10 parameters in the short set and 14 in the full one; placeholders raise this to
// 11 and 21, the size of order. If capacity is smaller, the tail is dropped and the return value
// is the number written.
int32_t MADSRParameters::GetParameters(MParameter** out, int32_t capacity)
{
    const bool full = (options & FullSet) != 0, reserved = (options & Placeholders) != 0;
    MParameter* order[21];
    int32_t n = 0, r = 0;
    auto add = [&](MParameter* p, bool present) {
        if (present)
            order[n++] = p;
    };
    add(&delay, true);
    add(&attack, true);
    add(&hold, true);
    add(&decay, true);
    add(&release, true);
    add(&tremoloFadeIn, full);
    add(&placeholders[r], reserved && full);
    // r counts the placeholders already placed and moves only when the full set has them, so it
    // stays a valid index at each use.
    r += reserved && full;
    add(&sustain, true);
    add(&smoothing, true);
    add(&holdLevel, full);
    add(&tremolo, full);
    for (int32_t k = 0; k < 2; ++k, r += reserved && full)
        add(&placeholders[r], reserved && full);
    add(&attackShape, true);
    add(&decayShape, true);
    add(&releaseShape, true);
    add(&placeholders[0], reserved && !full);
    for (int32_t k = 0; k < 2; ++k, r += reserved && full)
        add(&placeholders[r], reserved && full);
    add(&tremoloRate, full);
    for (int32_t k = 0; k < 2; ++k, r += reserved && full)
        add(&placeholders[r], reserved && full);
    const int32_t count = std::min(n, capacity);
    std::copy(order, order + count, out);
    return count;
}

void MADSRParameters::AddParameters(MAudioPluginBase& plugin)
{
    MParameter* list[21];
    const int32_t n = GetParameters(list, 21);
    // The prefix and each groupIndex come from Define.
    for (int32_t i = 0; i < n; ++i)
        plugin.AddParameterInGroup(list[i], prefix, list[i]->groupIndex, -1, true);
}

void MADSRParameters::CommitEnvelopeSettings(MEventPayload*)
{
    if (settings)
        settings->Commit();
}
