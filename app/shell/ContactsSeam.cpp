/*
 * Keeps one process-wide callable and runs it on request; while it is empty, a request does
 * nothing.
 */
#include "shell/ContactsSeam.h"

#include <utility>

namespace {

std::function<void()>& release()
{
    static std::function<void()> fn;
    return fn;
}

} // namespace

void ContactsSeam::freeAddressBook()
{
    if (release())
        release()();
}

void ContactsSeam::setFreeAddressBook(std::function<void()> fn)
{
    release() = std::move(fn);
}
