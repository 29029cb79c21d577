#pragma once

// Files dropped on our windows from other applications (the Xdnd protocol, version 5, as a
// target): windows that take files carry XdndAware; a drag that offers text/uri-list is
// accepted as a copy; on the drop the list is fetched from the XdndSelection and its file:
// URIs become paths. Windows embedded in a host receive drops only when the host forwards
// them (the protocol talks to top-level windows).

#include "core/text/MString.h"

#include <string>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

class MX11DropTarget
{
public:
    explicit MX11DropTarget(Display* display);
    void SetAware(unsigned long window, bool aware);
    // True when the event belonged to a drop; files is filled (and window set) when a drop
    // delivered its list.
    bool HandleEvent(_XEvent& event, std::vector<MString>& files, unsigned long& window);
    // The paths of a text/uri-list (file: URIs only, percent escapes decoded as UTF-8).
    static std::vector<MString> ParseUriList(const std::string& list);

private:
    void Finish(bool accepted);

    Display* m_display;
    unsigned long m_aware = 0, m_enter = 0, m_position = 0, m_status = 0, m_leave = 0, m_drop = 0,
                  m_finished = 0, m_selection = 0, m_typeList = 0, m_uriList = 0, m_copy = 0, m_property = 0;
    unsigned long m_source = 0;
    unsigned long m_target = 0;
    bool m_offersFiles = false;
};
