#include "app/VersionCompare.h"

#include <vector>

namespace {

// The components without their leading zeros, so that any length compares
// exactly; empty when the text is not a dotted number.
std::optional<std::vector<std::wstring>> Components(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find(L'.', start);
        const std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        if (part.empty()) return std::nullopt;
        for (wchar_t c : part)
            if (c < L'0' || c > L'9') return std::nullopt;
        const size_t first = part.find_first_not_of(L'0');
        parts.push_back(first == std::wstring::npos ? std::wstring() : part.substr(first));
        if (dot == std::wstring::npos) break;
        start = dot + 1;
    }
    return parts;
}

int CompareNumber(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::optional<int> CompareDottedVersions(const std::wstring& a, const std::wstring& b)
{
    const auto left = Components(a);
    const auto right = Components(b);
    if (!left || !right) return std::nullopt;
    const size_t count = std::max(left->size(), right->size());
    for (size_t i = 0; i < count; ++i) {
        const std::wstring zero;
        const int order = CompareNumber(i < left->size() ? (*left)[i] : zero, i < right->size() ? (*right)[i] : zero);
        if (order != 0) return order;
    }
    return 0;
}

bool IsNewerVersion(const std::wstring& latest, const std::wstring& current)
{
    const std::optional<int> order = CompareDottedVersions(latest, current.empty() ? std::wstring(L"0") : current);
    if (order) return *order > 0;
    // A running version that is no dotted number still loses to any valid
    // announced one; the announced one decides.
    return Components(latest).has_value() && !Components(current).has_value();
}
