#include "app/AddressBookLink.h"

#include "foundation/RunLoop.h"

#include <map>

namespace {

struct Watch {
    AddressBookLink::HandlePtr handle;
    std::shared_ptr<std::function<void(const AddressBookLink::HandlePtr&)>> callback;
};

struct State {
    std::uint64_t made {0};
    std::uint64_t nextWatch {1};
    std::map<std::uint64_t, Watch> watches;
    AddressBookLink::HandlePtr shared;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

AddressBookLink::Registration& AddressBookLink::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void AddressBookLink::Registration::reset()
{
    if (m_id)
        state().watches.erase(m_id);
    m_id = 0;
}

AddressBookLink::HandlePtr AddressBookLink::create()
{
    auto handle = std::make_shared<Handle>();
    handle->serial = ++state().made;
    return handle;
}

AddressBookLink::Registration AddressBookLink::watch(
    const HandlePtr& handle, std::function<void(const HandlePtr&)> onChange)
{
    auto& s = state();
    const std::uint64_t id = s.nextWatch++;
    s.watches[id] = {handle, std::make_shared<std::function<void(const HandlePtr&)>>(std::move(onChange))};
    return Registration(id);
}

void AddressBookLink::revert(const HandlePtr& handle)
{
    if (handle)
        handle->reverted = true;
}

const AddressBookLink::HandlePtr& AddressBookLink::shared()
{
    return state().shared;
}

void AddressBookLink::setShared(HandlePtr handle)
{
    state().shared = std::move(handle);
}

void AddressBookLink::freeShared()
{
    state().shared.reset();
}

void AddressBookLink::reloadContacts()
{
}

void AddressBookLink::signalExternalChange()
{
    for (const auto& [id, watch] : state().watches) {
        // A registration ended before the turn comes hears nothing.
        fnd::RunLoop::main().post([id = id, handle = watch.handle, weak = std::weak_ptr(watch.callback)] {
            auto& watches = state().watches;
            auto callback = weak.lock();
            if (callback && watches.contains(id))
                (*callback)(handle);
        });
    }
}

std::uint64_t AddressBookLink::handlesMade()
{
    return state().made;
}

void AddressBookLink::resetForTests()
{
    state() = State {};
}
