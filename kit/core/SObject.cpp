/*
 * Applies a node's attributes in order, ignoring their results, before OnInitFinished; a null node
 * fails.
 */
#include "kit/core/SObject.h"

namespace SOUI {

bool SObject::InitFromXml(SXmlNode node)
{
    if (!node) return false;
    for (SXmlAttr a = node.FirstAttribute(); a; a = a.Next()) SetAttribute(a.Name(), a.Value(), true);
    OnInitFinished(node);
    return true;
}

}  // namespace SOUI
