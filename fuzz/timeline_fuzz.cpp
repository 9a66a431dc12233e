// Card activity of any shape through the merge and the projection: nothing may crash, the merged
// spans must follow each other without overlap, the projection must come out in canonical order
// and be the same on one thread and on several.
//
// The first byte chooses the input form: 0 reads the rest as card downloads (separated by the
// bytes "\xFF\x00\xFF\x00"), each parsed as the analysis parses it; any other value reads the
// rest as a compact description of card files whose day records the parser would not all
// let through (days out of order, repeated days, minutes beyond the day, no change at minute 0).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ddd/report/timeline/ActivityProjection.h"
#include "ddd/report/timeline/CardMerge.h"
#include "ddd/tacho/CardDownload.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace timeline_fuzz {

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint32_t take(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v = (v << 8) | (n ? *p : 0);
            if (n) ++p, --n;
        }
        return v;
    }
};

// Up to four card files; per file a flag byte (bit 0 first generation, bit 1 second, bit 2 an
// identification), a card-number byte and up to 64 days of up to 64 change words.
std::vector<ddd::DriverCardFile> describedFiles(Reader r) {
    std::vector<ddd::DriverCardFile> files;
    const std::uint32_t count = r.take(1) % 5;
    for (std::uint32_t f = 0; f < count; ++f) {
        ddd::DriverCardFile file;
        const std::uint32_t flags = r.take(1);
        const std::uint32_t number = r.take(1);
        for (int g = 0; g < 2; ++g) {
            if (!(flags & (1u << g))) continue;
            ddd::CardApplicationData app;
            app.isGen2 = g == 1;
            if (flags & 4) {
                app.identification.emplace();
                app.identification->issuingNation = static_cast<std::uint8_t>(number >> 4);
                app.identification->cardNumber.fill(static_cast<std::uint8_t>('0' + number % 10));
            }
            app.driverActivityData.emplace();
            const std::uint32_t days = r.take(1) % 65;
            for (std::uint32_t d = 0; d < days; ++d) {
                ddd::DailyActivityRecord rec;
                // Days within most of a year of 2023-12-08; a few fall off midnight.
                const std::uint32_t dayIndex = 19699 + r.take(1);
                const std::uint32_t offset = r.take(1);
                rec.dayStart = static_cast<std::int64_t>(dayIndex) * 86400 +
                               (offset >= 0xF0 ? (offset - 0xF0) * 7919 : 0);
                rec.presenceCounter = r.take(1);
                rec.presenceCounterValid = true;
                const std::uint32_t words = r.take(1) % 65;
                for (std::uint32_t w = 0; w < words; ++w) {
                    rec.changes.push_back(static_cast<std::uint16_t>(r.take(2)));
                }
                app.driverActivityData->days.push_back(std::move(rec));
            }
            (g == 0 ? file.gen1 : file.gen2) = std::move(app);
        }
        files.push_back(std::move(file));
    }
    return files;
}

std::vector<ddd::DriverCardFile> parsedFiles(std::string_view bytes) {
    std::vector<ddd::DriverCardFile> files;
    const std::string_view separator("\xFF\x00\xFF\x00", 4);
    while (!bytes.empty() && files.size() < 4) {
        const std::size_t end = std::min(bytes.find(separator), bytes.size());
        const std::string_view one = bytes.substr(0, end);
        auto parsed =
            ddd::parseCardDownload({reinterpret_cast<const std::uint8_t*>(one.data()), one.size()});
        if (auto* f = std::get_if<ddd::DriverCardFile>(&parsed)) {
            f->records.clear();  // the records point into the input; nothing here reads them
            files.push_back(std::move(*f));
        }
        bytes.remove_prefix(std::min(bytes.size(), end + separator.size()));
    }
    return files;
}

int run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::vector<ddd::DriverCardFile> files =
        data[0] == 0 ? parsedFiles({reinterpret_cast<const char*>(data + 1), size - 1})
                     : describedFiles(Reader{data + 1, size - 1});
    std::vector<const ddd::DriverCardFile*> pointers;
    for (const auto& f : files) pointers.push_back(&f);
    pointers.push_back(nullptr);

    const ddd::report::MergedCardData merged = ddd::report::mergeCardFiles(pointers);
    for (std::size_t i = 1; i < merged.spans.size(); ++i) {
        fuzzCheck(merged.spans[i - 1].end == merged.spans[i].start);
    }
    for (const auto& s : merged.spans) fuzzCheck(s.start < s.end);

    // Folded one download after the other, last first, each ranked among those of its latest
    // day as they come: the same history and identity.
    ddd::report::LatestDayRanks ranks;
    ddd::report::CardMergeFold fold;
    for (std::size_t k = files.size(); k-- > 0;) {
        const std::int64_t latestDay = ddd::report::latestDayOf(files[k]);
        const auto rank = ranks.rank(files[k], latestDay, k, [&](std::size_t id) {
            return std::optional<std::string>(ddd::report::downloadFingerprint(files[id]));
        });
        fuzzCheck(rank.has_value());
        fold.add(files[k], latestDay, rank.value_or(0));
    }
    const ddd::report::MergedCardData folded = fold.finish();
    fuzzCheck(folded.merged.dayConflicts == merged.merged.dayConflicts);
    fuzzCheck(folded.merged.lastDayOnly == merged.merged.lastDayOnly);
    fuzzCheck(folded.spans == merged.spans);
    fuzzCheck(folded.merged.days.size() == merged.merged.days.size());
    for (std::size_t i = 0; i < folded.merged.days.size() && i < merged.merged.days.size(); ++i) {
        const ddd::DailyActivityRecord& a = folded.merged.days[i];
        const ddd::DailyActivityRecord& b = merged.merged.days[i];
        fuzzCheck(a.dayStart == b.dayStart && a.changes == b.changes && a.presenceCounter == b.presenceCounter &&
                  a.distanceKm == b.distanceKm);
    }
    fuzzCheck(folded.cardNumber == merged.cardNumber && folded.surname == merged.surname &&
              folded.cardNation == merged.cardNation);

    const ddd::report::Projection one = ddd::report::buildReportProjection(pointers, 1);
    fuzzCheck(std::is_sorted(one.allSpans.begin(), one.allSpans.end(),
                             ddd::report::detail::CanonicalLess{}));
    for (std::size_t i = 1; i < one.spans.size(); ++i) {
        fuzzCheck(one.spans[i - 1].start < one.spans[i].start);
    }
    const ddd::report::Projection two = ddd::report::buildReportProjection(pointers, 2);
    fuzzCheck(two.spans == one.spans && two.allSpans == one.allSpans);
    return 0;
}

}  // namespace timeline_fuzz
