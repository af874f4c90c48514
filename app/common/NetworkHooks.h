#pragma once

// NetworkHooks: how the pieces below the network-state watcher (setUtil, in network/) reach it: the notices
// ask whether the network may be used, the application state stores and restores the Wi-Fi-only setting.
// setUtil fills the hooks as the program starts whenever it is part of the program; until it does, the
// network may be used and the setting is off, which is also all that setUtil could answer before it ran.

class NetworkHooks {
public:
    struct Answers {
        bool (*canConnectNet)();
        bool (*getOnlyUserOnWifi)();
        void (*setOnlyUserOnWifi)(bool);
    };

    // setUtil::canConnectNet.
    static bool canConnectNet() { return s_answers.canConnectNet ? s_answers.canConnectNet() : true; }
    // setUtil::getOnlyUserOnWifi and setUtil::setOnlyUserOnWifi.
    static bool getOnlyUserOnWifi() { return s_answers.getOnlyUserOnWifi && s_answers.getOnlyUserOnWifi(); }
    static void setOnlyUserOnWifi(bool onlyWifi)
    {
        if (s_answers.setOnlyUserOnWifi)
            s_answers.setOnlyUserOnWifi(onlyWifi);
    }

    // Called by setUtil as the program starts. The storage is constant-initialised, so the order in which
    // files start up does not matter.
    static bool install(const Answers& answers)
    {
        s_answers = answers;
        return true;
    }

private:
    static constinit inline Answers s_answers {}; // all null
};
