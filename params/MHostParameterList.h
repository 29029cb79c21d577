#pragma once

// What the parameters' own groups need of a plug-in's host parameter list: adding one
// parameter under a name prefix (joined with " - "), and keeping groups that add their
// parameters each time the plug-in builds the list. The plug-in base implements it; the groups
// live in this layer, below the plug-in.

#include "core/text/MString.h"

class MParameter;

class MHostParameterList;

// A group of parameters (a curve's point parameters, say) that registers them itself.
class MParameterGroup
{
public:
    virtual void RegisterParameters(MHostParameterList& list) = 0;

protected:
    ~MParameterGroup() = default;
};

class MHostParameterList
{
public:
    virtual void AddHostParameter(MParameter* parameter, const MString& prefix) = 0;
    // Groups registered after the plug-in's own parameters, in the order added. A group
    // removes itself before it goes.
    virtual void AddParameterGroup(MParameterGroup* group) = 0;
    virtual void RemoveParameterGroup(MParameterGroup* group) = 0;

protected:
    ~MHostParameterList() = default;
};
