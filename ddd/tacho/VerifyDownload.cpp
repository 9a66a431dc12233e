#include "ddd/tacho/VerifyDownload.h"

#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/common/Json.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/VerifyCard.h"
#include "ddd/tacho/VerifyVu.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::sign {
namespace {

using V = SignatureVerdict;

const Gen1KeyStore& gen1Store() {
    static const Gen1KeyStore store = [] {
        Gen1KeyStore s;
        europeanKeyStore(s);
        return s;
    }();
    return store;
}

const Gen2TrustStore& gen2Store() {
    static const Gen2TrustStore store = [] {
        Gen2TrustStore s;
        ercaRootStore(s);
        return s;
    }();
    return store;
}

bool anyLine(const std::vector<CheckLine>& lines, V verdict) {
    for (const CheckLine& l : lines) {
        if (l.verdict == verdict) return true;
    }
    return false;
}

void takeVuReport(FileVerification& v, const VuVerificationReport& r) {
    v.kind = "vu";
    v.verdict = r.verdict;
    v.rootAnchored = r.anchored;
    const bool nothingSigned = r.noSignedContent;
    const bool failed = !nothingSigned && anyLine(r.lines, V::SIGNATURE_INVALID);
    verificationStatus(v, failed, nothingSigned);
}

}  // namespace

FileVerification verifyDownload(std::span<const std::uint8_t> bytes) {
    FileVerification v;
    if (!std::holds_alternative<ParseError>(parseCardDownload(bytes))) {
        const Gen1KeyStore& g1 = gen1Store();
        const Gen2TrustStore& g2 = gen2Store();
        const CardVerificationReport r = verifyCardWithStores(bytes, g2, &g1);
        v.kind = "card";
        v.verdict = r.verdict;
        v.gen1Only = r.gen1Only;
        v.rootAnchored = r.gen1Only ? r.gen1Anchored
                                    : r.gen2Anchored && (!r.gen1ContentPresent || r.gen1Anchored);
        const bool failed = r.gen2SignatureFailures != 0 || r.gen1SignatureFailures != 0 ||
                            anyLine(r.lines, V::SIGNATURE_INVALID);
        verificationStatus(v, failed, r.noSignatureRecords);
        v.missingRecords = r.missingRecords;
        return v;
    }
    v.damagedCard = startsLikeCardDownload(bytes);
    if (v.damagedCard) return v;
    if (isGen1VuDownload(bytes)) {
        // A download that no longer frames because a count inside a block was changed is still
        // a vehicle-unit download: it is checked (and its framing reported) as long as at least
        // one whole block could be read, so that the change shows as tampering.
        if (frameVuDownloadGen1(bytes).blocks.empty()) return v;
        takeVuReport(v, verifyVuGen1(bytes, gen1Store()));
        return v;
    }
    if (!frameVuDownloadGen2(bytes)) return v;
    takeVuReport(v, verifyVuGen2(bytes, gen2Store()));
    return v;
}

std::string verifyFileJson(const std::string& utf8Path) {
    const std::vector<std::uint8_t> bytes = readFileOrEmpty(utf8Path);
    if (bytes.empty()) {
        return "{\"ok\":false,\"error\":" + app::jsonString("cannot read file: " + utf8Path) + "}";
    }
    return verificationJson(verifyDownload(bytes));
}

std::string verifyBytesJson(std::span<const std::uint8_t> bytes) {
    return verificationJson(verifyDownload(bytes));
}

CardVerificationReport verifyCardWithStores(std::span<const std::uint8_t> bytes,
                                            const Gen2TrustStore& store,
                                            const Gen1KeyStore* gen1Store) {
    return verifyCard(bytes, store, gen1Store);
}

CardVerificationReport verifyCardGen2Only(std::span<const std::uint8_t> bytes,
                                          const Gen2TrustStore& store) {
    return verifyCard(bytes, store, nullptr);
}

CardVerificationReport verifyCardDefault(std::span<const std::uint8_t> bytes) {
    static const Gen2TrustStore empty;
    return verifyCard(bytes, empty, nullptr);
}

VuVerificationReport verifyVuGen2Default(std::span<const std::uint8_t> bytes) {
    static const Gen2TrustStore empty;
    return verifyVuGen2(bytes, empty);
}

}  // namespace ddd::sign
