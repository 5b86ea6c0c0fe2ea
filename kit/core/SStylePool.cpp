/*
 * Keeps style elements by name and finds them again through layers of pools. Loading gives each
 * named child a document of its own; a lookup goes from the newest pushed pool down to the oldest
 * and then to the global pool. A pushed pool is referenced until it is removed or the manager
 * dies.
 */
#include "kit/core/SStylePool.h"

#include <algorithm>

namespace SOUI {

bool SStylePool::Init(SXmlNode style)
{
    if (!style) return false;
    for (SXmlNode c = style.FirstChild(); c; c = c.NextSibling()) {
        SStringW name = c.AttributeValue(L"name");
        if (name.IsEmpty()) continue;
        auto doc = std::make_shared<SXmlDoc>();
        doc->CopyFrom(c);
        m_classes[name] = std::move(doc);
    }
    return true;
}

SXmlNode SStylePool::GetStyle(const SStringW& name) const
{
    auto it = m_classes.find(name);
    return it == m_classes.end() ? SXmlNode() : it->second->FirstChild();
}

SStylePoolMgr::SStylePoolMgr() : m_global(new SStylePool)
{
}

SStylePoolMgr::~SStylePoolMgr()
{
    for (SStylePool* p : m_stack) p->Release();
    m_global->Release();
}

void SStylePoolMgr::PushStylePool(SStylePool* pool)
{
    if (!pool) return;
    pool->AddRef();
    m_stack.push_back(pool);
}

bool SStylePoolMgr::RemoveStylePool(SStylePool* pool)
{
    auto it = std::find(m_stack.rbegin(), m_stack.rend(), pool);
    if (it == m_stack.rend()) return false;
    // base() of a reverse iterator lies one element further on, so it is advanced first: for a
    // match at index 2, next(it).base() is index 2.
    m_stack.erase(std::next(it).base());
    pool->Release();
    return true;
}

SXmlNode SStylePoolMgr::GetStyle(const SStringW& name) const
{
    if (name.IsEmpty()) return SXmlNode();
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        SXmlNode n = (*it)->GetStyle(name);
        if (n) return n;
    }
    return m_global->GetStyle(name);
}

}  // namespace SOUI
