#pragma once

// The fixture of the local record store tests: a fresh device root, an address book the test fills (or
// makes unreadable), the shared notice, a restart, and property lists as Python's plistlib reads them.

#include "common/Notices.h"
#include "model/ContactSeam.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "network/setUtil.h"
#include "support/TestRoot.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Strings.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace storetest {

class StoreFixture : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        Global::resetForTests();
        setUtil::resetForTests();
        Notices::resetForTests();
        LocalRecordManager::resetForTests();
        ContactSeam::setSource([this]() -> std::optional<StoreContactList> { return book; });
    }
    void TearDown() override
    {
        LocalRecordManager::resetForTests();
        ContactSeam::setSource(nullptr);
        Notices::resetForTests();
        support::DeviceTest::TearDown();
    }

    // The application starts again on the same device root and loads its records.
    void restart()
    {
        LocalRecordManager::resetForTests();
        Notices::resetForTests();
        root().reopen();
        LocalRecordManager::doLoadAll();
    }

    std::string storeFile(std::string_view name) const
    {
        return fnd::files::resolve(LocalRecordManager::filePath(name));
    }

    // A property list (or, for the keychain, the item's bytes) as Python reads it, turned into JSON.
    std::optional<fnd::Value> readIndependently(
        const std::string& hostPath, const std::string& expression = "v")
    {
        const std::string command
            = "python3 -c 'import json,plistlib,sys; v = plistlib.load(open(sys.argv[1], \"rb\")); "
              "print(json.dumps("
            + expression + "))' '" + hostPath + "' 2>/dev/null";
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, n);
            if (::pclose(pipe) != 0)
                return std::nullopt;
        }
        return fnd::json::parse(fnd::trimWhitespaceAndNewlines(output));
    }

    // The shared notice's text while it shows.
    std::string notice() const
    {
        const auto toast = Notices::loadingToast();
        const auto label = Notices::loadingLabel();
        return toast && !toast->isHidden() && label ? label->text() : std::string();
    }

    static std::shared_ptr<ui::Image> picture(int width, int height, std::uint32_t argb = 0xff3366cc)
    {
        return ui::Image::fromPixels(width, height, std::vector<std::uint32_t>(width * height, argb));
    }
    StoreContactPtr person(std::int32_t id, std::string name, std::shared_ptr<ui::Image> image = nullptr)
    {
        return std::make_shared<StoreContact>(id, std::move(name), std::move(image));
    }

    // What the address book answers: none stands for a book that cannot be read.
    std::optional<StoreContactList> book {StoreContactList {}};
};

} // namespace storetest
