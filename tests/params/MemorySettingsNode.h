/*
 * Holds what a parameter saves so that a test can look at it as text or by type, and feeds it back
 * on a load. SaveTo and LoadFrom wrap a node in a store call, and attribute access then runs
 * through the one lookup in Find. Nodes own their children and point back at their parent with a
 * raw pointer, so a node must stay at its address while it has children.
 */
#pragma once

// An in-memory settings node for the parameter tests: attributes in order, sub-items, and
// the preset-tree mark on the root.

#include "params/MSettingsNode.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class MemorySettingsNode : public MSettingsNode
{
public:
    explicit MemorySettingsNode(MemorySettingsNode* parent = nullptr, MString name = MString())
        : parent(parent), name(std::move(name))
    {}

    bool HasAttribute(MTextRef key) const override { return Find(key) >= 0; }
    bool GetAttribute(MTextRef key, MStoredValue& value) const override
    {
        const int i = Find(key);
        if (i < 0)
            return false;
        value = attributes[size_t(i)].second;
        return true;
    }
    void SetAttribute(MTextRef key, const MStoredValue& value) override
    {
        // A known key keeps its place and its first spelling; only the value is replaced.
        const int i = Find(key);
        if (i >= 0)
            attributes[size_t(i)].second = value;
        else
            attributes.emplace_back(MString::FromText(key), value);
    }
    // Each child has its own allocation, so a pointer returned here stays valid when the vector
    // grows.
    MSettingsNode* GetOrAddSubItem(MTextRef childName) override
    {
        for (auto& c : children)
            if (c->name.Length() == childName.Length() && CompareNoCase(c->name, childName) == 0)
                return c.get();
        children.push_back(std::make_unique<MemorySettingsNode>(this, MString::FromText(childName)));
        return children.back().get();
    }
    // The child is matched by address among the direct children and stays if it holds anything.
    // Once it is erased, the caller's pointer dangles.
    void DeleteSubItemIfEmpty(MSettingsNode* child) override
    {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].get() == child && children[i]->attributes.empty() &&
                children[i]->children.empty())
            {
                children.erase(children.begin() + long(i));
                return;
            }
    }
    bool IsInPresetTree() const override
    {
        const MemorySettingsNode* root = this;
        while (root->parent)
            root = root->parent;
        return root->presetTree;
    }

    // The length test keeps a key from matching one that merely begins with it. With "Gain" and
    // "Shape" stored in that order, "shape" gives 1.
    int Find(MTextRef key) const
    {
        for (size_t i = 0; i < attributes.size(); ++i)
            if (attributes[i].first.Length() == key.Length() && CompareNoCase(attributes[i].first, key) == 0)
                return int(i);
        return -1;
    }
    // The attribute's text, or "(absent)".
    std::string Text(const char* key) const
    {
        MStoredValue v;
        if (!GetAttribute(MTextRef::Narrow(key, MTextLength(key)), v))
            return "(absent)";
        const MString t = v.ToText();
        std::string out;
        for (int32_t i = 0; i < t.Length(); ++i)
            out += char(t[i]);
        return out;
    }
    // An absent key gives the type of a default-made value, so presence has to be checked through
    // HasAttribute or Text.
    MStoredValue::Type TypeOf(const char* key) const
    {
        MStoredValue v;
        GetAttribute(MTextRef::Narrow(key, MTextLength(key)), v);
        return v.GetType();
    }

    MemorySettingsNode* parent;
    MString name;
    bool presetTree = false;
    std::vector<std::pair<MString, MStoredValue>> attributes;
    std::vector<std::unique_ptr<MemorySettingsNode>> children;
};

inline MStoreCall SaveTo(MemorySettingsNode& node)
{
    return {uint8_t(MStoreCall::Save | MStoreCall::HashNames), &node};
}
inline MStoreCall LoadFrom(MemorySettingsNode& node, bool hashNames = true)
{
    return {uint8_t(hashNames ? MStoreCall::HashNames : 0), &node};
}

inline std::string Str(const MString& t)
{
    std::string out;
    for (int32_t i = 0; i < t.Length(); ++i)
        out += char(t[i]);
    return out;
}
