// Download bytes through the signature checks: the entry with the built-in roots and each
// check with the roots of the test hierarchy (so that signed seeds reach the signature
// arithmetic). Nothing may crash or throw, and the reply must be one of the status codes; a file
// that is not one download is never authentic, and only such a file is called so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/VerifyCard.h"
#include "ddd/tacho/VerifyDownload.h"
#include "ddd/tacho/VerifyVu.h"
#include "ddd/tacho/VuParse.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "tests/support/SignedDownloads.h"

namespace verify_download_fuzz {

bool knownStatus(const std::string& s) {
    return s == "authentic" || s == "tampered" || s == "no_signatures" || s == "unknown_root" ||
           s == "expired" || s == "unreadable" || s == "unknown_file" || s == "several_downloads" ||
           s == "trailing_bytes" || s == "stray_bytes";
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const ddd::FileVerification v = ddd::sign::verifyDownload(bytes);
    fuzzCheck(knownStatus(v.status));
    const ddd::CardFileFault fault = ddd::cardFileFault(bytes);
    fuzzCheck(fault == ddd::CardFileFault::none || v.status != "authentic");
    fuzzCheck(v.status != "several_downloads" || fault == ddd::CardFileFault::severalDownloads);
    fuzzCheck(v.status != "trailing_bytes" || fault == ddd::CardFileFault::trailingBytes);
    fuzzCheck(v.status != "stray_bytes" || fault == ddd::CardFileFault::strayBytes);
    fuzzCheck(ddd::sign::verificationJson(v).rfind("{\"ok\":true,", 0) == 0);
    fuzzCheck(v.missingRecords.empty() || v.kind != "unknown" || v.damagedCard);
    // The framing pass that refuses non-downloads early agrees with the full walk.
    fuzzCheck(ddd::frameVuDownloadGen2(bytes) == ddd::parseVuDownloadGen2(bytes).framed);

    const auto& h = ddd::testing::testHierarchy();
    const auto card = ddd::sign::verifyCard(bytes, h.gen2Store, &h.gen1Store);
    fuzzCheck(!card.lines.empty());
    fuzzCheck(card.gen2SignatureFailures <= card.gen2EfsChecked);
    const auto gen1 = ddd::sign::verifyVuGen1(bytes, h.gen1Store);
    fuzzCheck(gen1.lines.size() >= 2);
    const auto gen2 = ddd::sign::verifyVuGen2(bytes, h.gen2Store);
    fuzzCheck(gen2.lines.size() >= 2 && gen2.lines.size() <= 2 + 8193);
    return 0;
}

}  // namespace verify_download_fuzz
