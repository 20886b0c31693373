// The contacts sync's parts without a server: the card mapping, the state
// file, the DAV XML reader, and the merge of what the user changed while a
// sync ran.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "loopback_server.h"
#include "support.h"
#include "addresses/address_records.h"
#include "app/files.h"
#include "app/startup.h"
#include "sync/sync_round.h"
#include "sync/card_mapping.h"
#include "sync/carddav_client.h"
#include "sync/card_spool.h"
#include "sync/carddav_state.h"
#include "sync/dav_xml.h"
#include "sync/http_client.h"
#include "sync/sync_engine.h"

namespace domora {
namespace {

const UtcTime kStamp{2026, 3, 5, 12, 30, 0, 0};

AddressFields fields(std::initializer_list<std::pair<int, std::string>> values) {
    AddressFields f;
    for (const auto& [i, v] : values) f[static_cast<std::size_t>(i)] = v;
    return f;
}

std::size_t count_of(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// ---- the card mapping ----------------------------------------------------------------------

const std::string kServerCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:zoe-1\r\n"
    "N:Ray;Zoe;;Dr.;\r\n"
    "FN:Dr. Zoe Ray\r\n"
    "ORG:Acme;Research\r\n"
    "item1.EMAIL;TYPE=INTERNET:zoe@home.example\r\n"
    "item1.X-ABLABEL:Private\r\n"
    "EMAIL;TYPE=INTERNET,WORK:zoe@work.example\r\n"
    "TEL;TYPE=CELL:+1 555-0100\r\n"
    "TEL;TYPE=FAX:555-0109\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8U\r\n"
    " HRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA\r\n"
    "BDAY:1980-04-01\r\n"
    "NOTE:Choir\\, Tuesdays\r\n"
    "X-MANAGER:Bob\r\n"
    "END:VCARD\r\n";

TEST(CardMapping, ACardReadsByTheImportRules) {
    const AddressFields f = card_fields(kServerCard);
    EXPECT_EQ(f[kFieldFirst], "Zoe");
    EXPECT_EQ(f[kFieldLast], "Ray");
    EXPECT_EQ(f[kFieldCompany], "Acme");
    EXPECT_EQ(f[kFieldEmail], "zoe@home.example");
    EXPECT_EQ(f[kFieldCellPhone], "555-0100");
    EXPECT_EQ(f[kFieldMisc1], "Birthdate: 1980-04-01");
    EXPECT_EQ(f[kFieldMisc2], "Choir, Tuesdays");
    EXPECT_EQ(card_uid(kServerCard), "zoe-1");
}

TEST(CardMapping, AnUploadReplacesOnlyWhatChangedAndKeepsEveryOtherLineByteForByte) {
    const AddressFields before = card_fields(kServerCard);
    AddressFields after = before;
    after[kFieldEmail] = "zoe@new.example";
    after[kFieldWorkPhone] = "555-0142";
    const std::string card = patched_card(kServerCard, after, changed_fields(before, after), "unused", kStamp);
    // The e-mail we read came from item1.EMAIL: that line takes the new address and keeps its group and type.
    EXPECT_NE(card.find("item1.EMAIL;TYPE=INTERNET:zoe@new.example\r\n"), std::string::npos) << card;
    EXPECT_EQ(card.find("zoe@home.example"), std::string::npos);
    for (const char* kept : {"N:Ray;Zoe;;Dr.;\r\n", "FN:Dr. Zoe Ray\r\n", "ORG:Acme;Research\r\n", "item1.X-ABLABEL:Private\r\n",
                             "EMAIL;TYPE=INTERNET,WORK:zoe@work.example\r\n", "TEL;TYPE=CELL:+1 555-0100\r\n", "TEL;TYPE=FAX:555-0109\r\n",
                             "BDAY:1980-04-01\r\n", "NOTE:Choir\\, Tuesdays\r\n", "X-MANAGER:Bob\r\n", "UID:zoe-1\r\n",
                             "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8U\r\n"
                             " HRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA\r\n"}) {
        EXPECT_NE(card.find(kept), std::string::npos) << kept << " is not kept in\n" << card;
    }
    EXPECT_NE(card.find("TEL;TYPE=WORK,VOICE:555-0142\r\n"), std::string::npos);
    EXPECT_NE(card.find("REV:20260305T123000Z\r\n"), std::string::npos);
    EXPECT_EQ(card.rfind("END:VCARD\r\n"), card.size() - 11);
    // Read back, the card gives exactly the fields we hold.
    EXPECT_EQ(card_fields(card), after);
}

TEST(CardMapping, NamesCompanyAddressAndNotesRoundTrip) {
    const AddressFields before = card_fields(kServerCard);
    AddressFields after = before;
    after[kFieldFirst] = "Zo\xEB";  // Windows-1252, as the book holds it
    after[kFieldCompany] = "Acme, Inc.";
    after[kFieldCity] = "Springfield";
    after[kFieldMisc2] = "Choir on Fridays";
    after[kFieldCellPhone] = "";
    const std::string card = patched_card(kServerCard, after, changed_fields(before, after), "unused", kStamp);
    EXPECT_EQ(card_fields(card), after) << card;
    EXPECT_NE(card.find("ORG:Acme\\, Inc.;Research\r\n"), std::string::npos) << "the units after the name stay";
    EXPECT_NE(card.find("Zo\xC3\xAB"), std::string::npos) << "the card is UTF-8";
    EXPECT_EQ(count_of(card, "Birthdate"), 0u) << "the birthday stays a BDAY, not a note";
    EXPECT_EQ(count_of(card, "TEL;TYPE=CELL"), 0u);
    EXPECT_EQ(count_of(card, "TEL;TYPE=FAX:555-0109"), 1u);
    // A city without a street still goes up (the export alone would leave the address out).
    EXPECT_NE(card.find(";Springfield;"), std::string::npos);
}

TEST(CardMapping, ANewCardHasItsUidAndReadsBackAsTheRecord) {
    const AddressFields f = fields({{kFieldFirst, "Ann"}, {kFieldLast, "Lee"}, {kFieldEmail, "ann@example.org"}, {kFieldMisc1, "a; b, c"}});
    const std::string card = new_card(f, "u-1", kStamp);
    EXPECT_EQ(card.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-1\r\n", 0), 0u) << card;
    EXPECT_EQ(card_fields(card), f);
}

TEST(CardMapping, LongLinesFoldAt75OctetsAndNeverInsideACharacterOrAnEscape) {
    std::string line = "NOTE:";
    for (int i = 0; i < 40; ++i) line += "\xC3\xA9\\,";
    const std::string folded = fold_line(line);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folded.find("\r\n", start);
        const std::string part = folded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(part.size(), 75u);
        EXPECT_NE(static_cast<unsigned char>(part.back()), 0xC3u);
        EXPECT_NE(part.back(), '\\');
        if (end == std::string::npos) break;
        start = end + 2;
        EXPECT_EQ(folded[start], ' ');
    }
    EXPECT_EQ(content_lines(folded)[0].value, line);
}

// ---- the state file -----------------------------------------------------------------------------------

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// The spool's side of a state, for tests: a card kept or read back, the file's bytes made or read.
std::string card_of(const SyncState& s, const SyncEntry& e) {
    Result<std::string> card = s.card(e);
    EXPECT_TRUE(card.ok()) << card.error().message;
    return card ? card.value() : std::string();
}
void give_card(SyncState& s, SyncEntry& e, std::string_view text) { EXPECT_TRUE(s.set_card(e, text).ok()); }
PackedFields base_of(const SyncState& s, const SyncEntry& e) {
    Result<PackedFields> base = s.base(e);
    EXPECT_TRUE(base.ok()) << base.error().message;
    return base ? base.value() : PackedFields();
}
void give_base(SyncState& s, SyncEntry& e, const AddressFields& f) { EXPECT_TRUE(s.set_base(e, f).ok()); }
std::string formatted(const SyncState& s) {
    Result<std::string> bytes = format_sync_state(s);
    EXPECT_TRUE(bytes.ok()) << bytes.error().message;
    return bytes ? bytes.value() : std::string();
}
SyncState parsed(std::string_view bytes) {
    Result<SyncState> s = parse_sync_state(bytes);
    EXPECT_TRUE(s.ok()) << s.error().message;
    return s ? std::move(s.value()) : SyncState{};
}

SyncState sample_state() {
    SyncState s;
    s.server = "https://dav.example.org";
    s.user = "ann";
    s.book_url = "https://dav.example.org/ann/contacts/";
    s.book_name = "Contacts";
    s.token = "http://radicale.org/ns/sync/42";
    for (int i = 1; i <= 3; ++i) {
        SyncEntry e;
        e.record_id = i;
        e.href = "/ann/contacts/" + std::to_string(i) + ".vcf";
        e.etag = "\"e" + std::to_string(i) + "\"";
        e.uid = "u" + std::to_string(i);
        give_card(s, e, kServerCard);
        give_base(s, e, fields({{kFieldFirst, "N" + std::to_string(i)}}));
        s.entries.push_back(e);
    }
    return s;
}

void expect_same(const SyncState& a, const SyncState& b) {
    EXPECT_EQ(a.server, b.server);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.book_url, b.book_url);
    EXPECT_EQ(a.token, b.token);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        EXPECT_EQ(a.entries[i].record_id, b.entries[i].record_id);
        EXPECT_EQ(a.entries[i].href, b.entries[i].href);
        EXPECT_EQ(card_of(a, a.entries[i]), card_of(b, b.entries[i]));
        EXPECT_EQ(base_of(a, a.entries[i]), base_of(b, b.entries[i]));
        EXPECT_EQ(a.entries[i].base.digest, b.entries[i].base.digest);
    }
}

class StateFile : public test::DomoraTest {};

TEST_F(StateFile, TheStateRoundTripsOwnerOnly) {
    const SyncState s = sample_state();
    ASSERT_TRUE(write_sync_state(path("carddav.dat"), s).ok());
    EXPECT_EQ(mode_of(path("carddav.dat")), 0600u);
    Result<SyncState> read = read_sync_state(path("carddav.dat"));
    ASSERT_TRUE(read.ok());
    expect_same(read.value(), s);
    EXPECT_FALSE(read_sync_state(path("missing.dat")).value().configured());
}

TEST_F(StateFile, ADamagedFrameCostsOnlyItselfAndNoLengthReadsPastTheEnd) {
    const std::string bytes = formatted(sample_state());
    write(path("carddav_damaged.dat"), bytes);
    // The second contact's frame: its card's length made larger than the file.
    const std::size_t second = bytes.find("/ann/contacts/2.vcf");
    std::string damaged = bytes;
    const std::size_t card_length = bytes.find("u2", second) + 2;  // the length of the card follows the UID
    damaged[card_length + 3] = '\x7f';
    SyncState s = parsed(damaged);
    EXPECT_TRUE(s.configured());
    ASSERT_EQ(s.entries.size(), 2u);
    EXPECT_EQ(s.entries[0].record_id, 1);
    EXPECT_EQ(s.entries[1].record_id, 3);
    // Cut anywhere, the file is read as far as it is whole.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 97) {
        const SyncState part = parsed(std::string_view(bytes).substr(0, cut));
        EXPECT_LE(part.entries.size(), 3u);
    }
    EXPECT_EQ(parsed(std::string(64, '\xff')).entries.size(), 0u);
}

TEST_F(StateFile, TheCtagIsKeptAndAFileFromBeforeItReadsAsUnknown) {
    SyncState s = sample_state();
    s.ctag = "\"c-17\"";
    ASSERT_TRUE(write_sync_state(path("carddav.dat"), s).ok());
    EXPECT_EQ(read_sync_state(path("carddav.dat")).value().ctag, "\"c-17\"");

    // The settings frame as it was written before it ended in the ctag: the last text gone, the length 4 less.
    s.ctag.clear();
    std::string bytes = formatted(s);
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    ASSERT_EQ(bytes.substr(length - 4, 4), std::string(4, '\0'));
    bytes.erase(length - 4, 4);
    length -= 4;
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    const SyncState old = parsed(bytes);
    EXPECT_TRUE(old.configured());
    EXPECT_EQ(old.ctag, "");
    expect_same(old, s);
}

TEST_F(StateFile, ALargeStateGoesOutInPiecesAndFieldsOfEveryLengthAndByteComeBack) {
    SyncState s = sample_state();
    s.entries.clear();
    // Enough contacts for the file to go out in several pieces; fields empty, short, at and past the one-byte length.
    for (int i = 0; i < 700; ++i) {
        SyncEntry e;
        e.record_id = i;
        e.href = "/ann/contacts/" + std::to_string(i) + ".vcf";
        e.etag = i % 5 == 0 ? "" : "\"" + std::to_string(i) + "\"";
        give_card(s, e, kServerCard + std::string(static_cast<std::size_t>(i % 300), 'x'));
        AddressFields f;
        f[kFieldFirst] = "N" + std::to_string(i);
        f[kFieldMisc1] = std::string(static_cast<std::size_t>(250 + i % 10), static_cast<char>(i));  // 254, 255 and 256 among them
        f[kFieldMisc3] = i % 2 ? std::string("\0\xff\0", 3) : "";
        give_base(s, e, f);
        EXPECT_EQ(base_of(s, e).unpacked(), f);
        EXPECT_EQ(base_of(s, e)[kFieldMisc1], f[kFieldMisc1]);
        EXPECT_EQ(base_of(s, e)[kFieldMisc3], f[kFieldMisc3]);
        EXPECT_TRUE(base_matches(e, f));
        f[kFieldMisc3] += "x";
        EXPECT_FALSE(base_matches(e, f));
        s.entries.push_back(e);
    }
    ASSERT_TRUE(write_sync_state(path("carddav.dat"), s).ok());
    const std::string bytes = read(path("carddav.dat"));
    EXPECT_GT(bytes.size(), 3u * 64 * 1024);
    EXPECT_EQ(bytes, formatted(s)) << "the pieces are the whole file's bytes, in order";
    expect_same(read_sync_state(path("carddav.dat")).value(), s);
}

TEST_F(StateFile, AFileTheEarlierVersionWroteReadsAndIsWrittenAgainByteForByte) {
    // Written by the version that kept our fields as seventeen strings: one
    // contact waiting for its record, one upload unconfirmed, a field of 300
    // bytes and a Windows-1252 letter among them.
    const std::string before = read(std::string(DOMORA_TEST_DATA_DIR) + "/carddav_three_contacts.dat");
    const SyncState s = parsed(before);
    EXPECT_EQ(s.token, "http://radicale.org/ns/sync/42");
    EXPECT_EQ(s.ctag, "\"c-9\"");
    ASSERT_EQ(s.entries.size(), 3u);
    EXPECT_EQ(base_of(s, s.entries[0])[kFieldCity], "Z\xfcrich");
    EXPECT_EQ(base_of(s, s.entries[1])[kFieldMisc1], std::string(300, 'c'));
    EXPECT_EQ(s.entries[1].etag, "");
    EXPECT_EQ(s.entries[2].record_id, 0);
    ASSERT_TRUE(write_sync_state(path("carddav.dat"), s).ok());
    EXPECT_EQ(read(path("carddav.dat")), before);
}

TEST_F(StateFile, ALargeFileIsReadAPieceAtATimeDamageAndAllAndAFailedReadIsAnError) {
    SyncState s = sample_state();
    s.entries.clear();
    for (int i = 1; i <= 2000; ++i) {
        SyncEntry e;
        e.record_id = i;
        e.href = "/ann/contacts/" + std::to_string(i) + ".vcf";
        e.etag = "\"" + std::to_string(i) + "\"";
        give_card(s, e, kServerCard + std::string(300, 'x'));
        give_base(s, e, fields({{kFieldFirst, "N" + std::to_string(i)}}));
        s.entries.push_back(e);
    }
    std::string bytes = formatted(s);
    ASSERT_GT(bytes.size(), 3u * 256 * 1024) << "more than the pieces it is read in";
    // Whole, its contacts are counted before they are read: room for them at once, not by doubling.
    write(path("carddav.dat"), bytes);
    const Result<SyncState> whole = read_sync_state(path("carddav.dat"));
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole.value().entries.size(), 2000u);
    EXPECT_EQ(whole.value().entries.capacity(), 2000u);
    // Every 97th contact damaged, so that some lie across the pieces the file is read in: their cards' lengths run past the end.
    for (int damaged = 97; damaged <= 2000; damaged += 97) {
        const std::size_t at = bytes.find("/ann/contacts/" + std::to_string(damaged) + ".vcf");
        const std::size_t uid_length = bytes.find(std::string(4, '\0'), at);  // the empty UID's length
        bytes[uid_length + 7] = '\x7f';
    }
    write(path("carddav.dat"), bytes);
    const Result<SyncState> read = read_sync_state(path("carddav.dat"));
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read.value().entries.size(), 2000u - 20u);
    expect_same(read.value(), parsed(bytes));

    // A read that fails halfway is no state to sync with: half the contacts would come back as new ones.
    os.fail_reads("carddav.dat", 400 * 1024);
    const Result<SyncState> cut = read_sync_state(path("carddav.dat"));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message, std::strerror(EIO));
}

TEST_F(StateFile, CardsWaitInASpoolAndComeBackInAnyOrderWhateverTheirSize) {
    Result<std::shared_ptr<CardSpool>> opened = CardSpool::open(folder_of(path("carddav.dat")));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    CardSpool& spool = *opened.value();
    std::vector<std::string> cards;
    std::vector<CardSpan> spans;
    // Small ones, one longer than what gathers before a write and one longer than a read takes at once.
    for (int i = 0; i < 3000; ++i) {
        const std::size_t size = i == 1000 ? 100 * 1024 : i == 2000 ? 300 * 1024 : static_cast<std::size_t>(1 + i % 700);
        cards.push_back(std::string(size, static_cast<char>('a' + i % 26)) + std::to_string(i));
        Result<CardSpan> kept = spool.add(cards.back());
        ASSERT_TRUE(kept.ok());
        spans.push_back(kept.value());
        if (i % 500 == 0) {
            // Read while most of it still waits to be written.
            EXPECT_EQ(spool.read(spans[static_cast<std::size_t>(i / 2)]).value(), cards[static_cast<std::size_t>(i / 2)]);
        }
    }
    EXPECT_EQ(spool.add("").value(), CardSpan{}) << "the empty card takes no room";
    for (std::size_t i = cards.size(); i-- > 0;) {
        ASSERT_EQ(spool.read(spans[i]).value(), cards[i]) << i;
    }
    for (std::size_t i = 0; i < cards.size(); i += 7) {
        const std::size_t k = (i * 389) % cards.size();
        ASSERT_EQ(spool.read(spans[k]).value(), cards[k]) << k;
    }
    EXPECT_FALSE(spool.read({spans.back().at, spans.back().size + 1}).ok()) << "no read past what was kept";
    // Nothing of it is left in the folder.
    EXPECT_EQ(names_in(folder_of(path("carddav.dat"))).size(), 0u);
}

TEST_F(StateFile, ACardTheSpoolCannotGiveBackFailsTheWriteAndTheFileStaysAsItWas) {
    SyncState s = sample_state();
    for (int i = 4; i <= 2000; ++i) {
        SyncEntry e;
        e.record_id = i;
        e.href = "/ann/contacts/" + std::to_string(i) + ".vcf";
        give_card(s, e, kServerCard + std::to_string(i));
        s.entries.push_back(e);
    }
    ASSERT_TRUE(write_sync_state(path("carddav.dat"), s).ok());
    const std::string before = read(path("carddav.dat"));
    Result<SyncState> loaded = read_sync_state(path("carddav.dat"));
    ASSERT_TRUE(loaded.ok());
    // The spool is the folder's unnamed file: its reads fail, the state file's are not asked for.
    os.fail_reads(folder_of(path("carddav.dat")), 0);
    const Result<void> written = write_sync_state(path("carddav.dat"), loaded.value());
    os.clear_faults();
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, std::string("the contacts sync could not read its cards: ") + std::strerror(EIO));
    EXPECT_EQ(read(path("carddav.dat")), before);
    EXPECT_EQ(names_in(folder_of(path("carddav.dat"))), std::vector<std::string>{"carddav.dat"}) << "no half-written file is left";
    // Where no spool can be made, the state is not read at all rather than read without its cards.
    const std::string kept_path = app_paths().carddav_file;
    app_paths().carddav_file = path("missing/carddav.dat");
    const Result<SyncState> nowhere = parse_sync_state(before);
    app_paths().carddav_file = kept_path;
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error().message, std::string("the contacts sync could not keep its cards: ") + std::strerror(ENOENT));
}

TEST(PackedFields, EqualFieldsPackAlikeAndTheChangedOnesAreFound) {
    const AddressFields empty{};
    EXPECT_TRUE(PackedFields() == empty);
    EXPECT_TRUE(PackedFields(empty) == PackedFields());
    EXPECT_TRUE(PackedFields(empty).bytes().empty()) << "a record with nothing in it costs no text";
    AddressFields a = fields({{kFieldFirst, "Ann"}, {kFieldEmail, "ann@example.org"}});
    AddressFields b = a;
    b[kFieldCity] = std::string(400, 'c');
    const PackedFields pa(a), pb(b);
    EXPECT_TRUE(pa == PackedFields(a));
    EXPECT_FALSE(pa == pb);
    EXPECT_FALSE(pa == b);
    EXPECT_EQ(changed_fields(pa, b), FieldSet().set(kFieldCity));
    EXPECT_EQ(changed_fields(pa, pb), FieldSet().set(kFieldCity));
    EXPECT_TRUE(changed_fields(pb, pb).none());
    PackedFields c = pa;
    c.set(kFieldCity, b[kFieldCity]);
    EXPECT_TRUE(c == pb) << "one field set, the rest kept";
    EXPECT_EQ(c.unpacked(), b);
    const auto views = c.views();
    for (std::size_t f = 0; f < kAddressFieldCount; ++f) EXPECT_EQ(views[f], b[f]);
}

TEST(CompactText, HoldsAnyBytesAndTakesAPartOfItselfMovedOrCopied) {
    CompactText t;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t, "");
    const std::string bytes = std::string("a\0\xff", 3) + std::string(70000, 'x');
    t = bytes;
    EXPECT_EQ(t.size(), bytes.size());
    EXPECT_EQ(t, bytes) << "a nul, a high byte and more than 64 KiB";
    // Assigned a part of its own bytes, which it lets go only after.
    t = t.view().substr(3, 5);
    EXPECT_EQ(t, "xxxxx");
    CompactText copy = t;
    CompactText moved = std::move(t);
    EXPECT_TRUE(t.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    EXPECT_EQ(copy, moved);
    const CompactText& itself = copy;
    copy = itself;
    EXPECT_EQ("/" + copy + ".vcf", "/xxxxx.vcf");
    moved = "";
    EXPECT_TRUE(moved.empty());
}

// ---- DAV XML -----------------------------------------------------------------------------------------

TEST(DavXml, AMultistatusReadsWithAnyPrefixesAndCardsKeepTheirText) {
    const std::string xml =
        "<?xml version=\"1.0\"?><x:multistatus xmlns:x=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
        "<x:response><x:href>/a/1.vcf</x:href><x:propstat><x:prop><x:getetag>\"1\"</x:getetag>"
        "<C:address-data><![CDATA[BEGIN:VCARD\r\nFN:A & B\r\nEND:VCARD\r\n]]></C:address-data></x:prop>"
        "<x:status>HTTP/1.1 200 OK</x:status></x:propstat></x:response>"
        "<x:response><x:href>/a/2.vcf</x:href><x:status>HTTP/1.1 404 Not Found</x:status></x:response>"
        "<x:response><x:href>/a/</x:href><x:propstat><x:prop><x:resourcetype><x:collection/><C:addressbook/></x:resourcetype>"
        "<x:displayname>Mine</x:displayname></x:prop><x:status>HTTP/1.1 200 OK</x:status></x:propstat>"
        "<x:propstat><x:prop><x:getetag/></x:prop><x:status>HTTP/1.1 404 Not Found</x:status></x:propstat></x:response>"
        "<x:sync-token>tok-7</x:sync-token></x:multistatus>";
    Result<DavMultistatus> m = parse_multistatus(xml);
    ASSERT_TRUE(m.ok()) << m.error().message;
    ASSERT_EQ(m.value().responses.size(), 3u);
    EXPECT_EQ(m.value().responses[0].etag, "\"1\"");
    EXPECT_NE(m.value().responses[0].address_data.find("FN:A & B"), std::string::npos);
    EXPECT_EQ(m.value().responses[1].status, 404);
    EXPECT_TRUE(m.value().responses[2].is_addressbook);
    EXPECT_EQ(m.value().responses[2].displayname, "Mine");
    EXPECT_EQ(m.value().responses[2].etag, "") << "a property that came with 404 does not count";
    EXPECT_EQ(m.value().sync_token, "tok-7");
}

TEST(DavXml, AResponseInsideAnotherIsHandedOverOnceAndTheOuterOneComesEmpty) {
    const std::string xml =
        "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:multistatus><d:response><d:href>/a.vcf</d:href></d:response>"
        "</d:multistatus></d:response></d:multistatus>";
    std::vector<std::string> hrefs;
    std::string token;
    ASSERT_TRUE(parse_multistatus_each(xml, [&](DavResponse& r) { hrefs.push_back(r.href); }, token).ok());
    EXPECT_EQ(hrefs, (std::vector<std::string>{"/a.vcf", ""}));
    const Result<DavMultistatus> whole = parse_multistatus(xml);
    ASSERT_TRUE(whole.ok());
    ASSERT_EQ(whole.value().responses.size(), 2u);
    EXPECT_EQ(whole.value().responses[0].href, "/a.vcf");
    EXPECT_EQ(whole.value().responses[1].href, "");
}

TEST(DavXml, NoExternalEntityIsLoadedAndBrokenXmlIsAnError) {
    const std::string xxe =
        "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>&e;</d:href></d:response></d:multistatus>";
    Result<DavMultistatus> m = parse_multistatus(xxe);
    if (m.ok()) {
        ASSERT_EQ(m.value().responses.size(), 1u);
        EXPECT_EQ(m.value().responses[0].href.find("root:"), std::string::npos);
    }
    EXPECT_FALSE(parse_multistatus("<d:multistatus xmlns:d=\"DAV:\"><d:response>").ok());
    EXPECT_FALSE(parse_multistatus("<html>nope</html>").ok());
    EXPECT_EQ(dav_error_condition("<d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>"), "valid-sync-token");
    // Bodies escape what they carry.
    EXPECT_NE(multiget_body({"/a/b&c.vcf"}).find("/a/b&amp;c.vcf"), std::string::npos);
    EXPECT_EQ(normalized_href("https://h.example/a/b%2dc%2fd.vcf"), "/a/b-c%2Fd.vcf");
}

TEST(Urls, PlainHttpIsTakenForLoopbackOnly) {
    EXPECT_TRUE(is_loopback_url("http://127.0.0.1:5232/"));
    EXPECT_TRUE(is_loopback_url("http://localhost/"));
    EXPECT_TRUE(is_loopback_url("http://[::1]:8080/dav/"));
    EXPECT_FALSE(is_loopback_url("http://127.0.0.1.example.com/"));
    EXPECT_FALSE(is_loopback_url("http://192.168.1.5/"));
    HttpClient http(HttpOptions{});
    Result<HttpResponse> sent = http.send(HttpRequest{"GET", "http://192.0.2.1/", {}, {}});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().message, "plain http is not allowed for this server");
    EXPECT_EQ(resolve_url("https://h.example/dav/ann/", "/dav/ann/book/"), "https://h.example/dav/ann/book/");
    // curl reports the address it reached with the credentials in it; they never reach the state file.
    EXPECT_EQ(resolve_url("http://ann:open%20sesame@127.0.0.1:5232/ann/", "/ann/contacts/"), "http://127.0.0.1:5232/ann/contacts/");
}

// ---- applying with the user's changes meanwhile --------------------------------------------------------

class FakeBook : public BookEditor {
public:
    std::map<std::int32_t, AddressFields> records;
    std::optional<AddressFields> find(std::int32_t id) override {
        const auto found = records.find(id);
        if (found == records.end()) return std::nullopt;
        return found->second;
    }
    std::int32_t add(const AddressFields& f, AddressFields& stored) override {
        const std::int32_t id = records.empty() ? 1 : records.rbegin()->first + 1;
        stored = f;
        records[id] = f;
        return id;
    }
    AddressFields edit(std::int32_t id, const AddressFields& f) override { return records[id] = f; }
    void remove(std::int32_t id) override { records.erase(id); }
};

// The cards they keep wait in a spool, a file of the scratch folder.
class Apply : public test::DomoraTest {};

TEST_F(Apply, WhatTheUserChangedDuringTheSyncIsKept) {
    const AddressFields before = fields({{kFieldFirst, "Ann"}, {kFieldLast, "Lee"}, {kFieldCity, "Old"}});
    FakeBook book;
    book.records[1] = before;
    book.records[1][kFieldEmail] = "typed@meanwhile.example";  // the user's edit while the worker ran
    book.records[2] = fields({{kFieldFirst, "Bob"}});
    book.records[2][kFieldCity] = "Edited";
    Incoming in;
    SyncEntry e;
    e.record_id = 1;
    e.href = "/a.vcf";
    give_base(in.state, e, before);
    in.state.entries.push_back(e);
    AddressFields after = before;
    after[kFieldCity] = "New";
    after[kFieldEmail] = "server@example.org";
    in.changes.push_back({BookChange::Edit, 1, before, after});
    in.changes.push_back({BookChange::Delete, 2, fields({{kFieldFirst, "Bob"}}), {}});
    ASSERT_TRUE(apply_changes(in, book).ok());
    EXPECT_EQ(book.records[1][kFieldCity], "New");
    EXPECT_EQ(book.records[1][kFieldEmail], "typed@meanwhile.example");
    EXPECT_EQ(base_of(in.state, in.state.entries[0])[kFieldCity], "New");
    EXPECT_EQ(base_of(in.state, in.state.entries[0])[kFieldEmail], "") << "the user's e-mail still counts as a change to send";
    EXPECT_TRUE(book.records.count(2)) << "a record changed meanwhile is not deleted";
}

TEST_F(Apply, ABaseTheSpoolCannotGiveBackStopsTheAddsAndEachRecordAddedHasItsContact) {
    // The spool beside the state, in this test's folder.
    const std::string kept_path = app_paths().carddav_file;
    app_paths().carddav_file = path("carddav.dat");
    Incoming in;
    for (int i = 1; i <= 1000; ++i) {
        SyncEntry e;
        e.href = "/" + std::to_string(i) + ".vcf";
        e.etag = "\"x\"";
        give_card(in.state, e, kServerCard);
        give_base(in.state, e, fields({{kFieldFirst, "P" + std::to_string(i)}}));
        in.state.entries.push_back(e);
    }
    // The spool's first stretch reads, the rest of what went to its file does not.
    os.fail_reads(folder_of(path("carddav.dat")), 100 * 1024);
    FakeBook book;
    const Result<void> applied = apply_changes(in, book);
    os.clear_faults();
    ASSERT_FALSE(applied.ok());
    EXPECT_GT(book.records.size(), 100u);
    EXPECT_LT(book.records.size(), 1000u);
    // What went in is the state's, so the state kept with it adds no record twice.
    std::size_t linked = 0;
    for (const SyncEntry& e : in.state.entries) {
        if (e.record_id == 0) continue;
        ++linked;
        ASSERT_TRUE(book.records.count(e.record_id));
        EXPECT_EQ("/" + book.records[e.record_id][kFieldFirst].substr(1) + ".vcf", e.href);
        EXPECT_EQ(base_of(in.state, e)[kFieldFirst], book.records[e.record_id][kFieldFirst]);
    }
    EXPECT_EQ(linked, book.records.size());
    app_paths().carddav_file = kept_path;
}

TEST_F(Apply, TheDeleteGuardCountsBothSidesAndKeepingBringsContactsBack) {
    BookSnapshot book;
    for (int i = 1; i <= 8; ++i) book.push_back({i, false, fields({{kFieldFirst, "P" + std::to_string(i)}})});
    Incoming in;
    for (int i = 1; i <= 10; ++i) {
        SyncEntry e;
        e.record_id = i;
        e.href = "/" + std::to_string(i) + ".vcf";
        e.etag = "\"x\"";
        give_card(in.state, e, "BEGIN:VCARD\r\nN:;P" + std::to_string(i) + ";;;\r\nEND:VCARD\r\n");
        in.state.entries.push_back(e);
    }
    in.server_size = 10;
    in.changes.push_back({BookChange::Delete, 1, book[0].fields.unpacked(), {}});
    const DeleteCounts counts = count_deletions(in, book);
    EXPECT_EQ(counts.in_book, 1u);
    EXPECT_EQ(counts.on_server, 2u);  // records 9 and 10 are gone here
    EXPECT_FALSE(deletions_need_asking(counts));
    EXPECT_TRUE(deletions_need_asking({21, 0, 1000, 1000}));
    EXPECT_TRUE(deletions_need_asking({3, 0, 11, 11}));
    EXPECT_TRUE(deletions_need_asking({0, 3, 100, 11}));
    ASSERT_TRUE(keep_deleted_contacts(in, book).ok());
    EXPECT_TRUE(in.changes.empty()) << "no deletion is left";
    EXPECT_EQ(in.adds, 2u);
    FakeBook fake;
    for (const BookContact& c : book) fake.records[c.id] = c.fields.unpacked();
    ASSERT_TRUE(apply_changes(in, fake).ok());
    EXPECT_EQ(fake.records.size(), 10u);
}

// ---- the ctag before the changes ---------------------------------------------------------------------

std::string multistatus_reply(const std::string& inside) {
    const std::string xml = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:cs=\"http://calendarserver.org/ns/\">" + inside +
                            "</d:multistatus>";
    return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
           std::to_string(xml.size()) + "\r\n\r\n" + xml;
}

std::string ctag_reply(const std::string& ctag) {
    return multistatus_reply("<d:response><d:href>/book/</d:href><d:propstat><d:prop><cs:getctag>" + ctag +
                             "</cs:getctag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>");
}

HttpOptions loopback_options() {
    HttpOptions options;
    options.allow_plain_http = true;
    options.connect_timeout_ms = 2000;
    options.idle_timeout_s = 2;
    return options;
}

// The cards they keep wait in a spool, a file of the scratch folder.
class Changes : public test::DomoraTest {};

TEST_F(Changes, TheCtagInHandMeansNothingChangedWithoutTheReport) {
    test::LoopbackServer server({test::LoopbackServer::reply(ctag_reply("\"c1\""))});
    HttpClient http(loopback_options());
    const std::string book = "http://127.0.0.1:" + std::to_string(server.port()) + "/book/";
    Result<CollectionChanges> changes = collection_changes(http, book, "token-1", "\"c1\"");
    ASSERT_TRUE(changes.ok()) << changes.error().message;
    EXPECT_TRUE(changes.value().unchanged);
    EXPECT_EQ(changes.value().token, "token-1");
    EXPECT_TRUE(changes.value().changed.empty());
    EXPECT_FALSE(changes.value().complete) << "nothing known may count as gone";
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].rfind("PROPFIND /book/", 0), 0u);
    EXPECT_NE(server.requests()[0].find("Depth: 0"), std::string::npos);
}

TEST_F(Changes, AnotherCtagBringsTheReportAndIsKeptAsItWasBeforeItAndBasicGoesWithLaterRequests) {
    const std::string report = multistatus_reply(
        "<d:response><d:href>/book/a.vcf</d:href><d:propstat><d:prop><d:getetag>\"e2\"</d:getetag></d:prop>"
        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response><d:sync-token>token-2</d:sync-token>");
    test::LoopbackServer server({test::LoopbackServer::reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"book\"\r\n"
                                                             "Content-Length: 0\r\nConnection: close\r\n\r\n"),
                                 test::LoopbackServer::reply(ctag_reply("\"c2\"")), test::LoopbackServer::reply(report)});
    HttpOptions options = loopback_options();
    options.user = "ann";
    options.password = "secret";
    HttpClient http(options);
    const std::string book = "http://127.0.0.1:" + std::to_string(server.port()) + "/book/";
    Result<CollectionChanges> changes = collection_changes(http, book, "token-1", "\"c1\"");
    ASSERT_TRUE(changes.ok()) << changes.error().message;
    EXPECT_FALSE(changes.value().unchanged);
    EXPECT_EQ(changes.value().ctag, "\"c2\"");
    EXPECT_EQ(changes.value().token, "token-2");
    ASSERT_EQ(changes.value().changed.size(), 1u);
    EXPECT_EQ(changes.value().changed[0].href, "/book/a.vcf");
    const std::vector<std::string> asked = server.requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].find("Authorization:"), std::string::npos) << "nothing is sent before the server says how";
    EXPECT_NE(asked[1].find("Authorization: Basic"), std::string::npos);
    EXPECT_EQ(asked[2].rfind("REPORT /book/", 0), 0u);
    EXPECT_NE(asked[2].find("Authorization: Basic"), std::string::npos) << "the server asked for Basic: no second 401 round";
}

// ---- the cards with the changes ------------------------------------------------------------------------

// Lines end in LF alone: in XML a CR LF reads as LF.
std::string vcard(const std::string& first) {
    return "BEGIN:VCARD\nVERSION:3.0\nUID:" + first + "\nN:Lee;" + first + ";;;\nFN:" + first + " Lee\nEND:VCARD\n";
}

std::string with_card(const std::string& href, const std::string& etag, const std::string& card) {
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>" + etag + "</d:getetag><c:address-data>" + card +
           "</c:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

std::string card_reply(const std::string& inside) {
    const std::string xml = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">" + inside +
                            "</d:multistatus>";
    return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
           std::to_string(xml.size()) + "\r\n\r\n" + xml;
}

TEST_F(Changes, AfterATokenTheCardsComeWithTheReportAndOnlyThoseTheServerLeftOutAreFetched) {
    // a.vcf comes with its card; the server keeps b.vcf's back, as a server without address-data in the report does (404).
    const std::string report = card_reply(
        with_card("/book/a.vcf", "\"a2\"", vcard("Ann")) +
        "<d:response><d:href>/book/b.vcf</d:href><d:propstat><d:prop><d:getetag>\"b2\"</d:getetag>"
        "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat><d:propstat><d:prop><c:address-data/></d:prop>"
        "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response><d:sync-token>token-2</d:sync-token>");
    const std::string multiget = card_reply(with_card("/book/b.vcf", "\"b2\"", vcard("Bob")));
    test::LoopbackServer server({test::LoopbackServer::reply(ctag_reply("\"c2\"")), test::LoopbackServer::reply(report),
                                 test::LoopbackServer::reply(multiget)});
    HttpClient http(loopback_options());
    SyncState state;
    state.book_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/book/";
    state.token = "token-1";
    state.ctag = "\"c1\"";
    Result<Incoming> in = receive_changes(http, state, {}, {});
    ASSERT_TRUE(in.ok()) << in.error().message;
    const std::vector<std::string> asked = server.requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NE(asked[1].find("sync-collection"), std::string::npos);
    EXPECT_NE(asked[1].find("address-data"), std::string::npos) << "the report asks for the cards";
    EXPECT_NE(asked[2].find("addressbook-multiget"), std::string::npos);
    EXPECT_NE(asked[2].find("/book/b.vcf"), std::string::npos);
    EXPECT_EQ(asked[2].find("/book/a.vcf"), std::string::npos) << "a card that came with the report is not asked again";
    EXPECT_EQ(in.value().state.token, "token-2");
    ASSERT_EQ(in.value().state.entries.size(), 2u);
    EXPECT_EQ(in.value().adds, 2u);
    for (const SyncEntry& e : in.value().state.entries) {
        EXPECT_EQ(card_of(in.value().state, e), vcard(e.href == "/book/a.vcf" ? "Ann" : "Bob"));
        EXPECT_EQ(e.etag, e.href == "/book/a.vcf" ? "\"a2\"" : "\"b2\"");
        EXPECT_EQ(base_of(in.value().state, e), card_fields(card_of(in.value().state, e)));
    }
}

TEST_F(Changes, CardsTooManyForOneAnswerAreAskedAgainWithoutAndComeByMultiget) {
    const std::string many = card_reply(with_card("/book/a.vcf", "\"a2\"", vcard("Ann") + std::string(4000, ' ')) +
                                        "<d:sync-token>token-2</d:sync-token>");
    const std::string listed = multistatus_reply(
        "<d:response><d:href>/book/a.vcf</d:href><d:propstat><d:prop><d:getetag>\"a2\"</d:getetag></d:prop>"
        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response><d:sync-token>token-2</d:sync-token>");
    const std::string multiget = card_reply(with_card("/book/a.vcf", "\"a2\"", vcard("Ann")));
    test::LoopbackServer server({test::LoopbackServer::reply(ctag_reply("\"c2\"")), test::LoopbackServer::reply(many),
                                 test::LoopbackServer::reply(listed), test::LoopbackServer::reply(multiget)});
    HttpOptions options = loopback_options();
    options.max_body = 2000;
    HttpClient http(options);
    SyncState state;
    state.book_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/book/";
    state.token = "token-1";
    Result<Incoming> in = receive_changes(http, state, {}, {});
    ASSERT_TRUE(in.ok()) << in.error().message;
    const std::vector<std::string> asked = server.requests();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_NE(asked[1].find("address-data"), std::string::npos);
    EXPECT_EQ(asked[2].find("address-data"), std::string::npos) << "the same report again, without the cards";
    EXPECT_NE(asked[3].find("addressbook-multiget"), std::string::npos);
    ASSERT_EQ(in.value().state.entries.size(), 1u);
    EXPECT_EQ(card_of(in.value().state, in.value().state.entries[0]), vcard("Ann"));
    EXPECT_EQ(in.value().state.token, "token-2");
}

TEST_F(Changes, AFirstReportsCardsAreTakenInAsTheyAreReadHoweverManyAndOnceEach) {
    // 300 cards with the initial report, one of them twice, as a server may list a member changed while it answered.
    std::string members;
    for (int i = 0; i < 300; ++i) members += with_card("/book/" + std::to_string(i) + ".vcf", "\"e" + std::to_string(i) + "\"", vcard("P" + std::to_string(i)));
    members += with_card("/book/7.vcf", "\"e7\"", vcard("P7"));
    test::LoopbackServer server({test::LoopbackServer::reply(ctag_reply("\"c1\"")),
                                 test::LoopbackServer::reply(card_reply(members + "<d:sync-token>token-1</d:sync-token>"))});
    HttpClient http(loopback_options());
    SyncState state;
    state.book_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/book/";
    Result<Incoming> in = receive_changes(http, state, {}, {});
    ASSERT_TRUE(in.ok()) << in.error().message;
    EXPECT_EQ(server.requests().size(), 2u) << "nothing is fetched: every card came";
    const std::vector<SyncEntry>& entries = in.value().state.entries;
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(in.value().adds, 300u);
    std::set<std::string> hrefs;
    for (const SyncEntry& e : entries) {
        hrefs.insert(e.href.str());
        const std::string n = e.href.str().substr(6, e.href.size() - 10);
        EXPECT_EQ(card_of(in.value().state, e), vcard("P" + n));
        EXPECT_EQ(e.etag, "\"e" + n + "\"");
        EXPECT_EQ(base_of(in.value().state, e)[kFieldFirst], "P" + n);
    }
    EXPECT_EQ(hrefs.size(), 300u);
    EXPECT_LE(entries.capacity(), entries.size() + entries.size() / 4) << "the room made as they came is given back";
}

TEST_F(Changes, AnAnswerKeptOnTheDiskNeedsRoomForItAndSaysSoWhenThereIsNone) {
    test::LoopbackServer server({test::LoopbackServer::reply(ctag_reply("\"c1\""))});
    HttpClient http(loopback_options());
    const std::string kept_path = app_paths().carddav_file;
    app_paths().carddav_file = path("missing/carddav.dat");
    Result<CollectionChanges> changes = collection_changes(http, "http://127.0.0.1:" + std::to_string(server.port()) + "/book/", "", "");
    app_paths().carddav_file = kept_path;
    ASSERT_FALSE(changes.ok());
    EXPECT_EQ(changes.error().message, std::string("the contacts sync could not keep the server's answer: ") + std::strerror(ENOENT));
    EXPECT_EQ(server.requests().size(), 1u) << "the report is not asked for without a place for its answer";
}

TEST_F(Changes, ManyCardsComeByOneQueryOfTheBookAndWhatItLeftOutByMultiget) {
    // An initial report of 150 members without their cards, as Xandikos gives it.
    std::string members, all;
    for (int i = 0; i < 150; ++i) {
        const std::string href = "/book/" + std::to_string(i) + ".vcf";
        members += "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>\"e" + std::to_string(i) +
                   "\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
        if (i != 7) all += with_card(href, "\"e" + std::to_string(i) + "\"", vcard("P" + std::to_string(i)));
    }
    all += with_card("/book/other.vcf", "\"o\"", vcard("Other"));  // came since: not asked for, not taken
    const std::string report = card_reply(members + "<d:sync-token>token-1</d:sync-token>");
    const std::string multiget = card_reply(with_card("/book/7.vcf", "\"e7\"", vcard("P7")));
    test::LoopbackServer server({test::LoopbackServer::reply(ctag_reply("\"c1\"")), test::LoopbackServer::reply(report),
                                 test::LoopbackServer::reply(card_reply(all)), test::LoopbackServer::reply(multiget)});
    HttpClient http(loopback_options());
    SyncState state;
    state.book_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/book/";
    std::vector<std::size_t> progress;
    Result<Incoming> in = receive_changes(http, state, {}, [&](const std::string& what, std::size_t done, std::size_t total) {
        // The report itself first, with nothing counted yet; then the cards, of the 150 wanted.
        if (what == "Receiving contacts" && total != 0) {
            progress.push_back(done);
            EXPECT_EQ(total, 150u);
        }
    });
    ASSERT_TRUE(in.ok()) << in.error().message;
    const std::vector<std::string> asked = server.requests();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_NE(asked[2].find("addressbook-query"), std::string::npos);
    EXPECT_NE(asked[2].find("filter"), std::string::npos);
    EXPECT_NE(asked[3].find("addressbook-multiget"), std::string::npos);
    EXPECT_NE(asked[3].find("/book/7.vcf"), std::string::npos) << "the one card the query left out";
    EXPECT_EQ(asked[3].find("/book/8.vcf"), std::string::npos);
    ASSERT_EQ(in.value().state.entries.size(), 150u);
    for (const SyncEntry& e : in.value().state.entries) {
        EXPECT_NE(e.href, "/book/other.vcf");
        EXPECT_EQ(card_fields(card_of(in.value().state, e))[kFieldFirst], "P" + e.href.str().substr(6, e.href.size() - 10));
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 150u);

    // A server that does not answer the query: every card by multiget.
    test::LoopbackServer refusing({test::LoopbackServer::reply(ctag_reply("\"c1\"")), test::LoopbackServer::reply(report),
                                   test::LoopbackServer::reply("HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
                                   test::LoopbackServer::reply(card_reply("")), test::LoopbackServer::reply(card_reply(""))});
    state.book_url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/book/";
    in = receive_changes(http, state, {}, {});
    ASSERT_TRUE(in.ok()) << in.error().message;
    const std::vector<std::string> then = refusing.requests();
    ASSERT_EQ(then.size(), 5u) << "150 cards in two multigets";
    EXPECT_NE(then[3].find("addressbook-multiget"), std::string::npos);
    EXPECT_NE(then[4].find("/book/149.vcf"), std::string::npos);
}

// ---- the book as the sync sees it ------------------------------------------------------------------------

class Snapshot : public test::DomoraTest {};

TEST_F(Snapshot, ARecordAsItsContactsBaseSaysCarriesNoFieldsAndIsMergedAsThatBase) {
    app_paths().address_file = path("address10.dat");
    AddressStore store;
    AddressRecordIndex index(store);
    std::map<std::string, std::int32_t> id;
    for (const char* first : {"Ann", "Bob", "Cy", "Di", "Ed"}) {
        AddressFields stored;
        id[first] = index.add(fields({{kFieldFirst, first}, {kFieldCity, "Oslo"}}), stored);
    }
    SyncState state;
    const auto link = [&](const std::string& first, const std::string& etag, const AddressFields& base) {
        SyncEntry e;
        e.record_id = id[first];
        e.href = "/book/" + first + ".vcf";
        e.etag = etag;
        give_card(state, e, vcard(first));
        give_base(state, e, base);
        state.entries.push_back(e);
    };
    link("Ann", "\"a1\"", fields({{kFieldFirst, "Ann"}, {kFieldCity, "Oslo"}}));  // as synced
    link("Bob", "\"b1\"", fields({{kFieldFirst, "Bob"}, {kFieldCity, "Bergen"}}));  // changed here since
    link("Di", "", fields({{kFieldFirst, "Di"}, {kFieldCity, "Oslo"}}));  // its upload not confirmed
    link("Ed", "\"e1\"", fields({{kFieldFirst, "Ed"}, {kFieldCity, "Oslo"}}));
    link("Ed", "\"e2\"", fields({{kFieldFirst, "Ed"}, {kFieldCity, "Oslo"}}));  // a second contact for one record
    // Cy has no contact: a new record.
    const BookSnapshot book = book_snapshot(store, state);
    ASSERT_EQ(book.size(), 5u);
    for (const BookContact& c : book) {
        EXPECT_EQ(c.as_synced, c.id == id["Ann"]) << c.id;
        EXPECT_EQ(c.fields.bytes().empty(), c.as_synced) << c.id;
    }

    // The server changed Ann's city and Bob's e-mail: both merge as if the snapshot held every field.
    state.entries.resize(2);
    give_card(state, state.entries[0], "BEGIN:VCARD\nVERSION:3.0\nUID:Ann\nN:;Ann;;;\nFN:Ann\nADR:;;;Oslo;;;\nEND:VCARD\n");
    give_card(state, state.entries[1], "BEGIN:VCARD\nVERSION:3.0\nUID:Bob\nN:;Bob;;;\nFN:Bob\nADR:;;;Bergen;;;\nEND:VCARD\n");
    state.token = "token-1";
    const std::string report = card_reply(
        with_card("/book/Ann.vcf", "\"a2\"", "BEGIN:VCARD\nVERSION:3.0\nUID:Ann\nN:;Ann;;;\nFN:Ann\nADR:;;;Rome;;;\nEND:VCARD\n") +
        with_card("/book/Bob.vcf", "\"b2\"",
                  "BEGIN:VCARD\nVERSION:3.0\nUID:Bob\nN:;Bob;;;\nFN:Bob\nADR:;;;Bergen;;;\nEMAIL:bob@example.org\nEND:VCARD\n") +
        "<d:sync-token>token-2</d:sync-token>");
    test::LoopbackServer server({test::LoopbackServer::reply(ctag_reply("\"c2\"")), test::LoopbackServer::reply(report)});
    state.book_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/book/";
    HttpClient http(loopback_options());
    Result<Incoming> in = receive_changes(http, state, book_snapshot(store, state), {});
    ASSERT_TRUE(in.ok()) << in.error().message;
    ASSERT_EQ(in.value().changes.size(), 2u);
    for (const BookChange& c : in.value().changes) {
        EXPECT_EQ(c.before, index.find(c.id)->fields) << "the record as it is, whether or not the snapshot held it";
        AddressFields want = c.before;
        if (c.id == id["Ann"]) want[kFieldCity] = "Rome";
        if (c.id == id["Bob"]) want[kFieldEmail] = "bob@example.org";
        EXPECT_EQ(c.after, want) << c.id;
    }
}

// ---- a PUT answered without an ETag -------------------------------------------------------------------

// The cards they keep wait in a spool, a file of the scratch folder.
class Send : public test::DomoraTest {};

TEST_F(Send, APutWithoutAnEtagFetchesTheCardAsTheServerKeepsItInsteadOfSendingItAgain) {
    const std::string stored = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:kept-by-server\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\n";
    const std::string multistatus =
        "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:response>"
        "<d:href>/book/HREF</d:href><d:propstat><d:prop><d:getetag>\"rewritten\"</d:getetag><c:address-data>" + stored +
        "</c:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
    // The href is the UID we choose, so the answer is written once the PUT told it.
    test::LoopbackServer server({test::LoopbackServer::reply("HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
                                 test::LoopbackServer::reply("")});
    SyncState state;
    state.book_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/book/";
    BookSnapshot book{{7, false, fields({{kFieldFirst, "Ann"}, {kFieldLast, "Lee"}})}};
    HttpOptions options;
    options.allow_plain_http = true;
    options.connect_timeout_ms = 2000;
    options.idle_timeout_s = 2;
    HttpClient http(options);
    Result<Outgoing> sent = send_changes(http, state, book, kStamp, {}, {});
    // The second answer was empty: the fetch failed, and the card stays unconfirmed for the next sync.
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    ASSERT_EQ(state.entries.size(), 1u);
    EXPECT_EQ(state.entries[0].etag, "") << "no ETag came: none is made up";
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].rfind("PUT /book/", 0), 0u);
    EXPECT_NE(server.requests()[0].find("If-None-Match: *"), std::string::npos);
    EXPECT_EQ(server.requests()[1].rfind("REPORT /book/", 0), 0u) << "the card is fetched, not sent again";

    // With an answer to the fetch, the card and ETag are the server's.
    const std::string href = state.entries[0].href.str().substr(6);
    std::string answer = multistatus;
    answer.replace(answer.find("HREF"), 4, href);
    test::LoopbackServer second({test::LoopbackServer::reply("HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
                                 test::LoopbackServer::reply("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\n"
                                                             "Content-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer)});
    state.book_url = "http://127.0.0.1:" + std::to_string(second.port()) + "/book/";
    sent = send_changes(http, state, book, kStamp, {}, {});
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    ASSERT_EQ(state.entries.size(), 1u);
    EXPECT_EQ(state.entries[0].etag, "\"rewritten\"");
    EXPECT_EQ(card_uid(card_of(state, state.entries[0])), "kept-by-server");
}

}  // namespace
}  // namespace domora
