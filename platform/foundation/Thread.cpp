/*
 * Runs a body at most once on its own std::thread, with destruction setting the cancel flag before
 * waiting, so a body that ignores the flag holds the destructor up.
 */
#include "foundation/Thread.h"

namespace fnd {

Thread::~Thread()
{
    if (!m_thread || !m_thread->joinable())
        return;
    if (m_thread->get_id() == std::this_thread::get_id()) {
        m_thread->detach();
        return;
    }
    cancel();
    m_thread->join();
}

void Thread::start()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<std::thread>([this] {
        m_body(*this);
        m_finished = true;
    });
}

void Thread::join()
{
    // Joining from the body itself would deadlock, so that call returns at once.
    if (m_thread && m_thread->joinable() && m_thread->get_id() != std::this_thread::get_id())
        m_thread->join();
}

} // namespace fnd
