/*
 * Reads one property-list file and sorts the outcome into missing, damaged or read. The caller
 * passes a shape check, such as one of the three below, which answers with a fault text or with
 * none when the value fits. A value is handed out only after it has parsed and passed that check.
 */
#include "model/LocalStoreFile.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"

LocalStoreFile LocalStoreFile::read(const std::string& path, const ShapeCheck& shape)
{
    LocalStoreFile file;
    // A missing file is no fault: the defaults go back, with status Missing and no fault text.
    if (!fnd::files::exists(path))
        return file;
    std::optional<std::string> fault;
    auto value = fnd::plist::readFile(path);
    // The check dereferences the value, so it may run only after a successful parse.
    if (!value)
        fault = "the file is not a property list";
    else
        fault = shape(*value);
    if (fault) {
        fnd::files::moveAside(path);
        file.status = Status::Damaged;
        file.fault = std::move(*fault);
        return file;
    }
    file.status = Status::Read;
    file.value = std::move(*value);
    return file;
}

std::optional<std::string> LocalStoreFile::listOfDictionaries(const fnd::Value& value)
{
    if (!value.isDictionary())
        return "the file does not hold a dictionary";
    const fnd::Value* list = value.find("list");
    // A dictionary without "list" passes, so a Read status does not promise that the key is there.
    if (!list)
        return std::nullopt;
    if (!list->isArray())
        return "\"list\" is not an array";
    for (const fnd::Value& item : list->array())
        if (!item.isDictionary())
            return "an entry of \"list\" is not a dictionary";
    return std::nullopt;
}

std::optional<std::string> LocalStoreFile::arrayOfTexts(const fnd::Value& value)
{
    if (!value.isArray())
        return "the file does not hold an array";
    // Numbers pass as texts, but one other entry condemns the whole file: ["a", 5] fits, ["a", {}]
    // does not.
    for (const fnd::Value& item : value.array())
        if (!item.isString() && !item.isNumber())
            return "an entry is not a text";
    return std::nullopt;
}

std::optional<std::string> LocalStoreFile::dictionary(const fnd::Value& value)
{
    if (!value.isDictionary())
        return "the file does not hold a dictionary";
    return std::nullopt;
}
