#include "loader/LazyLibrary.h"

#include <dlfcn.h>

namespace loader {

void* LazyLibrary::symbol(const char* name)
{
    // Lazy binding inside the library too, so that only what is called gets bound; its names serve the
    // forwarders only, not libraries opened after it.
    std::call_once(m_opened, [this] {
        m_handle = dlopen(m_soname, RTLD_LAZY | RTLD_LOCAL);
        if (!m_handle) {
            const char* reason = dlerror();
            m_error = reason ? reason : std::string(m_soname) + ": cannot be opened";
        }
    });
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

} // namespace loader
