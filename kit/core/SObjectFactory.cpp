/*
 * Keeps one cloned factory for each pair of object type and name. GetFactory does the lookup for
 * both creation and base-class queries, so they match names the same way. A miss comes back as
 * null or an empty string, so a name has to be registered before it is asked for.
 */
#include "kit/core/SObjectFactory.h"

namespace SOUI {

bool SObjectFactoryMgr::RegisterFactory(const IObjectFactory& factory, bool replace)
{
    SObjectInfo info = factory.GetObjectInfo();
    Key key{info.type, info.name};
    auto it = m_factories.find(key);
    if (it != m_factories.end() && !replace) return false;
    // The map owns the clone, so the caller's factory may be a temporary, as in Register<T>().
    // Replacing an entry deletes the old factory, and pointers to it from GetFactory end there.
    m_factories[key].reset(factory.Clone());
    return true;
}

bool SObjectFactoryMgr::UnregisterFactory(const SObjectInfo& info)
{
    return m_factories.erase(Key{info.type, info.name}) != 0;
}

const IObjectFactory* SObjectFactoryMgr::GetFactory(ObjectType type, const SStringW& name) const
{
    auto it = m_factories.find(Key{type, name});
    return it == m_factories.end() ? nullptr : it->second.get();
}

SObject* SObjectFactoryMgr::CreateObject(ObjectType type, const SStringW& name) const
{
    const IObjectFactory* f = GetFactory(type, name);
    return f ? f->NewObject() : nullptr;
}

SStringW SObjectFactoryMgr::BaseClassOf(ObjectType type, const SStringW& name) const
{
    const IObjectFactory* f = GetFactory(type, name);
    return f ? SStringW(f->BaseClassName()) : SStringW();
}

}  // namespace SOUI
