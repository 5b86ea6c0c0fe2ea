#include "core/SCoreObjects.h"

#include "core/SObjectFactory.h"
#include "core/SSkinColorRect.h"
#include "core/SSkinGif.h"
#include "core/SSkinImgFrame.h"
#include "core/SSkinImgList.h"
#include "core/SSkinScrollbar.h"
#include "core/SWindow.h"

namespace SOUI {

void RegisterCoreObjects(SObjectFactoryMgr& mgr) {
    mgr.Register<SWindow>();
    mgr.Register<SSkinImgList>();
    mgr.Register<SSkinImgFrame>();
    mgr.Register<SSkinColorRect>();
    mgr.Register<SSkinGif>();
    mgr.Register<SSkinScrollbar>();
}

}  // namespace SOUI
