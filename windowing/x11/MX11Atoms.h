#pragma once

// Interns a set of atoms in one request: each XInternAtom is a round trip to the server, and
// a window system made at an editor's opening asks for dozens.

#include "windowing/x11/MX11Entries.h"

#include <initializer_list>
#include <utility>
#include <vector>

inline void MInternAtoms(Display* display, std::initializer_list<std::pair<const char*, Atom*>> atoms)
{
    std::vector<char*> names;
    names.reserve(atoms.size());
    for (const auto& atom : atoms)
        names.push_back(const_cast<char*>(atom.first));
    std::vector<Atom> values(atoms.size(), None);
    XInternAtoms(display, names.data(), int(names.size()), False, values.data());
    size_t i = 0;
    for (const auto& atom : atoms)
        *atom.second = values[i++];
}
