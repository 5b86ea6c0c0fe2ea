/*
 * Measures text in a window's own font without painting it, and shortens text that is too wide
 * with dots at the end or in the middle. The public functions share WindowMeasurer, which prepares
 * a render target and the window's paint state in its constructor and ends that state in its
 * destructor. When no target can be made, measuring gives 0 x 0 and both shortening functions
 * return the text unchanged.
 */
#include "uikit/text/WindowText.h"

#include "kit/core/SUiContext.h"
#include "kit/core/SWindow.h"
#include "kit/host/SApplication.h"
#include "kit/render/IRenderFactory.h"
#include "kit/render/IRenderTarget.h"

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

constexpr wchar_t kEllipsis[] = L"...";
constexpr int kMeasureExtent = 10000;

SOUI::IRenderFactory* RenderFactory()
{
    if (SOUI::SUiContext* ctx = SOUI::SUiContext::Current()) {
        if (ctx->GetRenderFactory()) return ctx->GetRenderFactory();
    }
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    return app ? app->GetRenderFactory() : nullptr;
}

// A 0 x 0 target with the window's font selected, for as long as it lives.
class WindowMeasurer {
public:
    explicit WindowMeasurer(SWindow* window) : m_window(window)
    {
        SOUI::IRenderFactory* factory = window ? RenderFactory() : nullptr;
        SOUI::IRenderTarget* rt = nullptr;
        // On failure m_rt stays null, which Ok reports and which keeps the destructor from calling
        // AfterPaint without a BeforePaint.
        if (!factory || FAILED(factory->CreateRenderTarget(&rt, 0, 0)) || !rt) return;
        m_rt.Attach(rt);
        m_window->BeforePaint(m_rt, m_painter);
        // The window's format without its alignment, measuring only.
        m_format =
            (m_window->GetStyle().GetTextAlign() & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT;
    }
    ~WindowMeasurer()
    {
        if (m_rt) m_window->AfterPaint(m_rt, m_painter);
    }
    // A copy would call AfterPaint a second time for one BeforePaint.
    WindowMeasurer(const WindowMeasurer&) = delete;
    WindowMeasurer& operator=(const WindowMeasurer&) = delete;

    bool Ok() const { return m_rt != nullptr; }

    SIZE Measure(const wchar_t* text, int len)
    {
        if (!m_rt || len <= 0) return SIZE{0, 0};
        RECT rc{0, 0, kMeasureExtent, kMeasureExtent};
        m_window->DrawText(m_rt, text, len, &rc, m_format);
        // The rectangle starts at 0, 0, so its right and bottom edges are the size.
        return SIZE{rc.right, rc.bottom};
    }
    int Width(const SStringW& text) { return Measure(text.c_str(), text.GetLength()).cx; }

private:
    SWindow* m_window;
    SOUI::SAutoRefPtr<SOUI::IRenderTarget> m_rt;
    SWindow::SPainter m_painter;
    UINT m_format = DT_CALCRECT;
};

int AvailableWidth(SWindow* window, const RECT& rc)
{
    // An all-zero rectangle stands for the window's client area less its padding: 200 wide with 10
    // on each side leaves 180. Any other rectangle is taken at its full width.
    if (rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0 && window) {
        const SOUI::CRect client = window->GetClientRect();
        const SOUI::CRect pad = window->GetStyle().GetPadding(window->GetScale());
        return client.Width() - pad.left - pad.right;
    }
    return rc.right - rc.left;
}

}  // namespace

SIZE MeasureWindowText(SWindow* window, const SStringW& text)
{
    if (!window || text.IsEmpty()) return SIZE{0, 0};
    WindowMeasurer m(window);
    return m.Measure(text.c_str(), text.GetLength());
}

SStringW EllipsizeWindowText(SWindow* window, const SStringW& text, const RECT& rc)
{
    WindowMeasurer m(window);
    if (!m.Ok()) return text;
    const int available = AvailableWidth(window, rc);
    const int length = text.GetLength();
    int prefix = -1;
    // With characters 10 wide, dots 12 and 60 available, eight characters reach the limit at the
    // sixth, so prefix is 5. Five with dots need 62, four need 52, and the result is four
    // characters and the dots.
    for (int i = 1; i <= length; ++i) {
        if (m.Measure(text.c_str(), i).cx >= available) {
            prefix = i - 1;
            break;
        }
    }
    if (prefix < 0) return text;
    // The longest start of the text that still fits with "..." after it; a
    // lone "..." is never the answer.
    for (int k = prefix; k >= 1; --k) {
        SStringW candidate(text.c_str(), k);
        candidate += kEllipsis;
        if (m.Width(candidate) <= available) return candidate;
    }
    return SStringW();
}

SStringW EllipsizeMiddleText(const SStringW& text, SWindow* window, const RECT& rc)
{
    WindowMeasurer m(window);
    if (!m.Ok()) return text;
    const int available = AvailableWidth(window, rc);
    if (m.Width(text) < available) return text;
    const int dots = m.Width(SStringW(kEllipsis));
    if (dots > available) return SStringW();
    // With 60 available and dots 12 wide, each side gets 24, which holds two characters of 10.
    // When not even one fits, the result is the dots alone, unlike in EllipsizeWindowText.
    const int half = (available - dots) / 2;

    const wchar_t* const begin = text.c_str();
    const wchar_t* const end = begin + text.GetLength();
    // Whole characters only (a surrogate pair or a combining sequence stays
    // together), measured one by one.
    const wchar_t* head = begin;
    for (int sum = 0; head < end;) {
        const wchar_t* next = ::CharNextW(head);
        // CharNextW does not move past a null character, so one inside the text would loop forever
        // without this test.
        if (next == head) break;
        const int w = m.Measure(head, static_cast<int>(next - head)).cx;
        if (sum + w > half) break;
        sum += w;
        head = next;
    }
    const wchar_t* tail = end;
    for (int sum = 0; tail > begin;) {
        const wchar_t* prev = ::CharPrevW(begin, tail);
        if (prev == tail) break;
        const int w = m.Measure(prev, static_cast<int>(tail - prev)).cx;
        if (sum + w > half) break;
        sum += w;
        tail = prev;
    }
    SStringW result(begin, static_cast<int>(head - begin));
    result += kEllipsis;
    result += SStringW(tail, static_cast<int>(end - tail));
    return result;
}
