#include "kit/core/SSkinPool.h"

#include "kit/core/SKitLog.h"
#include "kit/core/SObjectFactory.h"

#include <mutex>
#include <set>

namespace SOUI {
namespace {

// Whatever asks for a skin that no set defines draws nothing: the log is
// told, once per name in the process, however often it is asked for.
void ReportMissing(const SStringW& name)
{
    static std::mutex lock;
    static std::set<SStringW> reported;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!reported.insert(name).second) return;
    }
    KitLog((L"skin not defined: " + name).c_str());
}

}  // namespace

SSkinPool::~SSkinPool()
{
    RemoveAll();
}

void SSkinPool::RemoveAll()
{
    for (auto& kv : m_skins) kv.second->Release();
    m_skins.clear();
}

void SSkinPool::AddSkin(ISkinObj* skin)
{
    if (!skin) return;
    skin->AddRef();
    // Replacing a skin drops every scaled copy of the old one.
    SStringW name = skin->GetName();
    for (auto it = m_skins.begin(); it != m_skins.end();) {
        if (it->first.first == name) {
            it->second->Release();
            it = m_skins.erase(it);
        } else {
            ++it;
        }
    }
    m_skins[{name, 100}] = skin;
}

int SSkinPool::LoadSkins(SXmlNode skins, const SObjectFactoryMgr& factories)
{
    int made = 0;
    for (SXmlNode c = skins.FirstChild(); c; c = c.NextSibling()) {
        SStringW name = c.AttributeValue(L"name");
        if (name.IsEmpty()) continue;
        SObject* obj = factories.CreateObject(ObjectType::Skin, c.Name());
        ISkinObj* skin = dynamic_cast<ISkinObj*>(obj);
        if (!skin) {
            delete obj;
            continue;
        }
        obj->InitFromXml(c);
        AddSkin(skin);
        skin->Release();
        ++made;
    }
    return made;
}

ISkinObj* SSkinPool::GetSkin(const SStringW& name, int scale)
{
    auto it = m_skins.find({name, scale});
    if (it != m_skins.end()) return it->second;
    auto base = m_skins.find({name, 100});
    if (base == m_skins.end()) {
        ReportMissing(name);
        return nullptr;
    }
    ISkinObj* scaled = base->second->Scale(scale);
    if (!scaled) return base->second;
    m_skins[{name, scale}] = scaled;
    return scaled;
}

}  // namespace SOUI
