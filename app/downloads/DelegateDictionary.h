#pragma once

// DelegateDictionary: the ordered registry of named listeners kept by the download list and the player
// controller. A page registers under its own name and registering again replaces it in place, so it stays
// registered once and keeps its position. Listeners are not owned: a destroyed listener is simply not called.
// A walk goes over the registry as it stood when the walk began, because listeners (pages) register and
// unregister from inside the very callbacks a walk makes: one removed or replaced meanwhile is skipped, one
// added meanwhile waits for the next walk.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template<class Listener> class DelegateDictionary {
public:
    struct _MyDic {
        std::weak_ptr<Listener> listener;
        std::string key;
        std::shared_ptr<_MyDic> next;
    };

    DelegateDictionary() = default;
    DelegateDictionary(const DelegateDictionary&) = delete;
    DelegateDictionary& operator=(const DelegateDictionary&) = delete;
    ~DelegateDictionary();

    void setObject(const std::shared_ptr<Listener>& listener, std::string_view key);
    void removeObjectForKey(std::string_view key);
    // The first node of the chain, or none when empty; valid only until the registry changes, so owners that
    // call listeners walk with forEach.
    const _MyDic* getFirst() const { return head->next.get(); }

    // Calls `fn` for each listener in registration order, over the registry as it stands now (see above).
    void forEach(const std::function<void(Listener&)>& fn) const;

private:
    static bool sameListener(const std::weak_ptr<Listener>& a, const std::weak_ptr<Listener>& b)
    {
        return !a.owner_before(b) && !b.owner_before(a);
    }
    bool holds(const _MyDic* node, const std::weak_ptr<Listener>& listener) const;

    std::shared_ptr<_MyDic> head {std::make_shared<_MyDic>()};
    _MyDic* foot {head.get()};
};

template<class Listener> DelegateDictionary<Listener>::~DelegateDictionary()
{
    // Unlink one node at a time so that a long chain is not freed by recursion.
    while (head->next)
        head->next = std::move(head->next->next);
}

template<class Listener>
void DelegateDictionary<Listener>::setObject(const std::shared_ptr<Listener>& listener, std::string_view key)
{
    for (_MyDic* node = head->next.get(); node; node = node->next.get()) {
        if (node->key == key) {
            node->listener = listener;
            return;
        }
    }
    foot->next = std::make_shared<_MyDic>(_MyDic {listener, std::string(key), nullptr});
    foot = foot->next.get();
}

template<class Listener> void DelegateDictionary<Listener>::removeObjectForKey(std::string_view key)
{
    _MyDic* previous = head.get();
    while (previous->next) {
        if (previous->next->key == key) {
            if (previous->next.get() == foot)
                foot = previous;
            previous->next = std::move(previous->next->next);
        } else {
            previous = previous->next.get();
        }
    }
}

template<class Listener>
bool DelegateDictionary<Listener>::holds(const _MyDic* wanted, const std::weak_ptr<Listener>& listener) const
{
    for (const _MyDic* node = head->next.get(); node; node = node->next.get()) {
        if (node == wanted)
            return sameListener(node->listener, listener);
    }
    return false;
}

template<class Listener>
void DelegateDictionary<Listener>::forEach(const std::function<void(Listener&)>& fn) const
{
    // Each entry keeps its node alive, so a node removed during the walk cannot be mistaken for a new one
    // that happens to reuse its address.
    std::vector<std::pair<std::shared_ptr<_MyDic>, std::weak_ptr<Listener>>> snapshot;
    for (auto node = head->next; node; node = node->next)
        snapshot.emplace_back(node, node->listener);
    for (const auto& [node, listener] : snapshot) {
        if (!holds(node.get(), listener))
            continue;
        if (const auto target = listener.lock())
            fn(*target);
    }
}
