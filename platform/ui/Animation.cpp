/*
 * Records view changes made inside an animation block and turns them into keyed layer animations
 * that end in one stop callback. Open blocks form a stack: animate and beginAnimations push one,
 * recordViewChange adds to the innermost, and runInnermost pops it and hands it to run. run
 * attaches one animation per layer and property, and their stop handlers share an AnimationGroup
 * that counts them down. Transactions are a separate stack that holds settings only. Both stacks
 * are plain statics without a lock, so callers must stay on one thread.
 */
#include "ui/Animation.h"

#include "foundation/RunLoop.h"
#include "ui/View.h"

#include <algorithm>
#include <vector>

namespace ui {

double LayerAnimation::activeDuration() const
{
    double once = std::max(0.0, duration) * (autoreverses ? 2 : 1);
    // Returned before the product, because a zero duration times infinity is not a number. A
    // finite case: 0.2 s with autoreverses and repeatCount 3 gives 0.4 * 3 = 1.2 s.
    if (repeatCount == forever)
        return forever;
    return once * std::max(1.0, repeatCount);
}

// The stop of one ui::animate call: it waits for every property animation it made.
class AnimationGroup {
public:
    void partDone(bool finished)
    {
        m_allFinished = m_allFinished && finished;
        if (--m_pending > 0)
            return;
        // Locks are released before the stop callback, so code in it sees the views without this
        // block's lock.
        for (auto& weak : m_locked)
            if (auto v = weak.lock())
                v->m_animationLocks = std::max(0, v->m_animationLocks - 1);
        m_locked.clear();
        if (auto fn = std::move(m_onStop))
            fn(m_allFinished);
    }
    void lock(View& v)
    {
        auto weak = v.weak_from_this();
        if (weak.expired())
            return;
        // A count, not a flag: a view locked by two overlapping blocks stays locked until both
        // have stopped.
        ++v.m_animationLocks;
        m_locked.push_back(std::move(weak));
    }

    int m_pending {0};
    bool m_allFinished {true};
    std::function<void(bool)> m_onStop;
    std::vector<std::weak_ptr<View>> m_locked;
};

namespace {

struct Change {
    std::weak_ptr<View> view;
    std::shared_ptr<Layer> layer;
    std::string key;
};

struct OpenBlock {
    AnimationOptions options;
    std::function<void()> onStart;
    std::function<void(bool)> onStop;
    std::vector<Change> changes;
};

std::vector<OpenBlock>& openBlocks()
{
    static std::vector<OpenBlock> blocks;
    return blocks;
}

struct TransactionState {
    double duration {0.25};
    bool disableActions {false};
};

std::vector<TransactionState>& transactions()
{
    static std::vector<TransactionState> stack;
    return stack;
}

void run(OpenBlock block)
{
    auto group = std::make_shared<AnimationGroup>();
    group->m_onStop = std::move(block.onStop);
    std::vector<std::pair<std::shared_ptr<Layer>, std::shared_ptr<ViewPropertyAnimation>>> parts;
    std::vector<const Layer*> views; // one layer a view
    for (auto& c : block.changes) {
        // Changes of position, bounds and position again on one layer give two animations,
        // m_pending = 2 and at most one lock.
        bool seen = std::any_of(parts.begin(), parts.end(),
            [&](const auto& p) { return p.first == c.layer && p.second->keyPath == c.key; });
        if (seen)
            continue;
        auto anim = std::make_shared<ViewPropertyAnimation>();
        anim->keyPath = c.key;
        anim->duration = block.options.duration;
        anim->beginOffset = block.options.delay;
        anim->timing = block.options.curve;
        // The animations own the group and the group holds none of them, so it lives as long as
        // the last of them without a cycle.
        anim->onStop = [group](LayerAnimation&, bool finished) { group->partDone(finished); };
        parts.emplace_back(c.layer, anim);
        if (std::find(views.begin(), views.end(), c.layer.get()) == views.end()) {
            views.push_back(c.layer.get());
            if (!block.options.allowUserInteraction)
                if (auto v = c.view.lock())
                    group->lock(*v);
        }
    }
    if (parts.empty()) {
        group->m_pending = 1;
        fnd::RunLoop::main().post(
            [group] { group->partDone(true); }, std::max(0.0, block.options.delay + block.options.duration));
    } else {
        // Set before the first part is attached, since partDone counts down from it.
        group->m_pending = static_cast<int>(parts.size());
        for (auto& [layer, anim] : parts)
            layer->addAnimation(anim, anim->keyPath);
    }
    if (block.onStart)
        block.onStart();
}

void runInnermost()
{
    // Taken off the stack before it runs, so changes made by its start callback are not recorded
    // into it.
    OpenBlock block = std::move(openBlocks().back());
    openBlocks().pop_back();
    run(std::move(block));
}

} // namespace

void animate(const AnimationOptions& options, const std::function<void()>& changes,
    std::function<void()> onStart, std::function<void(bool finished)> onStop)
{
    openBlocks().push_back({options, std::move(onStart), std::move(onStop), {}});
    // With this block at depth 1, two blocks left open by changes make the size 3, and the loop
    // pops back to 1.
    std::size_t depth = openBlocks().size();
    if (changes)
        changes();
    // Blocks opened with beginAnimations inside changes and never committed are dropped.
    while (openBlocks().size() > depth)
        openBlocks().pop_back();
    runInnermost();
}

void beginAnimations(std::string)
{
    openBlocks().push_back({});
}

void setAnimationDuration(double seconds)
{
    if (!openBlocks().empty())
        openBlocks().back().options.duration = seconds;
}

void setAnimationDelay(double seconds)
{
    if (!openBlocks().empty())
        openBlocks().back().options.delay = seconds;
}

void setAnimationCurve(AnimationCurve curve)
{
    if (!openBlocks().empty())
        openBlocks().back().options.curve = curve;
}

void setAnimationBeginsFromCurrentState(bool value)
{
    if (!openBlocks().empty())
        openBlocks().back().options.beginFromCurrentState = value;
}

void setAnimationWillStart(std::function<void()> fn)
{
    if (!openBlocks().empty())
        openBlocks().back().onStart = std::move(fn);
}

void setAnimationDidStop(std::function<void(bool finished)> fn)
{
    if (!openBlocks().empty())
        openBlocks().back().onStop = std::move(fn);
}

void commitAnimations()
{
    if (!openBlocks().empty())
        runInnermost();
}

bool isRecordingAnimation()
{
    return !openBlocks().empty();
}

void Transaction::begin()
{
    // A nested transaction starts with the settings of the one around it, and commit brings those
    // back unchanged.
    transactions().push_back(transactions().empty() ? TransactionState {} : transactions().back());
}

void Transaction::commit()
{
    if (!transactions().empty())
        transactions().pop_back();
}

void Transaction::setAnimationDuration(double seconds)
{
    if (!transactions().empty())
        transactions().back().duration = seconds;
}

double Transaction::animationDuration()
{
    return transactions().empty() ? TransactionState {}.duration : transactions().back().duration;
}

void Transaction::setDisableActions(bool disable)
{
    if (!transactions().empty())
        transactions().back().disableActions = disable;
}

bool Transaction::disableActions()
{
    return !transactions().empty() && transactions().back().disableActions;
}

namespace detail {

void recordViewChange(View& view, const char* key)
{
    auto& blocks = openBlocks();
    if (blocks.empty())
        return;
    // Only the innermost block gets the change, and repeats are kept here for run to drop.
    blocks.back().changes.push_back({view.weak_from_this(), view.layerPtr(), key});
}

} // namespace detail

} // namespace ui
