#include "controls/SLink.h"

#include <shellapi.h>

#include <utility>

#include "core/SUiContext.h"

namespace SOUI {

namespace {

void OpenInBrowser(const SStringW& url) {
  ::ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

SLink::Opener& CurrentOpener() {
  static SLink::Opener opener = OpenInBrowser;
  return opener;
}

}  // namespace

SLink::SLink() { m_style.m_strCursor = L"hand"; }

HRESULT SLink::SetAttribute(const SStringW& name, const SStringW& value, bool loading) {
  if (name.EqualsNoCase(L"href")) {
    SUiContext* ctx = Context();
    m_strHref = ctx ? ctx->Named().ResolveString(value) : value;
    m_strHref.Trim();
    return S_FALSE;
  }
  return SStatic::SetAttribute(name, value, loading);
}

bool SLink::IsWebAddress(const SStringW& url) {
  SStringW scheme = url.Left(8);
  scheme.MakeLower();
  return scheme.Left(7) == L"http://" || scheme == L"https://";
}

void SLink::OnClick() {
  if (IsDisabled(true)) return;
  const SStringW href = m_strHref;
  if (FireCommand() || href.IsEmpty()) return;
  if (IsWebAddress(href)) CurrentOpener()(href);
}

SLink::Opener SLink::SetOpener(Opener opener) {
  if (!opener) opener = OpenInBrowser;
  return std::exchange(CurrentOpener(), std::move(opener));
}

}  // namespace SOUI
