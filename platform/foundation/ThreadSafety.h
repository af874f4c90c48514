#pragma once

// Lock rules the compiler checks. Fields say which lock guards them (RT_GUARDED_BY), helpers say which lock
// they need held (RT_REQUIRES); clang's -Wthread-safety rejects an access without the lock. Under g++ the
// annotations are empty and the types are thin wrappers over the standard ones.
//
// The easy thing to get wrong: a condition wait must go through fnd::UniqueLock (whose wait releases and
// retakes the same fnd::Mutex), never through a std::unique_lock taken on the underlying mutex, or the
// analysis loses track of what is held.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#if defined(__clang__)
#define RT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define RT_THREAD_ANNOTATION(x)
#endif

#define RT_CAPABILITY(x) RT_THREAD_ANNOTATION(capability(x))
#define RT_SCOPED_CAPABILITY RT_THREAD_ANNOTATION(scoped_lockable)
#define RT_GUARDED_BY(x) RT_THREAD_ANNOTATION(guarded_by(x))
#define RT_PT_GUARDED_BY(x) RT_THREAD_ANNOTATION(pt_guarded_by(x))
#define RT_REQUIRES(...) RT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define RT_EXCLUDES(...) RT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RT_ACQUIRE(...) RT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RT_RELEASE(...) RT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RT_TRY_ACQUIRE(...) RT_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define RT_RETURN_CAPABILITY(x) RT_THREAD_ANNOTATION(lock_returned(x))
#define RT_NO_THREAD_SAFETY_ANALYSIS RT_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace fnd {

// A std::mutex the analysis knows as a lock.
class RT_CAPABILITY("mutex") Mutex {
public:
    void lock() RT_ACQUIRE() { m_mutex.lock(); }
    void unlock() RT_RELEASE() { m_mutex.unlock(); }
    bool try_lock() RT_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
    // Tells the analysis the lock is held where it cannot see it (a callback run under the lock).
    void assertHeld() const RT_THREAD_ANNOTATION(assert_capability(this)) { }

    std::mutex& native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

// A std::recursive_mutex the analysis knows as a lock (the analysis itself does not model re-entry).
class RT_CAPABILITY("mutex") RecursiveMutex {
public:
    void lock() RT_ACQUIRE() { m_mutex.lock(); }
    void unlock() RT_RELEASE() { m_mutex.unlock(); }
    bool try_lock() RT_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
    void assertHeld() const RT_THREAD_ANNOTATION(assert_capability(this)) { }

private:
    std::recursive_mutex m_mutex;
};

// Holds a lock for a scope.
template<typename M>
class RT_SCOPED_CAPABILITY LockGuard {
public:
    explicit LockGuard(M& mutex) RT_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~LockGuard() RT_RELEASE() { m_mutex.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    M& m_mutex;
};
template<typename M>
LockGuard(M&) -> LockGuard<M>;

// Holds a fnd::Mutex for a scope, may let it go early and take it again, and waits on a condition.
class RT_SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(Mutex& mutex) RT_ACQUIRE(mutex) : m_lock(mutex.native()) { }
    ~UniqueLock() RT_RELEASE() { }
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

    void unlock() RT_RELEASE() { m_lock.unlock(); }
    void lock() RT_ACQUIRE() { m_lock.lock(); }

    // The lock is held again when these return.
    void wait(std::condition_variable& condition) { condition.wait(m_lock); }
    template<typename Predicate>
    void wait(std::condition_variable& condition, Predicate holds)
    {
        condition.wait(m_lock, std::move(holds));
    }
    template<typename Rep, typename Period, typename Predicate>
    bool waitFor(std::condition_variable& condition, std::chrono::duration<Rep, Period> time, Predicate holds)
    {
        return condition.wait_for(m_lock, time, std::move(holds));
    }
    template<typename Clock, typename Duration, typename Predicate>
    bool waitUntil(std::condition_variable& condition, std::chrono::time_point<Clock, Duration> deadline,
        Predicate holds)
    {
        return condition.wait_until(m_lock, deadline, std::move(holds));
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

// A value and the lock that guards it as one object: the value is reached only with the lock held.
template<typename T>
class Guarded {
public:
    Guarded() = default;
    template<typename... Args>
    explicit Guarded(std::in_place_t, Args&&... args) : m_value(std::forward<Args>(args)...)
    {
    }

    template<typename Fn>
    decltype(auto) withLocked(Fn&& fn)
    {
        LockGuard guard(m_mutex);
        return std::forward<Fn>(fn)(m_value);
    }
    template<typename Fn>
    decltype(auto) withLocked(Fn&& fn) const
    {
        LockGuard guard(m_mutex);
        return std::forward<Fn>(fn)(m_value);
    }
    T copy() const
    {
        LockGuard guard(m_mutex);
        return m_value;
    }

private:
    mutable Mutex m_mutex;
    T m_value RT_GUARDED_BY(m_mutex) {};
};

} // namespace fnd
