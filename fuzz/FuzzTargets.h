#pragma once

// The fuzz targets of this folder, one program (ddd_fuzz) for all. A target's name is the name of
// its file, of its seed folder under fuzz/corpus/ and of the namespace that holds its entry,
// `<name>::run`, which libFuzzer calls with each input (return 0). A new target's file defines
// that function and adds its line to this list (the build refuses a file missing here).

#include <cstddef>
#include <cstdint>

#define DDD_FUZZ_TARGETS(TARGET)  \
    TARGET(analysis_json_fuzz)    \
    TARGET(archive_payload_fuzz)  \
    TARGET(archive_section_fuzz)  \
    TARGET(batch_names_fuzz)      \
    TARGET(call_args_fuzz)        \
    TARGET(card_download_fuzz)    \
    TARGET(card_reader_fuzz)      \
    TARGET(change_records_fuzz)   \
    TARGET(cut_identity_fuzz)     \
    TARGET(devtools_message_fuzz) \
    TARGET(driver_identity_fuzz)  \
    TARGET(finder_handover_fuzz)  \
    TARGET(finder_query_fuzz)     \
    TARGET(fleet_csv_fuzz)        \
    TARGET(gen2_certificate_fuzz) \
    TARGET(http_address_fuzz)     \
    TARGET(language_codes_fuzz)   \
    TARGET(letter_documents_fuzz) \
    TARGET(page_payload_fuzz)     \
    TARGET(pdf_page_fuzz)         \
    TARGET(report_text_fuzz)      \
    TARGET(rules_eu_fuzz)         \
    TARGET(settings_file_fuzz)    \
    TARGET(sort_names_fuzz)       \
    TARGET(sync_pairs_fuzz)       \
    TARGET(text_fuzz)             \
    TARGET(timeline_fuzz)         \
    TARGET(update_manifest_fuzz)  \
    TARGET(usage_store_fuzz)      \
    TARGET(vehicle_model_fuzz)    \
    TARGET(verify_download_fuzz)  \
    TARGET(vu_download_fuzz)      \
    TARGET(walk_paths_fuzz)       \
    TARGET(xlsx_export_fuzz)

#define DDD_FUZZ_DECLARE(name)                           \
    namespace name {                                     \
    int run(const std::uint8_t* data, std::size_t size); \
    }
DDD_FUZZ_TARGETS(DDD_FUZZ_DECLARE)
#undef DDD_FUZZ_DECLARE
