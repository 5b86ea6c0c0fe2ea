#pragma once
// The edit: the rich edit with a cue text, drawn in the cue colour while
// the edit is empty (and given to the native EDIT as its cue banner while
// editing). cueText takes named strings; cueColor a colour (an empty value
// fails).

#include "kit/controls/SRichEdit.h"

namespace SOUI {

class SEdit : public SRichEdit {
    SOUI_CLASS_NAME(SEdit, SRichEdit, L"edit")

public:
    const SStringW& GetCueText() const { return m_strCue; }
    void SetCueText(LPCWSTR text);
    COLORREF GetCueColor() const { return m_crCue; }
    void SetCueColor(COLORREF cr);

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

protected:
    void DrawEmptyText(IRenderTarget* rt, const CRect& rc) override;

private:
    SStringW m_strCue;
    COLORREF m_crCue = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
};

}  // namespace SOUI
