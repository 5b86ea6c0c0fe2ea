// Style classes: named attribute sets that a window's "class" attribute
// applies before the window's own attributes.
//
// Classes resolve through the stack of window pools (the most recently
// pushed first), then the global pool. A window base pushes its own pool
// while its layout is built and removes it again when it goes away.
#pragma once

#include "kit/core/SObjRef.h"
#include "kit/core/SXml.h"

#include <map>
#include <memory>
#include <vector>

namespace SOUI {

class SStylePool : public TObjRefImpl<IObjRef> {
public:
    // Takes the classes of a <style> element: each child with a "name"
    // (usually <class name="..." attr=.../>). A later class of the same
    // name replaces the earlier one.
    bool Init(SXmlNode style);
    // The class element, or an empty node.
    SXmlNode GetStyle(const SStringW& name) const;
    bool IsEmpty() const { return m_classes.empty(); }
    size_t GetCount() const { return m_classes.size(); }
    void RemoveAll() { m_classes.clear(); }

private:
    std::map<SStringW, std::shared_ptr<SXmlDoc>> m_classes;
};

class SStylePoolMgr {
public:
    SStylePoolMgr();
    ~SStylePoolMgr();

    SStylePool* GetGlobalPool() const { return m_global; }
    void PushStylePool(SStylePool* pool);
    // Takes the pool off the stack wherever it is; false when it is absent.
    bool RemoveStylePool(SStylePool* pool);
    size_t StackSize() const { return m_stack.size(); }

    SXmlNode GetStyle(const SStringW& name) const;

private:
    SStylePool* m_global;
    std::vector<SStylePool*> m_stack;  // each holds a reference
};

}  // namespace SOUI
