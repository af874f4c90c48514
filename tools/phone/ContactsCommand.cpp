// contacts: the address book as the contact picker files it (by index letter, "#" last, each letter's
// contacts by name), with each contact's phones and own tones, and the frequent contacts of the call log.

#include "ContactReport.h"
#include "RunnerCommand.h"

#include "contacts/ContactData.h"
#include "ringtones/RingtoneSet.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Returns 2 for stray arguments, 1 when the address book cannot be opened and 0 otherwise.
int runContacts(RunnerContext& context)
{
    if (!context.args.empty()) {
        std::fprintf(stderr, "phone: contacts takes no arguments (got %s)\n", context.args[0].c_str());
        return 2;
    }
    std::puts("contacts:");
    if (!openContacts())
        return 1;
    const auto& contacts = ContactData::contactsArray(false);
    std::printf("  %zu in the address book\n", contacts.size());

    // The history is matched as text, so record id 12 is looked for as "12". Walking the contacts
    // instead of the calls keeps the address book's order and names a contact once however often
    // it was called.
    const auto calls = RingtoneSet::shared()->getCallHistory();
    std::string frequent;
    for (const auto& contact : contacts)
        if (std::find(calls.begin(), calls.end(), std::to_string(contact->recordID())) != calls.end())
            frequent += (frequent.empty() ? "" : ", ") + contact->displayName();
    std::printf("  frequent (the call log): %s\n", frequent.empty() ? "none" : frequent.c_str());

    // The map sorts its keys by bytes, where "#" comes before "A"; that is why "#" is held back
    // below and printed last.
    std::map<std::string, std::vector<std::shared_ptr<ABContact>>> sections;
    for (const auto& contact : contacts)
        sections[ContactData::indexLetter(*contact)].push_back(contact);
    // Takes the list by value, so sorting leaves the sections alone. Names compare by bytes, "Zoe"
    // before "adam", and equal names keep the address book's order.
    auto print = [](const std::string& letter, std::vector<std::shared_ptr<ABContact>> list) {
        std::stable_sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a->displayName() < b->displayName(); });
        std::printf("  %s\n", letter.c_str());
        for (const auto& contact : list)
            printContact(*contact);
    };
    for (const auto& [letter, list] : sections)
        if (letter != "#")
            print(letter, list);
    // Tested first because sections["#"] would create an empty section and print its bare heading.
    if (sections.contains("#"))
        print("#", sections["#"]);
    return 0;
}

} // namespace

RT_RUNNER_COMMAND("contacts", "contacts",
    "    lists the address book by index letter with each contact's phones and own call and SMS tones, and\n"
    "    the frequent contacts of the call log\n",
    runContacts);
