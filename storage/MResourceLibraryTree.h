#pragma once

// The settings-tree steps that the resource libraries take: lookups by name, required
// attributes, a pre-order walk and the stored form of a definition tree.
//
// SaveTree and LoadTree carry a library's definition until the tree's own binary and XML
// forms are available here: a zlib-compressed record per item. LoadTree checks every size
// against the bytes left and bounds the nesting.

#include "core/MString.h"

class MStream;
class MVariant;
class MXMLItem;
struct MXMLAttribute;

namespace MResourceLibraryTree
{
// First direct sub-item whose name equals name (ignoring ASCII case and accents), or null.
MXMLItem* FindSubItem(const MXMLItem& item, MTextRef name);
MXMLItem* GetOrAddSubItem(MXMLItem& item, const MString& name);
// True when the item's name begins with prefix (compared over the prefix's length).
bool NameHasPrefix(const MXMLItem& item, MTextRef prefix);

MXMLAttribute* FindAttribute(const MXMLItem& item, MTextRef name);
// Throws "Could not find required attribute ({0})." when the item lacks it.
const MVariant& GetRequiredAttribute(const MXMLItem& item, const MString& name);
// Replaces the value of an attribute of that name or appends one.
void SetAttribute(MXMLItem& item, const MString& name, const MVariant& value);

// The item after item in pre-order below root (root itself comes first), or null at the end.
MXMLItem* NextInTree(MXMLItem* item, const MXMLItem* root);
// Removes attributes, sub-items and value; the name stays.
void ClearItem(MXMLItem& item);

// Writes the tree below and including root, zlib-compressed.
void SaveTree(const MXMLItem& root, MStream& out);
// Replaces root's content (its name too) by the tree stored in the stream's remaining bytes.
void LoadTree(MXMLItem& root, MStream& in);
} // namespace MResourceLibraryTree
