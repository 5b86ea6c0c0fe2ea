// The root of everything a layout can create by element name: windows and
// skins. An object knows its element (class) name, answers class queries
// over its whole base chain, and takes attributes.
#pragma once

#include "kit/core/SString.h"
#include "kit/core/SXml.h"

namespace SOUI {

enum class ObjectType { Unknown = 0, Window = 1, Skin = 2 };

// Element names of the layouts are matched ignoring ASCII case.
inline bool ClassNameEquals(LPCWSTR a, LPCWSTR b)
{
    return a && b && SStringW(a).CompareNoCase(b) == 0;
}

// Declares the element name of a class and chains the class queries to its
// base. Use once in the class body:
//   class SButton : public SWindow { SOUI_CLASS_NAME(SButton, SWindow, L"button") ... };
// The kind (window or skin) is inherited; the roots of the kinds use
// SOUI_CLASS_NAME_TYPE to set it.
#define SOUI_CLASS_NAME_BODY(ThisClass, BaseClass, name)                                                               \
public:                                                                                                                \
    using __baseCls = BaseClass;                                                                                       \
    static LPCWSTR GetClassName()                                                                                      \
    {                                                                                                                  \
        return name;                                                                                                   \
    }                                                                                                                  \
    static LPCWSTR GetBaseClassName()                                                                                  \
    {                                                                                                                  \
        return BaseClass::GetClassName();                                                                              \
    }                                                                                                                  \
    LPCWSTR GetObjectClass() const override                                                                            \
    {                                                                                                                  \
        return name;                                                                                                   \
    }                                                                                                                  \
    bool IsClass(LPCWSTR cls) const override                                                                           \
    {                                                                                                                  \
        return ::SOUI::ClassNameEquals(cls, name) || BaseClass::IsClass(cls);                                          \
    }

#define SOUI_CLASS_NAME(ThisClass, BaseClass, name)                                                                    \
    SOUI_CLASS_NAME_BODY(ThisClass, BaseClass, name)                                                                   \
    static ::SOUI::ObjectType GetClassType()                                                                           \
    {                                                                                                                  \
        return BaseClass::GetClassType();                                                                              \
    }                                                                                                                  \
                                                                                                                       \
private:

#define SOUI_CLASS_NAME_TYPE(ThisClass, BaseClass, name, type)                                                         \
    SOUI_CLASS_NAME_BODY(ThisClass, BaseClass, name)                                                                   \
    static ::SOUI::ObjectType GetClassType()                                                                           \
    {                                                                                                                  \
        return type;                                                                                                   \
    }                                                                                                                  \
                                                                                                                       \
private:

class SObject {
public:
    virtual ~SObject() = default;

    static LPCWSTR GetClassName() { return L"object"; }
    static LPCWSTR GetBaseClassName() { return L""; }
    static ObjectType GetClassType() { return ObjectType::Unknown; }
    virtual LPCWSTR GetObjectClass() const { return GetClassName(); }
    virtual bool IsClass(LPCWSTR cls) const { return ClassNameEquals(cls, GetClassName()); }

    // S_OK: taken, the caller should lay out and redraw; S_FALSE: taken, no
    // visible change; E_FAIL: not an attribute of this object.
    virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) { return E_FAIL; }
    // Applies every attribute of the node, then calls OnInitFinished.
    virtual bool InitFromXml(SXmlNode node);
    virtual void OnInitFinished(SXmlNode node) {}
};

template <class T> T* sobj_cast(SObject* obj)
{
    return obj && obj->IsClass(T::GetClassName()) ? static_cast<T*>(obj) : nullptr;
}

}  // namespace SOUI
