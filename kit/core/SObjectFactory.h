// The object registry: factories that create windows and skins by element
// name while layouts are parsed.
//
// A second registration of a name leaves the first in place unless the
// caller asks to replace it; lookups ignore ASCII case ("comboboxex" finds
// "comboboxEx").
#pragma once

#include "kit/core/SObject.h"

#include <map>
#include <memory>
#include <utility>

namespace SOUI {

struct SObjectInfo {
    SStringW name;
    ObjectType type = ObjectType::Unknown;
};

struct IObjectFactory {
    virtual ~IObjectFactory() = default;
    virtual SObject* NewObject() const = 0;
    // The base element name, for class queries and style inheritance.
    virtual LPCWSTR BaseClassName() const = 0;
    virtual SObjectInfo GetObjectInfo() const = 0;
    virtual IObjectFactory* Clone() const = 0;
};

template <class T> class TplSObjectFactory : public IObjectFactory {
public:
    SObject* NewObject() const override { return new T; }
    LPCWSTR BaseClassName() const override { return T::GetBaseClassName(); }
    SObjectInfo GetObjectInfo() const override { return {T::GetClassName(), T::GetClassType()}; }
    IObjectFactory* Clone() const override { return new TplSObjectFactory<T>(); }
};

class SObjectFactoryMgr {
public:
    // Keeps a copy of `factory`. False when the name was taken and kept.
    bool RegisterFactory(const IObjectFactory& factory, bool replace = false);
    template <class T> bool Register(bool replace = false) { return RegisterFactory(TplSObjectFactory<T>(), replace); }
    bool UnregisterFactory(const SObjectInfo& info);

    const IObjectFactory* GetFactory(ObjectType type, const SStringW& name) const;
    // A new object of that element name; null when none is registered.
    SObject* CreateObject(ObjectType type, const SStringW& name) const;
    // The base element name registered for a name ("" for none).
    SStringW BaseClassOf(ObjectType type, const SStringW& name) const;
    size_t Count() const { return m_factories.size(); }

private:
    struct Key {
        ObjectType type;
        SStringW name;
        bool operator<(const Key& o) const
        {
            if (type != o.type) return type < o.type;
            return o.name.CompareNoCase(name.view()) > 0;
        }
    };
    std::map<Key, std::unique_ptr<IObjectFactory>> m_factories;
};

}  // namespace SOUI
