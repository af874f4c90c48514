#pragma once

// What the application keeps between tests in process-wide state (the player, the stores, the dialogs on
// show, notices, hooks, observers), forgotten by the page fixtures before and after each test.

#include "cells/PlayerSeam.h"
#include "common/Notices.h"
#include "common/RootHooks.h"
#include "contacts/ContactData.h"
#include "dialogs/BYDialog.h"
#include "downloads/DownList.h"
#include "downloads/DownUtil.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "network/MsgList.h"
#include "player/PlayUtil.h"

#include "foundation/NotificationCenter.h"
#include "ui/Application.h"

namespace apptest {

// Observers go last: the resets before may still remove their own.
inline void forgetSharedState()
{
    PlayerSeam::install(nullptr);
    PlayUtil::resetForTests();
    ContactData::resetForTests();
    BYDialog::resetForTests();
    Notices::resetForTests();
    RootHooks::shared().reset();
    DownList::resetForTests();
    DownUtil::resetForTests();
    MsgList::resetForTests();
    LocalRecordManager::resetForTests();
    Global::resetForTests();
    ui::Application::resetForTests();
    fnd::NotificationCenter::defaultCenter().removeAllObservers();
}

} // namespace apptest
