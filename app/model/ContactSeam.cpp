/*
 * Hands out the address-book list through an installable callback and turns UTF-16 units into
 * index letters. The callback sits in a function-local static that setSource() replaces, and
 * contacts() calls it afresh each time. Chinese characters go through a single ICU transliterator
 * behind a mutex, made on first use.
 */
#include "model/ContactSeam.h"

#include "foundation/Bundle.h"
#include "foundation/ThreadSafety.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

ContactSeam::Source& source()
{
    static ContactSeam::Source s;
    return s;
}

// One transliterator for every thread: an ICU transliterator may not be used by two threads at once.
class HanReading {
public:
    static HanReading& shared()
    {
        static HanReading reading;
        return reading;
    }

    char firstLetter(char16_t unit)
    {
        fnd::LockGuard guard(m_mutex);
        // If creation failed, the pointer is null and the 0 sends pinyinFirstLetter() to its
        // low-byte fallback.
        if (!m_transliterator)
            return 0;
        icu::UnicodeString text(static_cast<UChar>(unit));
        m_transliterator->transliterate(text);
        // The reading can be several letters long; the first ASCII letter decides, so "中" read as
        // "zhong" gives 'z'.
        for (int32_t i = 0; i < text.length(); ++i) {
            const UChar c = text.charAt(i);
            if (c >= u'a' && c <= u'z')
                return static_cast<char>(c);
            if (c >= u'A' && c <= u'Z')
                return static_cast<char>(c - u'A' + u'a');
        }
        return 0;
    }

private:
    HanReading()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            m_transliterator.reset();
    }

    fnd::Mutex m_mutex;
    std::unique_ptr<icu::Transliterator> m_transliterator RT_GUARDED_BY(m_mutex);
};

} // namespace

std::string StoreContact::displayName() const
{
    return m_name.empty() ? fnd::L("未知") : m_name;
}

std::optional<StoreContactList> ContactSeam::contacts()
{
    // Calling an empty std::function would throw, so a missing source is answered here.
    if (!source())
        return std::nullopt;
    return source()();
}

char ContactSeam::pinyinFirstLetter(char16_t unit)
{
    // The letter table's range: the CJK ideographs from U+4E00 to U+9FA5.
    if (unit >= 0x4E00 && unit <= 0x9FA5) {
        if (const char letter = HanReading::shared().firstLetter(unit))
            return letter;
    }
    // Also reached by a Chinese character without a Latin letter. U+0041 gives 'A', with its case
    // unchanged.
    return static_cast<char>(unit & 0xFF);
}

void ContactSeam::setSource(Source s)
{
    source() = std::move(s);
}
