/*
 * Translates a text through the running application's translator and returns it unchanged when
 * there is no application or translator.
 */
#include "UI/common/UiText.h"

#include "kit/host/SApplication.h"

std::wstring TrText(const std::wstring& text)
{
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    SOUI::ITranslatorMgr* translator = app ? app->GetTranslator() : nullptr;
    return translator ? std::wstring(translator->Tr(text.c_str(), L"text").c_str()) : text;
}
