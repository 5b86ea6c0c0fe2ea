/*
 * Puts the plain window and five skin classes into the given factory manager, one Register call
 * per class; another core class would need its own call here.
 */
#include "kit/core/SCoreObjects.h"

#include "kit/core/SObjectFactory.h"
#include "kit/core/SSkinColorRect.h"
#include "kit/core/SSkinGif.h"
#include "kit/core/SSkinImgFrame.h"
#include "kit/core/SSkinImgList.h"
#include "kit/core/SSkinScrollbar.h"
#include "kit/core/SWindow.h"

namespace SOUI {

void RegisterCoreObjects(SObjectFactoryMgr& mgr)
{
    mgr.Register<SWindow>();
    mgr.Register<SSkinImgList>();
    mgr.Register<SSkinImgFrame>();
    mgr.Register<SSkinColorRect>();
    mgr.Register<SSkinGif>();
    mgr.Register<SSkinScrollbar>();
}

}  // namespace SOUI
