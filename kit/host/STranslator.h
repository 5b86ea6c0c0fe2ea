#pragma once
// The translator texts pass through before they are shown. The program has
// no language tables, so the kit's own translator gives every text back
// unchanged; the interface stays so that one can be set.

#include "kit/core/SObjRef.h"
#include "kit/core/SString.h"

namespace SOUI {

struct ITranslatorMgr : IObjRef {
    // `context` is the kind of text ("text" for window texts), may be empty.
    virtual SStringW Tr(const SStringW& text, const SStringW& context) = 0;
};

class STranslatorMgr : public TObjRefImpl<ITranslatorMgr> {
public:
    SStringW Tr(const SStringW& text, const SStringW&) override { return text; }
};

}  // namespace SOUI
