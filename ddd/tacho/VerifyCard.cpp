#include "ddd/tacho/VerifyCard.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/Sha.h"
#include "ddd/tacho/VerifyDownload.h"

namespace ddd::sign {
namespace {

using V = SignatureVerdict;

const TlvRecord* findCardRecord(const std::vector<TlvRecord>& records, std::uint16_t fid,
                                std::uint8_t appendix) {
    for (const TlvRecord& r : records) {
        if (r.fid == fid && r.appendix == appendix) return &r;
    }
    return nullptr;
}

// The first record of each FID and appendix, found in one pass: every data record looks up its
// signature, and a download may hold very many records.
class FirstRecords {
  public:
    explicit FirstRecords(const std::vector<TlvRecord>& records) {
        for (const TlvRecord& r : records) first_.try_emplace(key(r.fid, r.appendix), &r);
    }
    const TlvRecord* find(std::uint16_t fid, std::uint8_t appendix) const {
        const auto it = first_.find(key(fid, appendix));
        return it == first_.end() ? nullptr : it->second;
    }

  private:
    static std::uint32_t key(std::uint16_t fid, std::uint8_t appendix) {
        return (std::uint32_t{fid} << 8) | appendix;
    }
    std::unordered_map<std::uint32_t, const TlvRecord*> first_;
};

bool hasAppendix(const std::vector<TlvRecord>& records, std::uint8_t appendix) {
    for (const TlvRecord& r : records) {
        if (r.appendix == appendix) return true;
    }
    return false;
}

// Identification and certificate EFs carry no signature of their own.
bool isUnsignedEf(std::uint16_t fid) {
    return fid == 0x0002 || fid == 0x0005 || fid == 0xC100 || fid == 0xC101 || fid == 0xC108 ||
           fid == 0xC109;
}

std::string efItem(std::uint16_t fid, const char* suffix) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "EF 0x%04X%s", fid, suffix);
    return buf;
}

// Whether the download holds the application of this generation (data appendix 0 or 2). The
// second generation counts from any of its records, the master-file copies and certificates
// included, so a download whose second-generation files were stripped still shows that it had
// them. The first generation counts from its signed files only: every download begins with the
// master-file records 0002 and 0005 under appendix 0, whichever applications follow.
bool holdsGeneration(const std::vector<TlvRecord>& records, std::uint8_t dataAppendix) {
    for (const TlvRecord& r : records) {
        if ((r.appendix & 2) != dataAppendix) continue;
        if (dataAppendix == 2 || (r.fid != 0x0002 && r.fid != 0x0005)) return true;
    }
    return false;
}

// The signed records that every download of an application holds, in download order. On a
// first-generation card, card download, licence and specific conditions are left out: older
// cards and tools do not have them. A second-generation card holds them in each of its
// applications. Cards of other types than the driver card hold other data files, so only their
// application and identification count.
std::vector<std::uint16_t> requiredRecords(bool driverCard, bool gen2Card, bool gen2Application) {
    std::vector<std::uint16_t> fids = {0x0501, 0x0520};
    if (!driverCard) return fids;
    if (gen2Card) fids.insert(fids.end(), {0x050E, 0x0521});
    fids.insert(fids.end(), {0x0502, 0x0503, 0x0504, 0x0505, 0x0506, 0x0507, 0x0508});
    if (gen2Card) fids.push_back(0x0522);
    if (gen2Application) fids.insert(fids.end(), {0x0523, 0x0524});
    return fids;
}

}  // namespace

std::vector<std::string> missingRecords(const std::vector<TlvRecord>& records) {
    std::vector<std::string> missing;
    const bool driverCard = cardTypeFromTlv(records) == std::uint8_t{1};
    const bool gen2Card = holdsGeneration(records, 2);
    for (const std::uint8_t appendix : {std::uint8_t{0}, std::uint8_t{2}}) {
        // A second-generation card holds the first-generation application too (the units of
        // that generation read and write only it), so a download without it lost those days.
        const bool expected = holdsGeneration(records, appendix) || (appendix == 0 && gen2Card);
        if (!expected) continue;
        for (const std::uint16_t fid : requiredRecords(driverCard, gen2Card, appendix == 2)) {
            if (findCardRecord(records, fid, appendix) == nullptr)
                missing.push_back(efItem(fid, appendix == 0 ? " (Gen1)" : ""));
        }
    }
    return missing;
}

namespace {

std::uint32_t readU32(std::span<const std::uint8_t> v) {
    return (std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) | (std::uint32_t{v[2]} << 8) |
           std::uint32_t{v[3]};
}

bool cardExpiredAt(std::int64_t endOfValidity, std::int64_t downloadTime) {
    return endOfValidity > 0 && downloadTime != 0 && downloadTime > endOfValidity;
}

// The moment validity windows are judged: the card download time stored on the card.
std::int64_t referenceTime(const std::vector<TlvRecord>& records) {
    if (const TlvRecord* r = findCardRecord(records, 0x050E, 2); r != nullptr && r->length == 4) {
        const std::uint32_t v = readU32(r->bytes());
        if (v != 0 && v != 0xFFFFFFFFu) return v;
    }
    if (const TlvRecord* r = findCardRecord(records, 0x050E, 0); r != nullptr && r->length == 4) {
        const std::uint32_t v = readU32(r->bytes());
        if (v != 0xFFFFFFFFu) return v;
    }
    return 0;
}

struct Fold {
    V combined = V::VERIFIED;
    bool open = false;  // some line is still NOT_CHECKED
};

Fold foldLines(const std::vector<CheckLine>& lines) {
    Fold f;
    for (const CheckLine& l : lines) {
        f.combined = combineVerdicts(f.combined, l.verdict);
        if (l.verdict == V::NOT_CHECKED) f.open = true;
    }
    return f;
}

// No second-generation chain: anchored only through the first generation.
V ruleA(const CardVerificationReport& r) {
    const Fold f = foldLines(r.lines);
    if (f.combined != V::VERIFIED) return f.combined;
    if (f.open || (r.gen1ContentPresent && !r.gen1Anchored)) return V::CHAIN_VALID_NOT_ANCHORED;
    return V::VERIFIED;
}

V ruleB(const CardVerificationReport& r) {
    const Fold f = foldLines(r.lines);
    if (f.combined != V::VERIFIED) return f.combined;
    if (!r.gen2Anchored) return V::CHAIN_VALID_NOT_ANCHORED;
    return ruleA(r);
}

V ruleC(const CardVerificationReport& r) {
    const Fold f = foldLines(r.lines);
    if (f.combined != V::VERIFIED) return f.combined;
    return r.gen2Anchored ? V::VERIFIED : V::CHAIN_VALID_NOT_ANCHORED;
}

// A certificate that does not open under the key above it does not verify: it fails the check
// whatever the cause, unless that key cannot be used at all.
V certificateVerdict(CertificateCheck check) {
    return check == CertificateCheck::KEY_UNUSABLE ? V::UNSUPPORTED : V::SIGNATURE_INVALID;
}

// Opens the member-state certificate under the European key; keeps it when it is one.
CheckLine gen1MemberStateLine(const TlvRecord* record, std::int64_t downloadTime,
                              const Gen1KeyStore& store, CardVerificationReport& report,
                              std::optional<Gen1Certificate>& kept) {
    CheckLine line{"MemberState certificate (Gen1)", V::NOT_CHECKED, ""};
    if (record == nullptr) {
        line.verdict = V::MALFORMED, line.detail = "no EF CA_Certificate";
        return line;
    }
    const std::optional<KeyReference> car = gen1CertificateCar(record->bytes());
    if (!car) {
        line.verdict = V::SIGNATURE_INVALID, line.detail = "EF CA_Certificate is not 194 bytes";
        return line;
    }
    const Gen1Key* key = findGen1Key(store, *car);
    if (key == nullptr) {
        line.verdict = V::CHAIN_VALID_NOT_ANCHORED;
        line.detail = "no first generation European key for CAR " + hexOf(*car);
        return line;
    }
    report.gen1RootKeyKnown = true;
    Gen1Certificate cert;
    const CertificateCheck check = openGen1Certificate(record->bytes(), *key, cert);
    if (check != CertificateCheck::VALID) {
        line.verdict = certificateVerdict(check);
        line.detail =
            std::string("does not open under the European key: ") + certificateCheckName(check);
        return line;
    }
    if (!isTachographCha(cert) || cert.cha[6] != 0) {
        line.verdict = V::MALFORMED, line.detail = "not a member state certificate (CHA)";
        return line;
    }
    report.gen1Anchored = true;
    line.verdict = V::VERIFIED, line.detail = "anchored to the first generation European key";
    if (cardExpiredAt(cert.endOfValidity, downloadTime)) {
        line.verdict = V::CERTIFICATE_EXPIRED;
        line.detail = "member state certificate past its end of validity";
    }
    kept = std::move(cert);
    return line;
}

// A card certificate that does not verify under the member-state certificate beside it: the
// file's certificates come from different cards, so the file was changed or put together.
CheckLine gen1CardLine(const TlvRecord* record, std::int64_t downloadTime,
                       const std::optional<Gen1Certificate>& member,
                       std::optional<Gen1Key>& cardKey, CardVerificationReport& report) {
    CheckLine line{"Card certificate (Gen1)", V::NOT_CHECKED, ""};
    if (record == nullptr) {
        line.verdict = V::MALFORMED, line.detail = "no EF Card_Certificate";
        return line;
    }
    const std::optional<KeyReference> car = gen1CertificateCar(record->bytes());
    if (!car) {
        line.verdict = V::SIGNATURE_INVALID, line.detail = "EF Card_Certificate is not 194 bytes";
        return line;
    }
    if (!member) {
        line.detail = "the member state key is not available";
        return line;
    }
    if (*car != member->chr) {
        line.verdict = V::SIGNATURE_INVALID, line.detail = "Card.CAR != MS.CHR";
        report.certificatesMismatched = true;
        return line;
    }
    Gen1Certificate cert;
    const CertificateCheck check = openGen1Certificate(record->bytes(), member->key, cert);
    if (check != CertificateCheck::VALID) {
        line.verdict = certificateVerdict(check);
        line.detail =
            std::string("does not open under the member state key: ") + certificateCheckName(check);
        if (line.verdict == V::SIGNATURE_INVALID) report.certificatesMismatched = true;
        return line;
    }
    if (!isTachographCha(cert) || cert.cha[6] < 1 || cert.cha[6] > 4) {
        line.verdict = V::MALFORMED, line.detail = "not a card certificate (CHA)";
        return line;
    }
    line.verdict = V::VERIFIED;
    if (cardExpiredAt(cert.endOfValidity, downloadTime)) {
        line.verdict = V::CERTIFICATE_EXPIRED;
        line.detail = "card certificate past its end of validity";
    }
    cardKey = std::move(cert.key);
    return line;
}

void checkGen2Efs(const std::vector<TlvRecord>& records, const Gen2Certificate& signing,
                  CardVerificationReport& report) {
    const FirstRecords first(records);
    for (const TlvRecord& r : records) {
        if (r.appendix != 2 || isUnsignedEf(r.fid)) continue;
        CheckLine line{efItem(r.fid, ""), V::NOT_CHECKED, ""};
        const TlvRecord* sig = first.find(r.fid, 3);
        if (sig == nullptr) {
            line.verdict = V::SIGNATURE_INVALID, line.detail = "no signature";
            ++report.gen2EfsChecked;
            ++report.gen2SignatureFailures;
        } else if (signing.curve == nullptr) {
            line.verdict = V::UNSUPPORTED;
        } else {
            const std::size_t len = (signing.curve->bits + 7) / 8;
            ++report.gen2EfsChecked;
            if (sig->length != 2 * len) {
                line.verdict = V::UNSUPPORTED;
            } else {
                const std::span<const std::uint8_t> s = sig->bytes();
                const bool ok = ecdsaVerify(
                    *signing.curve, signing.publicKey, hashForBits(signing.curve->bits, r.bytes()),
                    bigFromBytes(s.first(len)), bigFromBytes(s.subspan(len)));
                line.verdict = ok ? V::VERIFIED : V::SIGNATURE_INVALID;
                if (!ok) ++report.gen2SignatureFailures;
            }
        }
        report.lines.push_back(std::move(line));
    }
}

// As in the first generation, a signing certificate that does not verify under the
// member-state certificate beside it shows a changed or put-together file.
CheckLine signingLine(const Gen2Certificate& signing, const Gen2Certificate& member,
                      std::int64_t t, CardVerificationReport& report) {
    CheckLine line{"CardSign certificate", V::NOT_CHECKED, ""};
    if (!member.ok) {
        line.verdict = V::MALFORMED;
    } else if (signing.car != member.chr) {
        line.verdict = V::SIGNATURE_INVALID, line.detail = "CardSign.CAR != MS.CHR";
        report.certificatesMismatched = true;
    } else if (signing.curve == nullptr || member.curve == nullptr) {
        line.verdict = V::UNSUPPORTED;
    } else if (!verifyGen2CertificateSignature(signing, member)) {
        line.verdict = V::SIGNATURE_INVALID;
        report.certificatesMismatched = true;
    } else {
        line.verdict = V::VERIFIED;
        if (outsideValidity(signing, t)) {
            line.verdict = V::CERTIFICATE_EXPIRED;
            line.detail = "CardSign cert outside validity window";
        }
    }
    return line;
}

}  // namespace

void verifyCardGen1(const std::vector<TlvRecord>& records, std::int64_t downloadTime,
                    const Gen1KeyStore& store, CardVerificationReport& report) {
    report.gen1Ran = true;
    const TlvRecord* member = findCardRecord(records, 0xC108, 0);
    const TlvRecord* card = findCardRecord(records, 0xC100, 0);
    if (member == nullptr && card == nullptr) {
        bool content = false;
        for (const TlvRecord& r : records) {
            if (r.appendix == 1 || (r.appendix == 0 && !isUnsignedEf(r.fid) && r.fid != 0x050E)) {
                content = true;
                break;
            }
        }
        if (!content) {
            report.gen1ContentPresent = false;
            return;
        }
    }
    report.gen1ContentPresent = true;

    std::optional<Gen1Certificate> keptMember;
    report.lines.push_back(gen1MemberStateLine(member, downloadTime, store, report, keptMember));
    std::optional<Gen1Key> cardKey;
    report.lines.push_back(gen1CardLine(card, downloadTime, keptMember, cardKey, report));

    const FirstRecords first(records);
    for (const TlvRecord& r : records) {
        if (r.appendix != 0 || isUnsignedEf(r.fid)) continue;
        const TlvRecord* sig = first.find(r.fid, 1);
        CheckLine line{efItem(r.fid, " (Gen1)"), V::NOT_CHECKED, ""};
        if (sig == nullptr) {
            line.verdict = V::SIGNATURE_INVALID, line.detail = "no Gen1 signature (unsigned data)";
            ++report.gen1EfsChecked;
            ++report.gen1SignatureFailures;
        } else if (!cardKey) {
            line.detail = "the card key is not available";
        } else {
            const SignatureCheck check = verifyGen1Signature(*cardKey, r.bytes(), sig->bytes());
            line.verdict = verdictOf(check);
            if (check == SignatureCheck::KEY_UNUSABLE) {
                line.detail = "KEY_UNUSABLE";
            } else if (check != SignatureCheck::VALID) {
                line.detail = signatureCheckName(check);
                ++report.gen1EfsChecked;
                ++report.gen1SignatureFailures;
            } else {
                ++report.gen1EfsChecked;
            }
        }
        report.lines.push_back(std::move(line));
    }
}

CardVerificationReport verifyCard(std::span<const std::uint8_t> bytes, const Gen2TrustStore& store,
                                  const Gen1KeyStore* gen1Store) {
    CardVerificationReport report;
    auto parsed = readTlvRecords(bytes);
    if (std::holds_alternative<ParseError>(parsed)) {
        report.verdict = V::MALFORMED;
        report.lines.push_back({"container", V::MALFORMED, "unparseable download"});
        return report;
    }
    const TlvContainer& container = std::get<TlvContainer>(parsed);
    const std::vector<TlvRecord>& records = container.records;
    report.noSignatureRecords = !hasAppendix(records, 1) && !hasAppendix(records, 3);
    report.missingRecords = missingRecords(records);

    Gen2Certificate signing, member;
    if (const TlvRecord* r = findCardRecord(records, 0xC101, 2))
        signing = parseGen2Certificate(r->bytes());
    if (const TlvRecord* r = findCardRecord(records, 0xC108, 2))
        member = parseGen2Certificate(r->bytes());
    report.gen2SigningCertificateParsed = signing.ok;
    report.gen2MemberStateCertificateParsed = member.ok;
    if (signing.ok) report.signingCertificate = summarizeGen2Certificate(signing);
    if (member.ok) report.memberStateCertificate = summarizeGen2Certificate(member);
    const std::int64_t t = referenceTime(records);

    if (!signing.ok) {
        // A signing certificate that is there but does not parse fails the check, as a signature
        // that does not match does: a changed byte must not make a changed file merely uncheckable.
        const bool unparsed = findCardRecord(records, 0xC101, 2) != nullptr;
        const CheckLine noSigning = unparsed
                                        ? CheckLine{"CardSign certificate", V::SIGNATURE_INVALID, "does not parse"}
                                        : CheckLine{"CardSign certificate", V::MALFORMED, "no Gen2 signing cert"};
        if (hasAppendix(records, 1) && !container.hasGen2Appendix) {
            report.gen1Only = true;
            if (gen1Store != nullptr) {
                verifyCardGen1(records, t, *gen1Store, report);
                report.verdict = ruleA(report);
            } else {
                report.verdict = V::UNSUPPORTED;
                report.lines.push_back(
                    {"CardSign certificate", V::UNSUPPORTED, "Gen1-only card (RSA not supported)"});
            }
        } else if (gen1Store == nullptr || report.noSignatureRecords) {
            report.verdict = noSigning.verdict;
            report.lines.push_back(noSigning);
        } else {
            report.lines.push_back(noSigning);
            verifyCardGen1(records, t, *gen1Store, report);
            report.verdict = ruleA(report);
        }
        return report;
    }

    report.lines.push_back(
        memberStateCheckLine(member, findCardRecord(records, 0xC108, 2) != nullptr, store, t, report.gen2Anchored));
    report.lines.push_back(signingLine(signing, member, t, report));
    checkGen2Efs(records, signing, report);

    if (gen1Store != nullptr) {
        verifyCardGen1(records, t, *gen1Store, report);
        report.verdict = ruleB(report);
        return report;
    }
    const FirstRecords first(records);
    for (const TlvRecord& r : records) {
        if (r.appendix != 0 || isUnsignedEf(r.fid)) continue;
        if (first.find(r.fid, 1) != nullptr) {
            report.lines.push_back({efItem(r.fid, " (Gen1)"), V::UNSUPPORTED,
                                    "Gen1 RSA signature not verifiable (App.11 Part A)"});
        } else {
            report.lines.push_back({efItem(r.fid, " (Gen1)"), V::SIGNATURE_INVALID,
                                    "no Gen1 signature (unsigned data)"});
        }
    }
    report.verdict = ruleC(report);
    return report;
}

}  // namespace ddd::sign
