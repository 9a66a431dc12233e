#pragma once

// The CSV set of a driver report: one table per kind of record and an info table, each the
// whole text of one file (UTF-8 with byte order mark, CR LF lines, fields quoted by csvQuote).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

struct CsvTable {
    std::string name;  // the translated name part of the file name
    std::string text;

    friend bool operator==(const CsvTable&, const CsvTable&) = default;
};

// Appends one field: the separator unless it is the line's first, then the quoted value.
void appendCsvField(std::string& line, std::string_view value, bool first, char separator);

// A CSV text under construction.
class CsvBuilder {
  public:
    explicit CsvBuilder(char separator) : separator_(separator) {}

    // The header line: the first names translated, the second ones with the English fall-back;
    // the time columns carry the clock suffix.
    void writeHeader(std::initializer_list<std::string_view> names,
                     std::initializer_list<std::string_view> englishFirst = {});
    // One record line of the values, each quoted.
    void writeRow(std::initializer_list<std::string_view> values);
    // The table: byte order mark and the lines, named by the translated name part.
    CsvTable table(std::string_view germanName) &&;

  private:
    char separator_;
    std::string text_;
};

// The ten record tables of the model in their fixed order, the empty ones left out. rawCodes
// writes type bytes as numbers.
std::vector<CsvTable> buildCsvTables(const ReportModel& model, char separator, bool rawCodes);

// The set of the dashboard and the batch: an invalid separator becomes ";"; the info table
// comes last when asked for (its period line only with a period text).
std::vector<CsvTable> buildReportCsvSet(const ReportModel& model, bool withInfo,
                                        std::string_view periodText, char separator);

// The ten tables in German with ";" and numeric type codes, whatever the thread's language.
std::vector<CsvTable> buildRawCsvTables(const ReportModel& model);

// "2026.12 (12/2026)"
std::string rulesVersionText();

std::optional<CsvTable> buildShiftsCsv(const ReportModel& model, char separator, bool rawCodes);
std::optional<CsvTable> buildCommonFindingsCsv(const ReportModel& model, char separator,
                                               bool rawCodes);
std::optional<CsvTable> buildStrictViolationsCsv(const ReportModel& model, char separator,
                                                 bool rawCodes);
std::optional<CsvTable> buildUnassessableCsv(const ReportModel& model, char separator,
                                             bool rawCodes);
std::optional<CsvTable> buildVehiclesCsv(const ReportModel& model, char separator, bool rawCodes);
std::optional<CsvTable> buildCountriesCsv(const ReportModel& model, char separator, bool rawCodes);
std::optional<CsvTable> buildEventsCsv(const ReportModel& model, char separator, bool rawCodes);
std::optional<CsvTable> buildControlsCsv(const ReportModel& model, char separator, bool rawCodes);
std::optional<CsvTable> buildSpecialConditionsCsv(const ReportModel& model, char separator,
                                                  bool rawCodes);
std::optional<CsvTable> buildActivitiesCsv(const ReportModel& model, char separator, bool rawCodes);

}  // namespace ddd::report
