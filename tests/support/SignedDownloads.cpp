/*
 * Builds a test certificate hierarchy and uses it to sign card and vehicle-unit downloads, or to
 * damage them in one chosen spot. The hierarchy is made once and shared, so the certificates put
 * into a download match the keys that sign its data. Card downloads are taken apart into records
 * and written anew with certificates and signatures added; vehicle-unit downloads keep their
 * layout and only have signature bytes overwritten. The damaging helpers do not sign again, so a
 * test signs first and damages afterwards.
 */
#include "tests/support/SignedDownloads.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/VerifyVu.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::testing {

using namespace ddd::sign;

namespace {

Gen1CertFields gen1Fields(std::array<std::uint8_t, 8> car, std::array<std::uint8_t, 8> chr,
                          std::uint8_t equipment) {
    Gen1CertFields f;
    f.car = car;
    f.chr = chr;
    // The last byte of this field holds the equipment type; the six before it keep their defaults.
    f.cha[6] = equipment;
    return f;
}

Gen2CertFields gen2Fields(std::array<std::uint8_t, 8> car, std::array<std::uint8_t, 8> chr,
                          std::uint8_t equipment) {
    Gen2CertFields f;
    f.car = car;
    f.chr = chr;
    f.cha[6] = equipment;
    return f;
}

bool carriesSignature(std::uint16_t fid) {
    return fid != 0x0002 && fid != 0x0005 && fid != 0xC100 && fid != 0xC101 && fid != 0xC108 &&
           fid != 0xC109;
}

std::size_t vuArrayEnd(const Bytes& bytes, std::size_t p) {
    // The five header bytes are the type, then element size and count, both high byte first. With
    // size 4 and count 3 an array at 10 ends at 10 + 5 + 12 = 27. The caller must make sure that
    // five bytes are there; an array running past the data is cut at its end.
    const std::size_t size = (std::size_t{bytes[p + 1]} << 8) | bytes[p + 2];
    const std::size_t count = (std::size_t{bytes[p + 3]} << 8) | bytes[p + 4];
    return std::min(bytes.size(), p + 5 + size * count);
}

}  // namespace

Bytes vuWithoutArrays(const Bytes& download, const std::function<bool(std::uint8_t)>& drop) {
    Bytes out;
    std::size_t p = 0;
    while (p + 5 <= download.size()) {
        const auto at = download.begin() + static_cast<std::ptrdiff_t>(p);
        // Arrays are stepped over whole, so a 0x76 inside their data is not taken for a block. The
        // end lies at least five bytes on, so the loop always advances.
        if (download[p] == 0x76) {  // a block's start
            out.insert(out.end(), at, at + 2);
            p += 2;
            continue;
        }
        const std::size_t end = vuArrayEnd(download, p);
        if (!drop(download[p])) out.insert(out.end(), at, download.begin() + static_cast<std::ptrdiff_t>(end));
        p = end;
    }
    return out;
}

Bytes vuWithUnknownRoot(Bytes download, bool gen2) {
    // First generation: the overview opens with the member-state certificate, whose last 8 bytes
    // name the key it opens under.
    if (!gen2) {
        // Byte 195 is the last of the 194-byte certificate after the two-byte block start; at()
        // throws when the download is shorter.
        download.at(2 + 194 - 1) ^= 0x01;
        return download;
    }
    // Starts behind the block's two bytes and steps from array to array up to type 0x04, so that
    // the search below does not match in an earlier array.
    std::size_t p = 2;
    while (p + 5 <= download.size() && download[p] != 0x04) p = vuArrayEnd(download, p);
    const std::uint8_t car[] = {0x42, 0x08};  // the authority reference's tag and length
    // The clamp matters for a download of fewer than two bytes, where p already lies past the end.
    const auto begin = download.begin() + static_cast<std::ptrdiff_t>(std::min(p, download.size()));
    const auto at = std::search(begin, download.end(), std::begin(car), std::end(car));
    if (at == download.end() || download.end() - at < 10) throw std::invalid_argument("no member-state certificate");
    // Changes the last of the eight reference bytes after tag and length; the check above made
    // sure that all ten are there.
    at[2 + 7] ^= 0x01;
    return download;
}

const TestHierarchy& testHierarchy() {
    static const TestHierarchy h = [] {
        TestHierarchy t;
        // The references come before the certificates, because each certificate carries its
        // issuer's reference first and its own second.
        t.gen1RootRef = {0xFD, 0x54, 0x53, 0x54, 0x00, 0xFF, 0xFF, 0x01};
        t.gen1MemberRef = {0x0D, 0x54, 0x53, 0x54, 0x01, 0xFF, 0xFF, 0x01};
        t.gen1EquipmentRef = {0x0D, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
        addEuropeanKey(t.gen1Store, testRsaKey(0).publicKey144(t.gen1RootRef));
        t.gen1MemberCert = makeGen1Certificate(
            testRsaKey(0), gen1Fields(t.gen1RootRef, t.gen1MemberRef, 0), testRsaKey(1));
        t.gen1CardCert = makeGen1Certificate(
            testRsaKey(1), gen1Fields(t.gen1MemberRef, t.gen1EquipmentRef, 1), testRsaKey(2));
        // Card and unit share RSA key 2 and one reference in this generation; only the equipment
        // type, 1 or 6, tells their certificates apart.
        t.gen1VuCert = makeGen1Certificate(
            testRsaKey(1), gen1Fields(t.gen1MemberRef, t.gen1EquipmentRef, 6), testRsaKey(2));

        t.gen2Root = makeTestEcKey("brainpoolP256r1", "test root");
        // The member state's key lies on another curve than its neighbours, so checking the chain
        // has to switch curves between steps.
        t.gen2Member = makeTestEcKey("nistP256", "test member state");
        t.gen2Card = makeTestEcKey("brainpoolP256r1", "test card");
        t.gen2Vu = makeTestEcKey("brainpoolP256r1", "test unit");
        t.gen2RootRef = {0xFD, 0x54, 0x53, 0x54, 0x01, 0xFF, 0xFF, 0x01};
        t.gen2MemberRef = {0x0D, 0x54, 0x53, 0x54, 0x02, 0xFF, 0xFF, 0x01};
        t.gen2EquipmentRef = {0x0D, 0x00, 0x00, 0x00, 0x05, 0x06, 0x07, 0x08};
        // The root signs itself, so both references are the same.
        t.gen2RootCert = makeGen2Certificate(
            t.gen2Root, gen2Fields(t.gen2RootRef, t.gen2RootRef, 0x0D), t.gen2Root);
        t.gen2MemberCert = makeGen2Certificate(
            t.gen2Root, gen2Fields(t.gen2RootRef, t.gen2MemberRef, 0x0E), t.gen2Member);
        t.gen2CardCert = makeGen2Certificate(
            t.gen2Member, gen2Fields(t.gen2MemberRef, t.gen2EquipmentRef, 0x01), t.gen2Card);
        t.gen2VuCert = makeGen2Certificate(
            t.gen2Member, gen2Fields(t.gen2MemberRef, t.gen2EquipmentRef, 0x06), t.gen2Vu);
        if (!addGen2Root(t.gen2Store, t.gen2RootCert)) throw std::logic_error("test root");
        return t;
    }();
    return h;
}

std::vector<CardRecord> signCardRecords(const std::vector<CardRecord>& records) {
    const TestHierarchy& h = testHierarchy();
    bool gen1 = false, gen2 = false;
    // Appendix 0 holds first-generation data and 2 second-generation data; their signatures go
    // under 1 and 3. Certificates are added only for a generation that occurs.
    for (const CardRecord& r : records) {
        gen1 = gen1 || r.appendix == 0;
        gen2 = gen2 || r.appendix == 2;
    }
    std::vector<CardRecord> out;
    if (gen1) {
        out.push_back({0xC108, 0, h.gen1MemberCert});
        out.push_back({0xC100, 0, h.gen1CardCert});
    }
    if (gen2) {
        out.push_back({0xC101, 2, h.gen2CardCert});
        out.push_back({0xC108, 2, h.gen2MemberCert});
    }
    for (const CardRecord& r : records) {
        // Old signatures and certificates are dropped, since new ones take their place and would
        // otherwise appear twice. Files 0x0002 and 0x0005 are kept but get no signature.
        if (r.appendix == 1 || r.appendix == 3 || !carriesSignature(r.fid)) {
            if (r.appendix == 0 || r.appendix == 2) {
                if (r.fid == 0x0002 || r.fid == 0x0005) out.push_back(r);
            }
            continue;
        }
        out.push_back(r);
        if (r.appendix == 0) {
            out.push_back({r.fid, 1, signGen1(testRsaKey(2), r.value)});
        } else {
            out.push_back({r.fid, 3, signGen2(h.gen2Card, r.value)});
        }
    }
    return out;
}

Bytes signCardDownload(const Bytes& download) {
    auto parsed = readTlvRecords(download);
    std::vector<CardRecord> records;
    // std::get throws std::bad_variant_access when the download could not be parsed. Each value is
    // copied, so the records own their bytes.
    for (const TlvRecord& r : std::get<TlvContainer>(parsed).records) {
        records.push_back({r.fid, r.appendix, Bytes(r.value, r.value + r.length)});
    }
    return writeCardDownload(signCardRecords(records));
}

std::size_t recordIndex(const std::vector<CardRecord>& records, std::uint16_t fid,
                        std::uint8_t appendix) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].fid == fid && records[i].appendix == appendix) return i;
    }
    throw std::out_of_range("no such record");
}

Bytes signVuGen1(Bytes download) {
    const VuGen1Framing framing = frameVuDownloadGen1(download);
    for (const VuBlockFrame& b : framing.blocks) {
        // Key 2 is the one certified in both first-generation equipment certificates. Its 128-byte
        // signature replaces the bytes at the block's signature offset, so no other offset moves.
        const Bytes sig =
            signGen1(testRsaKey(2), std::span(download).subspan(b.dataOffset, b.dataLength));
        std::copy(sig.begin(), sig.end(),
                  download.begin() + static_cast<std::ptrdiff_t>(b.signatureOffset));
    }
    return download;
}

Bytes signVuGen2(Bytes download) {
    Gen2Certificate member, vu;
    std::vector<VuGen2Block> blocks;
    std::int64_t t = 0;
    scanVuGen2Blocks(download, member, vu, blocks, t);
    for (const VuGen2Block& b : blocks) {
        // The unit's key lies on a 256-bit curve and gives 2 * 32 = 64 bytes, so a signature field
        // of another size is left alone: writing there would overrun it or fill it only in part.
        if (!b.isSigned || b.signedLength == 0 || b.signatureSize != 64) continue;
        const Bytes sig = signGen2(testHierarchy().gen2Vu,
                                   std::span(download).subspan(b.signedOffset, b.signedLength));
        std::copy(sig.begin(), sig.end(),
                  download.begin() + static_cast<std::ptrdiff_t>(b.signatureOffset));
    }
    return download;
}

VuSpec testHierarchyUnit(std::uint32_t currentTime) {
    VuSpec spec;
    spec.vin = "WDB96340310123456";
    spec.plate = "B-XY 4711";
    // These two certificates belong to the key that signVuGen2 signs with; another pair would not
    // match its signatures.
    spec.memberStateCertificate = testHierarchy().gen2MemberCert;
    spec.vuCertificate = testHierarchy().gen2VuCert;
    spec.currentTime = currentTime;
    return spec;
}

Bytes flippedInText(Bytes download, std::string_view text) {
    // Only the first occurrence is changed, by its first character's lowest bit: "B-XY" becomes
    // "C-XY". The length stays the same, so the download can still be split up as before.
    const auto at = std::search(download.begin(), download.end(), text.begin(), text.end());
    if (at == download.end()) throw std::invalid_argument("the download does not hold the text");
    *at ^= 0x01;
    return download;
}

}  // namespace ddd::testing
