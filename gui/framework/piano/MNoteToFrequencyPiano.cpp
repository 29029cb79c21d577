#include "gui/framework/piano/MNoteToFrequencyPiano.h"

#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"

#include <algorithm>

MNoteToFrequencyPiano::MNoteToFrequencyPiano(MControl* parent, MNoteTextField* owner, MPianoKeys* piano)
    : MControl(parent, MString("NoteToFrequency")), m_owner(owner), m_piano(piano)
{
    m_piano->clickEvent.Connect(this, &MNoteToFrequencyPiano::OnPianoClick);
    SyncFromText();
}

void MNoteToFrequencyPiano::OnPianoClick(MTwoValueEventPayload*)
{
    const int32_t key = m_piano->GetSelectedKey();
    MFormatter f(MString("{0} ({1})"));
    f.Arg(key).Arg(FormatNoteName(key));
    m_owner->SetNoteText(f.GetResult());
}

int32_t MNoteToFrequencyPiano::KeyFromText(const MString& text)
{
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == '-';
    if (negative)
        i = 1;
    int64_t number = 0;
    for (; i < text.Length() && text[i] >= '0' && text[i] <= '9'; ++i)
        number = std::min<int64_t>(number * 10 + (text[i] - '0'), 1000);
    return int32_t(std::clamp<int64_t>(negative ? -number : number, 0, 127));
}

void MNoteToFrequencyPiano::SyncFromText()
{
    m_piano->SetSelectedKey(KeyFromText(m_owner->GetNoteText()));
    m_piano->SetShowSelectedKey(true);
    m_piano->SetFlag(EnableSaveState, false);
}

void MNoteToFrequencyPiano::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    SyncFromText();
}
