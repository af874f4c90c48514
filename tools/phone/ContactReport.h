#pragma once

// What the contact commands print and share: the device's address book opened as the application's shared
// handle, and one line per contact with its index letter, phones and own tones.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ABContact;
class TrackInfo;

// Opens the device's address book as ContactData's handle and builds the contact cache; false (after saying
// why) when there is no address book.
bool openContacts();

// "    12 张 伟: 13912345678 (移动电话), ...; call 马林巴琴 [<default>], SMS 三全音 [Tri-tone]"
void printContact(const ABContact& contact);

// set-ring RINGID contact RECORDID...: the ring as the call ringtone of those contacts.
int setRingForContacts(const std::shared_ptr<TrackInfo>& track, const std::vector<std::string>& words);
