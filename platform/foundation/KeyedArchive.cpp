/*
 * Turns a tree of objects into a flat binary property list and back. archive() runs an Encoder,
 * which gives the root and each nested object, text, byte string and class description a place in
 * one array, and replaces references by indexes into it. unarchive() checks the outer dictionary,
 * then a Decoder follows those indexes from the top-level object and rebuilds the tree. Failure at
 * any depth travels up as nullopt, so a caller gets a whole result or none. The file functions
 * only wrap these two.
 */
#include "foundation/KeyedArchive.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"

#include <map>

namespace fnd {

namespace {

constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kVersionKey = "$version";
constexpr const char* kTop = "$top";
constexpr const char* kObjects = "$objects";
constexpr const char* kClass = "$class";
constexpr const char* kClassName = "$classname";
constexpr const char* kClasses = "$classes";
constexpr const char* kNull = "$null";
constexpr const char* kUID = "CF$UID";

// A reference is a dictionary with one entry, so index 3 becomes { "CF$UID": 3 }.
Value uid(std::size_t index)
{
    return Value::dictionary({{kUID, Value(static_cast<std::int64_t>(index))}});
}

// Reads a reference back. The dictionary must hold that one key and nothing else, and a negative
// index is refused before the cast could turn it into a huge one. The upper bound is left to the
// caller, which knows the array.
std::optional<std::size_t> uidIndex(const Value& value)
{
    if (!value.isDictionary() || value.dictionary().size() != 1)
        return std::nullopt;
    const Value* index = value.find(kUID);
    if (!index || !index->isInteger() || index->longLongValue() < 0)
        return std::nullopt;
    return static_cast<std::size_t>(index->longLongValue());
}

// Flattens an object graph into "$objects"; class descriptions are shared by name.
class Encoder {
public:
    // Index 0 is taken by the null marker from the start, so uid(0) can stand for null and real
    // entries begin at 1.
    Encoder() { m_objects.push_back(Value(kNull)); }

    // Stores the object and what it refers to, and returns its index. For a root of class "Thing"
    // with Key 63 and Name "text", the root reserves index 1, "text" goes to 2 and the class
    // description to 3; the entry at 1 then holds 63 inline and references to 2 and 3. After a
    // nullopt the array may hold half-filled places, so the encoder must be dropped.
    std::optional<std::size_t> encode(const ArchivedObject& object)
    {
        if (object.classes.empty() || object.className().empty())
            return std::nullopt;
        const std::size_t index = m_objects.size();
        m_objects.emplace_back(); // its place, kept before the values it refers to
        Dictionary entry;
        for (const auto& [key, value] : object.values) {
            auto encoded = encodeValue(value);
            if (!encoded)
                return std::nullopt;
            entry.insert_or_assign(key, std::move(*encoded));
        }
        for (const auto& [key, nested] : object.objects) {
            const auto at = encode(nested);
            if (!at)
                return std::nullopt;
            entry.insert_or_assign(key, uid(*at));
        }
        entry.insert_or_assign(kClass, uid(classIndex(object.classes)));
        // Written by index, since the pushes made meanwhile may have moved the array's storage.
        m_objects[index] = Value(std::move(entry));
        return index;
    }

    Array take() { return std::move(m_objects); }

private:
    // Gives what goes into the object's entry: the number or bool itself, or a reference. Equal
    // texts are not merged; each gets its own place.
    std::optional<Value> encodeValue(const Value& value)
    {
        switch (value.type()) {
        case Value::Type::Null:
            return uid(0);
        case Value::Type::Bool:
        case Value::Type::Integer:
        case Value::Type::Real:
            return value;
        case Value::Type::String:
        case Value::Type::Data:
            m_objects.push_back(value);
            return uid(m_objects.size() - 1);
        default:
            return std::nullopt;
        }
    }

    // Objects whose first class name is the same share one description, which keeps the chain of
    // the first such object encoded.
    std::size_t classIndex(const std::vector<std::string>& classes)
    {
        const auto known = m_classes.find(classes.front());
        if (known != m_classes.end())
            return known->second;
        Array chain(classes.begin(), classes.end());
        m_objects.push_back(
            Value::dictionary({{kClassName, classes.front()}, {kClasses, Value(std::move(chain))}}));
        m_classes.emplace(classes.front(), m_objects.size() - 1);
        return m_objects.size() - 1;
    }

    Array m_objects;
    std::map<std::string, std::size_t, std::less<>> m_classes;
};

// Rebuilds objects from "$objects", refusing whatever does not hold together.
class Decoder {
public:
    explicit Decoder(const Array& objects)
        : m_objects(objects)
        , m_visiting(objects.size(), false)
    {
    }

    // Rebuilds the object at an index, calling itself through decodeEntry for nested ones. Index 0
    // is the null marker and never an object. The root has depth 0 and each level of nesting adds
    // one.
    std::optional<ArchivedObject> decode(std::size_t index, int depth)
    {
        if (index == 0 || index >= m_objects.size() || m_visiting[index] || depth > plist::maxDepth)
            return std::nullopt;
        const Value& entry = m_objects[index];
        if (!entry.isDictionary())
            return std::nullopt;
        const Value* classRef = entry.find(kClass);
        auto classes = classRef ? classChain(*classRef) : std::nullopt;
        if (!classes)
            return std::nullopt;

        // Marks only the path from the root to here. A reference back to an object on that path is
        // a loop and is refused, while an object referred to from two places is decoded twice,
        // into separate copies.
        m_visiting[index] = true;
        ArchivedObject object;
        object.classes = std::move(*classes);
        bool sound = true;
        for (const auto& [key, value] : entry.dictionary()) {
            if (key == kClass)
                continue;
            // The loop is left by break rather than return so that the mark is cleared on failure
            // too.
            if (!decodeEntry(key, value, depth, object)) {
                sound = false;
                break;
            }
        }
        m_visiting[index] = false;
        if (!sound)
            return std::nullopt;
        return object;
    }

private:
    // Sorts one entry into the object's values or its nested objects. Anything that is not an
    // inline number or bool must be a valid reference, so a text stored inline makes the whole
    // object fail.
    bool decodeEntry(const std::string& key, const Value& value, int depth, ArchivedObject& object)
    {
        if (value.isBool() || value.isInteger() || value.isReal()) {
            object.values.insert_or_assign(key, value);
            return true;
        }
        const auto ref = uidIndex(value);
        if (!ref || *ref >= m_objects.size())
            return false;
        // A null is kept as a value under its key, so it stays distinct from a missing key.
        if (*ref == 0) {
            object.values.insert_or_assign(key, Value());
            return true;
        }
        const Value& target = m_objects[*ref];
        switch (target.type()) {
        case Value::Type::Bool:
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::String:
        case Value::Type::Data:
            // Numbers may be objects of their own as well as inline.
            object.values.insert_or_assign(key, target);
            return true;
        // A dictionary is accepted only as an object; decode() refuses one without a class
        // reference.
        case Value::Type::Dictionary: {
            auto nested = decode(*ref, depth + 1);
            if (!nested)
                return false;
            object.objects.push_back({key, std::move(*nested)});
            return true;
        }
        default:
            return false;
        }
    }

    // Returns the class names with the object's own name first. That name is skipped when it turns
    // up in the chain, so "Thing" with the chain ["Thing", "Base"] gives Thing, Base. Without a
    // chain the result is the name alone.
    std::optional<std::vector<std::string>> classChain(const Value& ref) const
    {
        const auto index = uidIndex(ref);
        if (!index || *index == 0 || *index >= m_objects.size())
            return std::nullopt;
        const Value& description = m_objects[*index];
        const Value* name = description.find(kClassName);
        const Value* chain = description.find(kClasses);
        if (!name || !name->isString() || name->string().empty())
            return std::nullopt;
        std::vector<std::string> classes {name->string()};
        if (chain) {
            if (!chain->isArray())
                return std::nullopt;
            for (const Value& c : chain->array()) {
                if (!c.isString())
                    return std::nullopt;
                if (c.string() != name->string())
                    classes.push_back(c.string());
            }
        }
        return classes;
    }

    // A reference, not a copy: the parsed archive must outlive the decoder.
    const Array& m_objects;
    std::vector<bool> m_visiting;
};

} // namespace

const std::string& ArchivedObject::className() const
{
    // A static string, so the returned reference stays valid for an object without classes.
    static const std::string none;
    return classes.empty() ? none : classes.front();
}

// The pointer leads into this object and must not outlive it. nullptr means the key is absent; an
// archived null gives a pointer to a null Value.
const Value* ArchivedObject::value(std::string_view key) const
{
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

// Nested objects are a list, so the first one with the key wins.
const ArchivedObject* ArchivedObject::object(std::string_view key) const
{
    for (const auto& [name, nested] : objects) {
        if (name == key)
            return &nested;
    }
    return nullptr;
}

std::optional<Data> KeyedArchive::archive(const ArchivedObject& root)
{
    Encoder encoder;
    // Must come before take(), which moves the finished array out of the encoder.
    const auto top = encoder.encode(root);
    if (!top)
        return std::nullopt;
    const Value archive = Value::dictionary({
        {kArchiverKey, std::string(kArchiver)},
        {kVersionKey, kVersion},
        {kTop, Value::dictionary({{std::string(kTopKey), uid(*top)}})},
        {kObjects, Value(encoder.take())},
    });
    Data bytes = plist::toBinary(archive);
    // No bytes count as failure, so a caller never gets an empty archive.
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

std::optional<ArchivedObject> KeyedArchive::unarchive(const Data& bytes)
{
    const auto archive = plist::parse(bytes);
    if (!archive || !archive->isDictionary())
        return std::nullopt;
    const Value* archiver = archive->find(kArchiverKey);
    const Value* version = archive->find(kVersionKey);
    const Value* top = archive->find(kTop);
    const Value* objects = archive->find(kObjects);
    // The marker must match exactly, while the version only has to be an integer.
    if (!archiver || !archiver->isString() || archiver->string() != kArchiver || !version
        || !version->isInteger() || !top || !top->isDictionary() || !objects || !objects->isArray())
        return std::nullopt;
    // "root" is tried only when "$0" is absent; a "$0" that is no reference fails.
    const Value* root = top->find(kTopKey);
    if (!root)
        root = top->find("root");
    const auto index = root ? uidIndex(*root) : std::nullopt;
    if (!index)
        return std::nullopt;
    return Decoder(objects->array()).decode(*index, 0);
}

bool KeyedArchive::writeFile(const std::string& path, const ArchivedObject& root)
{
    const auto bytes = archive(root);
    // Evaluated left to right: when encoding fails or the path is not absolute, the write is never
    // attempted and an existing file stays as it was.
    return bytes && files::isAbsolute(path) && files::writeAtomically(path, *bytes);
}

std::optional<ArchivedObject> KeyedArchive::readFile(const std::string& path)
{
    const auto bytes = files::read(path);
    if (!bytes)
        return std::nullopt;
    return unarchive(*bytes);
}

} // namespace fnd
