#include "modular/MMIDIProcessorBase.h"

#include <algorithm>

void MMIDIProcessorBase::ProcessNote(MMIDINoteEvent& event)
{
    if (filter && !filter->FilterNote(event))
        return;
    ProcessNotePerformCore(event, false);
}

void MMIDIProcessorBase::ProcessNoteLocked(MMIDINoteEvent& event)
{
    MLockGuard guard(lock);
    ProcessNote(event);
}

void MMIDIProcessorBase::ProcessController(int32_t number, double value)
{
    if (filter)
        filter->FilterController(number, value);
}

void MMIDIProcessorBase::ProcessSustain(bool on)
{
    if (filter)
        filter->FilterSustain(on);
}

void MMIDIProcessorBase::ProcessNotePerformCore(const MMIDINoteEvent& event, bool flag)
{
    (void)flag;
    if (noteSink)
        noteSink(noteSinkContext, event);
}

bool MMIDIProcessorBase::Takes(const MMIDIProcessorBase& child, int32_t channel, Kind kind, double value,
                               bool on) const
{
    if (!*child.enabled || channel < 0 || channel > 31 || !(child.channelMask & (1u << channel)))
        return false;
    if (!child.filter)
        return true;
    switch (kind)
    {
    case Kind::Sostenuto:
        return child.filter->FilterSostenuto(on);
    case Kind::AllNotesOff:
        return child.filter->FilterAllNotesOff();
    case Kind::ValueA:
        return child.filter->FilterValueA(value);
    case Kind::ValueB:
        return child.filter->FilterValueB(value);
    }
    return false;
}

bool MMIDIProcessorBase::DispatchSostenuto(int32_t position, double beat, int32_t channel, bool on)
{
    MLockGuard guard(lock);
    for (MMIDIProcessorBase* child : children)
        if (Takes(*child, channel, Kind::Sostenuto, 0, on))
            child->DispatchSostenuto(position, beat, channel, on);
    return ProcessSostenuto(position, beat, channel, on);
}

bool MMIDIProcessorBase::DispatchReset()
{
    MLockGuard guard(lock);
    for (MMIDIProcessorBase* child : children)
        if (*child->enabled)
            child->DispatchReset();
    return Reset();
}

void MMIDIProcessorBase::DispatchAllNotesOff(int32_t position, double beat, int32_t channel)
{
    MLockGuard guard(lock);
    for (MMIDIProcessorBase* child : children)
        if (Takes(*child, channel, Kind::AllNotesOff, 0, false))
            child->DispatchAllNotesOff(position, beat, channel);
    ProcessAllNotesOff(position, beat);
}

void MMIDIProcessorBase::DispatchValueA(int32_t position, double beat, int32_t channel, double value)
{
    MLockGuard guard(lock);
    valueA = value;
    for (MMIDIProcessorBase* child : children)
        if (Takes(*child, channel, Kind::ValueA, value, false))
            child->DispatchValueA(position, beat, channel, value);
}

void MMIDIProcessorBase::DispatchValueB(int32_t position, double beat, int32_t channel, double value)
{
    MLockGuard guard(lock);
    valueB = value;
    for (MMIDIProcessorBase* child : children)
        if (Takes(*child, channel, Kind::ValueB, value, false))
            child->DispatchValueB(position, beat, channel, value);
}

void MMIDIProcessorBase::AddChild(MMIDIProcessorBase* child)
{
    MLockGuard guard(lock);
    children.push_back(child);
}

void MMIDIProcessorBase::RemoveChild(MMIDIProcessorBase* child)
{
    MLockGuard guard(lock);
    std::erase(children, child);
}
