// Named skins, one instance per scale. Skins are made by element name through
// the object registry from <skin> tables (the UI definition, the program's
// global skin document, a layout's own skins).
#pragma once

#include "kit/core/ISkinObj.h"
#include "kit/core/SXml.h"

#include <map>
#include <utility>

namespace SOUI {

class SObjectFactoryMgr;

class SSkinPool {
public:
    SSkinPool() = default;
    ~SSkinPool();
    SSkinPool(const SSkinPool&) = delete;
    SSkinPool& operator=(const SSkinPool&) = delete;

    // Creates a skin for every child element of `skins` that has a name and
    // a registered skin class; a later skin of a name replaces the earlier.
    // Returns how many were made.
    int LoadSkins(SXmlNode skins, const SObjectFactoryMgr& factories);
    // Takes a reference of its own.
    void AddSkin(ISkinObj* skin);
    // The skin at that scale (made from the 100 % one on first use); the
    // pool keeps the reference. Null when the name is unknown.
    ISkinObj* GetSkin(const SStringW& name, int scale);
    bool HasSkin(const SStringW& name) const { return m_skins.count({name, 100}) != 0; }
    void RemoveAll();

private:
    std::map<std::pair<SStringW, int>, ISkinObj*> m_skins;  // each holds a reference
};

}  // namespace SOUI
