// The root page's self-update: the package downloaded under the progress dialog, unpacked on a worker into
// the bundle's "update" folder and marked, then the offer to close the client.

#include "app/RootViewController.h"

#include "app/iPhoneFrameAppDelegate.h"
#include "common/Notices.h"
#include "downloads/DownUtils.h"
#include "model/Global.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"

#include <cstdlib>

std::function<void(int)>& RootViewController::exitProcess()
{
    static std::function<void(int)> exit = [](int status) { std::exit(status); };
    return exit;
}

std::string RootViewController::debFilePath()
{
    return Global::getPathWithLibrary("MirdalSetupF_Caches/Local") + "/velquin_upgrade_pgk.zip";
}

bool RootViewController::isUpdating() const
{
    return m_downloading || _threadUnzipPgk != nullptr;
}

void RootViewController::doDownDebFile(const std::string& address)
{
    // A second offer while one is downloading or unpacking would pull the package from under the worker.
    if (isUpdating())
        return;
    const std::string local = Global::getPathWithLibrary("MirdalSetupF_Caches/Local");
    if (!fnd::files::exists(local))
        fnd::files::createDirectories(local);
    const std::string package = debFilePath();
    if (fnd::files::exists(package))
        fnd::files::remove(package);

    auto self = std::static_pointer_cast<RootViewController>(shared_from_this());
    _uploadAlert = UploadAlertView::initWithTitle(fnd::L("正在下载新版本"), 1, self);
    _uploadAlert->show();
    m_downloading = true;
    DownUtils::instance().setDelegate(self);
    DownUtils::instance().doStartDownload(address, package);
}

void RootViewController::downUtilsDataReceiveingData(float received, float total)
{
    // An unknown size leaves the bar as it is.
    if (!_uploadAlert || !(total > 0))
        return;
    const double ratio = double(received) / double(total);
    if (ratio >= 0.95)
        _uploadAlert->setTitle(fnd::L("正在安装..."));
    else
        _uploadAlert->setProValue(ratio);
}

void RootViewController::downUtilsDataDownloadFinished(const std::string&)
{
    m_downloading = false;
    const std::string package = debFilePath();
    if (!fnd::files::exists(package))
        return;
    auto weak = std::weak_ptr(std::static_pointer_cast<RootViewController>(shared_from_this()));
    _threadUnzipPgk = std::make_shared<fnd::Thread>([package, weak](fnd::Thread&) {
        const bool ok = doUnzipUpagePackage(package);
        // Every change of the dialog, and letting go of the thread, happen on the main thread.
        fnd::RunLoop::postToMain([weak, ok] {
            if (auto self = weak.lock())
                self->finishUnzip(ok);
        });
    });
    _threadUnzipPgk->start();
}

bool RootViewController::doUnzipUpagePackage(const std::string& package)
{
    // Unpacked into a fresh folder that replaces "update" only when every entry came out.
    if (!Global::doUnzipWith(package, kUpdateFolder))
        return false;
    const std::string marker = std::string(kUpdateFolder) + "/update_flag_9";
    return fnd::files::isDirectory(marker) || fnd::files::createDirectories(marker);
}

void RootViewController::finishUnzip(bool ok)
{
    if (_threadUnzipPgk) {
        _threadUnzipPgk->join();
        _threadUnzipPgk.reset();
    }
    if (!ok || !_uploadAlert)
        return;
    _uploadAlert->setProValue(1.0);
    _uploadAlert->setTitle(fnd::L("新版本生效需关闭并重新启动客户端"));
    _uploadAlert->setButtonTitle(fnd::L("确认关闭"));
}

void RootViewController::downUtilsDataDownloadFailed(const std::string&)
{
    m_downloading = false;
    if (_uploadAlert) {
        _uploadAlert->setDelegate({});
        _uploadAlert->dismissAnimated(true);
        _uploadAlert.reset();
    }
    Notices::showNormAlert(fnd::L("提示"), fnd::L("升级文件下载失败"));
}

void RootViewController::Callback_onCancelUpload(UploadAlertView* alertView, const std::string& title, int)
{
    if (title == fnd::L("取消")) {
        if (_threadUnzipPgk)
            _threadUnzipPgk->cancel();
        if (alertView)
            alertView->setDelegate({});
        _uploadAlert.reset();
        m_downloading = false;
        DownUtils::instance().setDelegate({});
        DownUtils::instance().doCancelDownload();
    } else if (title == fnd::L("确认关闭")) {
        fnd::RunLoop::main().performAfter(this, "delayRestartSpringBoard", 0.3,
            [weak = std::weak_ptr(std::static_pointer_cast<RootViewController>(shared_from_this()))] {
                if (auto self = weak.lock())
                    self->delayRestartSpringBoard();
            });
    }
}

void RootViewController::delayRestartSpringBoard()
{
    // Everything the application keeps is saved before the process ends, not only the application state.
    iPhoneFrameAppDelegate::saveAll(false);
    if (auto delegate = iPhoneFrameAppDelegate::shared())
        delegate->releaseAddressBook();
    else
        AddressBookLink::freeShared();
    exitProcess()(0);
}
