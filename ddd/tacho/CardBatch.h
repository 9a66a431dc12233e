#pragma once

#include <array>
#include <compare>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "ddd/tacho/Verdict.h"

namespace ddd {

// A file whose bytes equal those of a parsed one: its path and that one's index.
struct SameContentCopy {
    std::filesystem::path path;
    std::size_t of = 0;
};

// A card download of a batch that is set aside for its failed signature check, with its verdict.
struct FailedCheckFile {
    std::filesystem::path path;
    FileVerification verification;
};

// The card files of a batch that parsed, in input order. files[i] was parsed from buffers[i],
// read from paths[i]; the cards point into their buffers, whose heap blocks never move. The
// cards are released before the buffers. parseDriverFilesOnce keeps no buffers: its cards hold
// their decoded blocks without records.
struct ParsedDriverFiles {
    std::vector<std::filesystem::path> paths;
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<std::unique_ptr<DriverCardFile>> files;
    // The signature verdict of files[i] (sign::downloadVerdicts).
    std::vector<FileVerification> verdicts;
    // The mark of files[i]'s file as its read opened it, before its bytes were read.
    std::vector<sign::ReadMark> marks;
    // parseDriverFilesOnce only: the other files of the same content as a parsed one, in input
    // order, kept without bytes or card.
    std::vector<SameContentCopy> copies;
    // Downloads whose check fails beside one whose check does not (sign::setAsideForCheck), their
    // copies after them: parsed, but neither among the files nor analysed.
    std::vector<FailedCheckFile> failedCheck;
    // Card downloads whose own records name another card than the batch's (BatchMember): no file
    // of the batch, neither analysed nor named, in input order.
    std::vector<std::filesystem::path> otherCards;

    ParsedDriverFiles() = default;
    ParsedDriverFiles(ParsedDriverFiles&&) = default;
    ParsedDriverFiles& operator=(ParsedDriverFiles&&) = default;
    ParsedDriverFiles(const ParsedDriverFiles&) = delete;
    ParsedDriverFiles& operator=(const ParsedDriverFiles&) = delete;
};

// Whether a card download's bytes, as read, name the batch's card: a file found as a driver's
// by a label kept from before may hold another card's download now. Empty: every card download
// belongs.
using BatchMember = std::function<bool(std::span<const std::uint8_t> bytes)>;

// Reads (at most 128 MiB each) and parses every file on several threads, and takes the verdict of
// each card download. Files that cannot be read or are no card download are left out silently;
// a download whose records name another card (`member`) is left out and listed (otherCards); a
// download whose check fails beside one whose check does not is set aside (failedCheck).
// Throws only what reading or parsing throws (out of memory).
ParsedDriverFiles parseDriverFiles(const std::vector<std::filesystem::path>& paths,
                                   const BatchMember& member = {});

// The same holding each content once: a file whose bytes equal those of another card download of
// the batch (the same size and SHA-256) is let go, and listed among `copies`, so that a driver's
// hundreds of backup copies cost the memory of one. The files are read, parsed and checked a lot
// at a time, and each lot's bytes let go before the next: the cards keep their decoded blocks
// but no records, and no buffer is kept, so that what a driver's downloads hold grows with
// what they record, not with their bytes.
ParsedDriverFiles parseDriverFilesOnce(const std::vector<std::filesystem::path>& paths);

// A file's content as a batch tells copies apart: its size and SHA-256.
struct ContentKey {
    std::size_t size = 0;
    std::array<std::uint8_t, 32> digest{};

    friend auto operator<=>(const ContentKey&, const ContentKey&) = default;
};

// One lot of parseDriverFilesInLots, files [begin, end) of the batch: the card downloads parsed
// from it, each with the position of its file, its verdict and its content, and the lot's files
// whose content equals a card download parsed before (in this lot or an earlier one), each with
// the position of that download's file.
struct ParsedLot {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::size_t> positions;
    std::vector<std::unique_ptr<DriverCardFile>> cards;
    std::vector<FileVerification> verdicts;
    std::vector<ContentKey> contents;
    std::vector<std::pair<std::size_t, std::size_t>> copies;
};

// parseDriverFilesOnce a lot of `lotSize` files at a time, each lot handed to `take` and let go
// when it returns, so that no more than a lot of downloads is held; `take` returning false stops
// the batch. No download is set aside for its check: that is decided over all the verdicts.
void parseDriverFilesInLots(const std::vector<std::filesystem::path>& paths, std::size_t lotSize,
                            const std::function<bool(ParsedLot&)>& take);

// The card download of a file parsed again, held as a lot holds it (its decoded blocks, no records
// and no bytes), when the file still has `content`; none when it changed, can no longer be read
// or holds no card download. For a caller that let a lot go and needs one of its downloads again.
std::unique_ptr<DriverCardFile> parseDriverFileAgain(const std::filesystem::path& path, const ContentKey& content);

// The card downloads of a group set aside for their check (sign::setAsideForCheck), in order; a
// damaged one is not among them: it is set aside as damaged, which says more.
std::vector<bool> setAsideCards(const std::vector<const DriverCardFile*>& cards,
                                const std::vector<FileVerification>& verdicts);

// Every card download of the batch, copies included, in the order of `requested`: each path with
// the card read from it or from its equal.
struct CardsInOrder {
    std::vector<std::filesystem::path> paths;
    std::vector<const DriverCardFile*> cards;
};
CardsInOrder cardsInRequestOrder(const std::vector<std::filesystem::path>& requested,
                                 const ParsedDriverFiles& parsed);
// The card read for each of `requested` (from it or from its equal), null where none was: the
// same without a copy of the paths.
std::vector<const DriverCardFile*> cardsOfRequested(const std::vector<std::filesystem::path>& requested,
                                                    const ParsedDriverFiles& parsed);

// The same, one file after the other on the caller's thread. Appends the bytes of every file
// that parsed to `buffers` (the k-th appended buffer backs element k of the result) and sets
// `error` to the first problem when it is empty on entry, and `failedPath`, when given, to the
// file of that problem. `marks`, when given, gets the mark each parsed card's read opened its
// file with (sign::ReadMark), in the order of the result.
std::vector<DriverCardFile> loadDriverCardFiles(const std::vector<std::string>& paths,
                                                std::vector<std::vector<std::uint8_t>>& buffers,
                                                std::string& error,
                                                std::string* failedPath = nullptr,
                                                std::vector<sign::ReadMark>* marks = nullptr);

}  // namespace ddd
